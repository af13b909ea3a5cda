// Hostile input: silence, DC, full-scale squares and sweeps, denormal-range noise, and bursts of
// NaN and infinity, at many sample rates and random settings.
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

namespace
{
using Signal = std::function<float (juce::int64 i, double rate)>;

// One NaN or infinity in either channel is enough to fail the buffer; a buffer with no samples
// passes.
bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}

// Runs `seconds` of `signal` through `p` in blocks of `block`; returns whether every output
// sample was finite and the peak of the last quarter second.
std::pair<bool, float> run (VoxProcessor& p, const Signal& signal, double rate, double seconds, int block = 480)
{
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    bool finite = true;
    float tailPeak = 0.0f;
    const auto total = (juce::int64) (seconds * rate);
    // Only whole blocks are processed, so a run can overshoot its length: one second at 22050 Hz
    // in blocks of 480 takes 46 blocks, 22080 samples.
    for (juce::int64 pos = 0; pos < total; pos += block)
    {
        for (int i = 0; i < block; ++i)
        {
            // The signal is called once per channel. Signals computed from the position give both
            // channels the same value, but the noise generator advances on each call, so its
            // channels differ.
            buffer.setSample (0, i, signal (pos + i, rate));
            buffer.setSample (1, i, signal (pos + i, rate));
        }
        p.processBlock (buffer, midi);
        // Once a block has failed, the flag stays false for the rest of the run, though processing
        // goes on.
        finite = finite && allFinite (buffer);
        // The test is on a block's start: at 48 kHz with blocks of 480 the limit is 36000, so the
        // first block measured starts at 36480.
        if (pos > total - (juce::int64) (rate / 4))
            tailPeak = std::max (tailPeak, buffer.getMagnitude (0, block));
    }
    return { finite, tailPeak };
}

// Draws a normalised value for every parameter, switches included. The generator is the caller's,
// so successive calls give different settings.
void randomise (VoxProcessor& p, std::mt19937& rng)
{
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost (unit (rng));
}

// The phase is the fractional part of the cycles elapsed: at 48 kHz, 1 kHz gives 24 samples of +1,
// then 24 of -1. Above half the sample rate it aliases, but the values are still full scale.
float square (juce::int64 i, double rate, double hz) { return std::fmod ((double) i * hz / rate, 1.0) < 0.5 ? 1.0f : -1.0f; }
} // namespace

TEST (BadAudio, HostileButFiniteInputGivesFiniteOutputAtEveryRate)
{
    struct Case
    {
        const char* what;
        Signal signal;
    };
    std::mt19937 noiseRng (3);
    // The smallest normal float is about 1.18e-38, so this spread mixes subnormal values with very
    // small normal ones.
    std::normal_distribution<float> tiny (0.0f, 1e-38f);
    const Case cases[] = {
        { "silence", [] (juce::int64, double) { return 0.0f; } },
        { "DC", [] (juce::int64, double) { return 0.9f; } },
        { "square 50 Hz", [] (juce::int64 i, double r) { return square (i, r, 50); } },
        { "square 1 kHz", [] (juce::int64 i, double r) { return square (i, r, 1000); } },
        { "square 7 kHz", [] (juce::int64 i, double r) { return square (i, r, 7000); } },
        { "0 dBFS sweep", [] (juce::int64 i, double r) {
              // The phase is the integral of f0 * exp(k * t), with k = ln(1000), so the frequency
              // rises a thousandfold before fmod restarts it.
              const double t = (double) i / r, f0 = 20.0, k = std::log (1000.0) / 1.0; // 20 Hz to 20 kHz in 1 s
              return (float) std::sin (2 * M_PI * f0 * (std::exp (k * std::fmod (t, 1.0)) - 1.0) / k);
          } },
        { "denormal noise", [&] (juce::int64, double) { return tiny (noiseRng); } },
    };

    // Shared by all runs, so each randomised one gets its own settings, which depend on the order
    // of the loops.
    std::mt19937 rng (5);
    int runs = 0;
    for (double rate : { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
        for (const auto& c : cases)
            for (int settings = 0; settings < 3; ++settings)
            {
                SCOPED_TRACE (juce::String (c.what) + " at " + juce::String (rate) + " Hz, settings " + juce::String (settings));
                VoxProcessor p;
                // The first of the three runs keeps the defaults.
                if (settings > 0)
                    randomise (p, rng);
                p.prepareToPlay (rate, 480);
                const auto [finite, peak] = run (p, c.signal, rate, 1.0);
                EXPECT_TRUE (finite);
                EXPECT_LT (peak, 64.0f); // +36 dBFS: the most the gains can add up to
                ++runs;
            }
    std::cout << "[ bad audio ] " << runs << " runs of one second, 7 rates" << std::endl;
}

TEST (BadAudio, SilenceAfterLoudInputDecaysBelowMinus120Dbfs)
{
    for (int preset = 0; preset < 13; ++preset)
    {
        SCOPED_TRACE (preset);
        VoxProcessor p;
        p.setCurrentProgram (preset);
        p.prepareToPlay (48000, 512);
        // The result is dropped: this run only loads the processor's state, which the silent run
        // inherits because nothing is prepared again in between.
        run (p, [] (juce::int64 i, double r) { return 0.5f * square (i, r, 220); }, 48000, 1.0, 512);
        const auto [finite, peak] = run (p, [] (juce::int64, double) { return 0.0f; }, 48000, 1.0, 512);
        EXPECT_TRUE (finite);
        // The limit is 1e-6, applied to blocks starting more than 0.75 s into the silence.
        EXPECT_LT (peak, std::pow (10.0f, -120.0f / 20.0f));
    }
}

TEST (BadAudio, NonFiniteBurstsDoNotPoisonTheChain)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    for (float value : bad)
        for (int preset : { 0, 3, 11 })
            for (bool gainMatch : { false, true })
            {
                SCOPED_TRACE (juce::String (value) + ", preset " + juce::String (preset) + (gainMatch ? ", gain match" : ""));
                VoxProcessor p;
                p.setCurrentProgram (preset);
                p.parameters.getParameter ("gain_match")->setValueNotifyingHost (gainMatch ? 1.0f : 0.0f);
                p.prepareToPlay (48000, 256);

                juce::AudioBuffer<float> buffer (2, 256);
                juce::MidiBuffer midi;
                auto fill = [&] (int block, bool burst) {
                    // Rewrites the whole buffer, since processBlock leaves its output there.
                    // Counting from block * 256 keeps the sine continuous across blocks.
                    for (int i = 0; i < 256; ++i)
                        for (int ch = 0; ch < 2; ++ch)
                            buffer.setSample (ch, i, 0.3f * (float) std::sin (2 * M_PI * 330.0 * (block * 256 + i) / 48000.0));
                    if (burst)
                        for (int i = 100; i < 110; ++i)
                            buffer.setSample (i % 2, i, value);
                };
                for (int block = 0; block < 200; ++block)
                {
                    // A hundred good blocks come first, so the burst hits a running chain; 99
                    // follow, about half a second, for it to recover.
                    fill (block, block == 100);
                    p.processBlock (buffer, midi);
                    // The block that carried the burst may be silenced, never the next.
                    if (block != 100)
                    {
                        ASSERT_TRUE (allFinite (buffer)) << "block " << block;
                    }
                }
                EXPECT_TRUE (allFinite (buffer));
                // Finite output alone would also pass if the chain stayed silent after the burst.
                EXPECT_GT (buffer.getMagnitude (0, 256), 0.01f) << "the signal comes back after the burst";
                // The published readouts are checked separately, as finite audio does not show
                // that they are finite too.
                EXPECT_TRUE (std::isfinite (p.gainMatchDb.load()));
                EXPECT_TRUE (std::isfinite (p.rorad.compGrDb.load()) && std::isfinite (p.rorad.levelerGainDb.load()));
            }
}
