// What the benchmark programs share: a processor whose published histories look like a running
// vocal, and an entry point that starts the framework before the benchmarks run.
#pragma once

#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace benchsupport
{
// Fills all 360 points of the six histories with voice-like curves.
inline void fillHistories (VoxProcessor& processor)
{
    for (size_t k = 0; k < processor.historyIn.size(); ++k)
    {
        const float t = (float) k / 50.0f;
        processor.historyIn[k] = -24.0f + 12.0f * std::sin (t * 7.0f);
        processor.historyOut[k] = -18.0f + 6.0f * std::sin (t * 7.0f + 0.4f);
        processor.historyLeveler[k] = 5.0f * std::sin (t * 1.3f);
        processor.historyDeEss[k] = 4.0f + 4.0f * std::sin (t * 11.0f);
        processor.historyComp[k] = 6.0f + 5.0f * std::sin (t * 3.0f);
        processor.historyBreath[k] = std::max (0.0f, 8.0f * std::sin (t * 0.8f));
    }
    processor.historyWrite = 123;
}

// Runs the registered benchmarks with the framework started, after `prepare`.
template <typename Prepare>
int runBenchmarks (int argc, char** argv, Prepare prepare)
{
    juce::ScopedJuceInitialiser_GUI juce;
    prepare();
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

inline int runBenchmarks (int argc, char** argv)
{
    return runBenchmarks (argc, argv, [] {});
}
} // namespace benchsupport
