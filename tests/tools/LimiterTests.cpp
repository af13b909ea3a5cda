// The true-peak limiter of rorad-render: the limiter on its own, and limited renders measured
// again from the written file by libebur128, called here directly.
#include "Limiter.h"
#include "RenderJob.h"
#include "Target.h"
#include "ToolTestSupport.h"
#include "VoiceSignal.h"

#include <ebur128.h>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{
// Integrated loudness (LUFS) and true peak (dBTP) of planar audio.
struct Levels
{
    double lufs = 0.0, truePeakDb = 0.0;
};

// Measures with libebur128 itself and not with the project's own code, so that an error in the
// limiter's view of the true peak cannot hide itself.
Levels levelsOf (const juce::AudioBuffer<float>& audio, double rate)
{
    const auto channels = (unsigned)audio.getNumChannels();
    auto* state = ebur128_init (channels, (unsigned long)rate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    // Counts the single channel twice, as if played on two speakers, which reads about 3 LU higher
    // than one channel alone. Set before the frames are added.
    if (channels == 1)
        ebur128_set_channel (state, 0, EBUR128_DUAL_MONO);
    // The library takes interleaved samples: in stereo, frame 10 sits at positions 20 and 21.
    std::vector<float> interleaved ((size_t)audio.getNumSamples() * channels);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (unsigned ch = 0; ch < channels; ++ch)
            interleaved[(size_t)i * channels + ch] = audio.getSample ((int)ch, i);
    ebur128_add_frames_float (state, interleaved.data(), (size_t)audio.getNumSamples());
    Levels l;
    ebur128_loudness_global (state, &l.lufs);
    double peak = 0.0;
    for (unsigned ch = 0; ch < channels; ++ch)
    {
        double p = 0.0;
        ebur128_true_peak (state, ch, &p);
        peak = std::max (peak, p);
    }
    // The highest channel decides, and a linear peak of 1.0 is 0 dBTP.
    l.truePeakDb = 20.0 * std::log10 (peak);
    ebur128_destroy (&state);
    return l;
}

// The project's generated voice (about 4 s) with a plosive every 0.6 s (a few milliseconds of
// low thump, faster than the strip's compressor), at `gain`, mono or stereo, at most `seconds`.
juce::AudioBuffer<float> voice (int channels, double rate, float gain = 1.0f, double seconds = 10.0)
{
    const auto v = voxtest::voiceSignal (rate);
    // Whichever is shorter wins: the generated voice or the `seconds` asked for.
    const int frames = (int)std::min<double> ((double)v.size(), seconds * rate);
    juce::AudioBuffer<float> b (channels, frames);
    for (int i = 0; i < frames; ++i)
    {
        // The time since the last plosive. The offset of 0.3 puts the first one at 0.3 s, then 0.9
        // s and 1.5 s; at the very start t is already 0.3, where the decay has made it vanish. The
        // test that expects the quiet opening back unchanged depends on that.
        const double t = std::fmod (i / rate + 0.3, 0.6);
        const double plosive = 0.9 * std::exp (-t / 0.0015) * std::sin (2 * M_PI * 300.0 * t);
        // The same plosive goes into both channels and `gain` scales voice and plosive together,
        // so a louder take keeps its shape.
        for (int ch = 0; ch < channels; ++ch)
            b.setSample (ch, i, gain * (float)((ch == 0 ? v.l[(size_t)i] : v.r[(size_t)i]) + plosive));
    }
    return b;
}

// `audio` through a limiter fed `block` frames at a time.
juce::AudioBuffer<float> limit (const juce::AudioBuffer<float>& audio, double rate, double ceilingDb, int block,
                                render::Limiter* used = nullptr)
{
    // `used` lets the caller read the limiter's figures afterwards. It must be fresh and made with
    // the same channel count and rate, because it carries its state along and the buffers here are
    // sized from the audio.
    render::Limiter own (audio.getNumChannels(), rate, ceilingDb);
    auto& limiter = used != nullptr ? *used : own;
    // The limiter holds frames back for its look-ahead, so process may return fewer than it was
    // given and finish hands over the rest. The extra room is cut off again at the end, once the
    // number written is known.
    juce::AudioBuffer<float> out (audio.getNumChannels(), audio.getNumSamples() + limiter.latency());
    int written = 0;
    for (int start = 0; start < audio.getNumSamples(); start += block)
    {
        const int n = std::min (block, audio.getNumSamples() - start);
        // For mono both pointers lead to channel 0, so the array holds valid pointers for one
        // channel or two.
        const float* in[2] = {audio.getReadPointer (0, start),
                              audio.getReadPointer (audio.getNumChannels() - 1, start)};
        // Output goes to `written`, not `start`, because it lags behind the input.
        float* to[2] = {out.getWritePointer (0, written), out.getWritePointer (out.getNumChannels() - 1, written)};
        written += limiter.process (in, n, to);
    }
    float* to[2] = {out.getWritePointer (0, written), out.getWritePointer (out.getNumChannels() - 1, written)};
    written += limiter.finish (to);
    out.setSize (out.getNumChannels(), written, true);
    return out;
}

// A tone whose samples stay under its peak: a quarter of the rate, 45 degrees off the samples,
// so every sample lies 3 dB under the true peak.
juce::AudioBuffer<float> intersampleTone (double rate, double seconds, float peak)
{
    juce::AudioBuffer<float> b (1, (int)(rate * seconds));
    // With a peak of 1.6 the samples reach only 1.13, about +1.1 dB, while the true peak is +4.1
    // dBTP. A limiter that looked at samples alone and held them at -1 dB would still let about +2
    // dBTP through.
    for (int i = 0; i < b.getNumSamples(); ++i)
        b.setSample (0, i, peak * (float)std::sin (juce::MathConstants<double>::halfPi * i + 0.25 * M_PI));
    return b;
}
} // namespace

TEST (Limiter, HoldsTheMetersTruePeakInStepWithItsInputAtAnyBlockSize)
{
    struct Case
    {
        const char* what;
        juce::AudioBuffer<float> audio;
        double rate, ceilingDb;
    };
    const Case cases[] = {
        {"stereo voice 12 dB too loud", voice (2, 48000, 4.0f), 48000, -1.0},
        {"peaks between the samples", intersampleTone (44100, 0.5, 1.6f), 44100, -1.0},
        {"mono voice at 96 kHz", voice (1, 96000, 3.0f), 96000, -2.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto in = levelsOf (c.audio, c.rate);
        // Ensures the limiter has real work in every case; a take already near the ceiling would
        // pass the checks below without proving anything.
        ASSERT_GT (in.truePeakDb, c.ceilingDb + 3.0);
        const auto out = limit (c.audio, c.rate, c.ceilingDb, 512);
        // The frames held back at the start must all come out at the end, with no delay left in
        // the output.
        ASSERT_EQ (out.getNumSamples(), c.audio.getNumSamples());
        EXPECT_LE (levelsOf (out, c.rate).truePeakDb, c.ceilingDb + 0.01);

        // In step: every frame is its input frame times one gain, the same for both channels,
        // never above 1.
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            const float x = c.audio.getSample (0, i), y = out.getSample (0, i);
            ASSERT_LE (std::abs (y), std::abs (x)) << i;
            // Very small samples are left out, since rounding would dominate their ratio of output
            // to input.
            if (c.audio.getNumChannels() == 2 && std::abs (x) > 1e-3f && std::abs (c.audio.getSample (1, i)) > 1e-3f)
            {
                ASSERT_NEAR (y / x, out.getSample (1, i) / c.audio.getSample (1, i), 1e-5) << i;
            }
        }

        // Fed in any blocks, the same output.
        for (const int block : {1, 777, 1 << 16})
        {
            // One frame at a time is the smallest possible feed, 777 falls out of step with round
            // sizes, and 65536 takes the whole half-second tone in one call. The comparison is
            // byte for byte, so the gain must not depend on where a block ends.
            const auto other = limit (c.audio, c.rate, c.ceilingDb, block);
            ASSERT_EQ (other.getNumSamples(), out.getNumSamples());
            for (int ch = 0; ch < out.getNumChannels(); ++ch)
                ASSERT_EQ (std::memcmp (other.getReadPointer (ch), out.getReadPointer (ch),
                                        sizeof (float) * (size_t)out.getNumSamples()),
                           0)
                    << block;
        }
    }

    // Frames far enough from any peak are the input exactly: the voice's quiet start, up to the
    // look-ahead before its first syllable (at 0.15 s).
    const auto& loud = cases[0].audio;
    // The first 0.14 s are 6720 frames. Exact equality means a gain of exactly 1 there, with no
    // filtering or rounding on the way through.
    const auto out = limit (loud, 48000, -1.0, 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < (int)(0.14 * 48000); ++i)
            ASSERT_EQ (out.getSample (ch, i), loud.getSample (ch, i)) << ch << ":" << i;
}

TEST (Limiter, GainRampsDownBeforeAPeakStaysStillOnAToneAndReleasesSlowly)
{
    // A quiet 110 Hz tone with one second of it 12 dB louder in the middle, held 6 dB under.
    const double rate = 48000;
    // The loud part peaks at 0.8, or -1.94 dB, and the quiet parts at 0.2, or -14 dB. Under a
    // ceiling of -6 dB only the loud second needs reducing, by about 4.06 dB.
    const int start = 48000, end = 96000;
    juce::AudioBuffer<float> tone (1, 3 * 48000);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i,
                        (i >= start && i < end ? 0.8f : 0.2f) * (float)std::sin (2 * M_PI * 110.0 * i / rate + 0.3));
    render::Limiter limiter (1, rate, -6.0);
    const auto out = limit (tone, rate, -6.0, 512, &limiter);

    // The gain of each frame, where the tone is not near a zero crossing.
    std::vector<std::pair<int, double>> gains;
    // Each gain keeps its frame number, because the frames skipped around zero crossings leave
    // gaps in the list.
    for (int i = 0; i < out.getNumSamples(); ++i)
        if (std::abs (tone.getSample (0, i)) > 0.05f)
            gains.emplace_back (i, 20.0 * std::log10 (out.getSample (0, i) / tone.getSample (0, i)));
    // The lowest and highest gain over the frames from `from` up to but not including `to`.
    const auto range = [&gains] (int from, int to)
    {
        double lo = 0.0, hi = -100.0;
        for (const auto& [i, g] : gains)
            if (i >= from && i < to)
            {
                lo = std::min (lo, g);
                hi = std::max (hi, g);
            }
        return std::pair{lo, hi};
    };
    // The delay of the limiter is also how far ahead it sees, so the gain may start to move this
    // many frames before the loud part and no earlier.
    const int lookAhead = limiter.latency();
    // Untouched until the look-ahead before the loud part; down to the ceiling by its start.
    EXPECT_EQ (range (0, start - lookAhead).first, 0.0);
    // One cycle of 110 Hz is 436 frames. Reaching that far into the loud part makes sure its first
    // crest is included.
    const int period = (int)(rate / 110.0);
    EXPECT_LT (range (start - lookAhead, start + period).first, -20.0 * std::log10 (0.8) - 6.0 + 0.05);
    // On the loud tone the gain does not move with its cycles.
    const auto loud = range (start + period, end);
    // A gain that followed the waveform would rise between the crests and distort the tone; here
    // it may vary by no more than 0.01 dB over the whole stretch.
    EXPECT_LT (loud.second - loud.first, 0.01);
    // In numbers: -6 + 1.94 = -4.06 dB. The gain must reach this and go hardly any lower, so the
    // limiter takes no more than it has to.
    const double needed = -6.0 - 20.0 * std::log10 (0.8);
    EXPECT_NEAR (loud.first, needed, 0.05);
    // After it the gain rises smoothly: still down 50 ms later, back within 0.1 dB after a second.
    EXPECT_LT (range (end + 2400, end + 2500).second, -1.0);
    EXPECT_GT (range (end + 48000, out.getNumSamples()).first, -0.1);
    // Compares only frames that directly follow each other. Across a gap at a zero crossing the
    // gain has had many frames to move, and the limit per frame would not apply.
    for (size_t k = 1; k < gains.size(); ++k)
        if (gains[k].first == gains[k - 1].first + 1)
        {
            ASSERT_LT (std::abs (gains[k].second - gains[k - 1].second), 0.05) << gains[k].first;
        }
    // The limiter reports its reduction as a positive number, while the gains here are negative.
    EXPECT_NEAR (limiter.maxReductionDb(), -needed, 0.05);
    // Reduced by more than 0.1 dB: the loud second, the ramp before it, the hold and the release
    // after it until it comes within 0.1 dB.
    const render::LimiterTimes times;
    const double lowest = std::pow (10.0, needed / 20.0), touched = std::pow (10.0, -render::kTouchedDb / 20.0);
    // The release closes the distance to a gain of 1 exponentially. It starts at 1 - 0.627 = 0.373
    // and stops counting at 1 - 0.989 = 0.011 (0.1 dB), a ratio of about 33, so it takes about 3.5
    // times the release time. The hold is added before it, and milliseconds become frames.
    const double after = (times.holdMs + times.releaseMs * std::log ((1.0 - lowest) / (1.0 - touched))) * 0.001 * rate;
    // The tolerance is 10 ms, or 480 frames. It has to cover the ramp before the loud part, which
    // the expected figure leaves out.
    EXPECT_NEAR ((double)limiter.framesReduced(), end - start + after, 0.01 * rate);
    EXPECT_EQ (limiter.framesOut(), tone.getNumSamples());
}

// Each pass is a gain in dB and the loudness it gave. The next gain is the last one plus the
// missing loudness divided by the slope between the last two passes. With {4.0, -16.6} and {4.6,
// -16.3} the slope is 0.3 / 0.6 = 0.5, so the missing 0.3 LU asks for 0.6 dB more: 5.2.
TEST (LimitedGain, StepsByTheLoudnessStillMissingOverWhatTheLastStepGave)
{
    struct Case
    {
        const char* what;
        std::vector<render::LimitedPass> passes;
        double next;
    };
    // The slope is kept between 0.1 and 1. In the fourth case 1 LU for 0.5 dB would be 2 and
    // counts as 1, so 4.5 + 0.5 = 5. In the fifth it is 0 and counts as 0.1, so 5 + 0.5 / 0.1 =
    // 10. Two equal gains give no slope, and 1 is used instead of dividing by zero.
    const Case cases[] = {
        {"one pass: one dB per LU missing", {{4.0, -16.6}}, 4.6},
        {"half an LU per dB", {{4.0, -16.6}, {4.6, -16.3}}, 5.2},
        {"too loud: back down", {{4.0, -16.6}, {5.0, -15.8}}, 4.75},
        {"more than one LU per dB counts as one", {{4.0, -17.5}, {4.5, -16.5}}, 5.0},
        {"no gain for the dB counts as a tenth", {{4.0, -16.5}, {5.0, -16.5}}, 10.0},
        {"the same gain twice", {{4.0, -16.6}, {4.0, -16.5}}, 4.5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_NEAR (render::nextLimitedGain (c.passes, -16.0), c.next, 1e-9);
    }

    // Just outside each end, and NaN, which needs its own case because every ordering comparison
    // with it is false and a plain test for too low or too high would let it pass.
    for (const double bad : {0.01, -20.01, std::nan ("")})
        EXPECT_TRUE (render::checkLimitCeiling (bad).isNotEmpty()) << bad;
    // Both ends of the range are allowed.
    for (const double good : {0.0, -1.0, -20.0})
        EXPECT_TRUE (render::checkLimitCeiling (good).isEmpty()) << good;
}

namespace
{
ToolRun renderTool (const TempDir& tmp, const juce::StringArray& args)
{
    juce::StringArray command{RORAD_RENDER};
    command.addArray (args);
    return runTool (command, tmp.dir);
}

// The ceiling goes to the limiter in every case, and to the target as well when there is one.
// Without a target no loudness is asked for and only the ceiling applies.
render::Options limited (const juce::File& in, const juce::File& out, const char* preset, std::optional<double> target,
                         double ceilingDb)
{
    render::Options o;
    o.input = in;
    o.output = out;
    o.preset = preset;
    if (target)
        o.target = render::Target{*target, ceilingDb};
    o.limitCeilingDb = ceilingDb;
    return o;
}
} // namespace

TEST (LimitedRender, LandsOnTheTargetUnderTheCeilingInTheWrittenFile)
{
    TempDir tmp;
    struct Case
    {
        int channels;
        double rate;
        const char* preset;
        std::optional<double> target;
        double ceilingDb;
        bool asFloat;
        bool binds; // the target gain alone would take the true peak over the ceiling
    };
    // The cases mix mono and stereo, three sample rates, float and integer output, and targets
    // that do and do not need the limiter. The last has no target, so its ceiling of -6 dB alone
    // has to bring the limiter in.
    const Case cases[] = {
        {1, 44100, "Podcast Voice", -16.0, -1.0, false, true}, {2, 44100, "Pop Lead", -23.0, -1.0, false, false},
        {1, 48000, "Pop Lead", -19.0, -2.0, false, false},     {2, 48000, "Podcast Voice", -16.0, -1.0, true, true},
        {2, 48000, "Upfront Rap", -16.0, -1.0, false, true},   {1, 96000, "Upfront Rap", -23.0, -1.0, false, false},
        {2, 96000, "Podcast Voice", -19.0, -2.0, false, true}, {2, 48000, "Pop Lead", std::nullopt, -6.0, false, true},
    };
    for (const auto& c : cases)
    {
        const auto what = juce::String (c.channels) + " ch " + juce::String (c.rate) + " Hz " + c.preset + " to " +
                          (c.target ? juce::String (*c.target) : juce::String ("no target")) + " under " +
                          juce::String (c.ceilingDb);
        SCOPED_TRACE (what);
        const auto input = voice (c.channels, c.rate);
        writeFile (tmp / "in.wav", input, c.rate, juce::WavAudioFormat());
        auto o = limited (tmp / "in.wav", tmp / "out.wav", c.preset, c.target, c.ceilingDb);
        o.floatOutput = c.asFloat;
        const auto result = render::run (o);
        ASSERT_TRUE (result.ok()) << result.error;
        const auto& s = result.summary;
        ASSERT_TRUE (s.limiter.has_value());
        // Checked both ways: where the ceiling binds the reduction must pass 0.5 dB, and where it
        // does not it must stay at or under that. The line below asks the same of the share of
        // time reduced.
        EXPECT_EQ (s.limiter->maxReductionDb > 0.5, c.binds) << s.limiter->maxReductionDb;
        EXPECT_EQ (s.limiter->reducedPercent > 0.0, c.binds) << s.limiter->reducedPercent;
        EXPECT_LT (s.limiter->reducedPercent, 100.0);
        EXPECT_LE (s.limiter->passes, render::kLimitMaxPasses);

        const auto written = readAudio (o.output);
        // The same length as the input, so the limiter's look-ahead does not show up as a delay or
        // a lost tail in the file.
        ASSERT_EQ (written.getNumSamples(), input.getNumSamples());
        const auto levels = levelsOf (written, c.rate);
        // No tolerance here, unlike for the bare limiter: what counts is the finished file, after
        // its samples were converted to the output format.
        EXPECT_LE (levels.truePeakDb, c.ceilingDb);
        if (c.target)
        {
            EXPECT_NEAR (levels.lufs, *c.target, 0.2);
        }
        // The summary reads what the file holds.
        EXPECT_NEAR (s.output.integratedLufs, levels.lufs, 0.01);
        EXPECT_NEAR (s.output.truePeakDb, levels.truePeakDb, 0.01);
        // A render that lands on its target under its ceiling has nothing to warn about, not even
        // heavy limiting.
        EXPECT_EQ (s.warnings.size(), 0) << s.warnings.joinIntoString ("\n");
    }
}

TEST (LimitedRender, WhereTheCeilingDoesNotBindTheFileIsTheOneWithoutLimit)
{
    TempDir tmp;
    writeFile (tmp / "in.wav", voice (2, 48000), 48000, juce::WavAudioFormat());
    struct Case
    {
        const char* what;
        std::optional<double> target;
        bool asFloat;
    };
    // At -30 LUFS the voice's peaks stay well under -1 dBTP, so the limiter is switched on but has
    // nothing to do.
    const Case cases[] = {
        {"a quiet target", -30.0, false},
        {"a quiet target, float", -30.0, true},
        {"no target", std::nullopt, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto o = limited (tmp / "in.wav", tmp / "limited.wav", "Podcast Voice", c.target, -1.0);
        o.floatOutput = c.asFloat;
        const auto withLimit = render::run (o);
        ASSERT_TRUE (withLimit.ok()) << withLimit.error;
        // The same options are used again with only the limiter's ceiling and the output name
        // changed, so a difference in the bytes could come only from the limiter.
        o.limitCeilingDb.reset();
        o.output = tmp / "plain.wav";
        ASSERT_TRUE (render::run (o).ok());

        juce::MemoryBlock a, b;
        ASSERT_TRUE ((tmp / "limited.wav").loadFileAsData (a));
        ASSERT_TRUE ((tmp / "plain.wav").loadFileAsData (b));
        EXPECT_TRUE (a == b);
        EXPECT_EQ (withLimit.summary.limiter->maxReductionDb, 0.0);
        // The first pass already lands where it should when nothing is reduced, so no second one
        // is run.
        EXPECT_EQ (withLimit.summary.limiter->passes, 1);
    }
}

TEST (LimitedRender, RefusesWhatItCannotDoWithAClearMessage)
{
    TempDir tmp;
    writeFile (tmp / "voice.wav", voice (1, 48000), 48000, juce::WavAudioFormat());
    // A gain of 0.01 puts this take 40 dB under the normal voice, too quiet to be brought to -16
    // LUFS within the 20 dB the message speaks of.
    writeFile (tmp / "whisper.wav", voice (1, 48000, 0.01f), 48000, juce::WavAudioFormat());
    juce::AudioBuffer<float> silence (1, 48000);
    silence.clear();
    writeFile (tmp / "silence.wav", silence, 48000, juce::WavAudioFormat());
    // Loud, but only 0.3 s long. Integrated loudness is measured over blocks of 400 ms, so there
    // is not a single full block to measure.
    writeFile (tmp / "blip.wav", voice (1, 48000, 4.0f, 0.3), 48000, juce::WavAudioFormat());

    struct Case
    {
        const char* input;
        std::optional<double> target;
        double ceilingDb;
        const char* error;   // the render fails with this, or
        const char* warning; // succeeds with this warning and the ceiling held
    };
    // Each case sets exactly one of `error` and `warning`; the loop uses a null `error` to tell
    // that the render must succeed.
    const Case cases[] = {
        {"voice.wav", -16.0, 0.5, "--true-peak-max with --limit must be between -20 and 0 dBTP, got 0.5", nullptr},
        {"voice.wav", std::nullopt, -20.5, "--true-peak-max with --limit must be between -20 and 0 dBTP, got -20.5",
         nullptr},
        {"whisper.wav", -16.0, -1.0, "more than the 20 dB --limit works with", nullptr},
        {"silence.wav", -16.0, -1.0, nullptr, "no loudness to measure"},
        {"blip.wav", -16.0, -1.0, nullptr, "no loudness to measure"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input + juce::String (" ") + juce::String (c.ceilingDb));
        (tmp / "out.wav").deleteFile();
        // The previous case's out.wav was deleted first, so the check that no file exists speaks
        // for this render alone.
        const auto result =
            render::run (limited (tmp / c.input, tmp / "out.wav", "Podcast Voice", c.target, c.ceilingDb));
        if (c.error != nullptr)
        {
            EXPECT_TRUE (result.error.contains (c.error)) << result.error;
            EXPECT_FALSE ((tmp / "out.wav").exists());
            continue;
        }
        ASSERT_TRUE (result.ok()) << result.error;
        // Exactly one warning, so the missing loudness is not reported twice. The ceiling must
        // hold in the file all the same, although the target could not be pursued.
        ASSERT_EQ (result.summary.warnings.size(), 1);
        EXPECT_TRUE (result.summary.warnings[0].contains (c.warning)) << result.summary.warnings[0];
        EXPECT_LE (levelsOf (readAudio (tmp / "out.wav"), 48000).truePeakDb, c.ceilingDb);
    }

    // The command line refuses a ceiling out of the limiter's range before anything is rendered,
    // and a ceiling with neither a target nor the limiter.
    const struct
    {
        juce::StringArray args;
        const char* message;
    } lines[] = {
        {{"--limit", "--true-peak-max", "-25"}, "--true-peak-max with --limit must be between -20 and 0 dBTP"},
        {{"--target-lufs", "-16", "--limit", "--true-peak-max", "0.5"}, "--true-peak-max"},
        {{"--true-peak-max", "-3"}, "--true-peak-max needs --target-lufs or --limit"},
    };
    for (const auto& line : lines)
    {
        // Every line renders the same valid input, so only the options added to it can be the
        // cause of the refusal.
        juce::StringArray args{"voice.wav", "cli.wav"};
        args.addArray (line.args);
        const auto run = renderTool (tmp, args);
        EXPECT_FALSE (run.succeeded()) << run.output;
        EXPECT_TRUE (run.output.contains (line.message)) << run.output;
        EXPECT_FALSE ((tmp / "cli.wav").exists());
    }
}

TEST (LimitedRender, SummaryReportAndBatchesSayWhatTheLimiterDid)
{
    TempDir tmp;
    // Three different combinations of rate and channels, and not all the same length, so anything
    // a worker carried over from one file to the next would show in the results.
    writeFile (tmp / "a.wav", voice (1, 44100, 1.0f, 1.5), 44100, juce::WavAudioFormat());
    writeFile (tmp / "b.wav", voice (2, 48000, 1.0f, 2.0), 48000, juce::WavAudioFormat());
    writeFile (tmp / "c.wav", voice (2, 96000, 1.0f, 1.5), 96000, juce::WavAudioFormat());
    (tmp / "one").createDirectory();
    (tmp / "several").createDirectory();

    // Each round writes to its own folder, so that the files of both can be compared once the loop
    // is done.
    for (const char* workers : {"1", "3"})
    {
        SCOPED_TRACE (workers);
        const auto run = renderTool (tmp, {"a.wav", "b.wav", "c.wav", "--out-dir",
                                           juce::String (workers) == "1" ? "one" : "several", "--preset", "Upfront Rap",
                                           "--target-lufs", "-16", "--limit", "--jobs", workers, "--report", "-"});
        ASSERT_TRUE (run.succeeded()) << run.output;
        // A batch reports as a JSON array. Looking for the bracket at the start of a line keeps
        // one inside the summary text from being taken for it.
        const auto json = run.output.fromFirstOccurrenceOf ("\n[", true, false).upToLastOccurrenceOf ("]", true, false);
        const auto report = juce::JSON::parse (json);
        ASSERT_EQ (report.size(), 3) << run.output;
        for (int i = 0; i < 3; ++i)
        {
            const auto& l = report[i]["limiter"];
            ASSERT_TRUE (l.isObject()) << run.output;
            // No --true-peak-max is given, so this is the default ceiling.
            EXPECT_EQ ((double)l["true_peak_max_dbtp"], -1.0);
            const double most = l["max_reduction_db"], share = l["reduced_percent"];
            EXPECT_GT (most, 0.5);
            EXPECT_GT (share, 0.0);
            EXPECT_LE (share, 100.0);
            EXPECT_GE ((int)l["passes"], 1);
            EXPECT_LE ((double)report[i]["output_loudness"]["true_peak_dbtp"], -1.0);
            EXPECT_NEAR ((double)report[i]["output_loudness"]["integrated_lufs"], -16.0, 0.2);
            EXPECT_EQ ((double)report[i]["target"]["missed_lu"], 0.0);
            // How hard the limiter works depends on the file, so the expected number of warnings
            // is derived from the reported reduction and the threshold the tool itself uses.
            EXPECT_EQ (report[i]["warnings"].size(), most > render::kHeavyLimitingDb ? 1 : 0) << run.output;
            // The summary gives the same figures.
            EXPECT_TRUE (run.output.contains ("  limiter       max " + juce::String (most, 1) + " dB, " +
                                              juce::String (share, 1) + " % of the time over 0.1 dB"))
                << run.output;
        }
    }
    // A batch writes the same bytes on one worker as on several.
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
    {
        juce::MemoryBlock one, several;
        ASSERT_TRUE ((tmp / "one").getChildFile (name).loadFileAsData (one));
        ASSERT_TRUE ((tmp / "several").getChildFile (name).loadFileAsData (several));
        EXPECT_TRUE (one == several) << name;
    }

    // Far more reduction than a limiter should give: a warning that the strip should do it.
    const auto heavy = renderTool (
        tmp, {"b.wav", "heavy.wav", "--preset", "Upfront Rap", "--true-peak-max", "-12", "--limit", "--report", "-"});
    ASSERT_TRUE (heavy.succeeded()) << heavy.output;
    // A single input gives one JSON object and not an array, hence the brace here.
    const auto report = juce::JSON::parse (heavy.output.fromFirstOccurrenceOf ("\n{", true, false));
    EXPECT_GT ((double)report["limiter"]["max_reduction_db"], render::kHeavyLimitingDb);
    ASSERT_EQ (report["warnings"].size(), 1) << heavy.output;
    EXPECT_TRUE (report["warnings"][0].toString().startsWith ("the limiter took off up to")) << heavy.output;
    // The warning has to reach someone who asked for no report too, so it is also looked for as a
    // line of the tool's own messages.
    EXPECT_TRUE (heavy.output.contains ("rorad-render: warning: the limiter took off up to")) << heavy.output;
    // The target is null in the report when only a ceiling was given.
    EXPECT_TRUE (report["target"].isVoid());

    // Without --limit the report's limiter is null.
    const auto plain = renderTool (tmp, {"a.wav", "plain.wav", "--report", "-"});
    ASSERT_TRUE (plain.succeeded()) << plain.output;
    EXPECT_TRUE (juce::JSON::parse (plain.output.fromFirstOccurrenceOf ("\n{", true, false))["limiter"].isVoid());
    // The spaces on both sides match the row of the summary and not the quoted key in the JSON,
    // which is still present with the value null.
    EXPECT_FALSE (plain.output.contains ("  limiter  "));
}
