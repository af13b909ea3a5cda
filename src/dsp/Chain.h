// The per-sample vocal chain: low cut and voice analysis with De-Breath, Leveler, de-esser,
// compressor, tone EQ and Warmth, the De-Breath gain and the listen switch, plus the
// accumulation of the scope's history points.
#pragma once

#include "dsp/Rorad.h"

#include <array>
#include <atomic>

namespace vox
{
inline constexpr int kHistoryPoints = 360;
using History = std::array<std::atomic<float>, kHistoryPoints>;

// Where finished history points are published; the arrays belong to the processor.
struct HistoryFeed
{
    History* in = nullptr;
    History* out = nullptr;
    History* leveler = nullptr;
    History* deEss = nullptr;
    History* comp = nullptr;
    History* breath = nullptr;
    std::atomic<int>* write = nullptr;
};

class Chain
{
public:
    // Returns the analysis and detector state and the history accumulation to their initial
    // values for a new sample rate.
    void prepare (double sampleRate) noexcept;

    // Runs the chain in place over one block of two channels, with the settings and sections
    // of `rorad`, and publishes every finished history point to `feed`.
    void process (Rorad& rorad, float* left, float* right, int numSamples, const HistoryFeed& feed) noexcept;

    // Stage gains after the last processed sample, dB.
    float levelerDb = 0.0f, essDb = 0.0f, compDb = 0.0f, breathDb = 0.0f;
};
} // namespace vox
