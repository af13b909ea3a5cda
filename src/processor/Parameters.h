// The 21 automatable parameters: their IDs, the texts hosts and controls show for a value and the
// values typed texts read as.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <optional>
#include <string_view>

namespace vox::ids
{
inline constexpr const char* lowCut = "low_cut";
inline constexpr const char* steep = "steep";
inline constexpr const char* breath = "breath";
inline constexpr const char* levelOn = "level_on";
inline constexpr const char* target = "target";
inline constexpr const char* range = "range";
inline constexpr const char* speed = "speed";
inline constexpr const char* essFreq = "ess_freq";
inline constexpr const char* ess = "ess";
inline constexpr const char* essListen = "ess_listen";
inline constexpr const char* comp = "comp";
inline constexpr const char* style = "style";
inline constexpr const char* body = "body";
inline constexpr const char* mud = "mud";
inline constexpr const char* presence = "presence";
inline constexpr const char* air = "air";
inline constexpr const char* warmth = "warmth";
inline constexpr const char* mix = "mix";
inline constexpr const char* output = "output";
inline constexpr const char* gainMatch = "gain_match";
inline constexpr const char* compare = "compare";
} // namespace vox::ids

// Value-to-text rules shared by the float parameters. Pure functions of the value.
namespace vox::valueText
{
juce::String percent (float v);
juce::String lowCut (float v);
juce::String kilohertz (float v);
juce::String decibel (float v);
juce::String plusMinusDecibel (float v);
juce::String signedDecibel (float v);
juce::String cut (float v);
juce::String rideTime (float v);

// The Leveler's ride time in seconds for a "speed" position of 0..100, and its inverse (a
// position outside 0..100 for a time outside 100 ms..2 s, +infinity for a time of zero or less).
double rideSeconds (double speedPosition);
double ridePosition (double seconds);
} // namespace vox::valueText

// Text-to-value rules of the float parameters, for values typed into a value box or a host's
// parameter field. Each reads back every text the matching value-to-text rule writes, and the
// plain numbers a user types in the unit shown; the result is in the parameter's own unit and
// may lie outside its range (the parameter clamps it). Text that names no value gives nullopt.
// Units are matched ignoring case and the spaces around them.
namespace vox::textValue
{
std::optional<float> percent (const juce::String& text);
std::optional<float> lowCut (const juce::String& text);
std::optional<float> kilohertz (const juce::String& text);
std::optional<float> decibel (const juce::String& text);
std::optional<float> plusMinusDecibel (const juce::String& text);
std::optional<float> cut (const juce::String& text);
std::optional<float> rideTime (const juce::String& text);
} // namespace vox::textValue

namespace vox::ids
{
// Every parameter ID in parameter order (index 0 is the first parameter a host sees).
inline constexpr std::array<const char*, 21> all { lowCut, steep, breath, levelOn, target, range, speed,
                                                  essFreq, ess, essListen, comp, style, body, mud,
                                                  presence, air, warmth, mix, output, gainMatch, compare };

constexpr int indexOf (std::string_view id)
{
    for (size_t i = 0; i < all.size(); ++i)
        if (id == all[i])
            return (int) i;
    return -1;
}
} // namespace vox::ids
