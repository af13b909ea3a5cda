// First stage of the chain: the low cut on both channels, the voice measurements the Leveler
// and De-Breath rely on (mid level, its peak hold, share of energy above 2 kHz), and the
// De-Breath reduction, which the chain applies after Warmth.
#pragma once

#include "dsp/Chunk.h"
#include "dsp/FastMath.h"
#include "dsp/Params.h"
#include "dsp/Sections.h"

#include <algorithm>
#include <cmath>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi" // vector helpers, always inlined

namespace vox
{
struct VoiceAnalysis
{
    static constexpr double kLevelHoldStartDb = -100.0;
    static constexpr double kAverageSeconds = 0.01;
    static constexpr double kHoldFallSeconds = 1.5;
    static constexpr double kBreathAttackSeconds = 0.006;
    static constexpr double kBreathReleaseSeconds = 0.08;
    static constexpr double kPowerFloor = 1e-12;
    static constexpr double kBreathGateDb = -75.0;
    static constexpr double kBreathMarginDb = 14.0; // below the held level before a sound counts as a breath
    static constexpr double kBreathSpanDb = 10.0;   // further drop to the full reduction
    static constexpr double kBrightFrom = 0.15, kBrightSpan = 0.3; // share of energy above 2 kHz
    static constexpr double kBreathDepthDb = 15.0;

    // State across blocks.
    double msFull = 0.0, msHigh = 0.0, levelHold = kLevelHoldStartDb;
    float breathDb = 0.0f;

    // Per-block constants.
    double cAvg = 0.0, cHold = 0.0, holdFollow = 0.0, breathAttack = 0.0, breathRelease = 0.0;
    float breath = 0.0f;
    bool steep = false;

    void reset() noexcept
    {
        msFull = msHigh = 0.0;
        levelHold = kLevelHoldStartDb;
        breathDb = 0.0f;
    }

    void setup (const Params& p, double fs) noexcept
    {
        cAvg = std::exp (-1.0 / (kAverageSeconds * fs));
        cHold = std::exp (-1.0 / (kHoldFallSeconds * fs));
        holdFollow = 1.0 - cHold;
        breathAttack = std::exp (-1.0 / (kBreathAttackSeconds * fs));
        breathRelease = std::exp (-1.0 / (kBreathReleaseSeconds * fs));
        breath = p.breath;
        steep = p.steep;
    }

    // Runs the low cut in place on the chunk and fills in its level and share of energy above
    // 2 kHz. The held level follows in the Leveler's loop (holdNext), the De-Breath targets in
    // breathTargets and the De-Breath smoothing in the de-esser's detector loop (breathNext):
    // short recursions that run side by side there instead of one after the other.
    template <bool kMono> inline void process (Biquad& lowCutA, Biquad& lowCutB, Biquad& hfDetect, Chunk& c) noexcept
    {
        const int n = c.n;
        Biquad* const cut[] = {&lowCutA, &lowCutB};
        runCascade (cut, steep ? 2 : 1, c.left, kMono ? nullptr : c.right, n);
        const float* right = c.rightSide<kMono>();
        {
            // The detector in a pass of its own: the processor runs further ahead in two short
            // passes than in one long one.
            MonoSection detect (hfDetect);
            double full = msFull, high = msHigh;
            for (int i = 0; i < n; ++i)
            {
                const double mid = 0.5 * (c.left[i] + right[i]);
                const double h = detect.process (static_cast<float> (mid));
                const double midSq = mid * mid, hSq = h * h;
                full = midSq + (full - midSq) * cAvg;
                high = hSq + (high - hSq) * cAvg;
                c.workA[i] = full;
                c.workB[i] = high;
            }
            msFull = full;
            msHigh = high;
        }

        // Level and brightness, a vector of samples at a time.
        for (int i = 0, end = c.lanesEnd(); i < end; i += Chunk::kLanes)
        {
            const DoubleV full = loadDoubles (c.workA + i) + kPowerFloor;
            store (c.levelDb + i, 10.0 * fastmath::log10 (full));
            store (c.hfRatio + i, loadDoubles (c.workB + i) / full);
        }
    }

    // The held level after a sample of `levelDb`: up at once, down with 1.5 s.
    inline double holdNext (double hold, double levelDb) const noexcept
    {
        return std::max (levelDb, holdFollow * levelDb + cHold * hold);
    }

    // Fills in the chunk's De-Breath targets (from its levels and held levels); returns false
    // when the reduction stays exactly 0 throughout the chunk (no target and none left), in
    // which case the chunk's reductions are already filled in.
    inline bool breathTargets (Chunk& c) noexcept
    {
        const int n = c.n;
        bool anyTarget = false;
        if (breath > 0.0f)
        {
            for (int i = 0, end = c.lanesEnd(); i < end; i += Chunk::kLanes)
            {
                const DoubleV levelDb = loadDoubles (c.levelDb + i);
                // Neither share is ever -0: a difference of equal values is +0.
                const DoubleV quiet =
                    clampFromZero ((loadDoubles (c.levelHold + i) - levelDb - kBreathMarginDb) / kBreathSpanDb, 1.0);
                const DoubleV bright = clampFromZero ((loadDoubles (c.hfRatio + i) - kBrightFrom) / kBrightSpan, 1.0);
                const DoubleV depth = kBreathDepthDb * static_cast<double> (breath) * quiet * bright;
                const FloatV target =
                    select (floatMask (lessThan (DoubleV{} + kBreathGateDb, levelDb)), toFloat (depth), FloatV{});
                store (c.breathTarget + i, target);
            }
            anyTarget = c.anyDiffers (c.breathTarget, 0.0f);
        }
        if (anyTarget || breathDb != 0.0f)
        {
            if (!anyTarget)
                for (int i = 0; i < n; ++i)
                    c.breathTarget[i] = 0.0f;
            return true;
        }
        for (int i = 0; i < n; ++i)
            c.breathDb[i] = 0.0f;
        return false;
    }

    // The smoothed reduction after a sample with the given target.
    inline float breathNext (float reduction, float target) const noexcept
    {
        return static_cast<float> (target + (reduction - target) * (target > reduction ? breathAttack : breathRelease));
    }
};
} // namespace vox

#pragma GCC diagnostic pop
