// The limiter of rorad-render (--limit) beside the render it follows, per frame: the strip
// (VoxProcessor::processBlock with a factory preset, as the renderer calls it, in blocks of 512),
// the limiter on the strip's output at a -16 LUFS target's gain under -1 dBTP (and 6 dB over
// that, its worst case), and the two in pairs, whose `ratio` is the limiter's cost over the
// strip's or over the render's whole pass (the strip and the meter of what it writes).
#include "Limiter.h"
#include "Loudness.h"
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

// The strip's output of the whole voice at the gain that brings it to `lufs` (as --target-lufs
// with --limit starts), raised by `overDb` more.
Voice stripOutput (const Voice& voice, double rate, double lufs, double overDb)
{
    Voice out = voice;
    StripLane lane (voice, rate);
    render::Loudness meter ((int)voice.channels.size(), rate);
    for (int at = 0; at < voice.length; at += kBlock)
    {
        lane.processNextBlock();
        meter.add (lane.buffer.getArrayOfReadPointers(), kBlock);
        for (int ch = 0; ch < lane.buffer.getNumChannels(); ++ch)
            std::copy_n (lane.buffer.getReadPointer (ch), kBlock, out.channels[(size_t)ch].data() + at);
    }
    const auto gain = (float)std::pow (10.0, (lufs - meter.integratedLufs() + overDb) / 20.0);
    for (auto& channel : out.channels)
        for (auto& x : channel)
            x *= gain;
    return out;
}

// A render's written pass without the limiter: the strip, then the meter of what is written.
struct PassLane : StripLane
{
    render::Loudness meter;

    PassLane (const Voice& v, double rate) : StripLane (v, rate), meter ((int)v.channels.size(), rate, true) {}
    void processNextBlock()
    {
        StripLane::processNextBlock();
        meter.add (buffer.getArrayOfReadPointers(), block);
    }
};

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

template <typename Lane> void perFrame (benchmark::State& state, Lane& lane)
{
    juce::ScopedNoDenormals noDenormals;
    double frames = 0.0;
    for (auto _ : state)
    {
        lane.processNextBlock();
        frames += lane.block;
    }
    state.counters["per_frame"] =
        benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void stripAlone (benchmark::State& state, double rate, int channels)
{
    const Voice voice (rate, channels);
    StripLane lane (voice, rate);
    perFrame (state, lane);
}

// The podcast case: -16 LUFS under -1 dBTP; `overDb` more makes it a limiter's worst day, over
// the ceiling on nearly every syllable.
void limiterAlone (benchmark::State& state, double rate, int channels, double overDb)
{
    const Voice voice (rate, channels);
    const auto loud = stripOutput (voice, rate, -16.0, overDb);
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

// The limiter over the strip alone (`withMeter` false) or over the render's pass, in pairs.
void limiterOverRender (benchmark::State& state, double rate, int channels, double overDb, bool withMeter)
{
    juce::ScopedNoDenormals noDenormals;
    const Voice voice (rate, channels);
    const auto loud = stripOutput (voice, rate, -16.0, overDb);
    LimiterLane limiter (loud, rate);
    StripLane strip (voice, rate);
    PassLane pass (voice, rate);
    const auto at = [&voice] (int position) { return position % voice.length; };
    PairedLane first{kBlock, 0, [&] (int position) { limiter.position = at (position), limiter.processNextBlock(); }};
    PairedLane second{kBlock, 0,
                      [&] (int position)
                      {
                          if (withMeter)
                              pass.position = at (position), pass.processNextBlock();
                          else
                              strip.position = at (position), strip.processNextBlock();
                      }};
    benchsupport::measurePair (state, first, second);
}

constexpr double kWarmUpSeconds = 0.2;
} // namespace

void paired (benchmark::internal::Benchmark* b)
{
    b->Apply (benchsupport::pairedStatistics)->MinWarmUpTime (kWarmUpSeconds);
}
BENCHMARK_CAPTURE (stripAlone, stereo_48k, 48000.0, 2)->MinWarmUpTime (kWarmUpSeconds);
BENCHMARK_CAPTURE (limiterAlone, stereo_48k, 48000.0, 2, 0.0)->MinWarmUpTime (kWarmUpSeconds);
BENCHMARK_CAPTURE (limiterAlone, stereo_48k_6dB_over, 48000.0, 2, 6.0)->MinWarmUpTime (kWarmUpSeconds);
BENCHMARK_CAPTURE (limiterOverRender, over_strip_stereo_44k, 44100.0, 2, 0.0, false)->Apply (paired);
BENCHMARK_CAPTURE (limiterOverRender, over_strip_stereo_48k, 48000.0, 2, 0.0, false)->Apply (paired);
BENCHMARK_CAPTURE (limiterOverRender, over_strip_mono_48k, 48000.0, 1, 0.0, false)->Apply (paired);
BENCHMARK_CAPTURE (limiterOverRender, over_strip_stereo_96k, 96000.0, 2, 0.0, false)->Apply (paired);
BENCHMARK_CAPTURE (limiterOverRender, over_pass_stereo_48k, 48000.0, 2, 0.0, true)->Apply (paired);
BENCHMARK_CAPTURE (limiterOverRender, over_strip_stereo_48k_6dB_over, 48000.0, 2, 6.0, false)->Apply (paired);
BENCHMARK_CAPTURE (limiterOverRender, over_pass_stereo_48k_6dB_over, 48000.0, 2, 6.0, true)->Apply (paired);

int main (int argc, char** argv) { return benchsupport::runBenchmarks (argc, argv); }
