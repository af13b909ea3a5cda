// Settings files: the preset and parameter values of a render as `id = value` lines, read with
// --settings and written with --export-settings.
#pragma once

#include "RenderJob.h"

#include "presets/PresetFile.h"

namespace render
{
using presets::Settings;
using presets::settingsText;

// Reads `text` (from a file called `name`): blank lines and `#` comments are skipped, every other
// line is `preset = NAME|INDEX` or `id = value` in the parameter's own unit. Returns an error
// naming the line ("name:3: ...") for an unknown preset or id, a value that is not a number or a
// choice, a value outside the parameter's range, or a setting given twice.
juce::String parseSettings (const juce::String& text, const juce::String& name, Settings& settings);

// Reads the settings file `file`, named `name` in messages, as parseSettings does.
juce::String readSettings (const juce::File& file, const juce::String& name, Settings& settings);

// Writes the settings a render with `options` uses (the preset's full name and every parameter's
// value) to `file`. Returns an error message, or an empty string.
juce::String exportSettings (const juce::File& file, const Options& options);
} // namespace render
