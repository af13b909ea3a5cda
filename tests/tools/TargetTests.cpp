// Loudness targeting: the gain worked out from one measurement, and renders whose output, measured
// again from the written file, lands on the target or under the true-peak ceiling.
#include "Loudness.h"
#include "RenderJob.h"
#include "Target.h"
#include "ToolTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Decodes the written file again and meters its samples, so the checks below rest on the file and
// not on what the render reports. When readAudio finds no format for the file it gives an empty
// buffer and leaves rate at 0, so the function returns default measures before a meter is built.
render::Measures measureFile (const juce::File& file)
{
    double rate = 0.0;
    const auto audio = readAudio (file, &rate);
    if (audio.getNumChannels() == 0)
        return {};
    render::Loudness meter (audio.getNumChannels(), rate, true);
    meter.add (audio.getArrayOfReadPointers(), audio.getNumSamples());
    return meter.measures();
}

// The same 997 Hz sine goes into each channel. dbfs sets its peak, not its loudness: -30 becomes
// an amplitude of 10^(-30/20), about 0.0316.
juce::AudioBuffer<float> tone (int channels, int frames, double rate, double dbfs)
{
    juce::AudioBuffer<float> b (channels, frames);
    const double amplitude = std::pow (10.0, dbfs / 20.0);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            b.setSample (ch, i, (float)(amplitude * std::sin (2 * M_PI * 997.0 * i / rate)));
    return b;
}
} // namespace

TEST (TargetGain, ReachesTheTargetOrStopsAtTheCeiling)
{
    struct Case
    {
        const char* what;
        double lufs, truePeak, target, ceiling;
        double gain;
        bool binds;
        double missed;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The expected gain is the smaller of target - lufs and ceiling - truePeak. In "ceiling binds"
    // the target asks for 4 dB but the peak has room for -1 - (-3) = 2, so 2 LU are missed. Going
    // down, the target asks for -2 but the peak needs -1 - 2 = -3, which overshoots by 1 LU. A
    // peak that lands exactly on the ceiling (-5 + 4 = -1) does not count as binding.
    const Case cases[] = {
        {"up, room under the ceiling", -20.0, -10.0, -16.0, -1.0, 4.0, false, 0.0},
        {"down", -10.0, 0.5, -23.0, -1.0, -13.0, false, 0.0},
        {"up to exactly the ceiling", -20.0, -5.0, -16.0, -1.0, 4.0, false, 0.0},
        {"ceiling binds", -20.0, -3.0, -16.0, -1.0, 2.0, true, 2.0},
        {"ceiling binds even going down", -14.0, 2.0, -16.0, -1.0, -3.0, true, 1.0},
        {"silent", -inf, -inf, -16.0, -1.0, 0.0, false, 0.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        render::Measures m;
        m.integratedLufs = c.lufs;
        m.truePeakDb = c.truePeak;
        const auto g = render::targetGain (m, {c.target, c.ceiling});
        EXPECT_NEAR (g.gainDb, c.gain, 1e-9);
        EXPECT_EQ (g.ceilingBinds, c.binds);
        EXPECT_NEAR (g.missedLu, c.missed, 1e-9);
        // A warning belongs to loudness that is not finite. A gain held back by the ceiling is
        // reported through ceilingBinds and missedLu, with no warning at this level.
        EXPECT_EQ (g.warning.isNotEmpty(), !std::isfinite (c.lufs));
    }
}

TEST (Target, RenderedOutputMeasuresAtTheTargetOrAtTheCeiling)
{
    TempDir tmp;
    const double rate = 48000;
    writeFile (tmp / "speech.wav", voiceLike (2, (int)(rate * 4), rate), rate, juce::WavAudioFormat());
    writeFile (tmp / "tone.wav", tone (1, (int)(rate * 4), rate, -30.0), rate, juce::WavAudioFormat());
    const auto vocal = juce::File (KOBAR_EXAMPLES).getChildFile ("vocal.wav");

    struct Case
    {
        const char* what;
        juce::File input;
        const char* preset;
        double target, ceiling;
        bool binds;
    };
    const Case cases[] = {
        {"speech to podcast loudness", tmp / "speech.wav", "Podcast Voice", -16.0, -1.0, false},
        {"speech to broadcast loudness", tmp / "speech.wav", "", -23.0, -1.0, false},
        {"the example vocal", vocal, "Pop Lead", -18.0, -1.0, false},
        {"tone", tmp / "tone.wav", "Voice-Over", -20.0, -1.0, false},
        // A ceiling far under what the target needs: the target is missed, the ceiling is met.
        {"speech under a low ceiling", tmp / "speech.wav", "Podcast Voice", -10.0, -12.0, true},
        {"the example vocal under a low ceiling", vocal, "Pop Lead", -14.0, -9.0, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        render::Options o;
        o.input = c.input;
        // Each case writes the same out.wav, so it has to be measured before the next case
        // replaces it.
        o.output = tmp / "out.wav";
        o.preset = c.preset;
        o.target = render::Target{c.target, c.ceiling};
        const auto result = render::run (o);
        ASSERT_TRUE (result.ok()) << result.error;
        // The summary's target is optional and is dereferenced on the next line, so its absence
        // has to end the test here.
        ASSERT_TRUE (result.summary.target.has_value());
        const auto& t = *result.summary.target;
        EXPECT_EQ (t.ceilingBinds, c.binds);

        const auto measured = measureFile (o.output);
        EXPECT_LE (measured.truePeakDb, c.ceiling + 0.05);
        if (c.binds)
        {
            // The miss must be well above the 0.1 tolerance used below, or a render that ignored
            // the ceiling's effect on loudness could still pass.
            EXPECT_GT (t.missedLu, 0.5);
            // With the ceiling binding, the peak has to sit on it from both sides. The upper bound
            // above would also accept a render that was turned down too far.
            EXPECT_NEAR (measured.truePeakDb, c.ceiling, 0.05);
            // The reported miss has to explain the measured loudness: with a target of -10 and a
            // miss of 3 LU the file must measure -13.
            EXPECT_NEAR (measured.integratedLufs, c.target - t.missedLu, 0.1);
            EXPECT_EQ (result.summary.warnings.size(), 1);
        }
        else
        {
            // The comparison is exact: a target that is reached reports a plain zero, not a
            // rounding remainder.
            EXPECT_EQ (t.missedLu, 0.0);
            EXPECT_NEAR (measured.integratedLufs, c.target, 0.1);
            EXPECT_TRUE (result.summary.warnings.isEmpty()) << result.summary.warnings.joinIntoString ("\n");
        }
        // The summary reads what the file holds.
        EXPECT_NEAR (result.summary.output.integratedLufs, measured.integratedLufs, 0.01);
        EXPECT_NEAR (result.summary.output.truePeakDb, measured.truePeakDb, 0.05);
    }
}

TEST (Target, GainIsTheOnlyDifferenceFromAnUntargetedRender)
{
    TempDir tmp;
    writeFile (tmp / "in.wav", voiceLike (2, 48000 * 2, 48000), 48000, juce::WavAudioFormat());
    render::Options o;
    o.input = tmp / "in.wav";
    o.output = tmp / "plain.wav";
    // Float samples keep the gain visible sample by sample. Integer output would be rounded after
    // the gain, and a 16-bit step of about 3e-5 is far above the 1e-6 tolerance below.
    o.floatOutput = true;
    ASSERT_TRUE (render::run (o).ok());
    o.output = tmp / "loud.wav";
    // Between the two renders just the output name and the target change, so any other difference
    // in the samples comes from targeting.
    o.target = render::Target{-20.0, -1.0};
    const auto result = render::run (o);
    ASSERT_TRUE (result.ok()) << result.error;

    juce::AudioFormatManager m;
    m.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> plain (m.createReaderFor (tmp / "plain.wav")),
        loud (m.createReaderFor (tmp / "loud.wav"));
    // The loop below indexes both buffers with the length of the first, so the lengths must agree
    // before it runs.
    ASSERT_EQ (plain->lengthInSamples, loud->lengthInSamples);
    juce::AudioBuffer<float> a (2, (int)plain->lengthInSamples), b (2, (int)loud->lengthInSamples);
    plain->read (&a, 0, a.getNumSamples(), 0, true, true);
    loud->read (&b, 0, b.getNumSamples(), 0, true, true);
    // The factor comes from the gain the summary reports, so the loop also proves that this is the
    // gain applied. As an example, 6 dB is a factor of about 1.995.
    const auto gain = (float)std::pow (10.0, result.summary.target->gainDb / 20.0);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_NEAR (b.getSample (ch, i), a.getSample (ch, i) * gain, 1e-6f) << ch << ":" << i;
}

TEST (Target, SilenceGetsNoGainAndAWarning)
{
    TempDir tmp;
    juce::AudioBuffer<float> silence (1, 48000);
    // A new AudioBuffer does not clear its samples, so without this the input could hold leftover
    // memory.
    silence.clear();
    writeFile (tmp / "in.wav", silence, 48000, juce::WavAudioFormat());
    render::Options o;
    o.input = tmp / "in.wav";
    o.output = tmp / "out.wav";
    o.target = render::Target{-16.0, -1.0};
    const auto result = render::run (o);
    ASSERT_TRUE (result.ok()) << result.error;
    EXPECT_EQ (result.summary.target->gainDb, 0.0);
    ASSERT_EQ (result.summary.warnings.size(), 1);
    EXPECT_TRUE (result.summary.warnings[0].contains ("no target gain")) << result.summary.warnings[0];
    // Silence has no finite integrated loudness, and the written file must still measure that way.
    EXPECT_FALSE (std::isfinite (measureFile (o.output).integratedLufs));
}
