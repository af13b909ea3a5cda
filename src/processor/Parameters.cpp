// Builds the parameter layout and holds the value-to-text and text-to-value rules of the float
// parameters.
#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace
{
constexpr float kLowCutOffBelowHz = 21.0f, kLowestLowCutHz = 20.0f; // the low cut's "Off" setting
constexpr float kCutOffBelowDb = 0.05f;
constexpr double kSlowestRideSeconds = 2.0, kFastestRideRatio = 0.05;

juce::String plusMinusSign() { return juce::String (juce::CharPointer_UTF8 ("\xc2\xb1")); }
} // namespace

namespace vox::valueText
{
namespace
{
juce::String general (float v) { return juce::String (v); }
juce::String oneDecimal (double v) { return juce::String (v, 1); }
} // namespace

juce::String percent (float v) { return general (v) + "%"; }

juce::String lowCut (float v) { return v < kLowCutOffBelowHz ? juce::String ("Off") : general (v) + " Hz"; }

juce::String kilohertz (float v) { return oneDecimal (v / 1000.0f) + " kHz"; }

juce::String decibel (float v) { return oneDecimal (v) + " dB"; }

juce::String plusMinusDecibel (float v) { return plusMinusSign() + oneDecimal (v) + " dB"; }

juce::String signedDecibel (float v)
{
    constexpr float kPlusAbove = 0.04f;
    return (v > kPlusAbove ? "+" : "") + oneDecimal (v) + " dB";
}

juce::String cut (float v) { return v < kCutOffBelowDb ? juce::String ("Off") : "-" + oneDecimal (v) + " dB"; }

double rideSeconds (double speedPosition)
{
    return kSlowestRideSeconds * std::pow (kFastestRideRatio, speedPosition / 100.0);
}

double ridePosition (double seconds)
{
    if (! (seconds > 0.0))
        return std::numeric_limits<double>::infinity();
    return 100.0 * std::log (seconds / kSlowestRideSeconds) / std::log (kFastestRideRatio);
}

juce::String rideTime (float v)
{
    const double t = rideSeconds (v);
    if (t >= 1.0)
        return oneDecimal (t) + " s";
    return juce::String (juce::roundToInt (t * 1000.0)) + " ms";
}
} // namespace vox::valueText

namespace vox::textValue
{
namespace
{
// A number in the framework's notation (a point for decimals, whatever the locale) and the text
// after it, trimmed and in lower case.
struct Reading
{
    double number;
    juce::String unit;
};

// Read with std::from_chars, which reports a number it cannot hold (an exponent of any size)
// instead of overflowing: "5e-4294967295" and "5e4294967296" name no value. A leading "+" is
// allowed, as people type it before gains.
std::optional<Reading> read (const juce::String& text)
{
    const std::string utf8 = text.trimStart().toStdString();
    const char* start = utf8.data();
    const char* const last = utf8.data() + utf8.size();
    if (start != last && *start == '+' && (start + 1 == last || start[1] != '-'))
        ++start;
    double number = 0.0;
    const auto [end, error] = std::from_chars (start, last, number, std::chars_format::general);
    if (error != std::errc() || ! std::isfinite (number))
        return std::nullopt;
    return Reading { number, juce::String::fromUTF8 (end, (int) (last - end)).trim().toLowerCase() };
}

struct Unit
{
    const char* name; // lower case; "" for a bare number
    double scale;     // to the parameter's own unit
};

// The number in the parameter's unit when the text ends in one of `units`.
std::optional<double> inUnits (const std::optional<Reading>& reading, std::initializer_list<Unit> units)
{
    if (reading)
        for (const auto& unit : units)
            if (reading->unit == unit.name)
                return reading->number * unit.scale;
    return std::nullopt;
}

std::optional<float> toFloat (std::optional<double> v)
{
    constexpr double kLargest = std::numeric_limits<float>::max();
    if (! v)
        return std::nullopt;
    return static_cast<float> (std::clamp (*v, -kLargest, kLargest));
}

std::optional<double> magnitude (std::optional<double> v)
{
    if (v)
        return std::abs (*v);
    return v;
}

bool isOff (const juce::String& text) { return text.trim().equalsIgnoreCase ("Off"); }

std::optional<double> dB (const juce::String& text) { return inUnits (read (text), { { "db", 1.0 }, { "", 1.0 } }); }
} // namespace

std::optional<float> percent (const juce::String& text)
{
    return toFloat (inUnits (read (text), { { "%", 1.0 }, { "", 1.0 } }));
}

std::optional<float> lowCut (const juce::String& text)
{
    if (isOff (text))
        return kLowestLowCutHz;
    return toFloat (inUnits (read (text), { { "hz", 1.0 }, { "", 1.0 }, { "khz", 1000.0 }, { "k", 1000.0 } }));
}

std::optional<float> kilohertz (const juce::String& text)
{
    // A bare number below 1000 reads in kHz, the unit the text shows ("6.5"), and one from 1000 on
    // in Hz ("6500"): the range is 3..10 kHz, so no number below 1000 is a frequency in range in
    // Hz, and none from 1000 on is one in kHz.
    constexpr double kBareHertzFrom = 1000.0;
    const auto reading = read (text);
    const double bareScale = reading && reading->number < kBareHertzFrom ? 1000.0 : 1.0;
    return toFloat (inUnits (reading, { { "khz", 1000.0 }, { "k", 1000.0 }, { "hz", 1.0 }, { "", bareScale } }));
}

// Target Level and Output, and the signed Body, Presence and Air: "-18.0 dB", "+2.5 dB", "-18".
std::optional<float> decibel (const juce::String& text) { return toFloat (dB (text)); }

// Ride Range: "±6.0 dB", "+/-6", "6 dB"; the range is a distance either way, so "-6" is 6 too.
std::optional<float> plusMinusDecibel (const juce::String& text)
{
    auto rest = text.trimStart();
    for (const auto& sign : { plusMinusSign(), juce::String ("+/-") })
        if (rest.startsWith (sign))
        {
            rest = rest.substring (sign.length());
            break;
        }
    return toFloat (magnitude (dB (rest)));
}

// Mud Cut: "Off", "-3.0 dB", "-3" or "3"; a cut is a cut whichever sign is typed.
std::optional<float> cut (const juce::String& text)
{
    if (isOff (text))
        return 0.0f;
    return toFloat (magnitude (dB (text)));
}

// Ride Speed shows a time, never its 0..100 position, so typed numbers are times too: "447 ms",
// "1.2 s", and bare numbers as a user reading "447 ms" or "1.2 s" types them: below 10 in
// seconds ("1.2"), from 10 on in milliseconds ("500"). The ride times run from 100 ms to 2 s, so
// no number from 2 to 100 is a time in range in either unit. The time becomes the position that
// rides at it (the parameter snaps it to the nearest step); times of zero or less give the
// fastest ride.
std::optional<float> rideTime (const juce::String& text)
{
    constexpr double kBareMillisecondsFrom = 10.0;
    const auto reading = read (text);
    const double bareScale = reading && reading->number < kBareMillisecondsFrom ? 1.0 : 0.001;
    const auto seconds = inUnits (reading, { { "s", 1.0 }, { "sec", 1.0 }, { "ms", 0.001 }, { "", bareScale } });
    if (! seconds)
        return std::nullopt;
    return toFloat (valueText::ridePosition (*seconds));
}
} // namespace vox::textValue

namespace
{
using TextFn = juce::String (*) (float);
using ParseFn = std::optional<float> (*) (const juce::String&);

std::unique_ptr<juce::AudioParameterFloat> floatParam (const char* id, const char* name, float min, float max, float step,
                                                       float skew, float defaultValue, const char* label, TextFn text,
                                                       ParseFn parse)
{
    // Hosts and value boxes apply whatever the text-to-value function returns; it has no way to
    // refuse. Text that names no value ("abc", a unit of another kind) returns the parameter's
    // current value, so that a typing slip leaves the setting where it was instead of moving it
    // to 0 (clamped to the range), which is what the framework's default reading makes of it.
    auto self = std::make_shared<juce::AudioParameterFloat*> (nullptr);
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withLabel (label)
                          .withStringFromValueFunction ([text] (float v, int) { return text (v); })
                          .withValueFromStringFunction ([parse, self] (const juce::String& typed) {
                              if (const auto v = parse (typed))
                                  return *v;
                              return (*self)->get();
                          });
    auto parameter = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                                  juce::NormalisableRange<float> (min, max, step, skew),
                                                                  defaultValue, attributes);
    *self = parameter.get();
    return parameter;
}

std::unique_ptr<juce::AudioParameterChoice> choiceParam (const char* id, const char* name, juce::StringArray items)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, items, 0);
}

std::unique_ptr<juce::AudioParameterBool> switchParam (const char* id, const char* name, bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout VoxProcessor::createLayout()
{
    namespace t = vox::valueText;
    namespace v = vox::textValue;
    namespace id = vox::ids;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (floatParam (id::lowCut, "Low Cut", 20.0f, 400.0f, 1.0f, 0.4f, 80.0f, "Hz", t::lowCut, v::lowCut),
                choiceParam (id::steep, "Low Cut Slope", { "12 dB", "24 dB" }),
                floatParam (id::breath, "De-Breath", 0.0f, 100.0f, 0.1f, 1.0f, 30.0f, "%", t::percent, v::percent),
                switchParam (id::levelOn, "Leveler", true),
                floatParam (id::target, "Target Level", -30.0f, -8.0f, 0.1f, 1.0f, -18.0f, "dB", t::decibel, v::decibel),
                floatParam (id::range, "Ride Range", 0.0f, 18.0f, 0.1f, 1.0f, 9.0f, "dB", t::plusMinusDecibel, v::plusMinusDecibel),
                floatParam (id::speed, "Ride Speed", 0.0f, 100.0f, 0.1f, 1.0f, 50.0f, "", t::rideTime, v::rideTime),
                floatParam (id::essFreq, "De-Ess Freq", 3000.0f, 10000.0f, 10.0f, 0.6f, 5500.0f, "Hz", t::kilohertz, v::kilohertz),
                floatParam (id::ess, "De-Ess", 0.0f, 100.0f, 0.1f, 1.0f, 40.0f, "%", t::percent, v::percent),
                switchParam (id::essListen, "De-Ess Listen", false),
                floatParam (id::comp, "Compression", 0.0f, 100.0f, 0.1f, 1.0f, 40.0f, "%", t::percent, v::percent),
                choiceParam (id::style, "Comp Style", { "Opto", "FET" }),
                floatParam (id::body, "Body", -6.0f, 6.0f, 0.1f, 1.0f, 0.0f, "dB", t::signedDecibel, v::decibel),
                floatParam (id::mud, "Mud Cut", 0.0f, 6.0f, 0.1f, 1.0f, 0.0f, "dB", t::cut, v::cut),
                floatParam (id::presence, "Presence", -6.0f, 6.0f, 0.1f, 1.0f, 0.0f, "dB", t::signedDecibel, v::decibel),
                floatParam (id::air, "Air", -6.0f, 8.0f, 0.1f, 1.0f, 0.0f, "dB", t::signedDecibel, v::decibel),
                floatParam (id::warmth, "Warmth", 0.0f, 100.0f, 0.1f, 1.0f, 15.0f, "%", t::percent, v::percent),
                floatParam (id::mix, "Mix", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, "%", t::percent, v::percent),
                floatParam (id::output, "Output", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f, "dB", t::decibel, v::decibel),
                switchParam (id::gainMatch, "Gain Match", false),
                switchParam (id::compare, "Compare (Dry)", false));
    return layout;
}
