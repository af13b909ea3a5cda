// Reading and writing settings files.
#include "SettingsFile.h"

#include "processor/PluginProcessor.h"

namespace render
{
juce::String parseSettings (const juce::String& text, const juce::String& name, Settings& settings)
{
    // Built only for its bank, which the text is read against; no audio runs through it.
    const VoxProcessor processor;
    return presets::parseSettings (text, name, processor.bank, settings);
}

juce::String readSettings (const juce::File& file, const juce::String& name, Settings& settings)
{
    if (!file.existsAsFile() || !file.hasReadAccess())
        return "cannot read the settings file \"" + shownPath (file) + "\"";
    const VoxProcessor processor;
    // An error that begins with the name and a colon already says where it occurred and is passed
    // on as it is; others get the file's path in front.
    if (auto error = presets::readSettingsFile (file, name, processor.bank, settings); error.isNotEmpty())
        return error.startsWith (name + ":") ? error : "the settings file \"" + shownPath (file) + "\" " + error;
    return {};
}

juce::String exportSettings (const juce::File& file, const Options& options)
{
    // Applying the settings to a processor and reading them back makes the file hold the values as
    // the processor keeps them, defaults included.
    VoxProcessor processor;
    juce::StringArray warnings;
    if (auto error = applySettings (processor, options.preset, options.settings, warnings); error.isNotEmpty())
        return error;
    const auto index = findPreset (processor, options.preset);
    // With no preset asked for, the name stays empty whatever findPreset() returned.
    const auto preset = options.preset.isNotEmpty() && index ? processor.getProgramName (*index) : juce::String();
    if (!file.replaceWithText (settingsText (preset, settingsOf (processor)), false, false, "\n"))
        return "cannot write \"" + shownPath (file) + "\"";
    return {};
}
} // namespace render
