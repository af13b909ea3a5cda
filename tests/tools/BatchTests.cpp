// rorad-render as a batch tool, through its command line: many files on several workers, what a
// batch refuses, the JSON report and settings files.
#include "SettingsFile.h"
#include "ToolTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
ToolRun renderTool (const TempDir& tmp, const juce::StringArray& args)
{
    juce::StringArray command{RORAD_RENDER};
    command.addArray (args);
    return runTool (command, tmp.dir);
}

// A folder with four short takes of different lengths and layouts, and a damaged one.
struct Takes : TempDir
{
    Takes()
    {
        writeFile (*this / "a.wav", voiceLike (1, 48000, 48000), 48000, juce::WavAudioFormat());
        writeFile (*this / "b.flac", voiceLike (2, 30000, 44100), 44100, juce::FlacAudioFormat());
        writeFile (*this / "c.aiff", voiceLike (2, 60000, 48000), 48000, juce::AiffAudioFormat());
        writeFile (*this / "d.wav", voiceLike (1, 20000, 32000), 32000, juce::WavAudioFormat());
        (*this / "damaged.wav").replaceWithText ("RIFF and then nothing of use");
        (*this / "out").createDirectory();
    }
    const juce::StringArray good{"a.wav", "b.flac", "c.aiff", "d.wav"};
};
} // namespace

TEST (Batch, ADamagedFileFailsAloneAndEveryOutputEqualsASingleRender)
{
    Takes tmp;
    for (const auto& name : tmp.good)
    {
        const auto single = renderTool (
            tmp, {name, "single-" + juce::File (name).getFileNameWithoutExtension() + ".wav", "--preset", "Pop Lead"});
        ASSERT_TRUE (single.succeeded()) << single.output;
    }

    for (const char* workers : {"1", "3"})
    {
        SCOPED_TRACE (workers);
        juce::StringArray args{"a.wav", "damaged.wav", "b.flac",   "c.aiff",   "d.wav",  "--out-dir",
                               "out",   "--overwrite", "--preset", "Pop Lead", "--jobs", workers};
        const auto run = renderTool (tmp, args);
        EXPECT_TRUE (run.exitedWith (1)) << run.output;
        // One line for the damaged file, and a last line naming it.
        EXPECT_TRUE (run.output.contains ("rorad-render: damaged.wav: \"" + (tmp / "damaged.wav").getFullPathName() +
                                          "\" is not a WAV"))
            << run.output;
        EXPECT_TRUE (run.output.trimEnd().endsWith ("rorad-render: 1 of 5 files failed: damaged.wav")) << run.output;
        EXPECT_EQ (namesIn (tmp / "out"), "a.wav b.wav c.wav d.wav");
        for (const auto& name : tmp.good)
        {
            const auto stem = juce::File (name).getFileNameWithoutExtension();
            juce::MemoryBlock batch, single;
            ASSERT_TRUE ((tmp / "out").getChildFile (stem + ".wav").loadFileAsData (batch));
            ASSERT_TRUE ((tmp / ("single-" + stem + ".wav").toRawUTF8()).loadFileAsData (single));
            EXPECT_TRUE (batch == single) << name;
        }
    }
}

TEST (Batch, RefusesWhatWouldLoseOrMixUpFiles)
{
    Takes tmp;
    (tmp / "other").createDirectory();
    writeFile (tmp / "other/a.flac", voiceLike (1, 4800, 48000), 48000, juce::FlacAudioFormat());
    // The takes' folder reached by another path, and a hard link to a take under another name.
    ASSERT_TRUE (tmp.dir.createSymbolicLink (tmp / "same", false));
    std::filesystem::create_hard_link ((tmp / "a.wav").getFullPathName().toStdString(),
                                       (tmp / "out/d.wav").getFullPathName().toStdString());
    (tmp / "out/kept.wav").replaceWithText ("an earlier render");
    writeFile (tmp / "kept.wav", voiceLike (1, 4800, 48000), 48000, juce::WavAudioFormat());
    const auto before = namesIn (tmp / "out");

    struct Case
    {
        const char* what;
        juce::StringArray args;
        const char* message;
    };
    const Case cases[] = {
        {"two inputs with one name", {"a.wav", "other/a.flac", "--out-dir", "out"}, "would both be written to"},
        {"the same input twice", {"a.wav", "./a.wav", "--out-dir", "out"}, "would both be written to"},
        {"output is the input", {"a.wav", "--out-dir", ".", "--overwrite"}, "would overwrite the input"},
        {"output is the input by another path",
         {"a.wav", "--out-dir", "same", "--overwrite"},
         "would overwrite the input"},
        {"output is another input, hard-linked",
         {"a.wav", "d.wav", "--out-dir", "out", "--overwrite"},
         "would overwrite the input"},
        {"missing output folder", {"a.wav", "--out-dir", "nowhere"}, "does not exist"},
        {"output folder is a file", {"a.wav", "--out-dir", "a.wav"}, "is not a folder"},
        {"several inputs without a folder", {"a.wav", "b.flac", "c.aiff"}, "need --out-dir"},
        {"report over an input", {"a.wav", "--out-dir", "out", "--report", "a.wav"}, "would overwrite the input"},
        {"report over an output", {"a.wav", "--out-dir", "out", "--report", "out/a.wav"}, "is also where"},
        {"settings export over an input",
         {"a.wav", "--out-dir", "out", "--export-settings", "same/a.wav"},
         "would overwrite the input"},
        {"ceiling without a target", {"a.wav", "--out-dir", "out", "--true-peak-max", "-2"}, "needs --target-lufs"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto run = renderTool (tmp, c.args);
        EXPECT_TRUE (run.exitedWith (1)) << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
        EXPECT_EQ (juce::StringArray::fromLines (run.output.trimEnd()).size(), 1) << run.output;
        EXPECT_EQ (namesIn (tmp / "out"), before);
    }

    // An existing output is kept and its input fails alone; --overwrite replaces it.
    auto run = renderTool (tmp, {"kept.wav", "b.flac", "--out-dir", "out"});
    EXPECT_TRUE (run.exitedWith (1)) << run.output;
    EXPECT_TRUE (run.output.contains ("kept.wav: \"" + (tmp / "out/kept.wav").getFullPathName() + "\" already exists"))
        << run.output;
    EXPECT_EQ ((tmp / "out/kept.wav").loadFileAsString(), "an earlier render");
    EXPECT_TRUE ((tmp / "out/b.wav").existsAsFile());
    run = renderTool (tmp, {"kept.wav", "--out-dir", "out", "--overwrite"});
    EXPECT_TRUE (run.succeeded()) << run.output;
    EXPECT_GT ((tmp / "out/kept.wav").getSize(), 4800);
    EXPECT_EQ (namesIn (tmp / "out"), "b.wav d.wav kept.wav");
}

TEST (Report, HoldsTheDocumentedFieldsForEveryFile)
{
    Takes tmp;
    const auto run = renderTool (tmp, {"a.wav", "damaged.wav", "--out-dir", "out", "--preset", "Podcast Voice", "--set",
                                       "air=3", "--target-lufs", "-19", "--report", "-"});
    EXPECT_TRUE (run.exitedWith (1)) << run.output;
    // The report goes to standard output alone; the test's runner mixes both streams, so the
    // JSON array is cut out of it.
    const auto json = run.output.fromFirstOccurrenceOf ("\n[", true, false).upToLastOccurrenceOf ("]", true, false);
    const auto report = juce::JSON::parse (json);
    ASSERT_TRUE (report.isArray()) << run.output;
    ASSERT_EQ (report.size(), 2);
    // The summary, on the error stream, gives the same gain.
    EXPECT_TRUE (
        run.output.contains ("  target gain   " + juce::String ((double)report[0]["target"]["gain_db"], 1) + " dB") ||
        run.output.contains ("  target gain   +" + juce::String ((double)report[0]["target"]["gain_db"], 1) + " dB"))
        << run.output;

    const auto& good = report[0];
    EXPECT_EQ (good["input"].toString(), (tmp / "a.wav").getFullPathName());
    EXPECT_EQ (good["output"].toString(), (tmp / "out/a.wav").getFullPathName());
    EXPECT_TRUE (good["error"].isVoid());
    EXPECT_TRUE (good["warnings"].isArray());
    EXPECT_EQ ((double)good["sample_rate"], 48000.0);
    EXPECT_EQ ((int)good["channels"], 1);
    EXPECT_EQ ((int)good["frames"], 48000);
    EXPECT_EQ ((double)good["seconds"], 1.0);
    EXPECT_EQ (good["format"].toString(), "int24");
    EXPECT_EQ (good["preset"].toString(), "Spoken: Podcast Voice");
    auto* settings = good["settings"].getDynamicObject();
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings->getProperties().size(), 21);
    EXPECT_EQ ((double)settings->getProperty ("air"), 3.0);
    EXPECT_EQ ((double)settings->getProperty ("speed"), 60.0); // from the preset
    for (const char* side : {"input_loudness", "output_loudness"})
        for (const char* field : {"integrated_lufs", "loudness_range_lu", "sample_peak_dbfs", "true_peak_dbtp"})
            EXPECT_TRUE (good[side][field].isDouble() || good[side][field].isInt()) << side << "." << field;
    EXPECT_LE ((double)good["input_loudness"]["sample_peak_dbfs"], (double)good["input_loudness"]["true_peak_dbtp"]);
    EXPECT_NEAR ((double)good["output_loudness"]["integrated_lufs"], -19.0, 0.1);
    EXPECT_EQ ((double)good["target"]["integrated_lufs"], -19.0);
    EXPECT_EQ ((double)good["target"]["true_peak_max_dbtp"], -1.0);
    EXPECT_TRUE (good["target"]["gain_db"].isDouble() || good["target"]["gain_db"].isInt());
    EXPECT_TRUE (good["target"]["ceiling_binds"].isBool());
    EXPECT_EQ ((double)good["target"]["missed_lu"], 0.0);
    EXPECT_LE ((double)good["stages"]["leveler_ride"]["min_db"], (double)good["stages"]["leveler_ride"]["max_db"]);
    for (const char* stage : {"de_ess", "compressor", "de_breath"})
        EXPECT_GE ((double)good["stages"][stage]["max_db"], (double)good["stages"][stage]["mean_db"]) << stage;

    const auto& bad = report[1];
    EXPECT_EQ (bad["input"].toString(), (tmp / "damaged.wav").getFullPathName());
    EXPECT_TRUE (bad["error"].toString().contains ("is not a WAV"));
    EXPECT_FALSE (bad.hasProperty ("settings"));

    // One file with IN OUT: one object, written to a file.
    ASSERT_TRUE (renderTool (tmp, {"a.wav", "one.wav", "--report", "one.json"}).succeeded());
    const auto one = juce::JSON::parse (tmp / "one.json");
    EXPECT_TRUE (one.isObject());
    EXPECT_TRUE (one["target"].isVoid());
    EXPECT_TRUE (one["preset"].isVoid());
}

TEST (Settings, FileLinesAreCheckedWithTheirLineNumber)
{
    struct Case
    {
        const char* text;
        const char* error; // empty when the text is accepted
    };
    const Case cases[] = {
        {"# a comment\n\npreset = Pop Lead\nair = 3   # brighter\nstyle = FET\n", ""},
        {"air = 3\nvolume = 2\n", "s.txt:2: unknown parameter id \"volume\""},
        {"air = 3\n\nair = 4\n", "s.txt:3: air is set twice"},
        {"air = loud\n", "s.txt:1: value \"loud\" for air is not a number"},
        {"air = 12\n", "s.txt:1: air = 12 is outside -6 .. 8"},
        {"# fine\nair 3\n", "s.txt:2: expected id = value"},
        {"preset = Death Metal\n", "s.txt:1: unknown preset"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        render::Settings settings;
        const auto error = render::parseSettings (c.text, "s.txt", settings);
        if (juce::String (c.error).isEmpty())
        {
            EXPECT_EQ (error, "");
            EXPECT_EQ (settings.preset, "Pop Lead");
            ASSERT_EQ (settings.values.size(), 2u);
            EXPECT_EQ (settings.values[1].second, "FET");
        }
        else
            EXPECT_TRUE (error.startsWith (c.error)) << error;
    }
}

TEST (Settings, AnExportedFileRendersAndExportsTheSame)
{
    Takes tmp;
    ASSERT_TRUE (renderTool (tmp, {"a.wav", "direct.wav", "--preset", "R&B Silk", "--set", "air=2.7", "--set",
                                   "target=-21.3", "--export-settings", "first.txt"})
                     .succeeded());
    const auto run =
        renderTool (tmp, {"a.wav", "from-file.wav", "--settings", "first.txt", "--export-settings", "second.txt"});
    ASSERT_TRUE (run.succeeded()) << run.output;
    EXPECT_EQ ((tmp / "first.txt").loadFileAsString(), (tmp / "second.txt").loadFileAsString());
    EXPECT_TRUE ((tmp / "first.txt").loadFileAsString().contains ("\nair = 2.7\n"));
    juce::MemoryBlock direct, fromFile;
    ASSERT_TRUE ((tmp / "direct.wav").loadFileAsData (direct));
    ASSERT_TRUE ((tmp / "from-file.wav").loadFileAsData (fromFile));
    EXPECT_TRUE (direct == fromFile);

    // The command line applies after the file.
    ASSERT_TRUE (renderTool (tmp, {"a.wav", "x.wav", "--settings", "first.txt", "--set", "air=1", "--export-settings",
                                   "third.txt"})
                     .succeeded());
    EXPECT_TRUE ((tmp / "third.txt").loadFileAsString().contains ("\nair = 1\n"));
    const auto bad = renderTool (tmp, {"a.wav", "y.wav", "--settings", "damaged.wav"});
    EXPECT_TRUE (bad.exitedWith (1));
    EXPECT_TRUE (bad.output.startsWith ("rorad-render: damaged.wav:1: expected id = value")) << bad.output;
    EXPECT_FALSE ((tmp / "y.wav").exists());
}

TEST (Batch, AnInterruptedBatchLeavesNoTemporaryFiles)
{
    TempDir tmp;
    // Long enough, in blocks of one frame, to be caught mid-way on every worker.
    for (const char* name : {"one.wav", "two.wav"})
        writeFile (tmp / name, voiceLike (2, 48000 * 30, 48000), 48000, juce::WavAudioFormat(), 16);
    (tmp / "out").createDirectory();
    bool caught = false;
    const auto stopOnceWriting = [&] (pid_t pid)
    {
        for (int wait = 0; wait < 6000 && !caught; ++wait, juce::Thread::sleep (10))
            caught = (tmp / "out").findChildFiles (juce::File::findFiles, false, "*_temp*").size() == 2;
        kill (pid, SIGINT);
    };
    const auto run = runTool ({RORAD_RENDER, "one.wav", "two.wav", "--out-dir", "out", "--jobs", "2", "--block", "1"},
                              tmp.dir, RLIM_INFINITY, stopOnceWriting);
    EXPECT_TRUE (caught);
    EXPECT_TRUE (WIFSIGNALED (run.status) && WTERMSIG (run.status) == SIGINT) << run.status;
    EXPECT_TRUE (run.output.contains ("interrupted; unfinished files were not written")) << run.output;
    EXPECT_EQ (namesIn (tmp / "out"), "");
}
