// The Leveler: a slow estimate of the voiced level and a gain that glides towards the Target
// Level, within the Ride Range and at the Ride Speed; it holds still in pauses and sibilants.
#pragma once

#include "dsp/Chunk.h"
#include "dsp/FastMath.h"
#include "dsp/Params.h"
#include "dsp/VoiceAnalysis.h"

#include <algorithm>
#include <cmath>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi" // vector helpers, always inlined

namespace vox
{
struct Leveler
{
    static constexpr double kEstimateSeconds = 0.15;
    static constexpr double kGlideSecondsAtSlowest = 2.0;
    static constexpr double kGlideFastestFactor = 0.05; // glide time at speed 1 relative to speed 0
    static constexpr double kVoicedAboveDb = -50.0;
    static constexpr double kVoicedBelowHoldDb = 30.0;
    static constexpr double kVoicedBrightestRatio = 0.5;

    // State across blocks. An estimate of exactly 0 means nothing has been measured yet.
    float levelerDb = 0.0f;
    double levelEstimate = 0.0;

    // Per-block constants.
    double cEst = 0.0;
    float alpha = 0.0f, target = 0.0f, range = 0.0f;
    bool on = true;

    SampleGain gain;

    void reset() noexcept
    {
        levelerDb = 0.0f;
        levelEstimate = 0.0;
    }

    void setup (const Params& p, double fs) noexcept
    {
        cEst = std::exp (-1.0 / (kEstimateSeconds * fs));
        alpha = static_cast<float> (
            1.0 - std::exp (-1.0 / (kGlideSecondsAtSlowest *
                                    std::pow (kGlideFastestFactor, static_cast<double> (p.speed)) * fs)));
        target = p.target;
        range = p.range;
        on = p.levelOn;
    }

    // Follows the analysis' held level over the chunk (filling in the chunk's held levels),
    // updates the estimate and the gain from the chunk's measurements and applies the gain.
    template <bool kMono> inline void process (Chunk& c, VoiceAnalysis& analysis) noexcept
    {
        const int n = c.n;
        double estimate = levelEstimate, hold = analysis.levelHold;
        float db = levelerDb;
        for (int i = 0; i < n; ++i)
        {
            const double levelDb = c.levelDb[i];
            hold = analysis.holdNext (hold, levelDb);
            c.levelHold[i] = hold;
            const bool voiced =
                levelDb > kVoicedAboveDb && levelDb > hold - kVoicedBelowHoldDb && c.hfRatio[i] < kVoicedBrightestRatio;
            if (voiced)
                estimate = estimate == 0.0 ? levelDb : levelDb + (estimate - levelDb) * cEst;

            if (!on)
            {
                db = db + (0.0f - db) * alpha;
            }
            else if (voiced && estimate != 0.0)
            {
                float want = static_cast<float> (target - estimate);
                want = want < -range ? -range : (range < want ? range : want);
                db = db + (want - db) * alpha;
            }
            c.levelerDb[i] = db;
        }
        levelEstimate = estimate;
        levelerDb = db;
        analysis.levelHold = hold;

        gain.apply<kMono> (c, c.levelerDb);
    }
};
} // namespace vox

#pragma GCC diagnostic pop
