// rorad-snapshot and rorad-gallery run as a user runs them: their options, what they refuse, and
// that a file they cannot write completely costs nothing that was there before.
#include "ToolTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <filesystem>

namespace
{
// Runs `program` in `dir` with `args` and checks its exit, its output and that `dir` holds
// exactly `names` afterwards.
void expectRun (const char* program, const TempDir& dir, const juce::StringArray& args, bool succeeds, const char* output,
                const char* names)
{
    juce::StringArray command { program };
    command.addArray (args);
    SCOPED_TRACE (command.joinIntoString (" "));
    const auto run = runTool (command, dir.dir);
    // Checked apart from success: a tool killed by a signal has not succeeded either, so a crash
    // could otherwise pass for an expected refusal.
    EXPECT_TRUE (WIFEXITED (run.status)) << run.output;
    // Any code other than 0 counts as a refusal, even the 127 that runTool's child gives when the
    // program cannot be started. The output check below tells those apart.
    EXPECT_EQ (run.succeeded(), succeeds) << run.output;
    EXPECT_TRUE (run.output.contains (output)) << run.output;
    EXPECT_EQ (namesIn (dir.dir), names);
}
} // namespace

TEST (Snapshot, RefusesToOverwriteItsInputAndChecksItsOptions)
{
    TempDir tmp;
    writeFile (tmp / "take.wav", voiceLike (1, 4800, 48000), 48000, juce::WavAudioFormat());
    // Kept for the comparison at the end, since expectRun checks names and would not notice new
    // contents under an old name.
    const auto takeBytes = (tmp / "take.wav").loadFileAsString();
    ASSERT_TRUE ((tmp / "take.wav").createSymbolicLink (tmp / "link.wav", false));
    // A hard link has no target to resolve, so comparing paths cannot show that it is the input.
    // It takes the identity of the file itself.
    std::filesystem::create_hard_link ((tmp / "take.wav").getFullPathName().toStdString(),
                                       (tmp / "hard.wav").getFullPathName().toStdString());
    (tmp / "folder").createDirectory();
    // In the sorted order namesIn gives. Each run below must leave exactly these names, so a
    // refused run may not leave a shot.png behind.
    const auto* all = "folder hard.wav link.wav take.wav";

    struct Case
    {
        juce::StringArray args;
        const char* output;
    };
    // The third case names one file by two links, neither of them its first name. Among the
    // durations, nan compares false with every bound, and 1e300 is finite but far beyond any
    // integer sample or frame count.
    const Case cases[] = {
        { { "--input", "take.wav", "take.wav" }, "would overwrite the input" },
        { { "--input", "take.wav", "link.wav" }, "would overwrite the input" },
        { { "--input", "link.wav", "hard.wav" }, "would overwrite the input" },
        { { "--input", "take.wav", "folder" }, "is a folder" },
        { { "shot.png", "--seconds", "-1" }, "--seconds" },
        { { "shot.png", "--seconds", "nan" }, "--seconds" },
        { { "shot.png", "--seconds", "inf" }, "--seconds" },
        { { "shot.png", "--seconds", "1e300" }, "--seconds" },
        { { "shot.png", "--seconds", "600.5" }, "--seconds" },
        { { "shot.png", "extra.png" }, "not expected" },
    };
    for (const auto& c : cases)
        expectRun (RORAD_SNAPSHOT, tmp, c.args, false, c.output, all);
    for (const char* option : { "--help", "-h" })
        expectRun (RORAD_SNAPSHOT, tmp, { option }, true, "--seconds", all);
    expectRun (RORAD_SNAPSHOT, tmp, { "--version" }, true, "rorad-snapshot 1.", all);
    EXPECT_EQ ((tmp / "take.wav").loadFileAsString(), takeBytes);
}

TEST (Snapshot, ReplacesItsOutputOnlyWithACompletePicture)
{
    TempDir tmp;
    writeFile (tmp / "take.wav", voiceLike (2, 4800, 48000), 48000, juce::WavAudioFormat());
    (tmp / "shot.png").replaceWithText ("the previous picture");
    // Both runs use this same command, so the file size limit alone decides between failure and
    // success.
    const juce::StringArray command { RORAD_SNAPSHOT, "shot.png", "--input", "take.wav", "--seconds", "0.5" };

    // A disk that fills up before the picture is complete.
    const auto full = runTool (command, tmp.dir, 20000);
    // Exactly 1 means the tool noticed the failed write and ended by itself: 127 would mean it
    // never started. The limit of 20000 bytes reaches it as a write error because runTool's child
    // ignores SIGXFSZ.
    EXPECT_TRUE (full.exitedWith (1)) << full.output;
    EXPECT_TRUE (full.output.contains ("failed (disk full?)")) << full.output;
    EXPECT_EQ ((tmp / "shot.png").loadFileAsString(), "the previous picture");
    // A partly written temporary file would show up here as an extra name.
    EXPECT_EQ (namesIn (tmp.dir), "shot.png take.wav");

    const auto run = runTool (command, tmp.dir);
    EXPECT_TRUE (run.succeeded()) << run.output;
    const auto image = juce::ImageFileFormat::loadFrom (tmp / "shot.png");
    // The old contents were text and would load as an invalid image with empty bounds, so this
    // size shows that a readable picture took their place.
    EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (1252, 660));
    EXPECT_EQ (namesIn (tmp.dir), "shot.png take.wav");
}

TEST (Gallery, TakesOptionsAndOneFolder)
{
    TempDir tmp;
    (tmp / "notes.txt").replaceWithText ("a file, not a folder");
    // Expected after each run up to the last one, whether it prints help or refuses its arguments.
    const auto* before = "notes.txt";
    expectRun (RORAD_GALLERY, tmp, { "--help" }, true, "FOLDER", before);
    expectRun (RORAD_GALLERY, tmp, { "-h" }, true, "FOLDER", before);
    expectRun (RORAD_GALLERY, tmp, { "--version" }, true, "rorad-gallery 1.", before);
    expectRun (RORAD_GALLERY, tmp, { "--bogus" }, false, "--bogus", before);
    expectRun (RORAD_GALLERY, tmp, { "one", "two" }, false, "not expected", before);
    // The name is already taken by a regular file, so no folder can be created there.
    expectRun (RORAD_GALLERY, tmp, { "notes.txt" }, false, "cannot create the folder", before);

    // The folder does not exist yet, so this run also shows that the tool creates it.
    expectRun (RORAD_GALLERY, tmp, { "sheets" }, true, "knobs.png", "notes.txt sheets");
    EXPECT_EQ ((tmp / "sheets").findChildFiles (juce::File::findFiles, false, "*.png").size(), 14);
}
