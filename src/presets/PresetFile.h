// The text form of settings outside a session: `id = value` lines in each parameter's own unit,
// `#` comments, and an optional `preset = NAME|INDEX` line naming a factory preset to start from.
// rorad-render reads and writes it as settings files, and the editor's user presets are files of
// the same form.
#pragma once

#include "presets/Presets.h"

#include <optional>
#include <utility>
#include <vector>

namespace presets
{
using ValueTexts = std::vector<std::pair<juce::String, juce::String>>; // parameter id, value text

struct Settings
{
    juce::String preset; // factory preset by name or index; empty for none
    ValueTexts values;
};

// Files larger than this are refused unread; ours are about 500 bytes.
inline constexpr juce::int64 kMaxSettingsBytes = 256 * 1024;

// The index of a factory preset named by its index, its "Category: Name" or its name alone
// (letter case ignored).
std::optional<int> findFactory (const std::vector<Preset>& list, const juce::String& nameOrIndex);

// Reads `text` as a value of `parameter`: a number in its unit, or one of its choices by name.
// Returns why it cannot, or an empty string.
juce::String readValue (const juce::RangedAudioParameter& parameter, const juce::String& text, float& value);

// "start .. end" of a parameter's range, as messages show it.
juce::String rangeText (const juce::RangedAudioParameter& parameter);

// The shortest decimal text that `parameter` set from text turns into exactly `value`.
juce::String valueText (const juce::RangedAudioParameter& parameter, float value);

// Reads settings text (from a file called `name`) against the bank's parameters and presets.
// Returns an error naming the line ("name:3: ...") for an unknown preset or id, a value that is
// not a number or a choice, a value outside the parameter's range, or a setting given twice.
juce::String parseSettings (const juce::String& text, const juce::String& name, const Bank& bank, Settings& settings);

// Reads the file `file` as parseSettings does. Refuses a missing or unreadable file, one larger
// than kMaxSettingsBytes and one holding a NUL character, each with its reason.
juce::String readSettingsFile (const juce::File& file, const juce::String& name, const Bank& bank, Settings& settings);

// The text parseSettings reads back to the same values: a comment, the preset, every value.
juce::String settingsText (const juce::String& preset, const ValueTexts& values);

// The settings as values the bank applies, in their order (parameter ids the bank does not have
// are left out; parseSettings has refused them already).
std::vector<Value> valuesOf (const Settings& settings, const Bank& bank);
} // namespace presets
