// The split-band de-esser: compares a high-passed detector envelope with the full-band
// envelope and turns down only the band above the De-Ess frequency; also forms the listen
// signal (what is being removed).
#pragma once

#include "dsp/Chunk.h"
#include "dsp/FastMath.h"
#include "dsp/Params.h"
#include "dsp/Recurrence.h"
#include "dsp/Sections.h"
#include "dsp/VoiceAnalysis.h"

#include <algorithm>
#include <cmath>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi" // vector helpers, always inlined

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
    double cFast = 0.0, cSlow = 0.0;
    RiseAtOnce reduction; // up to the target at once, down with the release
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
        reduction.setShare (kReleasePerSampleAt48k * 48000.0 / fs);
        const double amount = p.ess;
        threshold = kThresholdAtFullDb + kThresholdSpanDb * (1.0 - amount);
        slope = kSlopeBase + kSlopePerAmount * amount;
        ceiling = kCeilingBaseDb + kCeilingPerAmountDb * amount;
        gateLinear = std::pow (10.0, kDetectorGateDb / 20.0) * kShortcutMargin;
        ratioLinear = std::pow (10.0, threshold / 20.0) * kShortcutMargin;
        ratioShortcut = slope > 0.0 && ceiling >= 0.0;
    }

    // Reduction the envelopes ask for, dB, a vector of samples at a time; the logarithms are
    // skipped for a vector in which every sample is surely below the gate or the threshold.
    inline FloatV targetDb (DoubleV envHigh, DoubleV envFull) const noexcept
    {
        // 1 in the lanes that surely ask for nothing.
        const DoubleV high = envHigh + kEnvelopeFloor, full = envFull + kEnvelopeFloor;
        IntV none = lessThan (high, DoubleV{} + gateLinear);
        if (ratioShortcut)
            none |= lessThan (high, ratioLinear * full);
        if (allLanes (none))
            return FloatV{};

        const DoubleV ratioDb = 20.0 * fastmath::log10 (high / full);
        const DoubleV highDb = 20.0 * fastmath::log10 (high);
        const DoubleV over = (ratioDb - threshold) * slope; // never -0: a difference of equal values is +0
        const FloatV target = toFloat (clampFromZero (over, ceiling));
        return select (floatMask (lessThan (DoubleV{} + kDetectorGateDb, highDb) & (none ^ 1)), target, FloatV{});
    }

    // De-esses the chunk in place and forms its listen signal. The De-Breath smoothing of
    // `analysis` (when `breathMoves`, see VoiceAnalysis::breathTargets) runs in the detector's
    // loop, whose recursions it does not wait for, nor they for it.
    template <bool kMono>
    inline void process (Biquad& essDetect, Biquad& essSplit, Chunk& c, VoiceAnalysis& analysis,
                         bool breathMoves) noexcept
    {
        const int n = c.n;
        {
            // The band split (both channels) and the detector side by side in one vector, then
            // both envelopes side by side.
            const SectionLanes::Lane lanes[] = {{&essSplit, 0}, {&essSplit, 1}, {&essDetect, 0}};
            SectionLanes filters (lanes);
            Double2 env = {essEnvHigh, essEnvFull};
            float breath = analysis.breathDb;
            for (int i = 0; i < n; ++i)
            {
                if (breathMoves)
                    c.breathDb[i] = breath = analysis.breathNext (breath, c.breathTarget[i]);
                const float xL = c.left[i], xR = c.rightSide<kMono>()[i];
                const Float4 y = filters.process (Float4{xL, xR, 0.5f * (xL + xR), 0.0f});
                const Double2 level = {std::abs (y[2]), 0.5f * (std::abs (xL) + std::abs (xR))};
                const Double2 coefficient = env < level ? Double2{} + cFast : Double2{} + cSlow;
                env = level + (env - level) * coefficient;
                c.workA[i] = env[0];
                c.workB[i] = env[1];
                c.workL[i] = y[0];
                if constexpr (!kMono)
                    c.workR[i] = y[1];
            }
            essEnvHigh = env[0];
            essEnvFull = env[1];
            analysis.breathDb = breath;
        }

        for (int i = 0, end = c.lanesEnd(); i < end; i += Chunk::kLanes)
            store (c.workF + i, targetDb (loadDoubles (c.workA + i), loadDoubles (c.workB + i)));
        const bool anyTarget = c.anyDiffers (c.workF, 0.0f);

        // The reduction's ballistics.
        float db = essDb;
        bool changed = false;
        if (!anyTarget && db == 0.0f)
        {
            // No target and no reduction left: the reduction stays exactly 0.
            for (int i = 0; i < n; ++i)
                c.essDb[i] = 0.0f;
            changed = gainDb != 0.0f;
        }
        else
        {
            db = essDb = reduction.run (essDb, c.workF, c.essDb, n);
            changed = c.anyDiffers (c.essDb, gainDb);
        }

        if (changed)
        {
            // The last vector holds the gain of the last sample, whose reduction is `db`.
            FloatV g{};
            for (int i = 0, end = c.lanesEnd(); i < end; i += Chunk::kLanes)
                apply<kMono> (c, i, g = fastmath::gainOfDb (-loadFloats (c.essDb + i)));
            gainDb = db;
            gain = g[c.lastLane()];
        }
        else
        {
            for (int i = 0, end = c.lanesEnd(); i < end; i += Chunk::kLanes)
                apply<kMono> (c, i, FloatV{} + gain);
        }
    }

private:
    // Turns the band down by `g` and keeps what was taken away as the listen signal.
    template <bool kMono> static inline void apply (Chunk& c, int i, FloatV g) noexcept
    {
        const FloatV xL = loadFloats (c.left + i), hL = loadFloats (c.workL + i);
        const FloatV cut = 1.0f - g;
        store (c.left + i, (xL - hL) + g * hL);
        store (c.listenL + i, cut * hL);
        if constexpr (!kMono)
        {
            const FloatV xR = loadFloats (c.right + i), hR = loadFloats (c.workR + i);
            store (c.right + i, (xR - hR) + g * hR);
            store (c.listenR + i, cut * hR);
        }
    }
};
} // namespace vox

#pragma GCC diagnostic pop
