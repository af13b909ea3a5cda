// The offline renderer: loudness against reference signals, renders that match the plug-in,
// file formats, and every kind of bad input.
#include "Loudness.h"
#include "RenderJob.h"
#include "ToolTestSupport.h"

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

namespace
{
// Holds a whole decoded file in memory. The zero defaults double as the result for a file that
// could not be opened, so a test comparing lengths, rates or bit depths sees zeros.
struct Decoded
{
    juce::AudioBuffer<float> audio;
    double rate = 0;
    int bits = 0;
    bool isFloat = false;
};

Decoded readFile (const juce::File& file)
{
    juce::AudioFormatManager m;
    m.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> r (m.createReaderFor (file));
    Decoded d;
    // An unreadable file gives an empty Decoded instead of a null dereference. The failure then
    // shows up in the caller's comparison of lengths or formats.
    if (r == nullptr)
        return d;
    // The reader's length is 64-bit and is narrowed to int here, which suits the short files these
    // tests decode. The long render further down checks the reader's length directly instead of
    // loading the audio.
    d.audio.setSize ((int)r->numChannels, (int)r->lengthInSamples);
    r->read (&d.audio, 0, (int)r->lengthInSamples, 0, true, true);
    d.rate = r->sampleRate;
    d.bits = (int)r->bitsPerSample;
    d.isFloat = r->usesFloatingPointData;
    return d;
}

// Feeds a 1 kHz sine to a fresh meter block by block and returns the integrated reading. `dbfs` is
// the sine's peak level. The pointer array below has two entries, so `channels` must be 1 or 2.
double sineLufs (int channels, double dbfs, double seconds, double rate = 48000)
{
    render::Loudness meter (channels, rate);
    // The loop rounds the length up to whole blocks: 20 s at 44.1 kHz is 882000 samples, or 183.75
    // blocks, so 184 are fed. A block lasts 100 ms at 48 kHz but about 109 ms at 44.1 kHz.
    const int block = 4800;
    std::vector<float> samples ((size_t)block);
    // For -23 dBFS this is 10^(-1.15), about 0.0708. A sine's mean square lies 3 dB under its peak
    // level, and adding two equal channels puts those 3 dB back, so the stereo reading equals the
    // peak level.
    const double amplitude = std::pow (10.0, dbfs / 20.0);
    for (juce::int64 start = 0; start < (juce::int64) (seconds * rate); start += block)
    {
        // The phase comes from the absolute position, not from i alone. At 44.1 kHz a block holds
        // about 108.8 periods, so restarting at zero would put a jump at each block edge and
        // spread energy away from 1 kHz.
        for (int i = 0; i < block; ++i)
            samples[(size_t)i] = (float)(amplitude * std::sin (2 * M_PI * 1000.0 * (double)(start + i) / rate));
        const float* chans[2] = {samples.data(), samples.data()};
        meter.add (chans, block);
    }
    return meter.integratedLufs();
}
} // namespace

TEST (Loudness, ReferenceSinesReadTheirLevel)
{
    // A stereo 1 kHz sine at -23 dBFS per channel reads -23 LUFS; at -33 dBFS, -33 LUFS.
    EXPECT_NEAR (sineLufs (2, -23.0, 20.0), -23.0, 0.1);
    EXPECT_NEAR (sineLufs (2, -33.0, 20.0), -33.0, 0.1);
    // The same level at another rate must read the same, which a meter with filters or windows
    // fixed for 48 kHz would miss.
    EXPECT_NEAR (sineLufs (2, -23.0, 20.0, 44100), -23.0, 0.1);
}

TEST (Loudness, GatingIgnoresQuietPassages)
{
    // -36, -23, -36 dBFS for 10, 60 and 10 seconds: the quiet ends fall below the relative gate.
    render::Loudness meter (2, 48000);
    const double rate = 48000;
    std::vector<float> samples (48000);
    juce::int64 position = 0;
    for (auto [dbfs, seconds] : {std::pair{-36.0, 10}, std::pair{-23.0, 60}, std::pair{-36.0, 10}})
        for (int s = 0; s < seconds; ++s, position += 48000)
        {
            // One pass makes one second of sound, and `position` carries the phase across the
            // seconds and the changes of level.
            for (int i = 0; i < 48000; ++i)
                samples[(size_t)i] =
                    (float)(std::pow (10.0, dbfs / 20) * std::sin (2 * M_PI * 1000.0 * (double)(position + i) / rate));
            const float* chans[2] = {samples.data(), samples.data()};
            meter.add (chans, 48000);
        }
    // Without gating, the 20 quiet seconds would pull the average down to about -24.2, well
    // outside the tolerance. The relative gate sits 10 below that, near -34.2, so the passages at
    // -36 drop out and the 60 loud seconds alone set the result.
    EXPECT_NEAR (meter.integratedLufs(), -23.0, 0.1);
    // A meter that was fed nothing reports minus infinity, not zero or NaN. Callers printing or
    // comparing a loudness have to expect that value.
    EXPECT_EQ (render::Loudness (1, 48000).integratedLufs(), -std::numeric_limits<double>::infinity());
}

// Renders a file through render::run and repeats the work with a VoxProcessor driven by hand, then
// demands identical samples. Preset, settings, rate and block size must stay the same on both
// sides.
TEST (Render, OutputIsWhatThePlugInProducesWithTheSameSettings)
{
    TempDir tmp;
    const double rate = 48000;
    // The odd 123 frames make the length 144123, which is 432 blocks of 333 and a last one of 267,
    // so a short final block is covered too.
    const auto input = voiceLike (2, 48000 * 3 + 123, rate);
    writeFile (tmp / "in.wav", input, rate, juce::WavAudioFormat(), 32);

    render::Options o;
    o.input = tmp / "in.wav";
    o.output = tmp / "out.wav";
    o.preset = "Rock Grit";
    // Settings are given as text, and a choice may be named by its label: "24 dB" is the second
    // entry of its list, index 1, which the hand-made run sets as 1.0.
    o.settings = {{"air", "5"}, {"steep", "24 dB"}};
    o.blockSize = 333;
    // Float output is what allows exact equality below; a 24-bit file would round the samples.
    o.floatOutput = true;
    const auto result = render::run (o);
    ASSERT_TRUE (result.ok()) << result.error;

    // The same processing done by hand: preset, settings, then prepare, then blocks.
    VoxProcessor p;
    // Index 3 has to be the preset that the options call "Rock Grit". Reordering the bank makes
    // the two renders differ.
    p.bank.load (3);
    for (auto [id, v] : {std::pair{"air", 5.0f}, std::pair{"steep", 1.0f}})
        p.parameters.getParameter (id)->setValueNotifyingHost (p.parameters.getParameter (id)->convertTo0to1 (v));
    // The block size given here and the step of the loop below must both equal o.blockSize, since
    // processing may depend on where the blocks fall.
    p.prepareToPlay (rate, 333);
    // The hand-made run starts from the file as it reads back, not from `input`, so both runs
    // begin with what the file holds.
    const auto written = readFile (tmp / "in.wav");
    auto expected = written.audio;
    juce::MidiBuffer midi;
    for (int start = 0; start < expected.getNumSamples(); start += 333)
    {
        const int n = std::min (333, expected.getNumSamples() - start);
        // The view refers to the samples of `expected` at `start` without copying them, so
        // processBlock overwrites them in place and the loop leaves the finished signal there.
        juce::AudioBuffer<float> view (expected.getArrayOfWritePointers(), 2, start, n);
        p.processBlock (view, midi);
    }

    const auto out = readFile (tmp / "out.wav");
    // Equal length is asserted first because the loop below indexes both buffers. Sample i is
    // compared with sample i with no shift, so a delay or trim added by the renderer would fail
    // here.
    ASSERT_EQ (out.audio.getNumSamples(), expected.getNumSamples());
    EXPECT_TRUE (out.isFloat);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            ASSERT_EQ (out.audio.getSample (ch, i), expected.getSample (ch, i)) << ch << ":" << i;

    const auto& s = result.summary;
    EXPECT_NEAR (s.inputPeakDb(), 20 * std::log10 (input.getMagnitude (0, 0, input.getNumSamples())), 0.01);
    EXPECT_TRUE (std::isfinite (s.inputLufs()) && std::isfinite (s.outputLufs()));
    EXPECT_GE (s.comp.maxDb, s.comp.meanDb());
    // The input lasts just over 3 s, so about 150 points are due; 140 leaves some room at the
    // ends.
    EXPECT_GT (s.comp.points, 140); // 50 points a second
    EXPECT_LE (s.rideMinDb, s.rideMaxDb);
    EXPECT_TRUE (result.summary.warnings.isEmpty());
}

// Covers input formats, mono and stereo, and rates from 8 to 384 kHz. The output is a WAV file
// whatever the input was, with the input's channels, rate and length.
TEST (Render, FormatsChannelsAndRates)
{
    TempDir tmp;
    struct Case
    {
        const char* file;
        int channels;
        double rate;
        bool asFloat;
    };
    for (const auto& c : {Case{"a.wav", 1, 8000, false}, Case{"b.aiff", 2, 44100, false},
                          Case{"c.flac", 1, 96000, true}, Case{"d.wav", 2, 384000, false}})
    {
        SCOPED_TRACE (c.file);
        const auto in = tmp / c.file;
        const auto audio = voiceLike (c.channels, (int)(c.rate * 0.5), c.rate);
        if (juce::String (c.file).endsWith (".aiff"))
            writeFile (in, audio, c.rate, juce::AiffAudioFormat());
        else if (juce::String (c.file).endsWith (".flac"))
            writeFile (in, audio, c.rate, juce::FlacAudioFormat());
        else
            writeFile (in, audio, c.rate, juce::WavAudioFormat());

        render::Options o;
        o.input = in;
        // The name is the same for all cases, so from the second case on the render also has to
        // replace an existing file.
        o.output = tmp / "out.wav";
        o.floatOutput = c.asFloat;
        const auto result = render::run (o);
        ASSERT_TRUE (result.ok()) << result.error;
        const auto out = readFile (o.output);
        EXPECT_EQ (out.audio.getNumChannels(), c.channels);
        EXPECT_EQ (out.rate, c.rate);
        EXPECT_EQ (out.audio.getNumSamples(), audio.getNumSamples());
        // The depth follows floatOutput and not the input: 32-bit float when it is set, 24-bit
        // integer otherwise.
        EXPECT_EQ (out.bits, c.asFloat ? 32 : 24);
        EXPECT_EQ (out.isFloat, c.asFloat);
        // A file of the right shape could still be silent, so the first channel must peak above
        // 0.01, which is -40 dBFS.
        EXPECT_GT (out.audio.getMagnitude (0, 0, out.audio.getNumSamples()), 0.01f);
        // Nothing but the output is left beside it.
        EXPECT_EQ (tmp.dir.findChildFiles (juce::File::findFiles, false, "*out*").size(), 1);
    }
}

// Each case has one thing wrong and must be refused before any audio is processed, with a one-line
// message. The folder's contents are compared at the end, so a stray file from any case fails the
// test.
TEST (Render, BadInputGivesOneClearErrorAndWritesNothing)
{
    TempDir tmp;
    const auto good = tmp / "good.wav";
    writeFile (good, voiceLike (1, 4800, 48000), 48000, juce::WavAudioFormat());
    // 400 frames at 4 kHz last 0.1 s, like the good file, so the rate is all that is wrong with
    // this one. The next file differs from the good one in its channel count alone.
    writeFile (tmp / "slow.wav", voiceLike (1, 400, 4000), 4000, juce::WavAudioFormat());
    writeFile (tmp / "three.wav", voiceLike (3, 4800, 48000), 48000, juce::WavAudioFormat());
    (tmp / "text.wav").replaceWithText ("not audio at all");
    (tmp / "empty").createDirectory();
    (tmp / "full").createDirectory();
    (tmp / "full/take.wav").replaceWithText ("kept");
    // Taken before the cases run, to show at the end that naming the input as the output did not
    // rewrite it.
    const auto goodBytes = good.getSize();

    struct Case
    {
        const char* what;
        juce::File input;
        const char* preset;
        std::vector<std::pair<juce::String, juce::String>> settings;
        const char* output;
        const char* message;
    };
    // Index 12 is still found in the preset lookup test, so "13" is just past the end. "nan" is
    // listed apart from "loud" because common text-to-number functions accept it, so a check for
    // failed parsing alone would let it through.
    const Case cases[] = {
        {"missing file", tmp / "nope.wav", "", {}, "out.wav", "no such file"},
        {"not audio", tmp / "text.wav", "", {}, "out.wav", "is not a WAV, AIFF or FLAC file"},
        {"rate too low", tmp / "slow.wav", "", {}, "out.wav", "unsupported sample rate"},
        {"three channels", tmp / "three.wav", "", {}, "out.wav", "unsupported channel count"},
        {"unknown preset name", good, "Death Metal", {}, "out.wav", "unknown preset"},
        {"unknown preset index", good, "13", {}, "out.wav", "unknown preset"},
        {"unknown parameter", good, "", {{"volume", "3"}}, "out.wav", "unknown parameter id"},
        {"non-numeric value", good, "", {{"air", "loud"}}, "out.wav", "is not a number"},
        {"nan value", good, "", {{"air", "nan"}}, "out.wav", "is not a number"},
        {"output is the input", good, "", {}, "good.wav", "would overwrite the input"},
        {"output folder missing", good, "", {}, "no/such/dir/out.wav", "folder does not exist"},
        {"output is an empty folder", good, "", {}, "empty", "is a folder"},
        {"output is a folder of files", good, "", {}, "full", "is a folder"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        render::Options o;
        o.input = c.input;
        o.output = tmp.dir.getChildFile (c.output);
        o.preset = c.preset;
        o.settings = c.settings;
        int blocks = 0; // refused before the first block
        // The callback counts its calls and returns true, which lets a render go on. A case that
        // was wrongly accepted would thus run to its end and be caught by the checks below.
        const auto result = render::run (o, [&blocks] (double) { return ++blocks > 0; });
        EXPECT_FALSE (result.ok());
        EXPECT_TRUE (result.error.contains (c.message)) << result.error;
        EXPECT_FALSE (result.error.containsChar ('\n'));
        EXPECT_EQ (blocks, 0);
        // The good file and the two folders exist beforehand, so absence can be demanded just for
        // the other output paths.
        if (o.output != good && !o.output.isDirectory())
        {
            EXPECT_FALSE (o.output.exists());
        }
    }
    EXPECT_EQ (good.getSize(), goodBytes);
    EXPECT_EQ (namesIn (tmp.dir), "empty full good.wav slow.wav text.wav three.wav");
    EXPECT_EQ (namesIn (tmp / "empty"), "");
    EXPECT_EQ ((tmp / "full/take.wav").loadFileAsString(), "kept");
}

// The number of whole frames present decides the length of the render, not the header. Bytes of an
// incomplete last frame are dropped, and the mismatch is reported as a warning and not as an
// error.
TEST (Render, StopsWhereTheDataEndsWhenTheHeaderPromisesMore)
{
    // A recording cut short (or streamed) keeps a header that announces more audio than follows:
    // the file is cut here after `kept` whole frames and `extraBytes` of the next.
    struct Case
    {
        const char* file;
        int channels, bits, kept, extraBytes;
    };
    TempDir tmp;
    // The leftovers stop one byte short of a whole frame in the first three cases: 1 of 2 bytes, 5
    // of 6 and 3 of 4. Rounding up would yield one frame too many. The last case keeps no audio at
    // all.
    for (const auto& c : {Case{"mono16.wav", 1, 16, 8000, 1}, Case{"stereo24.wav", 2, 24, 44999, 5},
                          Case{"stereo.aiff", 2, 16, 23999, 3}, Case{"header-only.wav", 1, 16, 0, 0}})
    {
        SCOPED_TRACE (c.file);
        const auto in = tmp / c.file;
        constexpr int kFrames = 48000;
        if (juce::String (c.file).endsWith (".aiff"))
            writeFile (in, voiceLike (c.channels, kFrames, 48000), 48000, juce::AiffAudioFormat(), c.bits);
        else
            writeFile (in, voiceLike (c.channels, kFrames, 48000), 48000, juce::WavAudioFormat(), c.bits);
        const int frameBytes = c.channels * c.bits / 8;
        // Cutting from the end leaves the header announcing 48000 frames. For mono16.wav it
        // removes 40000 frames of 2 bytes and leaves one byte extra. This relies on the audio
        // being the last thing in the file.
        std::filesystem::resize_file (in.getFullPathName().toStdString(),
                                      (uintmax_t)(in.getSize() - (kFrames - c.kept) * frameBytes + c.extraBytes));

        render::Options o;
        o.input = in;
        o.output = tmp / "out.wav";
        const auto result = render::run (o);
        ASSERT_TRUE (result.ok()) << result.error;
        // With zero frames kept the render still succeeds and writes a valid, empty file.
        EXPECT_EQ (result.summary.frames, c.kept);
        EXPECT_EQ (readFile (o.output).audio.getNumSamples(), c.kept);
        // Asserted, not expected, because the next line reads the first warning.
        ASSERT_EQ (result.summary.warnings.size(), 1);
        EXPECT_TRUE (result.summary.warnings[0].contains ("header announces 1.00 s")) << result.summary.warnings[0];
    }
}

// Runs the real tool under a limit on how many bytes it may write. The earlier output must
// survive, which requires writing to another file and replacing the old one after the last write
// has succeeded.
TEST (Render, AFailedWriteFailsAndLeavesTheOutputAsItWas)
{
    TempDir tmp;
    writeFile (tmp / "in.wav", voiceLike (2, 48000 * 2, 48000), 48000, juce::WavAudioFormat());
    const juce::StringArray command{RORAD_RENDER, "in.wav", "out.wav"};
    // An unlimited run first shows how large the finished file is, so the limits below can be
    // placed relative to it. size - 1 fails at the very last byte.
    ASSERT_TRUE (runTool (command, tmp.dir).succeeded());
    const auto size = (rlim_t)(tmp / "out.wav").getSize();
    (tmp / "out.wav").replaceWithText ("the previous render");

    // A disk that fills up early, halfway, and just before the last of the data is written.
    for (const rlim_t limit : {(rlim_t)1000, size / 2, size - 1})
    {
        SCOPED_TRACE (limit);
        const auto run = runTool (command, tmp.dir, limit);
        EXPECT_TRUE (run.exitedWith (1)) << run.output;
        // This must be the tool's whole output, so a second message or a progress line would fail.
        // The path is printed in full although the command gave a relative name.
        EXPECT_EQ (run.output.trimEnd(),
                   "rorad-render: writing \"" + (tmp / "out.wav").getFullPathName() + "\" failed (disk full?)");
        EXPECT_EQ ((tmp / "out.wav").loadFileAsString(), "the previous render");
        // Any temporary file must be gone as well.
        EXPECT_EQ (namesIn (tmp.dir), "in.wav out.wav");
    }
}

TEST (Render, AnInterruptedRenderRemovesItsTemporaryFile)
{
    TempDir tmp;
    // Long enough, in blocks of one frame, to be caught mid-way.
    writeFile (tmp / "in.wav", voiceLike (2, 48000 * 60, 48000), 48000, juce::WavAudioFormat(), 16);
    // Ctrl-C in a terminal sends SIGINT and `kill` sends SIGTERM by default; both must lead to the
    // same clean-up.
    for (const int signal : {SIGINT, SIGTERM})
    {
        SCOPED_TRACE (signal);
        bool caught = false;
        // Polls every 10 ms, for up to 60 s, until the temporary file shows that writing has
        // begun. The signal is sent even if it never appears, so the test ends without waiting for
        // the render, and `caught` then reports the failure.
        const auto stopOnceWriting = [&] (pid_t pid)
        {
            for (int wait = 0; wait < 6000 && !caught; ++wait, juce::Thread::sleep (10))
                caught = !tmp.dir.findChildFiles (juce::File::findFiles, false, "out_temp*").isEmpty();
            kill (pid, signal);
        };
        // At one frame a block, 60 s of audio take 2,880,000 blocks.
        const auto run =
            runTool ({RORAD_RENDER, "in.wav", "out.wav", "--block", "1"}, tmp.dir, RLIM_INFINITY, stopOnceWriting);
        EXPECT_TRUE (caught);
        // The tool has to tidy up and still die of the signal itself, so a calling shell sees an
        // interruption and not an ordinary exit code.
        EXPECT_TRUE (WIFSIGNALED (run.status) && WTERMSIG (run.status) == signal) << run.status;
        EXPECT_TRUE (run.output.contains ("interrupted; nothing was written")) << run.output;
        EXPECT_EQ (namesIn (tmp.dir), "in.wav");
    }
}

TEST (Render, OutOfRangeValuesAreClampedWithAWarning)
{
    TempDir tmp;
    writeFile (tmp / "in.wav", voiceLike (1, 4800, 48000), 48000, juce::WavAudioFormat());
    VoxProcessor p;
    juce::StringArray warnings;
    // An empty return value means success. Values outside a parameter's range are pulled to the
    // nearest limit with a warning each: 12 becomes 8 and -40 becomes -30, while 50 is in range
    // and adds none.
    EXPECT_EQ (render::applySettings (p, "Podcast Voice", {{"air", "12"}, {"target", "-40"}, {"mix", "50"}}, warnings),
               "");
    EXPECT_EQ (warnings.size(), 2);
    EXPECT_EQ (p.parameters.getRawParameterValue ("air")->load(), 8.0f);
    EXPECT_EQ (p.parameters.getRawParameterValue ("target")->load(), -30.0f);
    EXPECT_EQ (p.parameters.getRawParameterValue ("mix")->load(), 50.0f);
    EXPECT_EQ (p.parameters.getRawParameterValue ("speed")->load(), 60.0f); // from the preset
}

TEST (Render, PresetsByIndexCategoryAndName)
{
    VoxProcessor p;
    EXPECT_EQ (render::findPreset (p, "0"), 0);
    EXPECT_EQ (render::findPreset (p, "12"), 12);
    // A preset can be named with its category or by name alone, and upper and lower case are
    // treated alike.
    EXPECT_EQ (render::findPreset (p, "Lead Vocals: R&B Silk"), 2);
    EXPECT_EQ (render::findPreset (p, "r&b silk"), 2);
    EXPECT_EQ (render::findPreset (p, "-1"), std::nullopt);
    // Too large for a 32-bit int, so it must not wrap to some other index. The empty string next
    // is a similar trap: a lenient conversion turns it into 0, the first preset.
    EXPECT_EQ (render::findPreset (p, "99999999999"), std::nullopt);
    EXPECT_EQ (render::findPreset (p, ""), std::nullopt);
}

TEST (Render, CommandLineExitCodesAndMessages)
{
    TempDir tmp;
    writeFile (tmp / "in.wav", voiceLike (1, 9600, 48000), 48000, juce::WavAudioFormat());
    struct Case
    {
        juce::StringArray args;
        bool succeeds;
        const char* output;
    };
    // Full paths are needed because this process is started without a working directory of its
    // own.
    const auto in = (tmp / "in.wav").getFullPathName(), out = (tmp / "out.wav").getFullPathName();
    const Case cases[] = {
        {{"--help"}, true, "--list-presets"},
        {{"--list-presets"}, true, "Spoken: Voice-Over"},
        {{"--list-params"}, true, "ess_freq"},
        {{in, out, "--preset", "Voice-Over", "--set", "air=3"}, true, "Leveler ride"},
        {{in, out, "--set", "air"}, false, "needs ID=VALUE"},
        {{in, out, "--preset", "Nope"}, false, "unknown preset"},
        {{in, out, "--block", "0"}, false, "--block"},
        {{in}, false, "needs an input and an output"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        juce::ChildProcess process;
        juce::StringArray command{RORAD_RENDER};
        command.addArray (c.args);
        ASSERT_TRUE (process.start (command));
        // Reading comes before waiting: it drains the pipe until the tool closes it, whereas a
        // tool with a lot to print could block on a full pipe while the test waits. ChildProcess
        // collects standard error too by default, so error messages are in the text.
        const auto text = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        EXPECT_EQ (process.getExitCode() == 0, c.succeeds) << text;
        EXPECT_TRUE (text.contains (c.output)) << text;
    }
}

TEST (Render, ParameterListKeepsItsColumnsApart)
{
    // The final newline is trimmed because it would count as a 23rd, empty line.
    const auto lines = juce::StringArray::fromLines (render::describeParameters().trimEnd());
    ASSERT_EQ (lines.size(), 22); // the header and the 21 parameters
    // Where the header's columns start, every row has a column of its own: a space before it.
    std::vector<int> starts;
    for (const char* name : {"name", "range", "default", "unit"})
        starts.push_back (lines[0].indexOf (name));
    // The two characters before each start are read, so the header's first word cannot be among
    // the names above. The header passes through the same check as the rows.
    for (const auto& line : lines)
        for (int start : starts)
        {
            // A row may end before a column begins, for example when a parameter has no unit;
            // there is nothing to check then.
            if (start < line.length())
            {
                EXPECT_TRUE (line[start - 1] == ' ' && line[start - 2] == ' ') << line;
            }
        }
    // A choice shows its index range followed by its labels, and its default as a label instead of
    // a number.
    EXPECT_TRUE (lines.joinIntoString ("\n").contains ("0 .. 1 (12 dB, 24 dB)  12 dB"));
}

TEST (Render, NonFiniteNumbersAreRefusedLikeOutOfRangeValues)
{
    TempDir tmp;
    writeFile (tmp / "in.wav", voiceLike (1, 4800, 48000), 48000, juce::WavAudioFormat());
    const auto renderWith = [&tmp] (const juce::StringArray& args)
    {
        juce::StringArray command{RORAD_RENDER, "in.wav", "out.wav"};
        command.addArray (args);
        return runTool (command, tmp.dir);
    };
    // These are forms that C's strtod turns into a NaN or an infinity. "1e999" looks like an
    // ordinary number but overflows a double. NaN also fails every ordered comparison, so a test
    // such as `x < low || x > high` lets it pass.
    const char* spellings[] = {"nan",  "NaN",      "-nan",      "nan(0x1)", "inf",
                               "-inf", "infinity", "-Infinity", "1e999",    "-1e999"};

    // `before` holds arguments the option is tested together with, and `outOfRange` a finite value
    // that must be refused.
    struct Option
    {
        juce::StringArray before;
        const char* name;
        const char* outOfRange;
    };
    const Option options[] = {
        {{}, "--target-lufs", "5"},
        {{"--target-lufs", "-16"}, "--true-peak-max", "3"},
        {{}, "--block", "0"},
        {{}, "--jobs", "0"},
    };
    for (const auto& o : options)
    {
        auto args = o.before;
        args.add (juce::String (o.name) + "=" + o.outOfRange);
        // The finite value's run sets the standard: its status is compared with that of the other
        // spellings, so the exact exit code is not fixed here. The assertion ensures it really was
        // a refusal.
        const auto outOfRange = renderWith (args);
        ASSERT_TRUE (WIFEXITED (outOfRange.status) && WEXITSTATUS (outOfRange.status) != 0) << outOfRange.output;
        for (const char* spelling : spellings)
        {
            SCOPED_TRACE (juce::String (o.name) + "=" + spelling);
            // The last argument is the one under test, so replacing it keeps whatever `before` put
            // in front.
            args.set (args.size() - 1, juce::String (o.name) + "=" + spelling);
            const auto run = renderWith (args);
            EXPECT_EQ (run.status, outOfRange.status) << run.output;
            EXPECT_TRUE (run.output.contains (o.name) && run.output.contains (spelling)) << run.output;
            EXPECT_EQ (namesIn (tmp.dir), "in.wav");
        }
    }

    // A parameter's value, from --set or a settings file line, is refused as not a number.
    for (const char* spelling : spellings)
    {
        SCOPED_TRACE (spelling);
        const auto set = renderWith ({"--set", juce::String ("air=") + spelling});
        EXPECT_TRUE (set.exitedWith (1)) << set.output;
        EXPECT_TRUE (set.output.contains (juce::String ("value \"") + spelling + "\" for air is not a number"))
            << set.output;
        (tmp / "s.txt").replaceWithText (juce::String ("mix = 50\nair = ") + spelling + "\n");
        // The bad value is on the second line after a valid one, so the message has to give the
        // right line number.
        const auto file = renderWith ({"--settings", "s.txt"});
        EXPECT_TRUE (file.exitedWith (1)) << file.output;
        EXPECT_TRUE (file.output.contains ("s.txt:2: value")) << file.output;
        (tmp / "s.txt").deleteFile();
        // The settings file is deleted just before, so the input is all that may remain.
        EXPECT_EQ (namesIn (tmp.dir), "in.wav");
    }
}

TEST (Render, AnIntegerOutputCountsTheSamplesItClips)
{
    TempDir tmp;
    writeFile (tmp / "in.wav", voiceLike (2, 48000, 48000), 48000, juce::WavAudioFormat());
    render::Options o;
    o.input = tmp / "in.wav";
    // With output at 12 and comp and level_on at 0 the signal goes well past full scale; the float
    // render's peak, checked below to exceed 1 dB, confirms it.
    o.settings = {{"output", "12"}, {"comp", "0"}, {"level_on", "0"}};
    o.output = tmp / "float.wav";
    o.floatOutput = true;
    const auto asFloat = render::run (o);
    o.output = tmp / "int.wav";
    o.floatOutput = false;
    const auto asInt = render::run (o);
    ASSERT_TRUE (asFloat.ok() && asInt.ok()) << asFloat.error << asInt.error;

    // The samples the 24-bit file holds further than one step from the float file's.
    const auto exact = readFile (tmp / "float.wav"), written = readFile (tmp / "int.wav");
    ASSERT_EQ (written.audio.getNumSamples(), exact.audio.getNumSamples());
    // A float file keeps samples beyond full scale and so serves as the reference. One 24-bit step
    // is 1/8388608, and rounding moves a sample by no more than that, so a gap above 1.5 steps
    // means clipping. Samples are counted over both channels, not as frames.
    juce::int64 clipped = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < exact.audio.getNumSamples(); ++i)
            clipped += std::abs (written.audio.getSample (ch, i) - exact.audio.getSample (ch, i)) > 1.5 / 8388608.0;
    // Makes sure there is plenty of clipping, since two counts of zero would also agree.
    EXPECT_GT (clipped, 1000);
    EXPECT_EQ (asInt.summary.clippedSamples, clipped);
    ASSERT_EQ (asInt.summary.warnings.size(), 1);
    const auto& warning = asInt.summary.warnings[0];
    EXPECT_TRUE (warning.startsWith (juce::String (clipped) + " samples clipped") && warning.contains ("--float") &&
                 warning.contains ("--target-lufs"))
        << warning;
    EXPECT_TRUE (
        render::formatSummary (asInt.summary).contains ("  clipped       " + juce::String (clipped) + " samples\n"));
    // The summary's output peak is the written file's.
    EXPECT_NEAR (asInt.summary.outputPeakDb(),
                 20 * std::log10 (written.audio.getMagnitude (0, written.audio.getNumSamples())), 0.001);
    EXPECT_GT (asFloat.summary.outputPeakDb(), 1.0);
    // Nothing is lost in a float file above full scale, so there is neither a count nor a warning.
    EXPECT_EQ (asFloat.summary.clippedSamples, 0);
    EXPECT_TRUE (asFloat.summary.warnings.isEmpty());

    // Through the command line: a warning and the report's count.
    const auto run = runTool ({RORAD_RENDER, "in.wav", "cli.wav", "--set", "output=12", "--set", "comp=0", "--set",
                               "level_on=0", "--report", "r.json"},
                              tmp.dir);
    EXPECT_TRUE (run.succeeded()) << run.output;
    EXPECT_TRUE (run.output.contains ("rorad-render: warning: " + juce::String (clipped) + " samples clipped"))
        << run.output;
    // No --float was given, so the tool writes integers by default, and its report must carry the
    // same count as the direct call.
    EXPECT_EQ ((juce::int64)juce::JSON::parse (tmp / "r.json")["clipped_samples"], clipped);
}

TEST (Render, AHeaderThatAnnouncesTooLittleIsReadToTheEndOfTheData)
{
    // A header never finished (a streamed recording) announces less audio than follows it, or
    // none; other chunks after the data are not audio.
    struct Case
    {
        const char* file;
        int announced;       // frames the header is made to announce, or -1 to leave it
        bool trailingChunk;  // a LIST chunk after the data
        const char* warning; // empty when none is expected
    };
    TempDir tmp;
    constexpr int kFrames = 48000;
    // Overwrites four bytes at `offset` from a chunk's name. The search stops after 256 bytes so
    // that audio data cannot match by chance. A failed assertion here leaves the lambda and not
    // the test.
    const auto patch = [] (const juce::File& file, const char* chunk, int offset, juce::uint32 value, bool bigEndian)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        auto* begin = static_cast<char*> (bytes.getData());
        auto* end = begin + std::min<size_t> (bytes.getSize(), 256);
        auto* p = std::search (begin, end, chunk, chunk + 4);
        ASSERT_NE (p, end);
        p += offset;
        // Byte i of the value, lowest first, goes to place i, or to 3 - i for big-endian. 24000 is
        // 0x5DC0, stored as C0 5D 00 00 in a WAV file and 00 00 5D C0 in an AIFF file.
        for (int i = 0; i < 4; ++i)
            p[bigEndian ? 3 - i : i] = (char)(value >> (8 * i));
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    };
    for (const auto& c :
         {Case{"zero.wav", 0, false, "header announces 0.00 s of audio but 1.00 s follow it"},
          Case{"half.wav", kFrames / 2, false, "header announces 0.50 s of audio but 1.00 s follow it"},
          Case{"half.aiff", kFrames / 2, false, "header announces 0.50 s of audio but 1.00 s follow it"},
          Case{"list.wav", -1, true, ""}})
    {
        SCOPED_TRACE (c.file);
        const auto in = tmp / c.file;
        const bool aiff = juce::String (c.file).endsWith (".aiff");
        if (aiff)
            writeFile (in, voiceLike (1, kFrames, 48000), 48000, juce::AiffAudioFormat(), 16);
        else
            writeFile (in, voiceLike (1, kFrames, 48000), 48000, juce::WavAudioFormat(), 16);
        if (c.announced >= 0)
        {
            // In COMM the name, the size and a two-byte channel count come before the frame count,
            // hence 10. In a WAV file the size directly follows the name and counts bytes, two for
            // each 16-bit mono frame, so 24000 frames become 48000.
            if (aiff)
                patch (in, "COMM", 10, (juce::uint32)c.announced, true); // numSampleFrames
            else
                patch (in, "data", 4, (juce::uint32)c.announced * 2, false); // the data's size in bytes
        }
        // The length is passed because the text contains zero bytes. Read as audio, these 20 bytes
        // would add 10 frames and make 48010.
        if (c.trailingChunk)
            in.appendData ("LIST\x0c\0\0\0INFOISFT\0\0\0\0", 20);

        render::Options o;
        o.input = in;
        o.output = tmp / "out.wav";
        const auto result = render::run (o);
        ASSERT_TRUE (result.ok()) << result.error;
        EXPECT_EQ (result.summary.frames, kFrames);
        EXPECT_EQ (readFile (o.output).audio.getNumSamples(), kFrames);
        if (juce::String (c.warning).isEmpty())
            EXPECT_TRUE (result.summary.warnings.isEmpty()) << result.summary.warnings.joinIntoString ("\n");
        else
        {
            ASSERT_EQ (result.summary.warnings.size(), 1);
            EXPECT_TRUE (result.summary.warnings[0].contains (c.warning)) << result.summary.warnings[0];
        }
    }
}

TEST (Render, AnInputCutShortDuringTheRenderFailsAndLeavesTheOutputAsItWas)
{
    // Another program truncates the input while it is rendered: what was not read any more is
    // not silence.
    struct Case
    {
        const char* file;
        bool target;  // two passes; the file is cut during the second
        double cutAt; // the fraction of the render done when the file is cut to half its size
    };
    TempDir tmp;
    // Progress runs over both passes together, so 0.6 falls in the second one. In either setting
    // the cut comes before the render has read half the file, so data it still needs disappears.
    for (const auto& c : {Case{"in.wav", false, 0.1}, Case{"in.aiff", false, 0.1}, Case{"in.flac", false, 0.1},
                          Case{"in-target.wav", true, 0.6}})
    {
        SCOPED_TRACE (c.file);
        const auto in = tmp / c.file;
        const auto audio = voiceLike (2, 48000 * 2, 48000);
        if (juce::String (c.file).endsWith (".aiff"))
            writeFile (in, audio, 48000, juce::AiffAudioFormat());
        else if (juce::String (c.file).endsWith (".flac"))
            writeFile (in, audio, 48000, juce::FlacAudioFormat());
        else
            writeFile (in, audio, 48000, juce::WavAudioFormat());
        (tmp / "out.wav").replaceWithText ("the previous render");

        render::Options o;
        o.input = in;
        o.output = tmp / "out.wav";
        if (c.target)
            o.target = render::Target{-20.0, -1.0};
        bool cut = false;
        const auto result = render::run (o,
                                         [&] (double fraction)
                                         {
                                             // The flag makes the cut happen once; otherwise each
                                             // later call would halve the file again.
                                             if (fraction >= c.cutAt && !cut)
                                                 std::filesystem::resize_file (in.getFullPathName().toStdString(),
                                                                               (uintmax_t)in.getSize() / 2);
                                             cut = cut || fraction >= c.cutAt;
                                             return true;
                                         });
        EXPECT_TRUE (cut);
        EXPECT_FALSE (result.ok());
        // Unlike a file that was already short when opened, which is rendered with a warning, one
        // that shrinks during the render is an error.
        EXPECT_TRUE (result.error.startsWith ("reading \"" + in.getFullPathName() + "\" failed at ")) << result.error;
        EXPECT_EQ ((tmp / "out.wav").loadFileAsString(), "the previous render");
        EXPECT_EQ (namesIn (tmp.dir), juce::String (c.file) + " out.wav");
        // Removed so that the next case's listing shows just its own input and the output.
        in.deleteFile();
    }
}

TEST (Render, AnInputTooLongToMapIsRenderedWhole)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
#else
    // Under a shell's `ulimit -v 200000` the tool leaves no room to map 140 MB of audio at once;
    // reading it block by block needs no such room. The input is silence, left sparse on the disk.
    TempDir tmp;
    constexpr juce::int64 kFrames = 17500000; // 36 minutes of stereo float at 8 kHz
    // Writing zero frames yields a bare header, which is then patched to announce the full length.
    writeFile (tmp / "long.wav", juce::AudioBuffer<float> (2, 0), 8000, juce::WavAudioFormat(), 32);
    {
        juce::MemoryBlock header;
        ASSERT_TRUE ((tmp / "long.wav").loadFileAsData (header));
        auto* bytes = static_cast<char*> (header.getData());
        const auto data = std::search (bytes, bytes + header.getSize(), "data", "data" + 4) - bytes;
        // The data chunk's name and size must be the last 8 bytes; otherwise growing the file
        // would not extend the audio.
        ASSERT_EQ (data + 8, (juce::int64)header.getSize());
        const auto put = [bytes] (juce::int64 at, juce::int64 value)
        {
            const auto le = juce::ByteOrder::swapIfBigEndian ((juce::uint32)value);
            std::memcpy (bytes + at, &le, 4);
        };
        // A frame is two 4-byte floats, so the data is 140,000,000 bytes, which fits the 32-bit
        // field. The size at byte 4 leaves out the first 8 bytes of the file.
        put (data + 4, kFrames * 8);                              // the data's size
        put (4, (juce::int64)header.getSize() - 8 + kFrames * 8); // the whole file's
        ASSERT_TRUE ((tmp / "long.wav").replaceWithData (header.getData(), header.getSize()));
        // Growing a file fills it with zero bytes, and four zero bytes are the float 0.0.
        std::filesystem::resize_file ((tmp / "long.wav").getFullPathName().toStdString(),
                                      (uintmax_t)(header.getSize() + kFrames * 8));
    }
    // `ulimit -v` counts in units of 1024 bytes, so the limit is 204,800,000 bytes of address
    // space, which the program itself has to share with the audio.
    const auto run = runToolWithBytes ({RORAD_RENDER, "long.wav", "out.wav", "--block", "8192", "--report", "r.json"},
                                       tmp.dir, RLIM_INFINITY, {}, (rlim_t)200000 * 1024);
    ASSERT_TRUE (run.succeeded()) << run.output;
    // Header and data agree here, so a warning would mean the length was misjudged.
    EXPECT_FALSE (run.output.contains ("warning")) << run.output;
    EXPECT_EQ ((juce::int64)juce::JSON::parse (tmp / "r.json")["frames"], kFrames);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> out (formats.createReaderFor (tmp / "out.wav"));
    ASSERT_NE (out, nullptr);
    EXPECT_EQ (out->lengthInSamples, kFrames);
#endif
}

TEST (Render, AFlacFileCutShortIsRenderedToTheEndOfItsFrames)
{
    // The stream header keeps the whole length; the frames after the cut are gone.
    TempDir tmp;
    const auto in = tmp / "cut.flac";
    writeFile (in, voiceLike (2, 48000, 48000), 48000, juce::FlacAudioFormat(), 16);
    std::filesystem::resize_file (in.getFullPathName().toStdString(), (uintmax_t)in.getSize() / 2);

    render::Options o;
    o.input = in;
    o.output = tmp / "out.wav";
    const auto result = render::run (o);
    ASSERT_TRUE (result.ok()) << result.error;
    // Half the bytes hold roughly half of the 48000 frames, but compression varies along the
    // signal, so the bounds are wide: 24000 give or take 12000.
    EXPECT_GT (result.summary.frames, 12000);
    EXPECT_LT (result.summary.frames, 36000);
    EXPECT_EQ (readFile (o.output).audio.getNumSamples(), result.summary.frames);
    ASSERT_EQ (result.summary.warnings.size(), 1);
    EXPECT_TRUE (result.summary.warnings[0].contains ("header announces 1.00 s (cut short?)"))
        << result.summary.warnings[0];
}

TEST (Render, AUserPresetSavedByThePlugInIsListedAndRendersExactlyAsItsFile)
{
    // The test run's own preset folder (the tool inherits it), emptied first.
    const presets::UserPresets store;
    store.folder.deleteRecursively();
    TempDir tmp;
    writeFile (tmp / "in.wav", voiceLike (2, 48000, 48000.0), 48000.0, juce::WavAudioFormat());
    {
        VoxProcessor p;
        // Starts from a factory preset and moves one parameter, so the saved preset differs from
        // its base and a mix-up between the two would change the render.
        p.setCurrentProgram (11);
        auto* air = p.parameters.getParameter ("air");
        air->setValueNotifyingHost (air->convertTo0to1 (4.5f));
        ASSERT_TRUE (store.save ("Spoken", "Mine", p.userPresetText()).isEmpty());
        // In the clamping test above, air stops at 8. A setting beyond that is clamped with a
        // warning, but in a user preset the same value makes the whole preset unusable.
        ASSERT_TRUE (store.save ({}, "Broken", "air = 12\n").isEmpty());
    }
    const auto file = store.fileFor ("Spoken", "Mine").getFullPathName();

    const auto list = runTool ({RORAD_RENDER, "--list-presets"}, tmp.dir);
    ASSERT_TRUE (list.succeeded()) << list.output;
    EXPECT_TRUE (list.output.contains ("\nuser  Spoken/Mine\n")) << list.output;
    EXPECT_TRUE (list.output.contains ("user  Broken  (cannot be loaded: Broken.preset:1: air = 12 is outside"))
        << list.output;

    // Passing the preset's own file as settings gives the reference that the renders by name must
    // match.
    const auto bySettings = runTool ({RORAD_RENDER, "in.wav", "settings.wav", "--settings", file}, tmp.dir);
    ASSERT_TRUE (bySettings.succeeded()) << bySettings.output;
    // The name alone is enough, and the category may be put in front; case does not matter in
    // either part.
    for (const auto* name : {"Mine", "spoken/MINE"})
    {
        SCOPED_TRACE (name);
        const auto run = runTool ({RORAD_RENDER, "in.wav", "preset.wav", "--preset", name}, tmp.dir);
        ASSERT_TRUE (run.succeeded()) << run.output;
        juce::MemoryBlock a, b;
        ASSERT_TRUE ((tmp / "preset.wav").loadFileAsData (a));
        ASSERT_TRUE ((tmp / "settings.wav").loadFileAsData (b));
        // Whole files are compared, headers included.
        EXPECT_TRUE (a == b);
    }

    // A damaged or an unknown user preset is an error that writes nothing.
    for (const auto& [name, message] :
         {std::pair{"Broken", "user preset \"Broken\""}, std::pair{"Nobody", "unknown preset"}})
    {
        const auto run = runTool ({RORAD_RENDER, "in.wav", "bad.wav", "--preset", name}, tmp.dir);
        EXPECT_TRUE (run.exitedWith (1));
        EXPECT_TRUE (run.output.contains (message)) << run.output;
        EXPECT_FALSE ((tmp / "bad.wav").exists());
    }
    // Leaves no user presets behind for tests that run later with the same folder.
    store.folder.deleteRecursively();
}
