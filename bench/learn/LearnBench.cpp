// The time vox::learn::propose takes for ten seconds of stereo voice: what a prepare, a removal
// of the plug-in or a restart after a cancel may wait for while the worker analyses.
#include "VoiceSignal.h"
#include "learn/Learn.h"

#include <benchmark/benchmark.h>

namespace
{
void tenSeconds (benchmark::State& state)
{
    const double rate = (double)state.range (0);
    const auto voice = voxtest::voiceSignal (rate);
    const auto frames = (size_t)(10.0 * rate);
    std::vector<float> left, right;
    while (left.size() < frames)
    {
        left.insert (left.end(), voice.l.begin(), voice.l.end());
        right.insert (right.end(), voice.r.begin(), voice.r.end());
    }
    vox::learn::Take take;
    take.channels = {left.data(), right.data()};
    take.frames = frames;
    take.sampleRate = rate;
    for (auto _ : state)
    {
        auto proposal = vox::learn::propose ({take});
        benchmark::DoNotOptimize (proposal);
        if (!proposal.ok)
            state.SkipWithError (proposal.message.c_str());
    }
}
} // namespace

BENCHMARK (tenSeconds)->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMillisecond);
BENCHMARK_MAIN();
