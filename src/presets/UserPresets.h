// The user's own presets: one settings-text file per preset, NAME.preset, in the user's preset
// folder, with one level of sub-folders as categories. Shared by every instance and format of
// the plug-in and by rorad-render; the folder is read each time it is listed, so presets saved
// elsewhere show up without a restart.
#pragma once

#include "presets/PresetFile.h"

#include <optional>

namespace presets
{
struct UserPreset
{
    juce::String category; // the sub-folder, or empty for the top folder
    juce::String name;     // the file's name without its extension
    juce::File file;
    juce::String problem; // why the file cannot be loaded, when listed with a bank; else empty

    // "Category/Name", or "Name" for the top folder.
    juce::String key() const { return category.isEmpty() ? name : category + "/" + name; }
};

class UserPresets
{
public:
    static constexpr const char* kExtension = ".preset";
    static constexpr int kMaxNameLength = 64;
    static constexpr int kMaxListed = 1000; // per folder; a folder holding more lists its first

    // A store in `folder`; by default the user's preset folder (see defaultFolder).
    explicit UserPresets (juce::File folder = defaultFolder());

    // ~/.config/KOBAR on Linux, ~/Library/Application Support/KOBAR on macOS, %APPDATA%\KOBAR on
    // Windows: the base of everything the plug-in keeps for the user.
    static juce::File userBase();

    // The folder named by the environment variable KOBAR_PRESETS_FOLDER when it is set (tests and
    // studios with a shared folder use it), else "Dazov Rorad/Presets" under userBase().
    static juce::File defaultFolder();

    // Why `name` cannot name a preset or a category ("" when it can): empty, a slash or
    // backslash, a leading dot, a control character, or more than kMaxNameLength characters.
    static juce::String checkName (const juce::String& name);

    // Every preset: the top folder's, then each category's, sorted by name (letter case
    // ignored). With a bank, each file is read against it and a file that cannot be loaded has
    // its `problem` set.
    std::vector<UserPreset> list (const Bank* bank = nullptr) const;

    // The preset named "Name" or "Category/Name" (letter case ignored). A name alone must be
    // unique across the categories; otherwise `error` says where it is.
    std::optional<UserPreset> find (const juce::String& key, juce::String& error) const;

    // Reads a preset's file against the bank's parameters: an error, or an empty string and
    // `settings` set.
    static juce::String read (const UserPreset& preset, const Bank& bank, Settings& settings);

    // Where a preset of this name and category lives (the names are not checked).
    juce::File fileFor (const juce::String& category, const juce::String& name) const;

    // Writes `text` as the preset `category`/`name`, replacing one of that name: written beside
    // it under a temporary name, then renamed over it, so that a reader or another writer only
    // ever sees a whole file. Returns an error, or an empty string.
    juce::String save (const juce::String& category, const juce::String& name, const juce::String& text) const;

    // Renames a preset inside its category, replacing one of the new name. Returns an error,
    // or an empty string.
    juce::String rename (const UserPreset& preset, const juce::String& newName) const;

    // Deletes a preset's file. Returns an error, or an empty string.
    juce::String remove (const UserPreset& preset) const;

    // Opens the folder in the desktop's file manager, creating it first. False when it cannot.
    bool reveal() const;

    const juce::File folder;
};
} // namespace presets
