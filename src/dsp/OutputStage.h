// The block-level output stage: Mix with the dry copy, Gain Match, the Compare crossfade and
// the Output gain, each on its own ramp.
#pragma once

#include "dsp/Smoother.h"

namespace vox
{
// Settings the output stage reads once per block, in the parameters' own units.
struct OutputSettings
{
    float mix = 100.0f;  // percent
    float output = 0.0f; // dB
    bool compare = false;
    bool gainMatch = false;
    bool listen = false;
};

class OutputStage
{
public:
    static constexpr double kMixRampSeconds = 0.03;
    static constexpr double kOutputRampSeconds = 0.03;
    static constexpr double kCompareRampSeconds = 0.02;
    static constexpr double kMatchRampSeconds = 0.3;
    static constexpr double kMatchAverageSeconds = 2.0;
    static constexpr double kMatchQuietestDryPower = 1e-7; // mean square, about -70 dBFS
    static constexpr double kMatchQuietestWetPower = 1e-9;
    static constexpr float kMatchLowestGain = 0.063095726f; // -24 dB
    static constexpr float kMatchHighestGain = 15.848933f;  // +24 dB
    static constexpr float kReadoutFloorDb = -100.0f;

    // Resets the ramps to the settings at once and empties the Gain Match averages.
    void prepare (double sampleRate, const OutputSettings& s) noexcept;

    // Processes one block of the wet signal in place against the dry copy; returns the
    // Gain Match readout in dB.
    float process (float* wetL, float* wetR, const float* dryL, const float* dryR, int numSamples,
                   const OutputSettings& s) noexcept;

    // The same for one channel: bit for bit what `process` gives each of two channels that
    // carry the same wet and the same dry samples.
    float processMono (float* wet, const float* dry, int numSamples, const OutputSettings& s) noexcept;

    LinearSmoother mixSmooth, outputSmooth, compareSmooth;
    MultiplicativeSmoother matchSmooth;
    double matchDryPower = 0.0, matchWetPower = 0.0;
    double matchCoeff = 0.0;

private:
    static constexpr int kRun = 64; // samples whose ramp values are taken at once

    // Both forms; with kMono, `wetR` and `dryR` are `wetL` and `dryL` and nothing is written to
    // the right channel.
    template <bool kMono>
    float run (float* wetL, float* wetR, const float* dryL, const float* dryR, int numSamples,
               const OutputSettings& s) noexcept;

    // matchCoeff^n for the last block length, and the Output gain for the last Output setting.
    double matchDecay = 1.0;
    int matchDecayLength = -1;
    float outputDb = 0.0f, outputGain = 1.0f;
};
} // namespace vox
