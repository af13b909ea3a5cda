// Benchmarks of the audio path: VoxProcessor::processBlock per frame at 48 kHz on a looped
// voice-like signal, with default settings and with every stage working, a stereo instance and
// a mono one side by side, the cost of one filter redesign, and the cost at block 32 as a ratio
// to the cost at block 512, measured in pairs.
#include "VoiceSignal.h"
#include "dsp/Chain.h"
#include "dsp/Rorad.h"
#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

#include "../support/BenchSupport.h"
#include "../support/PairedBursts.h"
#include <juce_events/juce_events.h>

#include <algorithm>
#include <memory>

namespace
{
constexpr double kRate = 48000.0;

const voxtest::VoiceSignal& signal()
{
    static const voxtest::VoiceSignal s = voxtest::voiceSignal (kRate);
    return s;
}

void setParam (VoxProcessor& p, const char* id, float value)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

enum class Settings
{
    defaults,
    defaultsFet,
    everyStageOpto,
    everyStageFet
};

// The same settings as voxtest::defaultSettings / everyStageSettings, as parameter values.
void apply (VoxProcessor& p, Settings s)
{
    namespace id = vox::ids;
    if (s == Settings::defaultsFet)
        setParam (p, id::style, 1.0f);
    if (s != Settings::everyStageOpto && s != Settings::everyStageFet)
        return;
    setParam (p, id::lowCut, 100.0f);
    setParam (p, id::steep, 1.0f);
    setParam (p, id::breath, 60.0f);
    setParam (p, id::target, -20.0f);
    setParam (p, id::range, 9.0f);
    setParam (p, id::speed, 70.0f);
    setParam (p, id::essFreq, 6000.0f);
    setParam (p, id::ess, 60.0f);
    setParam (p, id::comp, 65.0f);
    setParam (p, id::style, s == Settings::everyStageFet ? 1.0f : 0.0f);
    setParam (p, id::body, 2.5f);
    setParam (p, id::mud, 3.0f);
    setParam (p, id::presence, 2.0f);
    setParam (p, id::air, 3.5f);
    setParam (p, id::warmth, 40.0f);
    setParam (p, id::gainMatch, 1.0f);
}

// `channels` 2: a stereo instance on the stereo signal; 1: a mono instance (mono in, mono out)
// on its left channel, as on a mono track.
void processBlock (benchmark::State& state, Settings settings, int channels)
{
    const int block = static_cast<int> (state.range (0));
    const auto& sig = signal();
    const int length = static_cast<int> (sig.size());

    auto proc = std::make_unique<VoxProcessor>();
    apply (*proc, settings);
    if (channels == 1)
    {
        juce::AudioProcessor::BusesLayout mono;
        mono.inputBuses.add (juce::AudioChannelSet::mono());
        mono.outputBuses.add (juce::AudioChannelSet::mono());
        if (!proc->setBusesLayout (mono))
        {
            state.SkipWithError ("the mono layout was refused");
            return;
        }
    }
    proc->prepareToPlay (kRate, block);
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;

    int pos = 0;
    double frames = 0.0;
    for (auto _ : state)
    {
        const int n = std::min (block, length - pos);
        buffer.setSize (channels, n, false, false, true);
        buffer.copyFrom (0, 0, sig.l.data() + pos, n);
        if (channels == 2)
            buffer.copyFrom (1, 0, sig.r.data() + pos, n);
        proc->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        pos = pos + n >= length ? 0 : pos + n;
        frames += n;
    }
    // Seconds per frame (a frame is one sample of every channel); the report shows it with an
    // SI prefix ("61n" is 61 ns per frame).
    state.counters["per_frame"] =
        benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A stereo instance at one block size, for paired cases. It runs over the signal cut to whole
// blocks of 512, so every block of every size is full.
struct ProcessorLane
{
    static constexpr int kLongestBlock = 512;

    int block = 0;
    int position = 0;
    std::unique_ptr<VoxProcessor> processor = std::make_unique<VoxProcessor>();
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;

    ProcessorLane (int blockSize, Settings settings) : block (blockSize), buffer (2, blockSize)
    {
        apply (*processor, settings);
        processor->prepareToPlay (kRate, block);
    }

    void processNextBlock()
    {
        const auto& sig = signal();
        const int length = static_cast<int> (sig.size()) / kLongestBlock * kLongestBlock;
        buffer.copyFrom (0, 0, sig.l.data() + position, block);
        buffer.copyFrom (1, 0, sig.r.data() + position, block);
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        position = (position + block) % length;
    }
};

// Block 32 over block 512: two instances alternate in bursts over the same stretch of signal.
void smallOverLarge (benchmark::State& state, Settings settings)
{
    juce::ScopedNoDenormals noDenormals;
    ProcessorLane small (32, settings), large (ProcessorLane::kLongestBlock, settings);
    benchsupport::measurePair (state, small, large);
}

// The chain alone (no copies, output stage or peaks), to tell its cost from the frame's.
void chainOnly (benchmark::State& state, bool opto)
{
    const int block = static_cast<int> (state.range (0));
    const auto& sig = signal();
    const int length = static_cast<int> (sig.size());
    const vox::Params p = voxtest::everyStageSettings (opto);

    auto rorad = std::make_unique<vox::Rorad>();
    auto chain = std::make_unique<vox::Chain>();
    rorad->params = p;
    rorad->set (p, true);
    chain->prepare (kRate);
    std::vector<float> l (static_cast<size_t> (block)), r (static_cast<size_t> (block));
    vox::HistoryFeed feed; // points are accumulated but not published

    int pos = 0;
    double frames = 0.0;
    for (auto _ : state)
    {
        const int n = std::min (block, length - pos);
        std::copy_n (sig.l.data() + pos, n, l.data());
        std::copy_n (sig.r.data() + pos, n, r.data());
        rorad->set (p, false);
        chain->process (*rorad, l.data(), r.data(), n, feed);
        benchmark::DoNotOptimize (l.data());
        pos = pos + n >= length ? 0 : pos + n;
        frames += n;
    }
    state.counters["per_frame"] =
        benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void redesign (benchmark::State& state, bool forced)
{
    auto rorad = std::make_unique<vox::Rorad>();
    vox::Params p = voxtest::everyStageSettings();
    rorad->set (p, true);
    float body = p.body;
    for (auto _ : state)
    {
        if (forced)
            rorad->set (rorad->params, true);
        else
        {
            body = body == 2.5f ? 2.6f : 2.5f; // a changed filter setting
            p.body = body;
            rorad->set (p, false);
        }
        benchmark::DoNotOptimize (rorad->bodyBell.b0);
    }
}
} // namespace

// Each case first runs a while unmeasured: the first case of a run otherwise reads up to a
// third slower than the same case later in the run (caches, predictors, clock).
constexpr double kWarmUpSeconds = 0.2;
// Blocks of 32 and 64 are what a singer monitors through while recording; 512 is a mixing
// block. The small-block cost is judged as a ratio to the 512 cost, so compare them within one
// run (--benchmark_repetitions with --benchmark_enable_random_interleaving interleaves them).
void blockSizes (benchmark::internal::Benchmark* b)
{
    b->Arg (32)->Arg (64)->Arg (512)->MinWarmUpTime (kWarmUpSeconds);
}
BENCHMARK_CAPTURE (processBlock, a_defaults_opto, Settings::defaults, 2)->Apply (blockSizes);
BENCHMARK_CAPTURE (processBlock, a_defaults_fet, Settings::defaultsFet, 2)->Apply (blockSizes);
BENCHMARK_CAPTURE (processBlock, b_every_stage_opto, Settings::everyStageOpto, 2)->Apply (blockSizes);
BENCHMARK_CAPTURE (processBlock, b_every_stage_fet, Settings::everyStageFet, 2)->Apply (blockSizes);
BENCHMARK_CAPTURE (processBlock, c_mono_every_stage_opto, Settings::everyStageOpto, 1)->Apply (blockSizes);
BENCHMARK_CAPTURE (processBlock, c_mono_every_stage_fet, Settings::everyStageFet, 1)->Apply (blockSizes);
BENCHMARK_CAPTURE (chainOnly, every_stage_opto, true)->Apply (blockSizes);
BENCHMARK_CAPTURE (chainOnly, every_stage_fet, false)->Apply (blockSizes);
BENCHMARK_CAPTURE (smallOverLarge, every_stage_opto, Settings::everyStageOpto)
    ->Apply (benchsupport::pairedStatistics)
    ->MinWarmUpTime (kWarmUpSeconds);
BENCHMARK_CAPTURE (smallOverLarge, every_stage_fet, Settings::everyStageFet)
    ->Apply (benchsupport::pairedStatistics)
    ->MinWarmUpTime (kWarmUpSeconds);
BENCHMARK_CAPTURE (redesign, forced, true)->MinWarmUpTime (kWarmUpSeconds);
BENCHMARK_CAPTURE (redesign, changed_body, false)->MinWarmUpTime (kWarmUpSeconds);

int main (int argc, char** argv) { return benchsupport::runBenchmarks (argc, argv); }
