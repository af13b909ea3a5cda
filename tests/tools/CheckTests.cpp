// Delivery checks: the RMS and noise-floor measurement against signals whose values are known by
// construction, each criterion's limits, renders checked on what they write, the RMS target, and
// the command line's exit status and report.
#include "Check.h"
#include "Loudness.h"
#include "RenderJob.h"
#include "ToolTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Negated, it is the level of a signal with no power at all, both as an input level and as the
// expected reading.
constexpr double kInf = std::numeric_limits<double>::infinity();

// A stretch of a 1 kHz sine at an RMS level, or digital silence at minus infinity.
struct Segment
{
    double seconds, rmsDb;
};

// Power is 10^(dB/10), so -20 dBFS gives 0.01 and -65 dBFS about 3.2e-7. A level that is not
// finite counts as no power, which is how silent segments are built.
double meanSquareOf (double rmsDb) { return std::isfinite (rmsDb) ? std::pow (10.0, rmsDb / 10.0) : 0.0; }

// The segments one after another on the left channel; the right channel, if any, is the left
// scaled by `right`.
juce::AudioBuffer<float> segments (const std::vector<Segment>& parts, double rate, int channels = 1, float right = 1.0f)
{
    // The length is summed from segments rounded one by one, exactly as the fill loop rounds them.
    // Rounding the total time instead could give a buffer a sample too short for the writes below.
    int frames = 0;
    for (const auto& p : parts)
        frames += (int)std::lround (p.seconds * rate);
    juce::AudioBuffer<float> b (channels, frames);
    int i = 0;
    for (const auto& p : parts)
    {
        // A sine's mean square is half its squared amplitude, hence the factor 2. For -20 dBFS
        // this is sqrt(0.02) = 0.141, a peak of -16.99 dBFS, 3.01 dB above the RMS.
        const double amplitude = std::sqrt (2.0 * meanSquareOf (p.rmsDb));
        // The end is fixed once, from where the previous segment stopped, while i runs on through
        // all segments. The sine's phase therefore carries on across a joint and only its
        // amplitude steps.
        for (const int end = i + (int)std::lround (p.seconds * rate); i < end; ++i)
        {
            const auto v = (float)(amplitude * std::sin (2 * M_PI * 1000.0 * i / rate));
            b.setSample (0, i, v);
            if (channels > 1)
                b.setSample (1, i, right * v);
        }
    }
    return b;
}

// The RMS of the segments as built: the mean of the segments' mean squares, weighed by length.
double rmsOf (const std::vector<Segment>& parts)
{
    // For kNarration the energy is 2 * 0.01 plus a negligible 1.6 s of room tone. Over 3.6 s that
    // is a mean square of 0.00556, or -22.55 dBFS, inside the audiobook range of -23 to -18.
    double energy = 0.0, seconds = 0.0;
    for (const auto& p : parts)
    {
        energy += p.seconds * meanSquareOf (p.rmsDb);
        seconds += p.seconds;
    }
    // Silent segments, or none at all, leave the energy at zero. They return minus infinity here
    // before any logarithm or division by zero seconds.
    return energy > 0.0 ? 10.0 * std::log10 (energy / seconds) : -kInf;
}

// The difference of two infinities is not a number, so a tolerance means nothing there. An
// expected level of minus infinity has to be matched exactly.
void expectLevel (double measured, double expected, double tolerance, const char* what)
{
    if (std::isfinite (expected))
        EXPECT_NEAR (measured, expected, tolerance) << what;
    else
        EXPECT_EQ (measured, expected) << what;
}

// Feeds the audio to a new meter in consecutive blocks and reads the figures once at the end. The
// block size is a parameter so that a test can show it makes no difference. The buffer must have
// one or two channels.
render::Measures measure (const juce::AudioBuffer<float>& audio, double rate, int block = 1000)
{
    render::Loudness meter (audio.getNumChannels(), rate, true);
    for (int start = 0; start < audio.getNumSamples(); start += block)
    {
        // The last block takes what is left: 48000 samples in blocks of 37 end with one of 11.
        const int n = std::min (block, audio.getNumSamples() - start);
        // With a mono buffer the last channel is also the first, so both pointers are valid and
        // point to the same samples.
        const float* channels[2] = {audio.getReadPointer (0, start),
                                    audio.getReadPointer (audio.getNumChannels() - 1, start)};
        meter.add (channels, n);
    }
    return meter.measures();
}

// The arguments name their files without a path, so the temporary directory that holds the test's
// files is passed along with the command.
ToolRun renderTool (const TempDir& tmp, const juce::StringArray& args)
{
    juce::StringArray command{RORAD_RENDER};
    command.addArray (args);
    return runTool (command, tmp.dir);
}

// The report's JSON cut out of a run whose report went to standard output after the summaries.
juce::var reportIn (const ToolRun& run)
{
    // A single file's report is a JSON object and a batch's an array. The bracket must follow a
    // line break, so one inside a summary line is not taken for the start. The object is looked
    // for first, which works as long as an array's own objects do not begin at the start of a
    // line.
    const auto start = run.output.indexOf ("\n{") >= 0 ? "\n{" : "\n[";
    return juce::JSON::parse (run.output.fromFirstOccurrenceOf (start, true, false)
                                  .upToLastOccurrenceOf (start[1] == '{' ? "}" : "]", true, false));
}

// A take an audiobook check passes: 0.8 s of room tone at -65 dBFS, 2 s of tone at -20 dBFS RMS
// (sample peak -16.99 dBFS) and 0.8 s of room tone.
const std::vector<Segment> kNarration{{0.8, -65.0}, {2.0, -20.0}, {0.8, -65.0}};
} // namespace

// Each signal's RMS and quietest half second can be worked out from its segments, so the meter is
// compared with arithmetic and not with earlier readings of its own.
TEST (Power, ReadsRmsAndTheQuietestHalfSecondOfSignalsBuiltToKnownLevels)
{
    // One signal and the noise floor it must read. The expected RMS is not listed, because rmsOf
    // derives it from the parts.
    struct Case
    {
        const char* what;
        double rate;
        std::vector<Segment> parts;
        double noiseFloorDb; // as built
        int channels = 1;
        float right = 1.0f;
    };
    // A half-second window around a 0.3 s gap still holds 0.2 s of tone. That is 10 * log10(0.4) =
    // -3.98 dB, so the expected floor is -23.98 dBFS where a 0.6 s gap gives minus infinity.
    const double gapWindow = 10.0 * std::log10 (0.2 / 0.5); // 0.2 s of tone in the best window
    // Quiet stretches longer than 0.5 s hold a whole window and read at their own level. The 0.3 s
    // signal holds none, so its floor equals its RMS: (0.1 * 0.0001 + 0.2 * 0.001) / 0.3 = 0.0007,
    // or -31.55 dBFS.
    const Case cases[] = {
        {"a steady tone", 48000, {{2.0, -20.0}}, -20.0},
        {"room tone at head and tail", 48000, kNarration, -65.0},
        {"a silent gap longer than a window", 48000, {{1.0, -20.0}, {0.6, -kInf}, {1.0, -20.0}}, -kInf},
        {"a silent gap shorter than a window", 48000, {{1.0, -20.0}, {0.3, -kInf}, {1.0, -20.0}}, -20.0 + gapWindow},
        {"room tone in the middle at 44.1 kHz", 44100, {{1.0, -18.0}, {0.7, -62.0}, {1.0, -25.0}}, -62.0},
        {"hops of 220.5 samples rounded at 22.05 kHz", 22050, {{1.0, -20.0}, {0.7, -61.0}, {1.0, -20.0}}, -61.0},
        {"shorter than a window: the whole signal",
         48000,
         {{0.1, -40.0}, {0.2, -30.0}},
         rmsOf ({{0.1, -40.0}, {0.2, -30.0}})},
        {"digital silence", 48000, {{1.0, -kInf}}, -kInf},
        // Both channels' samples in one mean square: a silent side halves the power.
        {"stereo, right channel silent", 48000, {{1.0, -20.0}}, -20.0 + 10.0 * std::log10 (0.5), 2, 0.0f},
        {"stereo, equal channels read as one", 48000, kNarration, -65.0, 2, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto audio = segments (c.parts, c.rate, c.channels, c.right);
        // rmsOf knows the left channel only, so the right one's effect on the average power is
        // added here: -3.01 dB when it is silent, 0 dB when it equals the left. The noise floors
        // in the table already include it.
        const double stereoShare = c.channels == 2 ? 10.0 * std::log10 ((1.0 + c.right * c.right) / 2.0) : 0.0;
        // The figures must not depend on how the audio is cut up. Blocks of 37 samples end in the
        // middle of measuring windows, which 24 blocks of 1000 at 48 kHz would not.
        for (const int block : {1000, 37})
        {
            const auto m = measure (audio, c.rate, block);
            expectLevel (m.rmsDb, rmsOf (c.parts) + stereoShare, 0.02, "RMS");
            expectLevel (m.noiseFloorDb, c.noiseFloorDb, 0.02, "noise floor");
        }
    }
}

// Moves one figure at a time away from a set that passes, so a verdict can be traced to a single
// criterion. No audio is involved; the measures are filled in by hand.
TEST (Check, EachCriterionPassesAtItsLimitAndFailsBeyondIt)
{
    // One criterion of one delivery with one measured value. The expected verdict holds for the
    // criterion and for the whole check, since the other figures pass.
    struct Case
    {
        render::Delivery delivery;
        const char* key;
        // A pointer to member lets each row say which measure it replaces.
        double render::Measures::*field;
        double value;
        bool passes;
    };
    using render::Delivery;
    using M = render::Measures;
    // Limits are inclusive and values are judged at two decimals: -15.00 passes, -14.99 fails, and
    // -14.996 passes because it rounds to -15.00. Minus infinity fails a criterion with a lower
    // limit, such as loudness, but passes the noise floor, which has only an upper one.
    const Case cases[] = {
        {Delivery::podcast, "integrated_lufs", &M::integratedLufs, -16.0, true},
        {Delivery::podcast, "integrated_lufs", &M::integratedLufs, -17.0, true},
        {Delivery::podcast, "integrated_lufs", &M::integratedLufs, -15.0, true},
        {Delivery::podcast, "integrated_lufs", &M::integratedLufs, -17.01, false},
        {Delivery::podcast, "integrated_lufs", &M::integratedLufs, -14.99, false},
        {Delivery::podcast, "integrated_lufs", &M::integratedLufs, -14.996, true}, // judged as shown: -15.00
        {Delivery::podcast, "integrated_lufs", &M::integratedLufs, -kInf, false},
        {Delivery::podcast, "true_peak_dbtp", &M::truePeakDb, -1.0, true},
        {Delivery::podcast, "true_peak_dbtp", &M::truePeakDb, -0.99, false},
        {Delivery::audiobook, "rms_dbfs", &M::rmsDb, -23.0, true},
        {Delivery::audiobook, "rms_dbfs", &M::rmsDb, -18.0, true},
        {Delivery::audiobook, "rms_dbfs", &M::rmsDb, -23.01, false},
        {Delivery::audiobook, "rms_dbfs", &M::rmsDb, -17.99, false},
        {Delivery::audiobook, "sample_peak_dbfs", &M::samplePeakDb, -3.0, true},
        {Delivery::audiobook, "sample_peak_dbfs", &M::samplePeakDb, -2.99, false},
        {Delivery::audiobook, "noise_floor_dbfs", &M::noiseFloorDb, -60.0, true},
        {Delivery::audiobook, "noise_floor_dbfs", &M::noiseFloorDb, -59.99, false},
        {Delivery::audiobook, "noise_floor_dbfs", &M::noiseFloorDb, -kInf, true},
        {Delivery::broadcast, "integrated_lufs", &M::integratedLufs, -23.5, true},
        {Delivery::broadcast, "integrated_lufs", &M::integratedLufs, -22.5, true},
        {Delivery::broadcast, "integrated_lufs", &M::integratedLufs, -23.51, false},
        {Delivery::broadcast, "integrated_lufs", &M::integratedLufs, -22.49, false},
        {Delivery::broadcast, "true_peak_dbtp", &M::truePeakDb, -1.0, true},
        {Delivery::broadcast, "true_peak_dbtp", &M::truePeakDb, -0.5, false},
        {Delivery::broadcast, "loudness_range_lu", &M::rangeLu, 25.0, true}, // reported only
    };
    // Figures every criterion passes with; each case moves one of them.
    render::Measures good;
    // Integrated loudness is left out of this set because its good value depends on the delivery;
    // the loop fills it in.
    good.truePeakDb = -3.0;
    good.samplePeakDb = -6.0;
    good.rmsDb = -20.0;
    good.noiseFloorDb = -70.0;
    good.rangeLu = 6.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (render::nameOf (c.delivery)) + " " + c.key + " " + juce::String (c.value));
        auto m = good;
        // No single loudness passes both ranges, -17 to -15 for podcast and -23.5 to -22.5 for
        // broadcast. This must come before the case's value is stored, or it would overwrite the
        // loudness rows.
        m.integratedLufs = c.delivery == Delivery::broadcast ? -23.0 : -16.0;
        m.*c.field = c.value;
        const auto result = render::check (c.delivery, m);
        EXPECT_EQ (result.passed(), c.passes);
        // Counts the criteria with the case's key. Without it, a key that matches nothing would
        // skip the comparisons below unnoticed.
        int found = 0;
        for (const auto& criterion : result.criteria)
        {
            const bool isCase = juce::String (criterion.key) == c.key;
            found += isCase ? 1 : 0;
            // The criteria the case did not touch must still pass. One that is only reported, such
            // as loudness range, also answers true here.
            EXPECT_EQ (criterion.passed(), isCase ? c.passes : true) << criterion.key;
            // The tolerance of half a hundredth leaves room for a value rounded to two decimals:
            // -14.996 may come back as -15.00.
            if (isCase)
                expectLevel (criterion.measured, c.value, 0.005, c.key);
        }
        EXPECT_EQ (found, 1);

        // The summary shows the measured value, the verdict and the limit on the criterion's line.
        const auto text = render::formatChecks ({result});
        EXPECT_TRUE (text.contains (juce::String ("check ") + render::nameOf (c.delivery))) << text;
        EXPECT_TRUE (text.contains (result.passed() ? "PASS\n" : "FAIL\n")) << text;
        for (const auto& criterion : result.criteria)
        {
            // Cuts out the rest of the criterion's own line, so that a number or verdict printed
            // for another criterion cannot satisfy the expectations below.
            const auto line = text.fromFirstOccurrenceOf (juce::String ("    ") + criterion.label, false, false)
                                  .upToFirstOccurrenceOf ("\n", false, false);
            EXPECT_TRUE (line.contains (std::isfinite (criterion.measured) ? juce::String (criterion.measured, 2)
                                                                           : juce::String ("-inf")))
                << line;
            // judged() is asked first because passed() is also true for a criterion that is only
            // reported.
            EXPECT_TRUE (line.contains (!criterion.judged()  ? "not judged"
                                        : criterion.passed() ? "PASS"
                                                             : "FAIL"))
                << line;
            // The upper limit is optional and is read only when there is one.
            if (criterion.max)
            {
                EXPECT_TRUE (line.contains (juce::String (*criterion.max, 2))) << line;
            }
        }
    }
}

// Renders a known take at several output gains, then compares the check's figures twice: with the
// values computed from the segments, and with a fresh measurement of the written file.
TEST (Check, RendersAreJudgedOnWhatTheyWrite)
{
    // With Mix at 0 the strip passes the input through, so the output is known by construction;
    // Output then moves it by a known gain.
    TempDir tmp;
    const double rate = 48000;
    // Both channels carry the same signal, so the stereo file has the same RMS and noise floor as
    // the mono segments.
    writeFile (tmp / "take.wav", segments (kNarration, rate, 2), rate, juce::WavAudioFormat());
    struct Case
    {
        const char* what;
        double outputDb;
        bool floatOutput;
        bool audiobookPasses;
    };
    // The take's RMS of -22.55 dBFS becomes -28.55 at 6 dB down and -17.55 at 5 dB up, both
    // outside -23 to -18. In the last row the peak, at -11.99 dBFS, stays well under its limit of
    // -3.
    const Case cases[] = {
        {"as built", 0.0, false, true},
        {"as built, float", 0.0, true, true},
        {"6 dB down: RMS fails", -6.0, false, false},
        {"5 dB up: RMS fails", 5.0, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        render::Options o;
        o.input = tmp / "take.wav";
        o.output = tmp / "out.wav";
        o.settings = {{"mix", "0"}, {"output", juce::String (c.outputDb)}};
        o.floatOutput = c.floatOutput;
        // The results come back in the order asked for, which the indices 0 and 1 below rely on.
        o.checks = {render::Delivery::audiobook, render::Delivery::broadcast};
        const auto result = render::run (o);
        ASSERT_TRUE (result.ok()) << result.error;
        const auto& checks = result.summary.checks;
        ASSERT_EQ (checks.size(), 2u);
        EXPECT_EQ (checks[0].delivery, render::Delivery::audiobook);
        EXPECT_EQ (checks[0].passed(), c.audiobookPasses);
        EXPECT_EQ (checks[1].delivery, render::Delivery::broadcast);
        // The table gives no verdict for broadcast. What counts here is that the summary passes
        // only when both checks do.
        EXPECT_EQ (result.summary.checksPassed(), checks[0].passed() && checks[1].passed());

        // The audiobook criteria are read by position: 0 is the RMS, 1 the sample peak and 2 the
        // noise floor. A change in their order has to be followed here and in the RMS target test.
        const auto& book = checks[0].criteria;
        EXPECT_NEAR (book[0].measured, rmsOf (kNarration) + c.outputDb, 0.02);
        EXPECT_NEAR (book[1].measured, -20.0 + 10.0 * std::log10 (2.0) + c.outputDb, 0.02); // the tone's peak
        EXPECT_NEAR (book[2].measured, -65.0 + c.outputDb, 0.02);
        // The figures are those of the file on the disk.
        juce::AudioFormatManager formats;
        // The format manager knows no formats until they are registered, and would return no
        // reader.
        formats.registerBasicFormats();
        // The caller owns the reader that createReaderFor returns, and it is null if the file
        // cannot be opened as audio.
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (o.output));
        ASSERT_NE (reader, nullptr);
        juce::AudioBuffer<float> written (2, (int)reader->lengthInSamples);
        reader->read (&written, 0, written.getNumSamples(), 0, true, true);
        const auto m = measure (written, rate);
        // The tolerance covers the 0.005 that rounding to two decimals can cost, plus a small
        // margin.
        EXPECT_NEAR (book[0].measured, m.rmsDb, 0.006);
        EXPECT_NEAR (book[2].measured, m.noiseFloorDb, 0.006);
        EXPECT_NEAR (checks[1].criteria[0].measured, m.integratedLufs, 0.006);
    }
}

// The gain should be the target minus the measured RMS, unless that would lift the sample peak
// over the ceiling. Then the peak decides the gain and the shortfall is reported.
TEST (Check, RmsTargetMeetsItsLevelOrStopsAtTheSamplePeakCeiling)
{
    TempDir tmp;
    const double rate = 44100;
    // Tone at -30 dBFS RMS (peak -26.99 dBFS) with room tone around it.
    const std::vector<Segment> quiet{{0.6, -70.0}, {2.0, -30.0}, {0.6, -70.0}};
    writeFile (tmp / "quiet.wav", segments (quiet, rate), rate, juce::WavAudioFormat());
    const double peak = -30.0 + 10.0 * std::log10 (2.0);
    // A target and ceiling for the same quiet file, and whether the ceiling is what limits the
    // gain.
    struct Case
    {
        const char* what;
        double target, ceiling;
        bool binds;
    };
    // The file's RMS is -32.04 dBFS, so -20 needs 12.04 dB and puts the peak at -14.95, under a
    // ceiling of -3. With the ceiling at -16 only 10.99 dB fit, which leaves the RMS at -21.05 and
    // 1.05 dB missed.
    const Case cases[] = {
        {"up to -20 dBFS", -20.0, -3.0, false},
        {"down to -40 dBFS", -40.0, -3.0, false},
        {"the ceiling stops it", -20.0, -16.0, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        render::Options o;
        o.input = tmp / "quiet.wav";
        o.output = tmp / "out.wav";
        o.settings = {{"mix", "0"}};
        o.rmsTarget = render::RmsTarget{c.target, c.ceiling};
        o.checks = {render::Delivery::audiobook};
        const auto result = render::run (o);
        ASSERT_TRUE (result.ok()) << result.error;
        // The target result is optional, so the test stops here if it is absent; the next line
        // dereferences it.
        ASSERT_TRUE (result.summary.target.has_value());
        const auto& t = *result.summary.target;
        EXPECT_EQ (t.ceilingBinds, c.binds);
        const auto& book = result.summary.checks[0].criteria;
        if (c.binds)
        {
            EXPECT_NEAR (t.gainDb, c.ceiling - peak, 0.02);
            EXPECT_NEAR (book[1].measured, c.ceiling, 0.02);
            // The missed amount is how far the result stays below the target, so the two together
            // must give the RMS measured in the output.
            EXPECT_NEAR (book[0].measured, c.target - t.missedLu, 0.02);
            ASSERT_EQ (result.summary.warnings.size(), 1);
            EXPECT_TRUE (result.summary.warnings[0].contains ("sample-peak ceiling")) << result.summary.warnings[0];
            EXPECT_TRUE (render::formatSummary (result.summary).contains ("sample-peak ceiling"));
        }
        else
        {
            EXPECT_NEAR (t.gainDb, c.target - rmsOf (quiet), 0.02);
            EXPECT_NEAR (book[0].measured, c.target, 0.02);
            EXPECT_EQ (t.missedLu, 0.0);
            EXPECT_TRUE (result.summary.warnings.isEmpty()) << result.summary.warnings.joinIntoString ("\n");
        }
    }

    // Silence gets no gain and says why.
    writeFile (tmp / "silent.wav", segments ({{1.0, -kInf}}, rate), rate, juce::WavAudioFormat());
    render::Options o;
    o.input = tmp / "silent.wav";
    o.output = tmp / "out.wav";
    o.rmsTarget = render::RmsTarget{};
    const auto result = render::run (o);
    ASSERT_TRUE (result.ok()) << result.error;
    // No finite gain can bring zero power to a level. The target is still reported, with a gain of
    // exactly 0 dB, and the render itself succeeds.
    EXPECT_EQ (result.summary.target->gainDb, 0.0);
    ASSERT_EQ (result.summary.warnings.size(), 1);
    EXPECT_TRUE (result.summary.warnings[0].contains ("no RMS")) << result.summary.warnings[0];
}

// Runs the real program and looks at its exit status and output: 0 when all is well, 3 when a
// check fails, 1 for an error.
TEST (Check, CommandLineExitStatusAndReport)
{
    TempDir tmp;
    const double rate = 48000;
    writeFile (tmp / "book.wav", segments (kNarration, rate), rate, juce::WavAudioFormat());
    // The RMS is -13.46 dBFS and the room tone -55, so both fail the audiobook check, while the
    // peak of -8.99 passes. An RMS target of -20 lowers everything by 6.54 dB, which brings the
    // noise floor to -61.54 and lets the whole check pass.
    writeFile (tmp / "loud.wav", segments ({{0.8, -55.0}, {2.0, -12.0}}, rate), rate, juce::WavAudioFormat());
    (tmp / "damaged.wav").replaceWithText ("RIFF and then nothing of use");
    (tmp / "out").createDirectory();
    // A command line, the exit status it must give and a piece of text its output must contain.
    struct Case
    {
        const char* what;
        juce::StringArray args;
        int status;
        const char* output;
    };
    // When a batch has both an error and a failed check, the status is 1, not 3. Delivery names
    // are padded to one width in the summary, hence the three spaces after podcast.
    const Case cases[] = {
        {"passes", {"book.wav", "o.wav", "--set", "mix=0", "--check", "audiobook"}, 0, "check audiobook PASS"},
        {"fails", {"loud.wav", "o.wav", "--set", "mix=0", "--check", "audiobook"}, 3, "failed a check"},
        {"one of several fails",
         {"book.wav", "o.wav", "--set", "mix=0", "--check", "audiobook,broadcast"},
         3,
         "check broadcast FAIL"},
        {"a loudness target meets the podcast check",
         {"loud.wav", "o.wav", "--check", "podcast", "--target-lufs", "-16"},
         0,
         "check podcast   PASS"},
        {"an RMS target meets the audiobook check",
         {"loud.wav", "o.wav", "--set", "mix=0", "--check", "audiobook", "--target-rms", "-20", "--sample-peak-max",
          "-3.5"},
         0,
         "check audiobook PASS"},
        {"a batch with one failed check",
         {"book.wav", "loud.wav", "--out-dir", "out", "--overwrite", "--set", "mix=0", "--check", "audiobook"},
         3,
         "1 of 2 files failed a check: loud.wav"},
        {"an error wins over a failed check",
         {"loud.wav", "damaged.wav", "--out-dir", "out", "--overwrite", "--set", "mix=0", "--check", "audiobook"},
         1,
         "1 of 2 files failed: damaged.wav"},
        {"a failed file is an error", {"damaged.wav", "o.wav", "--check", "podcast"}, 1, "is not a WAV"},
        {"two targets", {"book.wav", "o.wav", "--target-rms", "-20", "--target-lufs", "-16"}, 1, "cannot be combined"},
        {"a ceiling without its target", {"book.wav", "o.wav", "--sample-peak-max", "-3"}, 1, "needs --target-rms"},
        {"the limiter with an RMS target", {"book.wav", "o.wav", "--target-rms", "-20", "--limit"}, 1,
         "does not work with --target-rms"},
        {"an unknown delivery", {"book.wav", "o.wav", "--check", "radio"}, 1, "radio not in"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto run = renderTool (tmp, c.args);
        EXPECT_TRUE (run.exitedWith (c.status)) << run.output;
        EXPECT_TRUE (run.output.contains (c.output)) << run.output;
    }

    // The report carries each check with its criteria, per file.
    const auto run = renderTool (tmp, {"book.wav", "loud.wav", "--out-dir", "out", "--overwrite", "--set", "mix=0",
                                       "--check", "audiobook", "--check", "broadcast", "--report", "-"});
    // Here --check is given twice instead of once with a comma, and both deliveries must appear in
    // the report.
    EXPECT_TRUE (run.exitedWith (3)) << run.output;
    const auto report = reportIn (run);
    // A batch report is an array in the order of the inputs. The test stops if the size is wrong,
    // as the entries are read by index below.
    ASSERT_EQ (report.size(), 2) << run.output;
    const auto& book = report[0]["checks"]["audiobook"];
    EXPECT_TRUE ((bool)book["passed"]);
    EXPECT_NEAR ((double)book["rms_dbfs"]["value"], rmsOf (kNarration), 0.02);
    EXPECT_EQ ((double)book["rms_dbfs"]["min"], -23.0);
    EXPECT_EQ ((double)book["rms_dbfs"]["max"], -18.0);
    EXPECT_TRUE ((bool)book["rms_dbfs"]["passed"]);
    EXPECT_NEAR ((double)book["sample_peak_dbfs"]["value"], -20.0 + 10.0 * std::log10 (2.0), 0.02);
    // A limit the criterion does not have is left out of the report, and a missing property reads
    // as void.
    EXPECT_TRUE (book["sample_peak_dbfs"]["min"].isVoid());
    EXPECT_NEAR ((double)book["noise_floor_dbfs"]["value"], -65.0, 0.02);
    const auto& loud = report[1]["checks"]["audiobook"];
    EXPECT_FALSE ((bool)loud["passed"]);
    EXPECT_FALSE ((bool)loud["rms_dbfs"]["passed"]);
    EXPECT_TRUE ((bool)loud["sample_peak_dbfs"]["passed"]);
    EXPECT_FALSE ((bool)loud["noise_floor_dbfs"]["passed"]);
    // The tone at -20 dBFS RMS puts this take above the broadcast limit of -22.5 LUFS, although it
    // passes as an audiobook.
    const auto& broadcast = report[0]["checks"]["broadcast"];
    EXPECT_FALSE ((bool)broadcast["passed"]);
    EXPECT_TRUE (broadcast["loudness_range_lu"]["passed"].isVoid()); // reported, not judged
    // A whole number may be parsed from JSON as an integer, so both number types are accepted.
    EXPECT_TRUE (broadcast["loudness_range_lu"]["value"].isDouble() || broadcast["loudness_range_lu"]["value"].isInt());
    EXPECT_TRUE (report[0]["target"].isVoid());

    // Without --check, no checks; with --target-rms, the target as asked and applied.
    const auto plain = renderTool (tmp, {"book.wav", "o.wav", "--target-rms", "-21", "--report", "-"});
    EXPECT_TRUE (plain.succeeded()) << plain.output;
    // With one input the report is the object itself, so the keys are read without an index.
    const auto one = reportIn (plain);
    EXPECT_TRUE (one["checks"].isVoid()) << plain.output;
    EXPECT_EQ ((double)one["target"]["rms_dbfs"], -21.0);
    // No ceiling was given on the command line, so this is the default one.
    EXPECT_EQ ((double)one["target"]["sample_peak_max_dbfs"], -3.0);
    EXPECT_FALSE ((bool)one["target"]["ceiling_binds"]);
    EXPECT_EQ ((double)one["target"]["missed_db"], 0.0);
}
