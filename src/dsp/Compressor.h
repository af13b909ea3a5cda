// The one-knob compressor: Opto (RMS-style detector, soft 10 dB knee, slow ballistics and a
// lingering memory of heavy reduction) or FET (peak detector, 4 dB knee, fast ballistics),
// with its threshold tied to the Leveler's Target Level and an automatic make-up gain.
#pragma once

#include "dsp/Chunk.h"
#include "dsp/FastMath.h"
#include "dsp/Params.h"
#include "dsp/Recurrence.h"

#include <algorithm>
#include <cmath>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi" // vector helpers, always inlined

namespace vox
{
struct Compressor
{
    static constexpr float kBypassAtOrBelow = 0.001f;
    static constexpr float kThresholdAboveTargetDb = 8.0f, kThresholdPerAmountDb = 18.0f;
    static constexpr float kMakeUpProbeAboveTargetDb = 3.0f, kMakeUpShare = 0.7f;
    static constexpr float kOptoRatioBase = 2.0f, kOptoRatioPerAmount = 3.0f, kOptoKneeDb = 10.0f;
    static constexpr float kFetRatioBase = 3.0f, kFetRatioPerAmount = 5.0f, kFetKneeDb = 4.0f;
    static constexpr double kOptoAttackSeconds = 0.010, kOptoReleaseSeconds = 0.180;
    static constexpr double kFetAttackSeconds = 0.0012, kFetReleaseSeconds = 0.090;
    static constexpr double kOptoMemorySeconds = 0.9;
    static constexpr float kOptoLinger = 0.35f; // share of the remembered reduction that stays
    static constexpr float kOptoDetectorLift = 1.41f;
    static constexpr float kEnvelopeFloor = 1e-9f;
    // Envelopes this far below the knee's lower edge (as an amplitude ratio) get no reduction
    // without taking the logarithm; closer ones take it.
    static constexpr double kShortcutMargin = 1.0 - 1e-4;

    // State across blocks.
    double compEnv = 0.0;
    float compDb = 0.0f, optoMemory = 0.0f;

    // Per-block constants.
    bool active = false, opto = true;
    float knee = 0.0f, slope = 0.0f, threshold = 0.0f, makeUp = 0.0f;
    double cAttack = 0.0, cRelease = 0.0;
    RiseAtOnce memory; // the Opto memory: up at once, down with 0.9 s
    float quietBelow = 0.0f; // envelope below which the reduction is surely 0

    SampleGain gain; // make-up minus reduction

    void reset() noexcept
    {
        compEnv = 0.0;
        compDb = optoMemory = 0.0f;
    }

    // Reduction in dB for a level `x` dB above the threshold.
    static inline float reduction (float x, float knee, float slope) noexcept
    {
        if (2.0f * x < -knee)
            return 0.0f;
        if (2.0f * std::abs (x) <= knee)
        {
            const float u = x + knee / 2.0f;
            return slope * (u * u) / (2.0f * knee);
        }
        return slope * x;
    }

    // The same, a vector of levels at a time.
    static inline FloatV reduction (FloatV x, float knee, float slope) noexcept
    {
        const FloatV u = x + knee / 2.0f;
        const FloatV inKnee = slope * (u * u) / (2.0f * knee);
        return select (2.0f * x < -knee, FloatV{}, select (2.0f * absOf (x) <= knee, inKnee, slope * x));
    }

    void setup (const Params& p, double fs) noexcept
    {
        active = p.comp > kBypassAtOrBelow;
        opto = p.opto;
        const float ratio =
            opto ? kOptoRatioBase + kOptoRatioPerAmount * p.comp : kFetRatioBase + kFetRatioPerAmount * p.comp;
        knee = opto ? kOptoKneeDb : kFetKneeDb;
        slope = 1.0f - 1.0f / ratio;
        threshold = p.target + kThresholdAboveTargetDb - kThresholdPerAmountDb * p.comp;
        makeUp = kMakeUpShare * reduction (p.target + kMakeUpProbeAboveTargetDb - threshold, knee, slope);
        cAttack = std::exp (-1.0 / ((opto ? kOptoAttackSeconds : kFetAttackSeconds) * fs));
        cRelease = std::exp (-1.0 / ((opto ? kOptoReleaseSeconds : kFetReleaseSeconds) * fs));
        memory.setShare (1.0 - std::exp (-1.0 / (kOptoMemorySeconds * fs)));
        quietBelow = static_cast<float> (std::pow (10.0, (static_cast<double> (threshold) - knee / 2.0) / 20.0) *
                                         kShortcutMargin);
    }

    // Compresses the chunk in place (does nothing while bypassed, where the reduction is 0).
    template <bool kMono> inline void process (Chunk& c) noexcept
    {
        const int n = c.n;
        if (!active)
        {
            compDb = 0.0f;
            for (int i = 0; i < n; ++i)
                c.compDb[i] = 0.0f;
            return;
        }

        double env = compEnv;
        for (int i = 0; i < n; ++i)
        {
            const float l = c.left[i], r = c.rightSide<kMono>()[i];
            const float d =
                opto ? std::sqrt ((l * l + r * r) / 2.0f) * kOptoDetectorLift : std::max (std::abs (l), std::abs (r));
            env = d + (env - d) * (d > env ? cAttack : cRelease);
            c.workF[i] = static_cast<float> (env);
        }
        compEnv = env;

        // Reduction of each sample's envelope, a vector at a time; the logarithm is skipped for a
        // group that lies wholly below the knee.
        for (int i = 0, end = c.lanesEnd(); i < end; i += Chunk::kLanes)
        {
            const FloatV e = loadFloats (c.workF + i);
            const MaskV quiet = e < quietBelow;
            if (!allLanes (quiet))
            {
                const FloatV x = 20.0f * fastmath::log10 (maxOf (FloatV{} + kEnvelopeFloor, e)) - threshold;
                store (c.compDb + i, select (quiet, FloatV{}, reduction (x, knee, slope)));
            }
            else
                store (c.compDb + i, FloatV{});
        }

        if (opto)
        {
            // The memory after each sample; the reduction keeps a share of it.
            float* remembered = c.workL;
            optoMemory = memory.run (optoMemory, c.compDb, remembered, n);
            for (int i = 0, end = c.lanesEnd(); i < end; i += Chunk::kLanes)
                store (c.compDb + i, maxOf (loadFloats (c.compDb + i), kOptoLinger * loadFloats (remembered + i)));
        }
        compDb = c.compDb[n - 1];

        // The applied gain is the make-up minus the reduction.
        for (int i = 0, end = c.lanesEnd(); i < end; i += Chunk::kLanes)
            store (c.workF + i, makeUp - loadFloats (c.compDb + i));
        gain.apply<kMono> (c, c.workF);
    }
};
} // namespace vox

#pragma GCC diagnostic pop
