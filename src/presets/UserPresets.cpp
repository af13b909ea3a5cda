// The user preset folder: listing, lookup, and writes that never leave half a file.
#include "presets/UserPresets.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace presets
{
namespace
{
// Lists, finds, writes, renames and deletes preset files in one folder tree. The name check works
// both ways: listing skips entries whose names it refuses, and saving and renaming refuse to
// create them. The object holds nothing but the folder's path, so a lookup lists the disk afresh,
// and a preset obtained earlier may name a file that has gone since. Saving and renaming both
// finish by moving one file over another. Operations that return a string give the reason for a
// failure, or an empty string on success.
bool isControl (juce::juce_wchar c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

bool nameOrder (const UserPreset& a, const UserPreset& b)
{
    // Presets without a category come before those with one.
    if (a.category.isEmpty() != b.category.isEmpty())
        return a.category.isEmpty();
    // Natural order compares runs of digits as numbers, so "Take 2" comes before "Take 10".
    if (const int c = a.category.compareNatural (b.category); c != 0)
        return c < 0;
    return a.name.compareNatural (b.name) < 0;
}

// Files of `folder` that name a preset, as presets of `category`.
void addPresetsOf (const juce::File& folder, const juce::String& category, std::vector<UserPreset>& out)
{
    int listed = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, juce::String ("*") + UserPresets::kExtension,
                                                            juce::File::findFiles))
    {
        const auto file = entry.getFile();
        const auto name = file.getFileNameWithoutExtension();
        // A file put here by other means may have a name that save would refuse; it is left out.
        if (UserPresets::checkName (name).isNotEmpty())
            continue;
        out.push_back ({category, name, file, {}});
        // Only accepted names count towards the limit. The cut is made in the order the directory
        // yields its entries, before any sorting, so the presets kept are not necessarily the
        // first by name.
        if (++listed == UserPresets::kMaxListed)
            break;
    }
}

// Moves `from` over `to`, replacing it in one step where the system allows.
bool replaceWith (const juce::File& from, const juce::File& to)
{
    // POSIX rename swaps the target in one step, so a reader opening it finds either the old file
    // or the new one.
    return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}
} // namespace

UserPresets::UserPresets (juce::File presetFolder) : folder (std::move (presetFolder)) {}

juce::File UserPresets::userBase()
{
    auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#if JUCE_MAC
    // JUCE gives ~/Library on macOS, one level above the folder meant for application data.
    base = base.getChildFile ("Application Support");
#endif
    return base.getChildFile ("KOBAR");
}

juce::File UserPresets::defaultFolder()
{
    // A variable set to nothing counts as unset. A relative path is taken from the working
    // directory, and an absolute one is used as it is.
    if (const char* chosen = std::getenv ("KOBAR_PRESETS_FOLDER"); chosen != nullptr && *chosen != '\0')
        return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (chosen));
    return userBase().getChildFile ("Dazov Rorad").getChildFile ("Presets");
}

// Tests run in order and the first that fails gives the message. Categories pass through the same
// tests, since they become folder names.
juce::String UserPresets::checkName (const juce::String& name)
{
    if (name.trim().isEmpty())
        return "Type a name.";
    // The slash separates category from name in a key, and either slash could make the path lead
    // into another folder.
    if (name.containsAnyOf ("/\\"))
        return "A name cannot contain a slash.";
    // This refuses ".." as a category, which would climb out of the folder, and keeps the hidden
    // temporary names of save apart from real presets.
    if (name.startsWithChar ('.'))
        return "A name cannot begin with a dot.";
    for (auto p = name.getCharPointer(); !p.isEmpty(); ++p)
        if (isControl (*p))
            return "A name cannot contain control characters.";
    // Characters are counted, not bytes: 64 pass and 65 do not, however long their UTF-8 form is.
    if (name.length() > kMaxNameLength)
        return "A name can be at most " + juce::String (kMaxNameLength) + " characters long.";
    return {};
}

std::vector<UserPreset> UserPresets::list (const Bank* bank) const
{
    std::vector<UserPreset> presets;
    // A folder not created yet is an empty list, not an error.
    if (!folder.isDirectory())
        return presets;
    addPresetsOf (folder, {}, presets);
    int categories = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories))
    {
        const auto category = entry.getFile().getFileName();
        if (checkName (category).isNotEmpty())
            continue;
        addPresetsOf (entry.getFile(), category, presets);
        // The limit applies to the categories too, again counting only those whose names are
        // accepted.
        if (++categories == kMaxListed)
            break;
    }
    std::sort (presets.begin(), presets.end(), nameOrder);
    if (bank != nullptr)
        for (auto& preset : presets)
        {
            // The file is read only to learn whether it loads; the settings it yields are dropped.
            Settings unused;
            preset.problem = read (preset, *bank, unused);
        }
    return presets;
}

// Returns nothing in two cases: no match leaves `error` as it was, several matches fill it. A
// caller that needs to tell them apart must pass in an empty string.
std::optional<UserPreset> UserPresets::find (const juce::String& key, juce::String& error) const
{
    const auto text = key.trim();
    const bool withCategory = text.containsChar ('/');
    std::vector<UserPreset> found;
    // Listing without a bank avoids reading the files, so the preset returned has no `problem` set
    // even if it cannot be loaded.
    for (auto& preset : list())
        if (withCategory ? text.equalsIgnoreCase (preset.key()) : text.equalsIgnoreCase (preset.name))
            found.push_back (preset);
    if (found.size() == 1)
        return found.front();
    if (found.size() > 1)
    {
        juce::StringArray keys;
        for (const auto& preset : found)
            keys.add (preset.key());
        error = "\"" + text + "\" names several user presets (" + keys.joinIntoString (", ") +
                "); name one as CATEGORY/NAME";
    }
    return std::nullopt;
}

juce::String UserPresets::read (const UserPreset& preset, const Bank& bank, Settings& settings)
{
    return readSettingsFile (preset.file, preset.file.getFileName(), bank, settings);
}

juce::File UserPresets::fileFor (const juce::String& category, const juce::String& name) const
{
    const auto dir = category.isEmpty() ? folder : folder.getChildFile (category);
    return dir.getChildFile (name + kExtension);
}

juce::String UserPresets::save (const juce::String& category, const juce::String& name, const juce::String& text) const
{
    if (auto error = checkName (name); error.isNotEmpty())
        return error;
    if (auto error = category.isEmpty() ? juce::String() : checkName (category); error.isNotEmpty())
        return error;
    // Both names have passed the check by now, which fileFor itself does not do.
    const auto target = fileFor (category, name);
    const auto dir = target.getParentDirectory();
    // Another writer may create the folder at the same moment: what counts is that it is there.
    if (!dir.isDirectory() && !dir.createDirectory().wasOk() && !dir.isDirectory())
        return "Cannot create the folder " + dir.getFullPathName() + ".";

    // A hidden name without the extension: never listed, even if left behind by a crash.
    const auto temporary = dir.getChildFile ("." + name + ".preset-" + juce::Uuid().toString() + ".tmp");
    const auto utf8 = text.toUTF8();
    // sizeInBytes counts the terminating null, which must not reach the file: "abc" gives 4, so 3
    // bytes are written.
    const auto size = utf8.sizeInBytes() - 1;
    bool written = false;
    {
        // The inner scope closes the stream before the size is checked and the file is moved.
        juce::FileOutputStream out (temporary);
        if (out.openedOk())
        {
            written = out.write (utf8.getAddress(), size);
            out.flush();
            written = written && out.getStatus().wasOk();
        }
    }
    // The stream's flush does not report a short write (a disk that fills up): the file's
    // size on the disk does.
    written = written && temporary.getSize() == (juce::int64)size;
    // The temporary file lies in the target's own folder, so the move stays on one file system.
    // Until it succeeds an existing preset is untouched.
    if (written && replaceWith (temporary, target))
        return {};
    temporary.deleteFile();
    return "Cannot write " + target.getFullPathName() + " (a read-only folder or a full disk?).";
}

juce::String UserPresets::rename (const UserPreset& preset, const juce::String& newName) const
{
    if (auto error = checkName (newName); error.isNotEmpty())
        return error;
    // The preset may come from an older listing, with its file moved or deleted since.
    if (!preset.file.existsAsFile())
        return "The preset's file is gone.";
    const auto target = preset.file.getSiblingFile (newName + kExtension);
    if (target == preset.file)
        return {};
    if (!replaceWith (preset.file, target))
        return "Cannot rename " + preset.file.getFullPathName() + ".";
    return {};
}

juce::String UserPresets::remove (const UserPreset& preset) const
{
    // deleteFile also reports success for a file that does not exist, so its presence is tested
    // first.
    if (!preset.file.existsAsFile() || !preset.file.deleteFile())
        return "Cannot delete " + preset.file.getFullPathName() + ".";
    return {};
}

bool UserPresets::reveal() const
{
    if (!folder.isDirectory() && !folder.createDirectory().wasOk())
        return false;
#if JUCE_LINUX || JUCE_BSD
    // The opener is started with the path as its one argument, never through a shell, so no
    // character in the path can change the command.
    static std::unique_ptr<juce::ChildProcess> opener;
    // The opener is static, so all stores in the process share it. While it still runs, another
    // request counts as done; replacing the object would drop a process in progress.
    if (opener != nullptr && opener->isRunning())
        return true;
    opener = std::make_unique<juce::ChildProcess>();
    return opener->start (juce::StringArray{"xdg-open", folder.getFullPathName()}, 0);
#else
    folder.revealToUser();
    return true;
#endif
}
} // namespace presets
