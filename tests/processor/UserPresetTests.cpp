// User presets: the folder's names and listing, whole-file writes, loading into the processor as
// one step, and the current user preset in the host state.
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <thread>

namespace
{
// A scratch directory for one test, deleted with everything in it when the test ends. `dir` is
// initialised from `temp`, so the two members must stay in this order.
struct Folder
{
    // Used only to obtain an unused path; the constructor below makes a directory there instead of
    // a file.
    juce::TemporaryFile temp{"user-presets"};
    juce::File dir = temp.getFile();
    Folder() { dir.createDirectory(); }
    ~Folder() { dir.deleteRecursively(); }
    juce::File file (const char* path) const { return dir.getChildFile (path); }
    void write (const char* path, const juce::String& text) const
    {
        // Creates the category folder on the way, so "Rap/z.preset" works without any setup.
        file (path).getParentDirectory().createDirectory();
        // The explicit "\n" keeps line endings as given, so tests can compare file contents
        // exactly. An ASSERT needs a function that returns void.
        ASSERT_TRUE (file (path).replaceWithText (text, false, false, "\n"));
    }
};

float valueOf (VoxProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

// Wraps the write in a gesture, as a user moving a control does. The history test relies on the
// difference: a bare setValueNotifyingHost stands for automation there and must leave no undo
// step.
void set (VoxProcessor& p, const juce::String& id, float value)
{
    auto* param = p.parameters.getParameter (id);
    param->beginChangeGesture();
    param->setValueNotifyingHost (param->convertTo0to1 (value));
    param->endChangeGesture();
}

juce::MemoryBlock stateOf (VoxProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Normalised positions in the processor's parameter order. Tests compare whole vectors with ==, so
// a restore has to be exact and not merely close.
std::vector<float> valuesOf (VoxProcessor& p)
{
    std::vector<float> v;
    for (auto* param : p.getParameters())
        v.push_back (param->getValue());
    return v;
}
} // namespace

TEST (UserPresets, NamesAreRefusedWithTheirReason)
{
    struct Case
    {
        juce::String name;
        const char* reason; // a part of the message, or nullptr for a good name
    };
    // The length limit is tested from both sides: 64 characters pass and 65 are refused. Blanks
    // alone count as no name. The character 0x85 is a control character outside ASCII, so a check
    // for codes below 32 would miss it.
    const Case cases[] = {
        {"My Take", nullptr},
        {juce::CharPointer_UTF8 ("Stimme \xc3\xa4\xc3\xb6 #2"), nullptr},
        {juce::String::repeatedString ("x", 64), nullptr},
        {"", "Type a name"},
        {"   ", "Type a name"},
        {"a/b", "slash"},
        {"a\\b", "slash"},
        {"..", "dot"},
        {".hidden", "dot"},
        {"tab\there", "control"},
        {"new\nline", "control"},
        {juce::String::charToString (0x85) + "x", "control"},
        {juce::String::repeatedString ("x", 65), "at most 64"},
    };
    for (const auto& c : cases)
    {
        // Names the case in a failure, since the two checks below share their lines among all of
        // them.
        SCOPED_TRACE (c.name);
        const auto message = presets::UserPresets::checkName (c.name);
        if (c.reason == nullptr)
            EXPECT_TRUE (message.isEmpty()) << message;
        else
            EXPECT_TRUE (message.contains (c.reason)) << message;
    }
}

TEST (UserPresets, ListsTheTopFolderThenEachCategorySortedAndMarksFilesThatCannotLoad)
{
    Folder f;
    VoxProcessor p;
    // The files fall into three groups: ones that load, ones that are listed with a problem, and
    // ones that must not appear at all (a hidden file, a file in a hidden folder and one without
    // the .preset extension).
    f.write ("b.preset", "air = 2\n");
    f.write ("A.preset", "# only a comment\n");
    f.write ("Rap/z.preset", "preset = Upfront Rap\n");
    f.write ("Rap/Ad 10.preset", "comp = 70\n");
    f.write ("Rap/Ad 9.preset", "comp = 60\n");
    f.write ("Bgv/x.preset", "mix = 50\n");
    f.write (".hidden.preset", "air = 1\n");
    f.write (".cache/y.preset", "air = 1\n");
    f.write ("notes.txt", "air = 1\n");
    f.write ("unknown.preset", "loudness = 3\n");
    f.write ("outside.preset", "air = 99\n");
    f.write ("gone.preset", "preset = Death Metal\n");
    // 30,000 lines of 10 bytes make 300,000 bytes. They are all comments, so size is the one thing
    // to object to.
    f.write ("huge.preset", juce::String::repeatedString ("# padding\n", 30000));
    {
        juce::MemoryBlock nul ("air = 1\n\0air = 2\n", 17);
        ASSERT_TRUE (f.file ("nul.preset").replaceWithData (nul.getData(), nul.getSize()));
    }

    juce::StringArray listed, marked;
    // The bank is passed so that a file naming a factory preset can be checked against it:
    // "Upfront Rap" is accepted and "Death Metal" is marked.
    for (const auto& preset : presets::UserPresets (f.dir).list (&p.bank))
    {
        listed.add (preset.key());
        if (preset.problem.isNotEmpty())
            marked.add (preset.key() + ": " + preset.problem);
    }
    // Shows the whole order at once. Files of the top folder come first, then the categories.
    // Letter case is ignored, so A stands before b, and numbers sort by value, so Ad 9 stands
    // before Ad 10.
    EXPECT_EQ (listed.joinIntoString ("|"), "A|b|gone|huge|nul|outside|unknown|Bgv/x|Rap/Ad 9|Rap/Ad 10|Rap/z");
    // A file holding nothing but a comment is not among the five: an empty set of values is no
    // problem.
    EXPECT_EQ (marked.size(), 5) << marked.joinIntoString ("\n");
    EXPECT_TRUE (marked.joinIntoString ("\n").contains ("unknown: unknown.preset:1: unknown parameter id"));
    EXPECT_TRUE (marked.joinIntoString ("\n").contains ("outside: outside.preset:1: air = 99 is outside"));
    EXPECT_TRUE (marked.joinIntoString ("\n").contains ("gone: gone.preset:1: unknown preset"));
    EXPECT_TRUE (marked.joinIntoString ("\n").contains ("huge: is too large"));
    EXPECT_TRUE (marked.joinIntoString ("\n").contains ("nul: nul.preset:2: holds a NUL"));

    // Found by name alone, by category and name, in any letter case; a name in two places is
    // refused with both.
    f.write ("Bgv/b.preset", "air = 1\n");
    // Made after Bgv/b was written, which gives the name b two places and so makes the lookup
    // below ambiguous.
    const presets::UserPresets store (f.dir);
    juce::String error;
    EXPECT_EQ (store.find ("rap/AD 9", error)->file, f.file ("Rap/Ad 9.preset"));
    EXPECT_EQ (store.find ("Z", error)->key(), "Rap/z");
    // An ambiguous name gives no preset, and the error lists both keys so the user can pick one.
    EXPECT_FALSE (store.find ("b", error));
    EXPECT_TRUE (error.contains ("b, Bgv/b")) << error;
    EXPECT_FALSE (store.find ("nothing", error));

    // A missing folder lists nothing.
    EXPECT_TRUE (presets::UserPresets (f.file ("none")).list (&p.bank).empty());
}

TEST (UserPresets, WritersRacingForOneNameLeaveOneWholeFileAndNoLeftovers)
{
    Folder f;
    const presets::UserPresets store (f.dir);
    // The two texts differ in content and in length, 16,000 against 16,008 bytes, so a mixture or
    // a cut-off file equals neither.
    const auto textA = juce::String::repeatedString ("air = 1\n", 2000);
    const auto textB = juce::String::repeatedString ("# b\n", 4000) + "air = 2\n";
    // Runs on both threads with the same store and the same target name. Each save must report
    // success, even when the other thread's file replaces it a moment later.
    auto writer = [&] (const juce::String& text)
    {
        for (int i = 0; i < 100; ++i)
            EXPECT_TRUE (store.save ("Race", "Same", text).isEmpty());
    };
    std::thread a (writer, textA), b (writer, textB);
    // A reader meanwhile only ever sees one writer's whole text. It reads to the end of what
    // it opened: the framework's reader takes the length from the path, which may by then
    // name the next file.
    const auto path = f.file ("Race/Same.preset").getFullPathName().toStdString();
    for (int i = 0; i < 200; ++i)
        if (std::ifstream in (path, std::ios::binary); in)
        {
            const std::string seen ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
            EXPECT_TRUE (seen == textA.toStdString() || seen == textB.toStdString()) << seen.size();
        }
    a.join();
    b.join();
    const auto final = f.file ("Race/Same.preset").loadFileAsString();
    EXPECT_TRUE (final == textA || final == textB);
    EXPECT_EQ (f.file ("Race").getNumberOfChildFiles (
                   juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
               1);
    // Counts again with hidden entries included, so a temporary file left under a dot name would
    // show here though the count above passed over it.
    EXPECT_EQ (f.file ("Race").getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    // Two writers creating a new category at the same moment: both saves succeed.
    for (int round = 0; round < 20; ++round)
    {
        const auto category = "New " + juce::String (round);
        // A starting gate: each thread counts itself in and spins until both are there, so the two
        // saves try to create the same new folder as close together as possible. Each round uses a
        // new category because a folder can be created only once.
        std::atomic<int> ready{0};
        auto first = [&] (const juce::String& text)
        {
            ++ready;
            while (ready.load() < 2)
                std::this_thread::yield();
            EXPECT_TRUE (store.save (category, "First", text).isEmpty()) << category;
        };
        std::thread x (first, textA), y (first, textB);
        x.join();
        y.join();
    }
}

TEST (UserPresets, WritesThatCannotHappenSaySoAndChangeNothing)
{
    Folder f;
    f.write ("blocker", "a file where the folder would go\n");
    f.write ("Keep/Mine.preset", "air = 1\n");
    // `blocked` has a plain file as its top folder, while `store` meets the same file where a
    // category should be. Both ways of failing to create a folder are covered.
    const presets::UserPresets store (f.dir), blocked (f.file ("blocker"));
    EXPECT_TRUE (blocked.save ({}, "Take", "air = 2\n").contains ("Cannot"));
    EXPECT_TRUE (store.save ("blocker", "Take", "air = 2\n").contains ("Cannot"));
    EXPECT_TRUE (store.save ("Keep", "bad/name", "air = 2\n").contains ("slash"));
    EXPECT_TRUE (store.save (".Keep", "Mine", "air = 2\n").contains ("dot"));
    EXPECT_EQ (f.file ("Keep/Mine.preset").loadFileAsString(), "air = 1\n");

    // A disk that fills up during the write (a file size limit, as `ulimit -f` sets it): the
    // save fails and the preset stays as it was, with nothing left beside it.
    {
        // By default this signal kills the process when a write passes the limit. Ignored, it lets
        // the write fail with an error the save can report.
        const auto previous = std::signal (SIGXFSZ, SIG_IGN);
        rlimit old{};
        ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &old), 0);
        rlimit small = old;
        // Only the soft limit is lowered, so the process may raise it again afterwards. The text
        // saved below is 1,000 lines of 15 bytes, well past 4,096.
        small.rlim_cur = 4096;
        ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);
        const auto error = store.save ("Keep", "Mine", juce::String::repeatedString ("# long comment\n", 1000));
        // The limit holds for the whole process, so it is lifted before any check runs and may
        // print.
        setrlimit (RLIMIT_FSIZE, &old);
        std::signal (SIGXFSZ, previous);
        EXPECT_TRUE (error.contains ("full disk")) << error;
        EXPECT_EQ (f.file ("Keep/Mine.preset").loadFileAsString(), "air = 1\n");
        EXPECT_EQ (f.file ("Keep").getNumberOfChildFiles (juce::File::findFiles, "*"), 1);
    }

    // Built by hand for a file that does not exist, as a list entry would be after someone else
    // deleted the file. Renaming and removing must both report that.
    const presets::UserPreset gone{"Keep", "Gone", f.file ("Keep/Gone.preset"), {}};
    EXPECT_FALSE (store.rename (gone, "Other").isEmpty());
    EXPECT_FALSE (store.remove (gone).isEmpty());
    const presets::UserPreset mine{"Keep", "Mine", f.file ("Keep/Mine.preset"), {}};
    // The new name goes through the same rule as in a save, so a rename cannot move the file out
    // of its category.
    EXPECT_TRUE (store.rename (mine, "../Mine").contains ("slash"));
    EXPECT_TRUE (store.rename (mine, "Renamed").isEmpty());
    EXPECT_EQ (f.file ("Keep/Renamed.preset").loadFileAsString(), "air = 1\n");
    EXPECT_FALSE (f.file ("Keep/Mine.preset").exists());
}

TEST (UserPresets, SavedValuesLoadBackAsOneStepAndADamagedFileChangesNothing)
{
    Folder f;
    const presets::UserPresets store (f.dir);
    VoxProcessor source;
    source.setCurrentProgram (1);
    set (source, "air", 3.5f);
    set (source, "style", 1.0f);
    set (source, "ess_freq", 7321.0f);
    set (source, "compare", 1.0f); // a listening switch, not part of a preset
    ASSERT_TRUE (store.save ("Vocals", "Bright", source.userPresetText()).isEmpty());
    EXPECT_FALSE (store.fileFor ("Vocals", "Bright").loadFileAsString().contains ("compare"));

    VoxProcessor p;
    p.parameters.getParameter ("mix")->setValueNotifyingHost (0.4f); // as automation: no step
    // Taken after the automation write, so undoing the load must bring mix back to 0.4 and not to
    // its default.
    const auto before = valuesOf (p);
    const auto preset = *presets::UserPresets (f.dir).list().begin();
    ASSERT_TRUE (p.loadUserPreset (preset).isEmpty());
    // Exact equality: writing the values as text and reading them again must not lose a digit.
    for (const char* id : {"air", "style", "ess_freq", "comp", "target", "mix"})
        EXPECT_EQ (valueOf (p, id), valueOf (source, id)) << id;
    // The source had compare on. It stays off here because the file does not carry it.
    EXPECT_EQ (valueOf (p, "compare"), 0.0f);
    EXPECT_EQ (p.bank.currentUser(), "Vocals/Bright");
    // While a user preset is current, no factory preset is, and the index says so with -1.
    EXPECT_EQ (p.bank.current(), -1);
    EXPECT_FALSE (p.bank.isEdited());
    ASSERT_TRUE (p.editHistory.canUndo());
    EXPECT_EQ (p.editHistory.undoLabel(), "Preset Vocals/Bright");
    p.editHistory.undo();
    EXPECT_EQ (valuesOf (p), before);
    // One undo has emptied the history, so the load was a single step and the automation write
    // before it made none.
    EXPECT_FALSE (p.editHistory.canUndo());
    EXPECT_TRUE (p.bank.currentUser().isEmpty()); // the preset before it is current again

    // A file damaged since it was listed: the reason, and the settings stay.
    p.editHistory.redo();
    EXPECT_EQ (p.bank.currentUser(), "Vocals/Bright");
    EXPECT_FALSE (p.bank.isEdited());
    // An edit on top of the preset gives the failed loads below something to destroy: the values,
    // the current name and the edit mark must all survive them.
    set (p, "body", 2.0f);
    const auto edited = valuesOf (p);
    // `preset` still describes the file as it was listed, so the load has to read the file again
    // to notice the change.
    store.fileFor ("Vocals", "Bright").replaceWithText ("air = loud\n");
    EXPECT_TRUE (p.loadUserPreset (preset).contains ("not a number"));
    store.fileFor ("Vocals", "Bright").deleteFile();
    EXPECT_EQ (p.loadUserPreset (preset), "no such file");
    EXPECT_EQ (valuesOf (p), edited);
    EXPECT_EQ (p.bank.currentUser(), "Vocals/Bright");
    EXPECT_TRUE (p.bank.isEdited());
}

TEST (UserPresets, TheCurrentOneTravelsInTheStateWithoutItsFile)
{
    Folder f;
    const presets::UserPresets store (f.dir);
    VoxProcessor source;
    set (source, "air", 4.0f);
    ASSERT_TRUE (store.save ({}, "Mine", source.userPresetText()).isEmpty());
    ASSERT_TRUE (source.loadUserPreset (store.list().front()).isEmpty());
    // Moves one value after the load, so the block has to carry an edited preset: its name, the
    // values it loaded with and the values now.
    set (source, "body", 1.5f);
    const auto block = stateOf (source);
    store.fileFor ({}, "Mine").deleteFile(); // the file is not needed to reopen the session

    VoxProcessor p;
    p.setStateInformation (block.getData(), (int)block.getSize());
    EXPECT_EQ (valuesOf (p), valuesOf (source));
    EXPECT_EQ (p.bank.currentUser(), "Mine");
    EXPECT_TRUE (p.bank.isEdited());
    // Body was 0 when the preset was saved, so going back to 0 clears the mark. With the file
    // gone, the values to compare against can only have come from the block.
    set (p, "body", 0.0f);
    EXPECT_FALSE (p.bank.isEdited());
    EXPECT_EQ (p.getCurrentProgram(), 0); // the host's program list stays the factory list

    // A factory preset afterwards: the user preset is no longer current, in the state either.
    p.setCurrentProgram (3);
    EXPECT_TRUE (p.bank.currentUser().isEmpty());
    VoxProcessor reopened;
    const auto factoryBlock = stateOf (p);
    reopened.setStateInformation (factoryBlock.getData(), (int)factoryBlock.getSize());
    EXPECT_EQ (reopened.bank.current(), 3);
    EXPECT_TRUE (reopened.bank.currentUser().isEmpty());

    // Keys no writer of ours gives are ignored, the values are still the block's.
    for (const char* key : {"../etc/passwd", "a/b/c", ".x", "", "Cat/"})
    {
        SCOPED_TRACE (key);
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int)block.getSize());
        ASSERT_NE (xml, nullptr);
        // Replaces just the key in an otherwise good block. The cases are a path upwards, too many
        // parts, a dot name, an empty key and a category without a name.
        xml->getChildByName ("USERPRESET")->setAttribute ("key", key);
        juce::MemoryBlock damaged;
        juce::AudioProcessor::copyXmlToBinary (*xml, damaged);
        VoxProcessor q;
        q.setStateInformation (damaged.getData(), (int)damaged.getSize());
        EXPECT_TRUE (q.bank.currentUser().isEmpty());
        // A refused key costs the preset's name alone; the parameter values of the session still
        // load.
        EXPECT_EQ (valuesOf (q), valuesOf (source));
    }
}
