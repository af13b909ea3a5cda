// Builds the parameter layout and holds the value-to-text rules of the float parameters.
#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace vox::valueText
{
namespace
{
juce::String general (float v) { return juce::String (v); }
juce::String oneDecimal (double v) { return juce::String (v, 1); }
} // namespace

juce::String percent (float v) { return general (v) + "%"; }

juce::String lowCut (float v)
{
    constexpr float kOffBelowHz = 21.0f;
    return v < kOffBelowHz ? juce::String ("Off") : general (v) + " Hz";
}

juce::String kilohertz (float v) { return oneDecimal (v / 1000.0f) + " kHz"; }

juce::String decibel (float v) { return oneDecimal (v) + " dB"; }

juce::String plusMinusDecibel (float v) { return juce::String (juce::CharPointer_UTF8 ("\xc2\xb1")) + oneDecimal (v) + " dB"; }

juce::String signedDecibel (float v)
{
    constexpr float kPlusAbove = 0.04f;
    return (v > kPlusAbove ? "+" : "") + oneDecimal (v) + " dB";
}

juce::String cut (float v)
{
    constexpr float kOffBelowDb = 0.05f;
    return v < kOffBelowDb ? juce::String ("Off") : "-" + oneDecimal (v) + " dB";
}

double rideSeconds (double speedPosition)
{
    constexpr double kSlowestSeconds = 2.0, kFastestRatio = 0.05;
    return kSlowestSeconds * std::pow (kFastestRatio, speedPosition / 100.0);
}

juce::String rideTime (float v)
{
    const double t = rideSeconds (v);
    if (t >= 1.0)
        return oneDecimal (t) + " s";
    return juce::String (juce::roundToInt (t * 1000.0)) + " ms";
}
} // namespace vox::valueText

namespace
{
using TextFn = juce::String (*) (float);

std::unique_ptr<juce::AudioParameterFloat> floatParam (const char* id, const char* name, float min, float max, float step,
                                                       float skew, float defaultValue, const char* label, TextFn text)
{
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withLabel (label)
                          .withStringFromValueFunction ([text] (float v, int) { return text (v); });
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                        juce::NormalisableRange<float> (min, max, step, skew),
                                                        defaultValue, attributes);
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
    namespace id = vox::ids;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (floatParam (id::lowCut, "Low Cut", 20.0f, 400.0f, 1.0f, 0.4f, 80.0f, "Hz", t::lowCut),
                choiceParam (id::steep, "Low Cut Slope", { "12 dB", "24 dB" }),
                floatParam (id::breath, "De-Breath", 0.0f, 100.0f, 0.1f, 1.0f, 30.0f, "%", t::percent),
                switchParam (id::levelOn, "Leveler", true),
                floatParam (id::target, "Target Level", -30.0f, -8.0f, 0.1f, 1.0f, -18.0f, "dB", t::decibel),
                floatParam (id::range, "Ride Range", 0.0f, 18.0f, 0.1f, 1.0f, 9.0f, "dB", t::plusMinusDecibel),
                floatParam (id::speed, "Ride Speed", 0.0f, 100.0f, 0.1f, 1.0f, 50.0f, "", t::rideTime),
                floatParam (id::essFreq, "De-Ess Freq", 3000.0f, 10000.0f, 10.0f, 0.6f, 5500.0f, "Hz", t::kilohertz),
                floatParam (id::ess, "De-Ess", 0.0f, 100.0f, 0.1f, 1.0f, 40.0f, "%", t::percent),
                switchParam (id::essListen, "De-Ess Listen", false),
                floatParam (id::comp, "Compression", 0.0f, 100.0f, 0.1f, 1.0f, 40.0f, "%", t::percent),
                choiceParam (id::style, "Comp Style", { "Opto", "FET" }),
                floatParam (id::body, "Body", -6.0f, 6.0f, 0.1f, 1.0f, 0.0f, "dB", t::signedDecibel),
                floatParam (id::mud, "Mud Cut", 0.0f, 6.0f, 0.1f, 1.0f, 0.0f, "dB", t::cut),
                floatParam (id::presence, "Presence", -6.0f, 6.0f, 0.1f, 1.0f, 0.0f, "dB", t::signedDecibel),
                floatParam (id::air, "Air", -6.0f, 8.0f, 0.1f, 1.0f, 0.0f, "dB", t::signedDecibel),
                floatParam (id::warmth, "Warmth", 0.0f, 100.0f, 0.1f, 1.0f, 15.0f, "%", t::percent),
                floatParam (id::mix, "Mix", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, "%", t::percent),
                floatParam (id::output, "Output", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f, "dB", t::decibel),
                switchParam (id::gainMatch, "Gain Match", false),
                switchParam (id::compare, "Compare (Dry)", false));
    return layout;
}
