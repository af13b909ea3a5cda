// Reading and writing settings files.
#include "SettingsFile.h"

#include "processor/PluginProcessor.h"

namespace render
{
juce::String parseSettings (const juce::String& text, const juce::String& name, Settings& settings)
{
    VoxProcessor processor;
    const auto lines = juce::StringArray::fromLines (text);
    juce::StringArray seen;
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto where = name + ":" + juce::String (i + 1) + ": ";
        const auto line = lines[i].upToFirstOccurrenceOf ("#", false, false).trim();
        if (line.isEmpty())
            continue;
        if (!line.containsChar ('='))
            return where + "expected id = value, got \"" + line + "\"";
        const auto id = line.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto value = line.fromFirstOccurrenceOf ("=", false, false).trim();
        if (seen.contains (id))
            return where + id + " is set twice";
        seen.add (id);

        if (id == "preset")
        {
            if (!findPreset (processor, value))
                return where + "unknown preset \"" + value + "\" (see --list-presets)";
            settings.preset = value;
            continue;
        }
        // The value is tried on a processor as --set would apply it; a clamped value is refused.
        juce::StringArray clamped;
        if (auto error = applySettings (processor, {}, {{id, value}}, clamped); error.isNotEmpty())
            return where + error;
        if (!clamped.isEmpty())
            return where + clamped[0].upToFirstOccurrenceOf ("; using", false, false);
        settings.values.emplace_back (id, value);
    }
    return {};
}

juce::String settingsText (const juce::String& preset, const std::vector<std::pair<juce::String, juce::String>>& values)
{
    juce::String text =
        "# rorad-render settings: id = value in the parameter's own unit (see rorad-render --list-params)\n";
    if (preset.isNotEmpty())
        text << "preset = " << preset << "\n";
    for (const auto& [id, value] : values)
        text << id << " = " << value << "\n";
    return text;
}

namespace
{
// The line (from 1) of the first NUL character in a file's bytes, read as UTF-16 after its byte
// order mark and as bytes otherwise; 0 when there is none. A text read into a string ends at a
// NUL, so every line after it would go unchecked.
int lineOfNul (const juce::MemoryBlock& bytes)
{
    const auto* b = static_cast<const juce::uint8*> (bytes.getData());
    const auto size = bytes.getSize();
    const bool utf16 = size >= 2 && ((b[0] == 0xff && b[1] == 0xfe) || (b[0] == 0xfe && b[1] == 0xff));
    const bool bigEndian = utf16 && b[0] == 0xfe;
    const size_t step = utf16 ? 2 : 1;
    int line = 1;
    for (size_t i = utf16 ? 2 : 0; i + step <= size; i += step)
    {
        const unsigned unit =
            utf16 ? (bigEndian ? (unsigned)(b[i] << 8 | b[i + 1]) : (unsigned)(b[i + 1] << 8 | b[i])) : (unsigned)b[i];
        if (unit == 0)
            return line;
        if (unit == '\n')
            ++line;
    }
    return 0;
}
} // namespace

juce::String readSettings (const juce::File& file, const juce::String& name, Settings& settings)
{
    juce::MemoryBlock bytes;
    if (!file.existsAsFile() || !file.loadFileAsData (bytes))
        return "cannot read the settings file \"" + shownPath (file) + "\"";
    if (const int line = lineOfNul (bytes); line > 0)
        return name + ":" + juce::String (line) + ": holds a NUL character (not a text file?)";
    return parseSettings (juce::String::createStringFromData (bytes.getData(), (int)bytes.getSize()), name, settings);
}

juce::String exportSettings (const juce::File& file, const Options& options)
{
    VoxProcessor processor;
    juce::StringArray warnings;
    if (auto error = applySettings (processor, options.preset, options.settings, warnings); error.isNotEmpty())
        return error;
    const auto index = findPreset (processor, options.preset);
    const auto preset = options.preset.isNotEmpty() && index ? processor.getProgramName (*index) : juce::String();
    if (!file.replaceWithText (settingsText (preset, settingsOf (processor)), false, false, "\n"))
        return "cannot write \"" + shownPath (file) + "\"";
    return {};
}
} // namespace render
