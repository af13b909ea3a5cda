// The block-level output stage: Mix with the dry copy, Gain Match, the Compare crossfade and
// the Output gain, each on its own ramp.
#pragma once

namespace vox
{
// Settings the output stage reads once per block, in the parameters' own units.
struct OutputSettings
{
    float mix = 100.0f;    // percent
    float output = 0.0f;   // dB
    bool compare = false;
    bool gainMatch = false;
    bool listen = false;
};

class OutputStage
{
public:
    // Resets the ramps to the settings at once and empties the Gain Match averages.
    void prepare (double sampleRate, const OutputSettings& s) noexcept;

    // Processes one block of the wet signal in place against the dry copy; returns the
    // Gain Match readout in dB.
    float process (float* wetL, float* wetR, const float* dryL, const float* dryR, int numSamples,
                   const OutputSettings& s) noexcept;
};
} // namespace vox
