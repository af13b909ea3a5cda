// Renders a voice through the built VST3 and LV2 bundles in a real DAW, Debian's Ardour 7, run
// headless by render.lua, and compares each export with rorad-render's render of the same file
// and preset.
#include <juce_audio_formats/juce_audio_formats.h>

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr int kBlock = 512;           // Ardour's buffer size and rorad-render's block size
constexpr float kTolerance = 1.0e-6f; // float rounding; Ardour's pan law at hard left is 1 ± 1 ulp
// Ardour 7.3 run headless dies now and then on its own, with or without a plug-in: in about a
// quarter of the runs after an export (heap corruption in its session saving or Lua), in a few
// before. A run that dies before it has done its part is run again, up to this many times: a
// case whose every attempt dies is no chance, and fails.
constexpr int kAttempts = 10;
constexpr int kTimeoutSeconds = 300; // for one run of Ardour
const juce::String kFinished = "render.lua: export finished";
const juce::String kFailed = "render.lua: failed: "; // the script stopped at a fault it found
const juce::String kSaved = "render.lua: saved with the values";
const juce::String kValuesLine = " with the values "; // "render.lua: <when> with the values Name=value; ..."

// What a case does with the session after the preset.
enum class Mode
{
    exported,      // exports it
    reopened,      // makes the edits below, saves and closes it, opens it again and exports it
    exportedTwice, // exports it twice in a row: Ardour deactivates and activates plug-ins in between
};

struct Case
{
    const char* name;
    const char* format; // "VST3" or "LV2"
    const char* bundle; // the bundle's folder in the build
    const char* plugin; // what render.lua finds the plug-in by: the VST3 name or the LV2 URI
    int channels;       // of the file and the track
    const char* preset;
    bool notBuiltYet;   // the build may not make this bundle yet: the case is skipped without it
    Mode mode;
};

// Edits a user makes on Ardour's controls after the preset: the control's name and its value as
// Ardour holds it (a VST3 parameter's normalised value, an LV2 control port's value in the
// parameter's units), and the same for rorad-render.
struct Edit
{
    const char* control;
    const char* vst3;
    const char* lv2;
    const char* set;
};
const Edit kEdits[] = {
    {"Compression", "0.75", "75", "comp=75"}, {"Body", "0.75", "3", "body=3"}, {"Low Cut Slope", "1", "1", "steep=1"}};

const Case kCases[] = {
    {"Vst3OnMonoTrack", "VST3", KOBAR_PRODUCT_NAME ".vst3", KOBAR_PRODUCT_NAME, 1, "Spoken: Podcast Voice", false,
     Mode::exported},
    {"Vst3OnStereoTrack", "VST3", KOBAR_PRODUCT_NAME ".vst3", KOBAR_PRODUCT_NAME, 2, "Lead Vocals: Pop Lead", false,
     Mode::exported},
    {"Lv2OnStereoTrack", "LV2", KOBAR_PRODUCT_NAME ".lv2", KOBAR_LV2_URI, 2, "BGV: Airy Stack", false, Mode::exported},
    {"Lv2MonoOnMonoTrack", "LV2", KOBAR_PRODUCT_NAME " Mono.lv2", KOBAR_LV2_MONO_URI, 1, "Spoken: Podcast Voice", true,
     Mode::exported},
    // Ardour sets the last factory preset again before it restores the saved state.
    {"Vst3EditsKeptWhenTheSessionIsReopened", "VST3", KOBAR_PRODUCT_NAME ".vst3", KOBAR_PRODUCT_NAME, 2,
     "Rap: Upfront Rap", false, Mode::reopened},
    // Ardour restores the control ports' values and then the plug-in's state.
    {"Lv2EditsKeptWhenTheSessionIsReopened", "LV2", KOBAR_PRODUCT_NAME ".lv2", KOBAR_LV2_URI, 2, "Rap: Upfront Rap",
     false, Mode::reopened},
    // The second export starts from a plug-in Ardour has deactivated and activated again.
    {"Lv2ExportedTwiceGivesTheSameRender", "LV2", KOBAR_PRODUCT_NAME ".lv2", KOBAR_LV2_URI, 2, "Lead Vocals: Rock Grit",
     false, Mode::exportedTwice},
};

void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }

// The values the plug-in's controls must show in Ardour at each step of a case, by control name:
// those of the plug-in itself after the same steps, in its parameters' own units as LV2 ports
// carry them.
std::map<juce::String, float> plainValues (VoxProcessor& p)
{
    std::map<juce::String, float> values;
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            values[ranged->getName (100)] = ranged->convertFrom0to1 (ranged->getValue());
    return values;
}

struct ExpectedValues
{
    std::map<juce::String, float> inserted, preset, edited;
};

ExpectedValues expectedValues (const Case& c)
{
    VoxProcessor p;
    ExpectedValues e;
    e.inserted = plainValues (p);
    for (int i = 0; i < p.getNumPrograms(); ++i)
        if (p.getProgramName (i) == c.preset)
            p.setCurrentProgram (i);
    e.preset = plainValues (p);
    for (const auto& edit : kEdits)
        for (auto* param : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
                ranged && ranged->getName (100) == edit.control)
                ranged->setValueNotifyingHost (ranged->convertTo0to1 (juce::String (edit.lv2).getFloatValue()));
    e.edited = plainValues (p);
    return e;
}

// The values an LV2 run printed at one step ("inserted", "preset loaded", "saved", "reopened"),
// against those expected: every parameter present, each within a thousandth of its range.
void expectValuesShown (const juce::String& log, const juce::String& when,
                        const std::map<juce::String, float>& expected)
{
    SCOPED_TRACE (when.toStdString());
    const auto line = log.fromFirstOccurrenceOf ("render.lua: " + when + kValuesLine, false, false)
                          .upToFirstOccurrenceOf ("\n", false, false);
    ASSERT_TRUE (line.isNotEmpty()) << "no values printed " << when << " in\n" << log;
    std::map<juce::String, float> shown;
    for (const auto& item : juce::StringArray::fromTokens (line, ";", ""))
        shown[item.upToLastOccurrenceOf ("=", false, false).trim()] =
            item.fromLastOccurrenceOf ("=", false, false).getFloatValue();
    VoxProcessor reference;
    for (const auto& [name, value] : expected)
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (
            [&]() -> juce::AudioProcessorParameter*
            {
                for (auto* candidate : reference.getParameters())
                    if (candidate->getName (100) == name)
                        return candidate;
                return nullptr;
            }());
        ASSERT_NE (param, nullptr);
        const auto range = param->getNormalisableRange();
        ASSERT_EQ (shown.count (name), 1u) << name << " is not among Ardour's controls: " << line;
        EXPECT_NEAR (shown[name], value, 1.0e-3f * (range.end - range.start)) << name << " " << when;
    }
}

juce::File buildFolder() { return juce::File (KOBAR_BUILD_DIR); }

// A bundle the build made, looked up by name among the targets' artefacts.
juce::File builtBundle (const juce::String& name)
{
    for (const auto& artefacts : buildFolder().findChildFiles (juce::File::findDirectories, false, "*_artefacts"))
        for (const auto& found : artefacts.findChildFiles (juce::File::findDirectories, true, name))
            return found;
    return {};
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

void writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (stream.get(), rate, (unsigned) buffer.getNumChannels(), 32, {}, 0));
    ASSERT_NE (writer, nullptr) << file.getFullPathName();
    stream.release();
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

struct Outcome
{
    int status = 0; // the exit status; 128 + the signal for a crash, 124 for a timeout
    juce::String output;
};

// Runs a command with `env`'s assignments before it, under `timeout`, its output into a log
// file. (The framework's ChildProcess reports a crash as exit status 0.)
Outcome run (const juce::StringArray& environment, const juce::StringArray& command, const juce::File& log)
{
    juce::StringArray words { "timeout", "--kill-after=10", juce::String (kTimeoutSeconds), "env" };
    words.addArray (environment);
    words.addArray (command);
    std::vector<std::string> storage;
    for (const auto& w : words)
        storage.push_back (w.toStdString());
    std::vector<char*> argv;
    for (auto& w : storage)
        argv.push_back (w.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    const auto logPath = log.getFullPathName().toStdString();
    posix_spawn_file_actions_addopen (&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    pid_t pid = 0;
    const int error = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    if (error != 0)
        return { 127, "cannot start " + words.joinIntoString (" ") };

    int status = 0;
    waitpid (pid, &status, 0);
    return { WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status), log.loadFileAsString() };
}

// Where a run that died had got to, to tell Ardour's own crashes (after its export, on its way
// out) from one while the plug-in works: the script's last step and Ardour's last output line.
juce::String whereItDied (const Outcome& o)
{
    const auto lines = juce::StringArray::fromLines (o.output.trim());
    juce::String step = "before the script's first step";
    for (const auto& line : lines)
        if (line.startsWith ("render.lua: "))
            step = "after \"" + line.upToFirstOccurrenceOf (kValuesLine, false, false).substring (0, 80) + "\"";
    return step + ", Ardour's last words \"" + lines[lines.size() - 1].substring (0, 120) + "\"";
}

class DawRender : public ::testing::TestWithParam<Case>
{
protected:
    // The voice file of a case: the example vocal as it is (mono, 48 kHz, 16-bit), or a stereo
    // voice made from it at 44.1 kHz in 32-bit float, its right channel a later, quieter copy of
    // the left.
    juce::File input (int channels) const
    {
        const juce::File vocal (KOBAR_EXAMPLE_VOCAL);
        if (channels == 1)
            return vocal;

        const auto mono = readWav (vocal);
        constexpr int kDelay = 331;
        juce::AudioBuffer<float> stereo (2, mono.getNumSamples());
        stereo.copyFrom (0, 0, mono, 0, 0, mono.getNumSamples());
        stereo.clear (1, 0, kDelay);
        stereo.copyFrom (1, kDelay, mono, 0, 0, mono.getNumSamples() - kDelay);
        stereo.applyGain (1, kDelay, mono.getNumSamples() - kDelay, 0.6f);
        const auto file = work.getChildFile ("voice-stereo.wav");
        writeFloatWav (file, stereo, 44100.0);
        return file;
    }

    void SetUp() override
    {
        work = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("kobar-daw-" + juce::String (GetParam().name) + "-" + juce::Uuid().toString());
        work.createDirectory();
    }

    void TearDown() override
    {
        if (HasFailure())
            std::cout << "Ardour's sessions and logs are kept in " << work.getFullPathName() << "\n";
        else
            work.deleteRecursively();
    }

    // The environment of one Ardour run: a private home with the float WAV export preset, and
    // plug-in search paths that hold only this build's bundles.
    juce::StringArray environment (const juce::File& home) const
    {
        home.getChildFile (".config/ardour7/export").createDirectory();
        juce::File (KOBAR_DAW_DIR)
            .getChildFile ("export")
            .copyDirectoryTo (home.getChildFile (".config/ardour7/export"));

        juce::StringArray lv2Path, vst3Path;
        for (const auto& c : kCases)
            if (const auto bundle = builtBundle (c.bundle); bundle.isDirectory())
                (juce::String (c.format) == "LV2" ? lv2Path : vst3Path)
                    .addIfNotAlreadyThere (bundle.getParentDirectory().getFullPathName());

        return { "HOME=" + home.getFullPathName(),
                "XDG_CONFIG_HOME=" + home.getChildFile (".config").getFullPathName(),
                "XDG_CACHE_HOME=" + home.getChildFile (".cache").getFullPathName(),
                "XDG_DATA_HOME=" + home.getChildFile (".local/share").getFullPathName(),
                "LV2_PATH=" + lv2Path.joinIntoString (":"),
                "VST3_PATH=" + vst3Path.joinIntoString (":") };
    }

    juce::File work;
};
} // namespace

TEST_P (DawRender, ExportEqualsRoradRender)
{
    const auto& c = GetParam();
    const auto bundle = builtBundle (c.bundle);
    if (c.notBuiltYet && ! bundle.isDirectory())
        GTEST_SKIP() << "the build has no \"" << c.bundle << "\" under " << buildFolder().getFullPathName()
                     << "; this case runs once it has";
    ASSERT_TRUE (bundle.isDirectory()) << "no \"" << c.bundle << "\" under " << buildFolder().getFullPathName();
    ASSERT_TRUE (juce::File (ARDOUR_LUA).existsAsFile()) << "no ardour7-lua: scripts/setup.sh installs Debian's ardour";

    const auto in = input (c.channels);
    const auto started = std::chrono::steady_clock::now();
    const bool vst3 = juce::String (c.format) == "VST3";

    // Ardour, until one run finishes its export; a run that dies before that is run again, and
    // one that crashes on its way out after a finished export counts as finished. A run that
    // ends without dying and without finishing (the script found a fault) fails the case.
    juce::File exported, exportedAgain;
    juce::StringArray notes;
    int runs = 0, crashes = 0, crashesBeforeFinishing = 0;
    const auto died = [] (const Outcome& o) { return o.status == 124 || o.status > 128; };
    const auto count = [&] (const Outcome& o, bool finished)
    {
        ++runs;
        crashes += died (o) ? 1 : 0;
        crashesBeforeFinishing += died (o) && !finished ? 1 : 0;
    };
    const auto tally = [&]
    {
        return juce::String (runs) + " Ardour run(s), " + juce::String (crashes) + " crashed (" +
               juce::String (crashesBeforeFinishing) + " before finishing)";
    };
    juce::String editedLog, exportLog;
    for (int attempt = 1; attempt <= kAttempts && exported == juce::File(); ++attempt)
    {
        const auto folder = work.getChildFile ("attempt-" + juce::String (attempt));
        const auto env = environment (folder.getChildFile ("home"));

        // Ardour indexes a VST3 bundle with its own scanner when it discovers it; headless, it
        // only reads that index.
        if (vst3)
        {
            const auto scanner = juce::File (ARDOUR_VST3_SCANNER);
            auto scanEnv = env;
            scanEnv.add ("LD_LIBRARY_PATH=" + scanner.getParentDirectory().getFullPathName());
            const auto scan = run (scanEnv, { scanner.getFullPathName(), "-f", bundle.getFullPathName() },
                                   folder.getChildFile ("vst3-scan.log"));
            ASSERT_EQ (scan.status, 0) << scan.output;
        }

        const auto session = folder.getChildFile ("session");
        auto runScript = [&] (const juce::String& lastArgument, const juce::String& log)
        {
            juce::StringArray script { ARDOUR_LUA, juce::File (KOBAR_DAW_DIR).getChildFile ("render.lua").getFullPathName(),
                                       c.format, c.plugin, c.preset, in.getFullPathName(),
                                       session.getFullPathName(), juce::String (kBlock) };
            if (lastArgument.isNotEmpty())
                script.add (lastArgument);
            return run (env, script, folder.getChildFile (log));
        };

        // One run makes the edits and saves the session, a second opens it and exports.
        if (c.mode == Mode::reopened)
        {
            juce::StringArray edits;
            for (const auto& e : kEdits)
                edits.add (juce::String (e.control) + "=" + (vst3 ? e.vst3 : e.lv2));
            const auto edited = runScript (edits.joinIntoString (";"), "ardour-edits.log");
            count (edited, edited.output.contains (kSaved));
            ASSERT_FALSE (edited.output.contains (kFailed)) << "render.lua failed:\n" << edited.output;
            if (! edited.output.contains (kSaved))
            {
                ASSERT_TRUE (died (edited))
                    << "render.lua ended (exit " << edited.status << ") without saving the session:\n"
                    << edited.output;
                notes.add ("attempt " + juce::String (attempt) + " died before it saved the session (exit " +
                           juce::String (edited.status) + ", " + whereItDied (edited) + ")");
                continue;
            }
            editedLog = edited.output;
        }
        const auto ardour = runScript (c.mode == Mode::reopened        ? "reopen"
                                       : c.mode == Mode::exportedTwice ? "twice"
                                                                       : "",
                                       "ardour.log");
        const auto file = session.getChildFile ("export/render.wav");
        count (ardour, ardour.output.contains (kFinished) && file.existsAsFile());
        ASSERT_FALSE (ardour.output.contains (kFailed)) << "render.lua failed:\n" << ardour.output;

        if (ardour.output.contains (kFinished) && file.existsAsFile())
        {
            exported = file;
            exportLog = ardour.output;
            if (c.mode == Mode::exportedTwice)
                exportedAgain = session.getChildFile ("export/render-again.wav");
            if (ardour.status != 0)
                notes.add ("Ardour crashed on its way out after a finished export (exit " +
                           juce::String (ardour.status) + ", " + whereItDied (ardour) + ")");
        }
        else if (died (ardour))
        {
            notes.add ("attempt " + juce::String (attempt) + " died before its export (exit " +
                       juce::String (ardour.status) + ", " + whereItDied (ardour) + ")");
        }
        else
        {
            FAIL() << "render.lua failed (exit " << ardour.status << "):\n" << ardour.output;
        }
    }
    std::cout << c.name << ": " << tally() << "\n";
    ASSERT_NE (exported, juce::File()) << "Ardour died before finishing in every one of " << kAttempts
                                       << " attempts, which is no chance crash:\n"
                                       << notes.joinIntoString ("\n");

    // The values Ardour's controls show for the LV2 plug-in (control ports) at every step: the
    // plug-in's own defaults after the insert, then the preset's, then with the edits, and the
    // same after reopening.
    if (!vst3)
    {
        const auto expected = expectedValues (c);
        if (c.mode == Mode::reopened)
        {
            expectValuesShown (editedLog, "inserted", expected.inserted);
            expectValuesShown (editedLog, "preset loaded", expected.preset);
            expectValuesShown (editedLog, "saved", expected.edited);
            expectValuesShown (exportLog, "reopened", expected.edited);
        }
        else
        {
            expectValuesShown (exportLog, "inserted", expected.inserted);
            expectValuesShown (exportLog, "preset loaded", expected.preset);
        }
    }

    const auto referenceFile = work.getChildFile ("rorad-render.wav");
    juce::StringArray render { KOBAR_RORAD_RENDER, in.getFullPathName(), referenceFile.getFullPathName(),
                               "--preset", c.preset, "--float", "--block", juce::String (kBlock) };
    if (c.mode == Mode::reopened)
        for (const auto& e : kEdits)
            render.addArray ({ "--set", e.set });
    const auto reference = run ({}, render, work.getChildFile ("rorad-render.log"));
    ASSERT_EQ (reference.status, 0) << reference.output;

    // The export covers the file sample for sample (the plug-in reports no latency); the master
    // bus carries the track's channels, and a mono track's right channel is silent.
    const auto source = readWav (in);
    const auto expected = readWav (referenceFile);
    ASSERT_EQ (expected.getNumChannels(), c.channels);
    ASSERT_EQ (expected.getNumSamples(), source.getNumSamples());
    ASSERT_GT (expected.getMagnitude (0, expected.getNumSamples()), 0.05f) << "a silent render proves nothing";

    juce::Array<juce::File> exports{exported};
    if (exportedAgain != juce::File())
        exports.add (exportedAgain);
    for (const auto& file : exports)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        const auto daw = readWav (file);
        ASSERT_EQ (daw.getNumChannels(), 2);
        ASSERT_EQ (daw.getNumSamples(), source.getNumSamples());

        float difference = 0.0f;
        for (int ch = 0; ch < daw.getNumChannels(); ++ch)
            for (int i = 0; i < daw.getNumSamples(); ++i)
            {
                const float want = ch < expected.getNumChannels() ? expected.getSample (ch, i) : 0.0f;
                difference = std::max (difference, std::abs (daw.getSample (ch, i) - want));
            }

        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        RecordProperty ("max_difference", juce::String (difference, 9).toStdString());
        std::cout << c.name << ": max |" << file.getFileName() << " - rorad-render| = " << difference << ", " << seconds
                  << " s" << (notes.isEmpty() ? "" : "; ") << notes.joinIntoString ("; ") << "\n";
        EXPECT_LE (difference, kTolerance)
            << "the export differs from rorad-render's render of " << in.getFileName() << " with \"" << c.preset << "\""
            << (c.mode == Mode::reopened ? ", edited and reopened" : "") << "; its peak is "
            << daw.getMagnitude (0, daw.getNumSamples()) << ", the render's "
            << expected.getMagnitude (0, expected.getNumSamples());
    }
}

INSTANTIATE_TEST_SUITE_P (Ardour, DawRender, ::testing::ValuesIn (kCases),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });
