// The processor frame: bus layouts, mono and stereo handling, cleared buffers, oversized blocks,
// extra output channels and the block peak readouts.
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
constexpr double kRate = 48000.0;

using Layout = juce::AudioProcessor::BusesLayout;

Layout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    Layout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}

// A voice-like test signal: a decaying harmonic tone with a little noise, different per channel
// only when asked.
std::vector<float> testSignal (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<float> noise (0.0f, 0.01f);
    std::vector<float> s ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / kRate;
        s[(size_t) i] = (float) (0.3 * std::sin (2 * M_PI * 220 * t) + 0.1 * std::sin (2 * M_PI * 3300 * t)) + noise (rng);
    }
    return s;
}

// Runs `input` (one vector per input channel) through `p` in blocks of `block` samples and
// returns the output channels.
std::vector<std::vector<float>> run (VoxProcessor& p, const std::vector<std::vector<float>>& input, int block)
{
    const int ins = p.getTotalNumInputChannels(), outs = p.getTotalNumOutputChannels();
    const int n = (int) input[0].size();
    std::vector<std::vector<float>> out ((size_t) outs, std::vector<float> ((size_t) n));
    juce::AudioBuffer<float> buffer (std::max (ins, outs), block);
    juce::MidiBuffer midi;
    for (int start = 0; start < n; start += block)
    {
        const int len = std::min (block, n - start);
        buffer.setSize (std::max (ins, outs), len, false, false, true);
        buffer.clear();
        for (int ch = 0; ch < ins; ++ch)
            buffer.copyFrom (ch, 0, input[(size_t) ch].data() + start, len);
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < outs; ++ch)
            std::copy_n (buffer.getReadPointer (ch), len, out[(size_t) ch].data() + start);
    }
    return out;
}

void prepare (VoxProcessor& p, const juce::AudioChannelSet& in, const juce::AudioChannelSet& out, int block = 512)
{
    ASSERT_TRUE (p.setBusesLayout (layoutOf (in, out)));
    p.setRateAndBufferSizeDetails (kRate, block);
    p.prepareToPlay (kRate, block);
}

// Lets a test give the processor more output channels than any host layout it accepts.
struct WideOutputProcessor : VoxProcessor
{
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
};
} // namespace

TEST (Frame, IdentityAndTimingReports)
{
    VoxProcessor p;
    EXPECT_EQ (p.getName(), "KOBAR Dazov Rorad");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (p.getMainBusNumOutputChannels(), 2);

    // No switch position introduces latency or a tail.
    for (const char* id : { "steep", "level_on", "ess_listen", "style", "gain_match", "compare" })
    {
        p.parameters.getParameter (id)->setValueNotifyingHost (1.0f);
        p.prepareToPlay (kRate, 256);
        EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
        EXPECT_EQ (p.getLatencySamples(), 0);
    }
}

TEST (Frame, AcceptsOnlyMonoMonoStereoStereoAndMonoStereo)
{
    using S = juce::AudioChannelSet;
    struct Case
    {
        S in, out;
        bool accepted;
    };
    const Case cases[] = {
        { S::mono(), S::mono(), true },          { S::stereo(), S::stereo(), true },
        { S::mono(), S::stereo(), true },        { S::stereo(), S::mono(), false },
        { S::disabled(), S::stereo(), false },   { S::stereo(), S::disabled(), false },
        { S::create5point1(), S::create5point1(), false }, { S::quadraphonic(), S::stereo(), false },
    };
    VoxProcessor p;
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.in.getDescription() + " -> " + c.out.getDescription()).toStdString());
        EXPECT_EQ (p.checkBusesLayoutSupported (layoutOf (c.in, c.out)), c.accepted);
    }
}

TEST (Frame, MonoInstancesMatchAStereoInstanceFedTheSameSignalOnBothChannels)
{
    // A mono input runs the chain's one-channel form; whatever the settings and the block size,
    // it gives bit for bit what a stereo instance gives each of two identical channels.
    struct Setting
    {
        const char* id;
        float value;
    };
    struct Case
    {
        const char* name;
        std::vector<Setting> settings;
        int block;
    };
    const std::vector<Setting> everyStage = { { "low_cut", 100.0f }, { "steep", 1.0f },  { "breath", 60.0f },
                                              { "ess", 60.0f },      { "comp", 65.0f },  { "body", 2.5f },
                                              { "mud", 3.0f },       { "presence", 2.0f }, { "air", 3.5f },
                                              { "warmth", 40.0f },   { "gain_match", 1.0f } };
    auto with = [&everyStage] (std::vector<Setting> more)
    {
        std::vector<Setting> all = everyStage;
        all.insert (all.end(), more.begin(), more.end());
        return all;
    };
    const Case cases[] = {
        { "defaults", {}, 512 },
        { "every stage, Opto", everyStage, 512 },
        { "every stage, FET, short blocks", with ({ { "style", 1.0f } }), 33 },
        { "listen", with ({ { "ess_listen", 1.0f } }), 256 },
        { "mix, output, compare", with ({ { "mix", 60.0f }, { "output", -4.0f }, { "compare", 1.0f } }), 100 },
    };
    const auto signal = testSignal (48000, 1);

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        VoxProcessor stereo, mono, monoToStereo;
        for (VoxProcessor* p : { &stereo, &mono, &monoToStereo })
            for (const Setting& setting : c.settings)
            {
                auto* param = p->parameters.getParameter (setting.id);
                ASSERT_NE (param, nullptr) << setting.id;
                param->setValueNotifyingHost (param->convertTo0to1 (setting.value));
            }
        prepare (stereo, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), c.block);
        prepare (mono, juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), c.block);
        prepare (monoToStereo, juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), c.block);

        const auto s = run (stereo, { signal, signal }, c.block);
        const auto m = run (mono, { signal }, c.block);
        const auto ms = run (monoToStereo, { signal }, c.block);

        ASSERT_EQ (m.size(), 1u);
        ASSERT_EQ (ms.size(), 2u);
        EXPECT_EQ (s[0], s[1]);
        EXPECT_NE (s[0], signal);
        EXPECT_EQ (m[0], s[0]);
        EXPECT_EQ (ms[0], s[0]);
        EXPECT_EQ (ms[1], s[0]);
        EXPECT_EQ (stereo.inputPeakDb(), mono.inputPeakDb());
        EXPECT_EQ (stereo.outputPeakDb(), mono.outputPeakDb());
        EXPECT_EQ (stereo.gainMatchDb.load(), mono.gainMatchDb.load());
        EXPECT_EQ (stereo.rorad.compGrDb.load(), mono.rorad.compGrDb.load());
    }
}

TEST (Frame, MonoOutputIsTheMeanOfTheTwoInternalChannels)
{
    // A stereo instance shows what the two internal channels hold; a mono-out instance fed
    // the same two channels must output their mean. Only mono->mono exists as a layout, so
    // the wide test processor stands in for stereo in, mono out.
    const auto left = testSignal (9600, 2), right = testSignal (9600, 3);
    VoxProcessor stereo;
    prepare (stereo, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
    const auto s = run (stereo, { left, right }, 480);

    WideOutputProcessor downmix;
    downmix.setPlayConfigDetails (2, 1, kRate, 480);
    ASSERT_EQ (downmix.getTotalNumOutputChannels(), 1);
    downmix.prepareToPlay (kRate, 480);
    const auto m = run (downmix, { left, right }, 480);
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_EQ (m[0][i], 0.5f * (s[0][i] + s[1][i])) << "sample " << i;
}

TEST (Frame, ClearedHostBufferReadsAsSilence)
{
    VoxProcessor p;
    prepare (p, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    buffer.clear();
    ASSERT_TRUE (buffer.hasBeenCleared());
    p.processBlock (buffer, midi);
    EXPECT_EQ (p.inputPeakDb(), -100.0f);
    EXPECT_EQ (p.dryBuffer.getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (p.outputPeakDb(), -100.0f);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (buffer.getMagnitude (ch, 0, 512), 0.0f);
}

TEST (Frame, ProcessesWithDenormalsFlushedAndLeavesTheCallersModeAsItWas)
{
    // Denormal input after silence: processed with denormals read as zero and results flushed,
    // every stage sees zeros, so the output is exactly zero; without the mode it would carry
    // the tiny values through the filters. Whether the calling thread had the mode on or off,
    // it has the same mode after every block.
    constexpr int kBlock = 64;
    std::vector<float> signal (48 * kBlock, 0.0f);
    for (size_t i = signal.size() / 2; i < signal.size(); ++i)
        signal[i] = (i % 2 == 0 ? 1.0f : -1.0f) * 3.0e-39f; // below the smallest normal float
    ASSERT_EQ (std::fpclassify (signal.back()), FP_SUBNORMAL);

    using Fpu = juce::FloatVectorOperations;
    const bool callersMode = Fpu::areDenormalsDisabled();
    for (const bool callerFlushes : { false, true })
    {
        Fpu::disableDenormalisedNumberSupport (callerFlushes);
        ASSERT_EQ (Fpu::areDenormalsDisabled(), callerFlushes);

        VoxProcessor p;
        prepare (p, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), kBlock);
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        for (size_t start = 0; start < signal.size(); start += kBlock)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, signal.data() + start, kBlock);
            p.processBlock (buffer, midi);
            ASSERT_EQ (Fpu::areDenormalsDisabled(), callerFlushes);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kBlock; ++i)
                    ASSERT_EQ (buffer.getSample (ch, i), 0.0f)
                        << "caller flushes: " << callerFlushes << ", sample " << start + (size_t) i;
        }
    }
    Fpu::disableDenormalisedNumberSupport (callersMode);
}

TEST (Frame, EmptyBlocksChangeNothing)
{
    VoxProcessor p;
    prepare (p, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
    const auto signal = testSignal (512, 4);
    run (p, { signal, signal }, 512);
    const float in = p.inputPeakDb(), out = p.outputPeakDb();

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    p.processBlock (empty, midi);
    EXPECT_EQ (p.inputPeakDb(), in);
    EXPECT_EQ (p.outputPeakDb(), out);
}

TEST (Frame, BlockLargerThanPreparedIsProcessedWholeAndGrowsTheBuffers)
{
    const auto signal = testSignal (4096, 5);
    VoxProcessor big, reference;
    prepare (big, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), 512);
    prepare (reference, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), 512);

    const auto whole = run (big, { signal, signal }, 4096);
    EXPECT_EQ (big.dryBuffer.getNumSamples(), 4096);
    EXPECT_EQ (big.wetBuffer.getNumSamples(), 4096);
    EXPECT_EQ (big.dryBuffer.getNumChannels(), 2);
    EXPECT_EQ (big.wetBuffer.getNumChannels(), 2);

    const auto inBlocks = run (reference, { signal, signal }, 512);
    EXPECT_EQ (whole, inBlocks);
}

TEST (Frame, ExtraOutputChannelsAreCleared)
{
    WideOutputProcessor p;
    p.setPlayConfigDetails (2, 4, kRate, 256);
    ASSERT_EQ (p.getTotalNumOutputChannels(), 4);
    p.prepareToPlay (kRate, 256);

    juce::AudioBuffer<float> buffer (4, 256);
    juce::MidiBuffer midi;
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < 256; ++i)
            buffer.setSample (ch, i, 0.25f);
    p.processBlock (buffer, midi);
    EXPECT_GT (buffer.getMagnitude (0, 0, 256), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (2, 0, 256), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (3, 0, 256), 0.0f);
}

TEST (Frame, PeakReadoutsFollowTheHostBuffer)
{
    VoxProcessor p;
    // Compare fully on outputs the dry input at the Output gain, whatever the chain does.
    p.parameters.getParameter ("compare")->setValueNotifyingHost (1.0f);
    prepare (p, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());

    std::vector<float> left (512, 0.0f), right (512, 0.0f);
    left[100] = 0.5f;
    right[300] = -0.25f;
    run (p, { left, right }, 512);
    EXPECT_NEAR (p.inputPeakDb(), 20.0f * std::log10 (0.5f), 1e-5f);
    EXPECT_NEAR (p.outputPeakDb(), 20.0f * std::log10 (0.5f), 1e-5f);

    std::vector<float> tiny (512, 1e-7f);
    run (p, { tiny, tiny }, 512);
    EXPECT_EQ (p.inputPeakDb(), -100.0f); // floored

    // Blocks whose length is not a whole number of vectors: the peak in the last sample of the
    // second channel, and a NaN that the meter passes over (the block is then recovered).
    for (const int length : { 1, 3, 7 })
    {
        std::vector<float> l (static_cast<size_t> (length), 0.1f), r (static_cast<size_t> (length), 0.0f);
        r.back() = -0.75f;
        run (p, { l, r }, length);
        EXPECT_NEAR (p.inputPeakDb(), 20.0f * std::log10 (0.75f), 1e-5f) << length;
        l.front() = std::numeric_limits<float>::quiet_NaN();
        run (p, { l, r }, length);
        EXPECT_NEAR (p.inputPeakDb(), 20.0f * std::log10 (0.75f), 1e-5f) << length;
    }
}

TEST (Frame, PrepareToPlayKeepsPublishedValuesAndAcceptsAnyOrder)
{
    VoxProcessor p;
    EXPECT_EQ (p.historyWrite.load(), 0);
    for (auto& v : p.historyIn) EXPECT_EQ (v.load(), -100.0f);
    for (auto& v : p.historyComp) EXPECT_EQ (v.load(), 0.0f);

    prepare (p, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), 64);
    const auto signal = testSignal (2048, 6);
    run (p, { signal, signal }, 64);
    const float in = p.inputPeakDb();
    p.prepareToPlay (96000.0, 1024);
    EXPECT_EQ (p.inputPeakDb(), in);
    EXPECT_EQ (p.rorad.sampleRate, 96000.0);
    EXPECT_GE (p.dryBuffer.getNumSamples(), 1024);
}
