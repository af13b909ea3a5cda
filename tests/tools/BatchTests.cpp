// rorad-render as a batch tool, through its command line: many files on several workers, what a
// batch refuses, the JSON report and settings files.
#include "SettingsFile.h"
#include "ToolTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace
{
// Runs the tool with `tmp.dir` as its working folder, so tests can pass short names such as
// "a.wav". Relative paths and the full paths the tool prints both resolve inside the temporary
// folder.
ToolRun renderTool (const TempDir& tmp, const juce::StringArray& args)
{
    juce::StringArray command{RORAD_RENDER};
    command.addArray (args);
    return runTool (command, tmp.dir);
}

// A folder with four short takes of different lengths and layouts, and a damaged one.
struct Takes : TempDir
{
    // The lengths come to 1 s, about 0.68 s, 1.25 s and 0.625 s, so workers finish at different
    // times. "damaged.wav" begins like a WAV but has no usable header, which makes it fail on
    // reading, not on its name. "out" is created here because the tool refuses an output folder
    // that does not exist.
    Takes()
    {
        writeFile (*this / "a.wav", voiceLike (1, 48000, 48000), 48000, juce::WavAudioFormat());
        writeFile (*this / "b.flac", voiceLike (2, 30000, 44100), 44100, juce::FlacAudioFormat());
        writeFile (*this / "c.aiff", voiceLike (2, 60000, 48000), 48000, juce::AiffAudioFormat());
        writeFile (*this / "d.wav", voiceLike (1, 20000, 32000), 32000, juce::WavAudioFormat());
        (*this / "damaged.wav").replaceWithText ("RIFF and then nothing of use");
        (*this / "out").createDirectory();
    }
    // The stems must stay distinct: every output becomes stem + ".wav" in one folder, and two
    // equal stems would make the tool refuse the whole batch.
    const juce::StringArray good{"a.wav", "b.flac", "c.aiff", "d.wav"};
};
} // namespace

// Renders each good take alone first, then all of them with the damaged one in a batch, and
// compares the files byte for byte. Neither the number of workers nor a failing neighbour may
// change a single output byte.
TEST (Batch, ADamagedFileFailsAloneAndEveryOutputEqualsASingleRender)
{
    Takes tmp;
    for (const auto& name : tmp.good)
    {
        // The reference renders go next to the takes under a "single-" prefix, for instance b.flac
        // to single-b.wav. They stay out of "out", whose exact contents are checked below.
        const auto single = renderTool (
            tmp, {name, "single-" + juce::File (name).getFileNameWithoutExtension() + ".wav", "--preset", "Pop Lead"});
        ASSERT_TRUE (single.succeeded()) << single.output;
    }

    // One worker takes the files in turn, three share the five of them. The second round finds the
    // first round's outputs already in place, which is why the arguments hold --overwrite.
    for (const char* workers : {"1", "3"})
    {
        SCOPED_TRACE (workers);
        juce::StringArray args{"a.wav", "damaged.wav", "b.flac",   "c.aiff",   "d.wav",  "--out-dir",
                               "out",   "--overwrite", "--preset", "Pop Lead", "--jobs", workers};
        const auto run = renderTool (tmp, args);
        // One failed input is enough for exit code 1, even though the other four are rendered.
        EXPECT_TRUE (run.exitedWith (1)) << run.output;
        // One line for the damaged file, and a last line naming it.
        EXPECT_TRUE (run.output.contains ("rorad-render: damaged.wav: \"" + (tmp / "damaged.wav").getFullPathName() +
                                          "\" is not a WAV"))
            << run.output;
        EXPECT_TRUE (run.output.trimEnd().endsWith ("rorad-render: 1 of 5 files failed: damaged.wav")) << run.output;
        // Outputs are named .wav whatever the input's extension was. The exact list also shows
        // that the damaged take leaves neither an output nor a partial file behind.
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

// Sets up a folder where names collide in several ways, then checks that each bad command line is
// refused as a whole, with one message and no new file. The last part covers the milder case,
// where an existing output fails only its own input.
TEST (Batch, RefusesWhatWouldLoseOrMixUpFiles)
{
    Takes tmp;
    (tmp / "other").createDirectory();
    // Shares its stem with a.wav, so with --out-dir out both inputs would be written to out/a.wav.
    writeFile (tmp / "other/a.flac", voiceLike (1, 4800, 48000), 48000, juce::FlacAudioFormat());
    // The takes' folder reached by another path, and a hard link to a take under another name.
    ASSERT_TRUE (tmp.dir.createSymbolicLink (tmp / "same", false));
    // After this, out/d.wav and a.wav are one file on disk. Rendering a.wav and d.wav into "out"
    // would therefore write d.wav's result over the input a.wav, though no path, even with links
    // resolved, shows it.
    std::filesystem::create_hard_link ((tmp / "a.wav").getFullPathName().toStdString(),
                                       (tmp / "out/d.wav").getFullPathName().toStdString());
    (tmp / "out/kept.wav").replaceWithText ("an earlier render");
    writeFile (tmp / "kept.wav", voiceLike (1, 4800, 48000), 48000, juce::WavAudioFormat());
    // Taken after the whole setup, so it already holds d.wav and kept.wav. A refused command must
    // leave this list as it is.
    const auto before = namesIn (tmp / "out");

    struct Case
    {
        const char* what;
        juce::StringArray args;
        const char* message;
    };
    // Where an output would land on an input, --overwrite is given, so the refusal has to come
    // from the input being at risk and not from the file merely existing. The "same" entries reach
    // the takes' folder through the symbolic link, which a comparison of plain path text would
    // miss.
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
        {"report on a folder", {"a.wav", "--out-dir", "out", "--report", "other"}, "it is a folder"},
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
        // Exactly one line means the command was refused once, up front, without a message for
        // each file or a summary of failures after it.
        EXPECT_EQ (juce::StringArray::fromLines (run.output.trimEnd()).size(), 1) << run.output;
        EXPECT_EQ (namesIn (tmp / "out"), before);
    }

    // An existing output is kept and its input fails alone; --overwrite replaces it.
    auto run = renderTool (tmp, {"kept.wav", "b.flac", "--out-dir", "out"});
    // Unlike the refusals above, this batch does run: kept.wav fails and sets exit code 1, while
    // b.flac is still rendered to out/b.wav.
    EXPECT_TRUE (run.exitedWith (1)) << run.output;
    EXPECT_TRUE (run.output.contains ("kept.wav: \"" + (tmp / "out/kept.wav").getFullPathName() + "\" already exists"))
        << run.output;
    EXPECT_EQ ((tmp / "out/kept.wav").loadFileAsString(), "an earlier render");
    EXPECT_TRUE ((tmp / "out/b.wav").existsAsFile());
    run = renderTool (tmp, {"kept.wav", "--out-dir", "out", "--overwrite"});
    EXPECT_TRUE (run.succeeded()) << run.output;
    // The placeholder text is 17 bytes long, so a size above 4800, the number of frames in the
    // input, can only come from a real render.
    EXPECT_GT ((tmp / "out/kept.wav").getSize(), 4800);
    // b.wav is from the previous run, d.wav is the hard link made in the setup, and kept.wav is
    // the replaced file. No temporary file may be left beside them.
    EXPECT_EQ (namesIn (tmp / "out"), "b.wav d.wav kept.wav");
}

// The settings file is reachable here under its own name, through a symbolic link and through a
// hard link. Each case aims one kind of output at it by some pair of those names, and the file
// must keep its text.
TEST (Batch, NoOutputLandsOnTheSettingsFileOrAnotherOutput)
{
    TempDir tmp;
    writeFile (tmp / "in.wav", voiceLike (1, 4800, 48000), 48000, juce::WavAudioFormat());
    // Written with plain "\n" line ends instead of the framework's default "\r\n", so that the
    // text read back later can be compared with this string directly.
    const juce::String settings = "air = 3\n";
    (tmp / "s.txt").replaceWithText (settings, false, false, "\n");
    (tmp / "out").createDirectory();
    (tmp / "out/in.wav").replaceWithText (settings, false, false, "\n"); // a settings file where a render would go
    ASSERT_TRUE ((tmp / "s.txt").createSymbolicLink (tmp / "link.txt", false));
    std::filesystem::create_hard_link ((tmp / "s.txt").getFullPathName().toStdString(),
                                       (tmp / "hard.txt").getFullPathName().toStdString());
    const auto before = namesIn (tmp.dir);

    struct Case
    {
        juce::StringArray args;
        const char* message;
    };
    // The second case reads through the symbolic link and writes to the hard link: resolving links
    // gives s.txt and hard.txt, two different paths to one file. In the last case --overwrite
    // allows replacing out/in.wav as an earlier render, but not while it is the settings file
    // being read.
    const Case cases[] = {
        {{"in.wav", "o.wav", "--settings", "s.txt", "--report", "s.txt"}, "the report \""},
        {{"in.wav", "o.wav", "--settings", "link.txt", "--report", "hard.txt"}, "the report \""},
        {{"in.wav", "o.wav", "--settings", "s.txt", "--export-settings", "link.txt"}, "the exported settings \""},
        {{"in.wav", "hard.txt", "--settings", "s.txt"}, "the output \""},
        {{"in.wav", "--out-dir", "out", "--overwrite", "--settings", "out/in.wav"}, "the output \""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto run = renderTool (tmp, c.args);
        EXPECT_TRUE (run.exitedWith (1)) << run.output;
        EXPECT_TRUE (run.output.contains (c.message) && run.output.contains ("would overwrite the settings file"))
            << run.output;
        EXPECT_EQ (juce::StringArray::fromLines (run.output.trimEnd()).size(), 1) << run.output;
        // Contents are checked as well as names, since an overwritten file would still have the
        // same name. Both checks run after every case, so each one starts from an untouched
        // folder.
        EXPECT_EQ ((tmp / "s.txt").loadFileAsString(), settings);
        EXPECT_EQ ((tmp / "out/in.wav").loadFileAsString(), settings);
        EXPECT_EQ (namesIn (tmp.dir), before);
    }

    // Two of its own outputs on one file.
    const auto run = renderTool (tmp, {"in.wav", "o.wav", "--report", "r.json", "--export-settings", "./r.json"});
    EXPECT_TRUE (run.exitedWith (1)) << run.output;
    // "r.json" and "./r.json" are the same file, and the message gives the full path without the
    // "./".
    EXPECT_TRUE (run.output.contains ("the exported settings \"" + (tmp / "r.json").getFullPathName() +
                                      "\" is also where the report is written"))
        << run.output;
    EXPECT_EQ (namesIn (tmp.dir), before);
}

// Renders one good and one damaged take with a preset, an override and a loudness target, then
// checks the report entry by entry. A second run with a single IN OUT pair checks the other shape
// of the report.
TEST (Report, HoldsTheDocumentedFieldsForEveryFile)
{
    Takes tmp;
    const auto run = renderTool (tmp, {"a.wav", "damaged.wav", "--out-dir", "out", "--preset", "Podcast Voice", "--set",
                                       "air=3", "--target-lufs", "-19", "--report", "-"});
    EXPECT_TRUE (run.exitedWith (1)) << run.output;
    // The report goes to standard output alone; the test's runner mixes both streams, so the
    // JSON array is cut out of it.
    const auto json = run.output.fromFirstOccurrenceOf ("\n[", true, false).upToLastOccurrenceOf ("]", true, false);
    // The cut runs from the first line that starts with "[" to the last "]", which drops the
    // summary text printed around the array.
    const auto report = juce::JSON::parse (json);
    ASSERT_TRUE (report.isArray()) << run.output;
    // The damaged file has an entry too. This must be an ASSERT, because both entries are indexed
    // below.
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
    // 48000 frames at 48000 Hz give the 1.0 seconds expected on the next line.
    EXPECT_EQ ((int)good["frames"], 48000);
    EXPECT_EQ ((double)good["seconds"], 1.0);
    EXPECT_EQ (good["format"].toString(), "int24");
    EXPECT_EQ (good["preset"].toString(), "Spoken: Podcast Voice");
    auto* settings = good["settings"].getDynamicObject();
    ASSERT_NE (settings, nullptr);
    // The report lists the full set of parameters, not just the one given with --set. "air" shows
    // that --set wins over the preset, and "speed", never mentioned on the command line, shows
    // that the preset's values are reported.
    EXPECT_EQ (settings->getProperties().size(), 21);
    EXPECT_EQ ((double)settings->getProperty ("air"), 3.0);
    EXPECT_EQ ((double)settings->getProperty ("speed"), 60.0); // from the preset
    // Either number type is accepted, because the parser turns a number written without a decimal
    // point into an int: -19 and -19.2 come back as different types.
    for (const char* side : {"input_loudness", "output_loudness"})
        for (const char* field : {"integrated_lufs", "loudness_range_lu", "sample_peak_dbfs", "true_peak_dbtp"})
            EXPECT_TRUE (good[side][field].isDouble() || good[side][field].isInt()) << side << "." << field;
    // The true peak also estimates the signal between the samples, so it cannot lie below the
    // highest sample.
    EXPECT_LE ((double)good["input_loudness"]["sample_peak_dbfs"], (double)good["input_loudness"]["true_peak_dbtp"]);
    EXPECT_NEAR ((double)good["output_loudness"]["integrated_lufs"], -19.0, 0.1);
    EXPECT_EQ ((double)good["target"]["integrated_lufs"], -19.0);
    // No --true-peak-max was given, so -1.0 is the tool's default ceiling.
    EXPECT_EQ ((double)good["target"]["true_peak_max_dbtp"], -1.0);
    EXPECT_TRUE (good["target"]["gain_db"].isDouble() || good["target"]["gain_db"].isInt());
    EXPECT_TRUE (good["target"]["ceiling_binds"].isBool());
    // Nothing missed means the gain reached the target in full, in line with the -19 LUFS measured
    // on the output above.
    EXPECT_EQ ((double)good["target"]["missed_lu"], 0.0);
    EXPECT_LE ((double)good["stages"]["leveler_ride"]["min_db"], (double)good["stages"]["leveler_ride"]["max_db"]);
    for (const char* stage : {"de_ess", "compressor", "de_breath"})
        EXPECT_GE ((double)good["stages"][stage]["max_db"], (double)good["stages"][stage]["mean_db"]) << stage;

    const auto& bad = report[1];
    // An entry for a failed file still names its input and gives the error, but has no settings,
    // so a reader can tell the two kinds apart.
    EXPECT_EQ (bad["input"].toString(), (tmp / "damaged.wav").getFullPathName());
    EXPECT_TRUE (bad["error"].toString().contains ("is not a WAV"));
    EXPECT_FALSE (bad.hasProperty ("settings"));

    // One file with IN OUT: one object, written to a file.
    ASSERT_TRUE (renderTool (tmp, {"a.wav", "one.wav", "--report", "one.json"}).succeeded());
    const auto one = juce::JSON::parse (tmp / "one.json");
    // The IN OUT form gives a bare object, where --out-dir gives an array. With no target and no
    // preset asked for, both fields read back as void.
    EXPECT_TRUE (one.isObject());
    EXPECT_TRUE (one["target"].isVoid());
    EXPECT_TRUE (one["preset"].isVoid());
}

namespace
{
// Why `text` is not JSON as the standard has it, or an empty string: inside strings, no raw control
// character and no escape but \" \\ \/ \b \f \n \r \t \uXXXX. The report escapes every control
// character as \u00XX, so the named ones are refused too.
juce::String notStrictJson (const juce::String& text)
{
    // The scan needs only this one state. For "a\"b" with its quotes, the first quote opens the
    // string, the backslash branch consumes the escaped quote so that it cannot close it, and the
    // last quote closes it.
    bool inString = false;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        // Reads a whole character, not a byte, so the bytes of an accented letter are never
        // compared with the quote or the backslash one by one.
        const auto c = p.getAndAdvance();
        if (!inString)
            inString = c == '"';
        else if (c == '"')
            inString = false;
        else if (c < 0x20)
            return "a raw control character " + juce::String ((int)c);
        else if (c == '\\')
        {
            const auto e = p.getAndAdvance();
            if (e == 'u')
                for (int i = 0; i < 4; ++i)
                    if (juce::CharacterFunctions::getHexDigitValue (p.getAndAdvance()) < 0)
                        return "a \\u without four hex digits";
            if (e != 'u' && e != '"' && e != '\\' && e != '/')
                return "the escape \\" + juce::String::charToString (e);
        }
    }
    return {};
}
} // namespace

// Renders one short take per awkward name, checks the raw report text for strict JSON, then parses
// it and expects each full path back unchanged. The name with a backslash before an "a" would give
// the invalid escape \a if the backslash were written as it is.
TEST (Report, IsJsonForEveryFileName)
{
    // Names with control characters, quotes and backslashes (one before an "a").
    const std::vector<std::string> names = {"bell\a.wav",  "tab\t.wav",   "line\nbreak.wav", "quote\".wav",
                                            "back\\a.wav", "esc\x1b.wav", "del\x7f.wav",     "caf\xc3\xa9.wav"};
    TempDir tmp;
    (tmp / "out").createDirectory();
    std::vector<std::string> command{RORAD_RENDER};
    for (const auto& name : names)
    {
        writeFile (tmp.dir.getChildFile (juce::String::fromUTF8 (name.data(), (int)name.size())),
                   voiceLike (1, 4800, 48000), 48000, juce::WavAudioFormat());
        command.push_back (name);
    }
    for (const auto& arg : {"--out-dir", "out", "--report", "r.json"})
        command.push_back (arg);
    const auto run = runToolWithBytes (command, tmp.dir);
    EXPECT_TRUE (run.succeeded()) << run.output;
    const auto text = (tmp / "r.json").loadFileAsString();
    // Checked on the raw text before parsing, since text that the framework's own parser reads
    // back need not be valid for other readers.
    EXPECT_EQ (notStrictJson (text), "") << text;
    const auto report = juce::JSON::parse (text);
    ASSERT_EQ (report.size(), (int)names.size()) << text;
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ (
            report[(int)i]["input"].toString(),
            tmp.dir.getChildFile (juce::String::fromUTF8 (names[i].data(), (int)names[i].size())).getFullPathName());
}

// Each name holds the lone byte E9, which is not valid UTF-8. The cases show which arguments the
// tool still handles by their bytes and which it refuses, and that messages and report show
// U+FFFD, the bytes EF BF BD, in its place.
TEST (Batch, NamesThatAreNotUtf8AreOpenedByTheirBytes)
{
    // Latin-1 names: "café.wav", "réglages.txt", a folder "dés/".
    TempDir tmp;
    // Paths are built as std::string and handed to system calls, because a juce::String holds
    // Unicode text and could not carry the lone byte.
    const auto bytesPath = [&tmp] (const std::string& name)
    { return tmp.dir.getFullPathName().toStdString() + "/" + name; };
    writeFile (tmp / "take.wav", voiceLike (1, 4800, 48000), 48000, juce::WavAudioFormat());
    // The audio is written under a plain name first and renamed afterwards, as the writing helper
    // takes a juce::File.
    ASSERT_EQ (::rename (bytesPath ("take.wav").c_str(), bytesPath ("caf\xe9.wav").c_str()), 0);
    writeFile (tmp / "plain.wav", voiceLike (1, 4800, 48000), 48000, juce::WavAudioFormat());
    std::ofstream (bytesPath ("r\xe9glages.txt")) << "air = 3\n";
    ASSERT_EQ (::mkdir (bytesPath ("d\xe9s").c_str(), 0755), 0);

    struct Case
    {
        std::vector<std::string> args;
        bool succeeds;
        const char* output;  // part of what the tool prints
        std::string written; // the file it writes, by its bytes
        const char* shown;   // part of the report's input or output path
    };
    const Case cases[] = {
        {{"caf\xe9.wav", "out.wav", "--report", "r.json"},
         true,
         "Rendered caf\xef\xbf\xbd.wav",
         "out.wav",
         "/caf\xef\xbf\xbd.wav"},
        {{"plain.wav", "d\xe9s/out.wav", "--settings", "r\xe9glages.txt", "--report", "r.json"},
         true,
         "Rendered plain.wav",
         "d\xe9s/out.wav",
         "/d\xef\xbf\xbds/out.wav"},
        {{"caf\xe9.wav", "--out-dir", "d\xe9s", "--report", "r.json"},
         true,
         "Rendered caf\xef\xbf\xbd.wav",
         "d\xe9s/caf\xef\xbf\xbd.wav",
         "/d\xef\xbf\xbds/caf\xef\xbf\xbd.wav"},
        {{"plain.wav", "sortie\xe9.wav"}, false, "sortie\xef\xbf\xbd.wav\": its name is not valid UTF-8", "", ""},
        {{"plain.wav", "o.wav", "--report", "rapport\xe9.json"}, false, "its name is not valid UTF-8", "", ""},
        {{"caf\xe9.wav", "out.wav", "--settings", "caf\xe9.wav"}, false, "caf\xef\xbf\xbd.wav:1: holds a NUL", "", ""},
        {{"nul\xe9.wav", "out.wav"}, false, "nul\xef\xbf\xbd.wav\": no such file", "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::fromUTF8 (c.output));
        auto command = c.args;
        command.insert (command.begin(), RORAD_RENDER);
        const auto run = runToolWithBytes (command, tmp.dir);
        EXPECT_EQ (run.succeeded(), c.succeeds) << run.output;
        // The cases that fail must still end by a normal exit; a crash would also count as not
        // succeeded.
        EXPECT_TRUE (WIFEXITED (run.status)) << run.output;
        EXPECT_TRUE (run.output.contains (juce::String::fromUTF8 (c.output))) << run.output;
        if (c.succeeds)
        {
            struct stat written
            {
            };
            // Looked up by its raw bytes, which proves the name on disk and not just the one
            // shown. The file is deleted afterwards so the next case does not meet it.
            EXPECT_EQ (::stat (bytesPath (c.written).c_str(), &written), 0);
            EXPECT_GT (written.st_size, 4800);
            ::unlink (bytesPath (c.written).c_str());
            const auto text = (tmp / "r.json").loadFileAsString();
            EXPECT_EQ (notStrictJson (text), "") << text;
            const auto parsed = juce::JSON::parse (text);
            // The cases with IN OUT write a single object and the one with --out-dir an array of
            // one, so both are brought to the same form.
            const juce::var report = parsed.isArray() ? parsed[0] : parsed;
            EXPECT_TRUE ((report["input"].toString() + " " + report["output"].toString())
                             .contains (juce::String::fromUTF8 (c.shown)))
                << text;
        }
    }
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
            // The accepted text has three settings, but the preset is kept in its own field,
            // leaving air and style in file order. That makes index 1 the style.
            ASSERT_EQ (settings.values.size(), 2u);
            EXPECT_EQ (settings.values[1].second, "FET");
        }
        else
            EXPECT_TRUE (error.startsWith (c.error)) << error;
    }
}

// Goes through a real file, so that decoding the bytes is tested along with the line count. A NUL
// must refuse the file, because text cut off at it would silently drop the lines that follow.
TEST (Settings, ANulCharacterRefusesTheFileWithItsLine)
{
    // Puts a byte order mark first and pairs each character with a zero byte: "a" becomes 61 00 in
    // little-endian and 00 61 in big-endian. This holds for ASCII text only.
    const auto utf16 = [] (const std::string& text, bool bigEndian)
    {
        std::string bytes = bigEndian ? "\xfe\xff" : "\xff\xfe";
        for (const char c : text)
            bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
        return bytes;
    };
    using namespace std::string_literals;
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* error; // empty when the file is accepted
    };
    const Case cases[] = {
        {"after a line's value", "air = 3\nmix = 50\0\nair = 99\nvolume = 1\n"s, "s.txt:2: holds a NUL character"},
        {"first", "\0air = 3\nmix = 50\n"s, "s.txt:1: holds a NUL character"},
        {"in a comment", "air = 3\n\n# x\0\nmix = 50\n"s, "s.txt:3: holds a NUL character"},
        {"UTF-16, little-endian", utf16 ("air = 3\nmix = 50\n\0"s, false), "s.txt:3: holds a NUL character"},
        {"UTF-16, big-endian", utf16 ("air = 3\0\nmix = 50\n"s, true), "s.txt:1: holds a NUL character"},
        {"UTF-16 without one", utf16 ("air = 3\nmix = 50\n", false), ""},
        {"UTF-8 without one", "air = 3\r\nmix = 50\r\n", ""},
    };
    TempDir tmp;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE ((tmp / "s.txt").replaceWithData (c.bytes.data(), c.bytes.size()));
        render::Settings settings;
        const auto error = render::readSettings (tmp / "s.txt", "s.txt", settings);
        if (juce::String (c.error).isEmpty())
        {
            EXPECT_EQ (error, "");
            ASSERT_EQ (settings.values.size(), 2u);
            EXPECT_EQ (settings.values[1].second, "50");
        }
        else
            EXPECT_TRUE (error.startsWith (c.error)) << error;
    }
}

// Exports the settings of a render made from options, renders again from that file alone, and
// expects the same audio and the same export. Fractional values such as 2.7 and -21.3 would show
// any loss in writing them as text.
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
    // The line ends on both sides make this match a whole line, not the tail of a longer id or the
    // start of a longer number.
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
    // The first line of damaged.wav has no "=", so it is refused as a settings file, and no output
    // may appear.
    EXPECT_TRUE (bad.exitedWith (1));
    EXPECT_TRUE (bad.output.startsWith ("rorad-render: damaged.wav:1: expected id = value")) << bad.output;
    EXPECT_FALSE ((tmp / "y.wav").exists());
}

// Waits until both workers have a temporary file open, sends SIGINT, and expects the output folder
// to end up empty. At 30 s and 48000 Hz each file has 1,440,000 frames, and as many blocks to
// process.
TEST (Batch, AnInterruptedBatchLeavesNoTemporaryFiles)
{
    TempDir tmp;
    // Long enough, in blocks of one frame, to be caught mid-way on every worker.
    for (const char* name : {"one.wav", "two.wav"})
        writeFile (tmp / name, voiceLike (2, 48000 * 30, 48000), 48000, juce::WavAudioFormat(), 16);
    (tmp / "out").createDirectory();
    bool caught = false;
    // Polls every 10 ms, for up to about a minute, until there are two temporary files, one per
    // worker. The signal is sent even if they never appear, so the tool is stopped either way and
    // `caught` reports the miss.
    const auto stopOnceWriting = [&] (pid_t pid)
    {
        for (int wait = 0; wait < 6000 && !caught; ++wait, juce::Thread::sleep (10))
            caught = (tmp / "out").findChildFiles (juce::File::findFiles, false, "*_temp*").size() == 2;
        kill (pid, SIGINT);
    };
    const auto run = runTool ({RORAD_RENDER, "one.wav", "two.wav", "--out-dir", "out", "--jobs", "2", "--block", "1"},
                              tmp.dir, RLIM_INFINITY, stopOnceWriting);
    EXPECT_TRUE (caught);
    // The tool has to end by the signal itself and not by an exit code, so that its caller can see
    // it was interrupted.
    EXPECT_TRUE (WIFSIGNALED (run.status) && WTERMSIG (run.status) == SIGINT) << run.status;
    EXPECT_TRUE (run.output.contains ("interrupted; unfinished files were not written")) << run.output;
    EXPECT_EQ (namesIn (tmp / "out"), "");
}
