// The split-band de-esser: compares a high-passed detector envelope with the full-band
// envelope and turns down only the band above the De-Ess frequency; also forms the listen
// signal (what is being removed).
#pragma once

#include "dsp/Chunk.h"
#include "dsp/FastMath.h"
#include "dsp/Params.h"
#include "dsp/Sections.h"

#include <algorithm>
#include <cmath>

namespace vox
{
struct DeEsser
{
    static constexpr double kFastSeconds = 0.0008;
    static constexpr double kSlowSeconds = 0.04;
    static constexpr double kReleasePerSampleAt48k = 0.0015; // about 13.9 ms at any rate
    static constexpr double kEnvelopeFloor = 1e-9;
    static constexpr double kDetectorGateDb = -50.0;
    static constexpr double kThresholdAtFullDb = -12.0, kThresholdSpanDb = 9.0;
    static constexpr double kSlopeBase = 0.8, kSlopePerAmount = 1.2;
    static constexpr double kCeilingBaseDb = 4.0, kCeilingPerAmountDb = 10.0;
    // Linear-domain tests decide "no reduction" without logarithms only this far from the
    // boundary; closer cases take the logarithms.
    static constexpr double kShortcutMargin = 1.0 - 1e-9;

    // State across blocks.
    double essEnvHigh = 0.0, essEnvFull = 0.0;
    float essDb = 0.0f;

    // Per-block constants.
    double cFast = 0.0, cSlow = 0.0, release = 0.0;
    double threshold = 0.0, slope = 0.0, ceiling = 0.0;
    double gateLinear = 0.0, ratioLinear = 0.0; // below these (with margin) the target is 0
    bool ratioShortcut = false;

    // The band gain of the last sample.
    float gainDb = 0.0f, gain = 1.0f;

    void reset() noexcept
    {
        essEnvHigh = essEnvFull = 0.0;
        essDb = 0.0f;
    }

    void setup (const Params& p, double fs) noexcept
    {
        cFast = std::exp (-1.0 / (kFastSeconds * fs));
        cSlow = std::exp (-1.0 / (kSlowSeconds * fs));
        release = kReleasePerSampleAt48k * 48000.0 / fs;
        const double amount = p.ess;
        threshold = kThresholdAtFullDb + kThresholdSpanDb * (1.0 - amount);
        slope = kSlopeBase + kSlopePerAmount * amount;
        ceiling = kCeilingBaseDb + kCeilingPerAmountDb * amount;
        gateLinear = std::pow (10.0, kDetectorGateDb / 20.0) * kShortcutMargin;
        ratioLinear = std::pow (10.0, threshold / 20.0) * kShortcutMargin;
        ratioShortcut = slope > 0.0 && ceiling >= 0.0;
    }

    // Reduction the envelopes ask for, dB.
    inline float targetDb (double envHigh, double envFull) const noexcept
    {
        const double high = envHigh + kEnvelopeFloor, full = envFull + kEnvelopeFloor;
        if (high < gateLinear || (ratioShortcut && high < ratioLinear * full))
            return 0.0f;

        const double ratioDb = 20.0 * fastmath::log10 (high / full);
        const double highDb = 20.0 * fastmath::log10 (high);
        const double over = (ratioDb - threshold) * slope;
        return highDb > kDetectorGateDb ? static_cast<float> (std::clamp (over, 0.0, ceiling)) : 0.0f;
    }

    // De-esses the chunk in place and forms its listen signal.
    inline void process (Biquad& essDetect, Biquad& essSplit, Chunk& c) noexcept
    {
        const int n = c.n;
        {
            MonoSection detect (essDetect);
            double envHigh = essEnvHigh, envFull = essEnvFull;
            for (int i = 0; i < n; ++i)
            {
                const float xL = c.left[i], xR = c.right[i];
                const double s = std::abs (detect.process (0.5f * (xL + xR)));
                const double full = 0.5f * (std::abs (xL) + std::abs (xR));
                envHigh = s + (envHigh - s) * (envHigh < s ? cFast : cSlow);
                envFull = full + (envFull - full) * (envFull < full ? cFast : cSlow);
                c.workA[i] = envHigh;
                c.workB[i] = envFull;
            }
            essEnvHigh = envHigh;
            essEnvFull = envFull;
        }

        for (int i = 0; i < n; ++i)
            c.workF[i] = targetDb (c.workA[i], c.workB[i]);

        float db = essDb;
        bool changed = false;
        for (int i = 0; i < n; ++i)
        {
            const float target = c.workF[i];
            if (target > db)
                db = target;
            else
                db = static_cast<float> (db + (target - db) * release);
            c.essDb[i] = db;
            changed |= db != gainDb;
        }
        essDb = db;

        StereoSection split (essSplit);
        if (changed)
        {
            for (int i = 0; i < n; ++i)
                c.workF[i] = fastmath::gainOfDb (-c.essDb[i]);
            gainDb = db;
            gain = c.workF[n - 1];
        }
        else
        {
            for (int i = 0; i < n; ++i)
                c.workF[i] = gain;
        }
        for (int i = 0; i < n; ++i)
        {
            const float xL = c.left[i], xR = c.right[i];
            float hL = xL, hR = xR;
            split.process (hL, hR);
            const float g = c.workF[i], cut = 1.0f - g;
            c.left[i] = (xL - hL) + g * hL;
            c.right[i] = (xR - hR) + g * hR;
            c.listenL[i] = cut * hL;
            c.listenR[i] = cut * hR;
        }
    }
};
} // namespace vox
