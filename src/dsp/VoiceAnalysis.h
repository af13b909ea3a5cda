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

    // Runs the low cut in place on the chunk, fills in its level, held level and share of
    // energy above 2 kHz, and the De-Breath reduction of every sample.
    inline void process (Biquad& lowCutA, Biquad& lowCutB, Biquad& hfDetect, Chunk& c) noexcept
    {
        const int n = c.n;
        {
            StereoSection cutA (lowCutA), cutB (lowCutB);
            MonoSection detect (hfDetect);
            double full = msFull, high = msHigh;
            for (int i = 0; i < n; ++i)
            {
                float yL = c.left[i], yR = c.right[i];
                cutA.process (yL, yR);
                if (steep)
                    cutB.process (yL, yR);
                c.left[i] = yL;
                c.right[i] = yR;

                const double mid = 0.5 * (yL + yR);
                const double h = detect.process (static_cast<float> (mid));
                const double midSq = mid * mid, hSq = h * h;
                full = midSq + (full - midSq) * cAvg;
                high = hSq + (high - hSq) * cAvg;
                c.workA[i] = full;
                c.hfRatio[i] = high / (full + kPowerFloor);
            }
            msFull = full;
            msHigh = high;
        }

        for (int i = 0; i < n; ++i)
            c.levelDb[i] = 10.0 * fastmath::log10 (c.workA[i] + kPowerFloor);

        double hold = levelHold;
        float reduction = breathDb;
        for (int i = 0; i < n; ++i)
        {
            const double levelDb = c.levelDb[i];
            hold = std::max (levelDb, holdFollow * levelDb + cHold * hold);
            c.levelHold[i] = hold;

            float target = 0.0f;
            if (breath > 0.0f && levelDb > kBreathGateDb)
            {
                const double quiet = std::clamp ((hold - levelDb - kBreathMarginDb) / kBreathSpanDb, 0.0, 1.0);
                const double bright = std::clamp ((c.hfRatio[i] - kBrightFrom) / kBrightSpan, 0.0, 1.0);
                target = static_cast<float> (kBreathDepthDb * breath * quiet * bright);
            }
            reduction = static_cast<float> (target +
                                            (reduction - target) * (target > reduction ? breathAttack : breathRelease));
            c.breathDb[i] = reduction;
        }
        levelHold = hold;
        breathDb = reduction;
    }
};
} // namespace vox
