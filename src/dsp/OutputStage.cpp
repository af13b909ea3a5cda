// The block-level output stage: Mix, Gain Match (measured over whole blocks), Compare and
// Output.
#include "dsp/OutputStage.h"

#include <algorithm>
#include <cmath>

namespace vox
{
namespace
{
// Works in place on the wet buffers: blends in the dry signal by Mix, measures the power of dry
// and mixed signal over the block, and derives from their running averages the gain that brings
// the wet level to the dry one. A second pass applies that gain, the crossfade to dry for Compare,
// and Output. Each control moves through its own ramp, whose state carries over from block to
// block, so prepare must run before the first block. The mono and stereo entry points share one
// templated body.
int rampSamples (double seconds, double sampleRate) { return static_cast<int> (std::floor (seconds * sampleRate)); }

float gainOfDb (float db) { return std::pow (10.0f, db / 20.0f); }
} // namespace

// Puts the Mix, Output and Compare ramps directly at their settings, so the first block does not
// glide in from older values; Gain Match restarts at unity with empty averages.
void OutputStage::prepare (double sampleRate, const OutputSettings& s) noexcept
{
    mixSmooth.reset (rampSamples (kMixRampSeconds, sampleRate));
    outputSmooth.reset (rampSamples (kOutputRampSeconds, sampleRate));
    compareSmooth.reset (rampSamples (kCompareRampSeconds, sampleRate));
    matchSmooth.reset (rampSamples (kMatchRampSeconds, sampleRate));

    mixSmooth.setCurrentAndTarget (0.01f * s.mix);
    outputSmooth.setCurrentAndTarget (gainOfDb (s.output));
    compareSmooth.setCurrentAndTarget (s.compare ? 1.0f : 0.0f);
    matchSmooth.setCurrentAndTarget (1.0f);

    matchDryPower = matchWetPower = 0.0;
    matchCoeff = std::exp (-1.0 / (kMatchAverageSeconds * sampleRate));
    // No block has this length, so the next block loud enough to be measured recomputes the decay
    // from the new coefficient.
    matchDecayLength = -1;
}

float OutputStage::process (float* wetL, float* wetR, const float* dryL, const float* dryR, int numSamples,
                            const OutputSettings& s) noexcept
{
    return run<false> (wetL, wetR, dryL, dryR, numSamples, s);
}

// Passes the one buffer as both channels. The kMono branches then skip the right-hand writes,
// which would otherwise process the same samples twice; the power sums count the channel twice,
// which the division by 2n evens out.
float OutputStage::processMono (float* wet, const float* dry, int numSamples, const OutputSettings& s) noexcept
{
    return run<true> (wet, wet, dry, dry, numSamples, s);
}

template <bool kMono>
float OutputStage::run (float* wetL, float* wetR, const float* dryL, const float* dryR, int numSamples,
                        const OutputSettings& s) noexcept
{
    const int n = numSamples;

    // Mix, and the power of both signals for Gain Match.
    mixSmooth.setTarget (s.listen ? 1.0f : 0.01f * s.mix);
    double dryPower = 0.0, wetPower = 0.0;
    // With the ramp at rest on 1 the blend would return the wet signal unchanged, so only the
    // powers are summed.
    if (!mixSmooth.isSmoothing() && mixSmooth.getTarget() == 1.0f)
    {
        for (int i = 0; i < n; ++i)
        {
            dryPower += static_cast<double> (dryL[i]) * dryL[i] + static_cast<double> (dryR[i]) * dryR[i];
            wetPower += static_cast<double> (wetL[i]) * wetL[i] + static_cast<double> (wetR[i]) * wetR[i];
        }
    }
    else
    {
        for (int start = 0; start < n; start += kRun)
        {
            const int count = std::min (kRun, n - start);
            float m[kRun];
            mixSmooth.fill (m, count);
            float* wl = wetL + start;
            float* wr = wetR + start;
            const float* dl = dryL + start;
            const float* dr = dryR + start;
            for (int i = 0; i < count; ++i)
            {
                wl[i] = (1.0f - m[i]) * dl[i] + m[i] * wl[i];
                if constexpr (!kMono)
                    wr[i] = (1.0f - m[i]) * dr[i] + m[i] * wr[i];
            }
            for (int i = 0; i < count; ++i)
            {
                // Runs after the blend, so the wet power is that of the mixed signal, before Gain
                // Match, Compare and Output.
                dryPower += static_cast<double> (dl[i]) * dl[i] + static_cast<double> (dr[i]) * dr[i];
                wetPower += static_cast<double> (wl[i]) * wl[i] + static_cast<double> (wr[i]) * wr[i];
            }
        }
    }

    // Gain Match: averages over about 2 s of blocks that are loud enough, and the gain.
    if (n > 0)
    {
        const double msDry = dryPower / (2.0 * n), msWet = wetPower / (2.0 * n);
        // Quieter blocks leave both averages as they are, so the gain holds through pauses.
        if (msDry > kMatchQuietestDryPower)
        {
            if (n != matchDecayLength)
            {
                // One step with coefficient^n weighs the old average as n single-sample steps
                // would: two blocks of 240 decay it as much as one of 480. The power is recomputed
                // only when the block length changes.
                matchDecay = std::pow (matchCoeff, n);
                matchDecayLength = n;
            }
            const double k = matchDecay;
            // Both averages start at 0 and use the same k, so after the first measured block each
            // is (1 - k) times its mean square and their ratio is already right.
            matchDryPower = msDry + (matchDryPower - msDry) * k;
            matchWetPower = msWet + (matchWetPower - msWet) * k;
        }
    }

    const bool matching = s.gainMatch && !s.listen;
    float matchTarget = 1.0f;
    // The square root turns a power ratio into an amplitude gain: 0.04 dry against 0.01 wet gives
    // 2, before the clamp.
    if (matching && matchDryPower > kMatchQuietestDryPower && matchWetPower > kMatchQuietestWetPower)
        matchTarget = std::clamp (static_cast<float> (std::sqrt (matchDryPower / matchWetPower)), kMatchLowestGain,
                                  kMatchHighestGain);
    matchSmooth.setTarget (matchTarget);
    compareSmooth.setTarget (s.compare ? 1.0f : 0.0f);
    if (!(s.output == outputDb))
    {
        outputDb = s.output;
        outputGain = gainOfDb (s.output);
    }
    outputSmooth.setTarget (outputGain);

    // Gain Match, Compare and Output; settled at unity with Compare off, this leaves the block as is.
    const bool settled = !matchSmooth.isSmoothing() && !compareSmooth.isSmoothing() && !outputSmooth.isSmoothing();
    if (!(settled && matchSmooth.getTarget() == 1.0f && compareSmooth.getTarget() == 0.0f &&
          outputSmooth.getTarget() == 1.0f))
    {
        // The three ramps run first (each a short recursion of its own); the blend that uses
        // them is independent per sample.
        for (int start = 0; start < n; start += kRun)
        {
            const int count = std::min (kRun, n - start);
            float gm[kRun], c[kRun], o[kRun];
            matchSmooth.fill (gm, count);
            float* wl = wetL + start;
            float* wr = wetR + start;
            const float* dl = dryL + start;
            const float* dr = dryR + start;
            auto blend = [&] (auto compareAt, auto outputAt)
            {
                for (int i = 0; i < count; ++i)
                {
                    const float ci = compareAt (i), oi = outputAt (i);
                    // Compare fades to the dry signal without the match gain: ci = 0.25 and gm = 2
                    // give 0.25 dry + 1.5 wet, and ci = 1 leaves dry alone, still scaled by
                    // Output.
                    const float wetShare = gm[i] * (1.0f - ci);
                    wl[i] = oi * (ci * dl[i] + wetShare * wl[i]);
                    if constexpr (!kMono)
                        wr[i] = oi * (ci * dr[i] + wetShare * wr[i]);
                }
            };
            // A ramp at rest holds its target for every sample: Gain Match alone usually moves.
            if (compareSmooth.isSmoothing() || outputSmooth.isSmoothing())
            {
                compareSmooth.fill (c, count);
                outputSmooth.fill (o, count);
                blend ([&c] (int i) { return c[i]; }, [&o] (int i) { return o[i]; });
            }
            else
            {
                const float compareAtRest = compareSmooth.getTarget(), outputAtRest = outputSmooth.getTarget();
                blend ([compareAtRest] (int) { return compareAtRest; }, [outputAtRest] (int) { return outputAtRest; });
            }
        }
    }

    if (!matching)
        return 0.0f;
    // Reports where the ramp stands now, not its target; a gain of 2 reads about 6.02 dB. The test
    // keeps zero out of the logarithm.
    const float current = matchSmooth.getCurrent();
    return current > 0.0f ? std::max (kReadoutFloorDb, 20.0f * std::log10 (current)) : kReadoutFloorDb;
}
} // namespace vox
