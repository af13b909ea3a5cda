// The limiter of rorad-render (--limit) beside the render it follows: per frame, the strip
// (VoxProcessor::processBlock with a factory preset, as the renderer calls it, in blocks of 512)
// and the limiter on the strip's output, raised so that it limits; and the two in pairs, whose
// `ratio` is the limiter's cost over the strip's.
#include "Limiter.h"
#include "RenderJob.h"
#include "VoiceSignal.h"

#include "processor/PluginProcessor.h"

#include "../support/BenchSupport.h"
#include "../support/PairedBursts.h"

#include <functional>
#include <memory>

namespace
{
constexpr int kBlock = 512;

// The voice at a rate and channel count, cut to whole blocks: planar channels.
struct Voice
{
    std::vector<std::vector<float>> channels;
    int length = 0;

    Voice (double rate, int count)
    {
        const auto v = voxtest::voiceSignal (rate);
        length = (int)v.size() / kBlock * kBlock;
        channels.push_back ({v.l.begin(), v.l.begin() + length});
        if (count == 2)
            channels.push_back ({v.r.begin(), v.r.begin() + length});
    }
};

// The strip with a factory preset, as one render prepares it.
std::unique_ptr<VoxProcessor> strip (double rate, int channels)
{
    auto processor = std::make_unique<VoxProcessor>();
    const auto layout = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout);
    buses.outputBuses.add (layout);
    processor->setBusesLayout (buses);
    juce::StringArray warnings;
    render::applySettings (*processor, "Podcast Voice", {}, warnings);
    processor->setRateAndBufferSizeDetails (rate, kBlock);
    processor->prepareToPlay (rate, kBlock);
    return processor;
}

struct StripLane
{
    int block = kBlock, position = 0;
    const Voice& voice;
    std::unique_ptr<VoxProcessor> processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;

    StripLane (const Voice& v, double rate)
        : voice (v), processor (strip (rate, (int)v.channels.size())), buffer ((int)v.channels.size(), kBlock)
    {
    }
    void processNextBlock()
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.copyFrom (ch, 0, voice.channels[(size_t)ch].data() + position, block);
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        position = (position + block) % voice.length;
    }
};

// The strip's output of the whole voice, 8 dB louder: a few dB over a -1 dBTP ceiling on every
// syllable, so that the limiter works on most of it.
Voice stripOutput (const Voice& voice, double rate)
{
    Voice out = voice;
    StripLane lane (voice, rate);
    for (int at = 0; at < voice.length; at += kBlock)
    {
        lane.processNextBlock();
        for (int ch = 0; ch < lane.buffer.getNumChannels(); ++ch)
            for (int i = 0; i < kBlock; ++i)
                out.channels[(size_t)ch][(size_t)(at + i)] = 2.5f * lane.buffer.getSample (ch, i);
    }
    return out;
}

struct LimiterLane
{
    int block = kBlock, position = 0;
    const Voice& voice;
    render::Limiter limiter;
    juce::AudioBuffer<float> out;

    LimiterLane (const Voice& v, double rate)
        : voice (v), limiter ((int)v.channels.size(), rate, -1.0), out ((int)v.channels.size(), kBlock)
    {
    }
    void processNextBlock()
    {
        const float* in[2] = {voice.channels.front().data() + position, voice.channels.back().data() + position};
        limiter.process (in, block, out.getArrayOfWritePointers());
        benchmark::DoNotOptimize (out.getReadPointer (0));
        position = (position + block) % voice.length;
    }
};

template <typename Lane>
void perFrame (benchmark::State& state, Lane& lane)
{
    juce::ScopedNoDenormals noDenormals;
    double frames = 0.0;
    for (auto _ : state)
    {
        lane.processNextBlock();
        frames += lane.block;
    }
    state.counters["per_frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void stripAlone (benchmark::State& state, double rate, int channels)
{
    const Voice voice (rate, channels);
    StripLane lane (voice, rate);
    perFrame (state, lane);
}

void limiterAlone (benchmark::State& state, double rate, int channels)
{
    const Voice voice (rate, channels);
    const auto loud = stripOutput (voice, rate);
    LimiterLane lane (loud, rate);
    perFrame (state, lane);
}

// Either lane, for a pair: one block from `position`.
struct PairedLane
{
    int block = kBlock, position = 0;
    std::function<void (int)> step;
    void processNextBlock()
    {
        step (position);
        position += block;
    }
};

// The limiter over the strip, in pairs.
void limiterOverStrip (benchmark::State& state, double rate, int channels)
{
    juce::ScopedNoDenormals noDenormals;
    const Voice voice (rate, channels);
    const auto loud = stripOutput (voice, rate);
    LimiterLane limiter (loud, rate);
    StripLane strip (voice, rate);
    const auto at = [&voice] (int position) { return position % voice.length; };
    PairedLane first{kBlock, 0, [&] (int position) { limiter.position = at (position), limiter.processNextBlock(); }};
    PairedLane second{kBlock, 0, [&] (int position) { strip.position = at (position), strip.processNextBlock(); }};
    benchsupport::measurePair (state, first, second);
}

constexpr double kWarmUpSeconds = 0.2;
} // namespace

BENCHMARK_CAPTURE (stripAlone, stereo_48k, 48000.0, 2)->MinWarmUpTime (kWarmUpSeconds);
BENCHMARK_CAPTURE (limiterAlone, stereo_48k, 48000.0, 2)->MinWarmUpTime (kWarmUpSeconds);
BENCHMARK_CAPTURE (limiterOverStrip, stereo_44k, 44100.0, 2)
    ->Apply (benchsupport::pairedStatistics)
    ->MinWarmUpTime (kWarmUpSeconds);
BENCHMARK_CAPTURE (limiterOverStrip, stereo_48k, 48000.0, 2)
    ->Apply (benchsupport::pairedStatistics)
    ->MinWarmUpTime (kWarmUpSeconds);
BENCHMARK_CAPTURE (limiterOverStrip, mono_48k, 48000.0, 1)
    ->Apply (benchsupport::pairedStatistics)
    ->MinWarmUpTime (kWarmUpSeconds);
BENCHMARK_CAPTURE (limiterOverStrip, stereo_96k, 96000.0, 2)
    ->Apply (benchsupport::pairedStatistics)
    ->MinWarmUpTime (kWarmUpSeconds);

int main (int argc, char** argv) { return benchsupport::runBenchmarks (argc, argv); }
