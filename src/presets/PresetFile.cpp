// Reading and writing settings text.
#include "presets/PresetFile.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace presets
{
namespace
{
// Turns settings text into checked id and value pairs, and such pairs back into text. A file
// passes the size and NUL checks before parseSettings goes through it line by line and stops at
// the first error. Values are checked there but kept as text; valuesOf converts them to numbers
// for the bank. Functions that can fail return the reason as a string, and an empty string means
// success.
bool parseNumber (const juce::String& text, float& value)
{
    const auto t = text.trim();
    if (t.isEmpty())
        return false;
    const auto* start = t.toRawUTF8();
    char* end = nullptr;
    const double v = std::strtod (start, &end);
    // The whole text has to be used up, so "12 dB" is refused, and so are "inf" and "nan", which
    // strtod accepts. `value` is written only on success.
    if (end == start || *end != '\0' || !std::isfinite (v))
        return false;
    value = (float)v;
    return true;
}

// The line (from 1) of the first NUL character in a file's bytes, read as UTF-16 after its byte
// order mark and as bytes otherwise; 0 when there is none. A text read into a string ends at a
// NUL, so every line after it would go unchecked.
int lineOfNul (const juce::MemoryBlock& bytes)
{
    const auto* b = static_cast<const juce::uint8*> (bytes.getData());
    const auto size = bytes.getSize();
    const bool utf16 = size >= 2 && ((b[0] == 0xff && b[1] == 0xfe) || (b[0] == 0xfe && b[1] == 0xff));
    const bool bigEndian = utf16 && b[0] == 0xfe;
    // UTF-16 is read in whole units because a plain letter holds a zero byte there: "a" is 61 00
    // in little-endian order, and a bytewise search would report it as a NUL.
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

std::optional<int> findFactory (const std::vector<Preset>& list, const juce::String& nameOrIndex)
{
    const auto text = nameOrIndex.trim();
    // Text of digits alone is taken as an index and never tried as a name. The length limit below
    // keeps an overflowing number from landing on a valid index, so "0003" finds preset 3 but
    // "00003" finds none.
    if (text.containsOnly ("0123456789") && text.isNotEmpty())
    {
        const int index = text.getIntValue();
        if (text.length() <= 4 && index < (int)list.size())
            return index;
        return std::nullopt;
    }
    for (size_t i = 0; i < list.size(); ++i)
        if (text.equalsIgnoreCase (list[i].category + ": " + list[i].name) || text.equalsIgnoreCase (list[i].name))
            return (int)i;
    return std::nullopt;
}

juce::String readValue (const juce::RangedAudioParameter& parameter, const juce::String& text, float& value)
{
    // Choice names come before numbers, so a choice whose name is itself a number is matched by
    // name. The match is case-sensitive; other text falls through to parseNumber, which lets a
    // choice be given by its index.
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter);
        choice != nullptr && choice->choices.contains (text.trim()))
    {
        value = (float)choice->choices.indexOf (text.trim());
        return {};
    }
    if (!parseNumber (text, value))
        return "value \"" + text + "\" for " + parameter.paramID + " is not a number";
    return {};
}

juce::String rangeText (const juce::RangedAudioParameter& p)
{
    const auto& r = p.getNormalisableRange();
    return juce::String (r.start) + " .. " + juce::String (r.end);
}

juce::String valueText (const juce::RangedAudioParameter& parameter, float value)
{
    // A value set from text goes through the parameter's normalised range, which can move it by
    // a rounding step: the text is the shortest that lands on `value` again.
    char text[64] = {};
    // Tries the fewest decimals first: for 2.5 on a 0.1 grid, no decimals gives a whole number
    // that does not land on 2.5, and one decimal gives "2.5", which does.
    for (int decimals = 0; decimals <= 9; ++decimals)
    {
        std::snprintf (text, sizeof (text), "%.*f", decimals, (double)value);
        if (const auto v = (float)std::strtod (text, nullptr);
            parameter.convertFrom0to1 (parameter.convertTo0to1 (v)) == value)
            return juce::String (text) == "-0" ? juce::String ("0") : juce::String (text);
    }
    // Reached when no text lands on `value`, for instance because it is off the parameter's grid.
    // to_chars writes no terminator, so the length is passed on.
    const auto end = std::to_chars (text, text + sizeof (text) - 1, value).ptr;
    return juce::String (text, (size_t)(end - text));
}

juce::String parseSettings (const juce::String& text, const juce::String& name, const Bank& bank, Settings& settings)
{
    const auto lines = juce::StringArray::fromLines (text);
    juce::StringArray seen;
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto where = name + ":" + juce::String (i + 1) + ": ";
        // A # starts a comment anywhere in the line, so a value cannot contain one.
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
            if (!findFactory (bank.presets, value))
                return where + "unknown preset \"" + value + "\"";
            settings.preset = value;
            continue;
        }
        const auto* parameter = bank.parameters.getParameter (id);
        if (parameter == nullptr)
            return where + "unknown parameter id \"" + id + "\"";
        float number = 0.0f;
        if (auto error = readValue (*parameter, value, number); error.isNotEmpty())
            return where + error;
        const auto& range = parameter->getNormalisableRange();
        // Refused rather than clamped, unlike normalisedFrom: with a range of 20 .. 400, a value
        // of 500 is an error.
        if (number < range.start || number > range.end)
            return where + id + " = " + value + " is outside " + rangeText (*parameter);
        // Pairs are appended and nothing clears `settings`, so after an error it still holds the
        // lines accepted before it.
        settings.values.emplace_back (id, value);
    }
    return {};
}

juce::String readSettingsFile (const juce::File& file, const juce::String& name, const Bank& bank, Settings& settings)
{
    if (!file.existsAsFile())
        return "no such file";
    juce::FileInputStream in (file);
    if (!in.openedOk())
        return "cannot be read";
    juce::MemoryBlock bytes;
    // One byte past the limit tells a file that grew while it was read from one at the limit.
    in.readIntoMemoryBlock (bytes, (ssize_t)(kMaxSettingsBytes + 1));
    if ((juce::int64)bytes.getSize() > kMaxSettingsBytes)
        return "is too large (more than " + juce::String (kMaxSettingsBytes / 1024) + " KB)";
    if (const int line = lineOfNul (bytes); line > 0)
        return name + ":" + juce::String (line) + ": holds a NUL character (not a text file?)";
    return parseSettings (juce::String::createStringFromData (bytes.getData(), (int)bytes.getSize()), name, bank,
                          settings);
}

juce::String settingsText (const juce::String& preset, const ValueTexts& values)
{
    juce::String text =
        "# rorad-render settings: id = value in the parameter's own unit (see rorad-render --list-params)\n";
    if (preset.isNotEmpty())
        text << "preset = " << preset << "\n";
    // Nothing is escaped, so a value holding a # or a line break would not read back whole.
    for (const auto& [id, value] : values)
        text << id << " = " << value << "\n";
    return text;
}

// Keeps the order of the lines, since the bank applies values in sequence. The numbers are in the
// parameter's unit, not normalised, and `settings.preset` is not part of the result.
std::vector<Value> valuesOf (const Settings& settings, const Bank& bank)
{
    std::vector<Value> values;
    for (const auto& [id, text] : settings.values)
        if (const auto* parameter = bank.parameters.getParameter (id))
            if (float v = 0.0f; readValue (*parameter, text, v).isEmpty())
                values.push_back ({id, v});
    return values;
}
} // namespace presets
