// The block-level output stage: Mix, Gain Match (measured over whole blocks), Compare and
// Output.
#include "dsp/OutputStage.h"

#include <algorithm>
#include <cmath>

namespace vox
{
namespace
{
int rampSamples (double seconds, double sampleRate) { return static_cast<int> (std::floor (seconds * sampleRate)); }

float gainOfDb (float db) { return std::pow (10.0f, db / 20.0f); }
} // namespace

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
}

float OutputStage::process (float* wetL, float* wetR, const float* dryL, const float* dryR, int numSamples,
                            const OutputSettings& s) noexcept
{
    const int n = numSamples;

    // Mix, and the power of both signals for Gain Match.
    mixSmooth.setTarget (s.listen ? 1.0f : 0.01f * s.mix);
    double dryPower = 0.0, wetPower = 0.0;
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
        for (int i = 0; i < n; ++i)
        {
            const float m = mixSmooth.next();
            wetL[i] = (1.0f - m) * dryL[i] + m * wetL[i];
            wetR[i] = (1.0f - m) * dryR[i] + m * wetR[i];
            dryPower += static_cast<double> (dryL[i]) * dryL[i] + static_cast<double> (dryR[i]) * dryR[i];
            wetPower += static_cast<double> (wetL[i]) * wetL[i] + static_cast<double> (wetR[i]) * wetR[i];
        }
    }

    // Gain Match: averages over about 2 s of blocks that are loud enough, and the gain.
    if (n > 0)
    {
        const double msDry = dryPower / (2.0 * n), msWet = wetPower / (2.0 * n);
        if (msDry > kMatchQuietestDryPower)
        {
            const double k = std::pow (matchCoeff, n);
            matchDryPower = msDry + (matchDryPower - msDry) * k;
            matchWetPower = msWet + (matchWetPower - msWet) * k;
        }
    }

    const bool matching = s.gainMatch && !s.listen;
    float matchTarget = 1.0f;
    if (matching && matchDryPower > kMatchQuietestDryPower && matchWetPower > kMatchQuietestWetPower)
        matchTarget = std::clamp (static_cast<float> (std::sqrt (matchDryPower / matchWetPower)), kMatchLowestGain,
                                  kMatchHighestGain);
    matchSmooth.setTarget (matchTarget);
    compareSmooth.setTarget (s.compare ? 1.0f : 0.0f);
    outputSmooth.setTarget (gainOfDb (s.output));

    // Gain Match, Compare and Output; settled at unity with Compare off, this leaves the block as is.
    const bool settled = !matchSmooth.isSmoothing() && !compareSmooth.isSmoothing() && !outputSmooth.isSmoothing();
    if (!(settled && matchSmooth.getTarget() == 1.0f && compareSmooth.getTarget() == 0.0f &&
          outputSmooth.getTarget() == 1.0f))
    {
        for (int i = 0; i < n; ++i)
        {
            const float gm = matchSmooth.next();
            const float c = compareSmooth.next();
            const float o = outputSmooth.next();
            const float wetShare = gm * (1.0f - c);
            wetL[i] = o * (c * dryL[i] + wetShare * wetL[i]);
            wetR[i] = o * (c * dryR[i] + wetShare * wetR[i]);
        }
    }

    if (!matching)
        return 0.0f;
    const float current = matchSmooth.getCurrent();
    return current > 0.0f ? std::max (kReadoutFloorDb, 20.0f * std::log10 (current)) : kReadoutFloorDb;
}
} // namespace vox
