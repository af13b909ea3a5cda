// The parameter set as hosts and controls see it: order, names, ranges, defaults, value texts.
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
struct Expected
{
    const char* id;
    const char* name;
    const char* defaultText;
    const char* label;
};

// Parameter order is what hosts store automation against: it must never change.
const Expected kTable[] = {
    { "low_cut", "Low Cut", "80 Hz", "Hz" },
    { "steep", "Low Cut Slope", "12 dB", "" },
    { "breath", "De-Breath", "30%", "%" },
    { "level_on", "Leveler", "On", "" },
    { "target", "Target Level", "-18.0 dB", "dB" },
    { "range", "Ride Range", "\xc2\xb1" "9.0 dB", "dB" },
    { "speed", "Ride Speed", "447 ms", "" },
    { "ess_freq", "De-Ess Freq", "5.5 kHz", "Hz" },
    { "ess", "De-Ess", "40%", "%" },
    { "ess_listen", "De-Ess Listen", "Off", "" },
    { "comp", "Compression", "40%", "%" },
    { "style", "Comp Style", "Opto", "" },
    { "body", "Body", "0.0 dB", "dB" },
    { "mud", "Mud Cut", "Off", "dB" },
    { "presence", "Presence", "0.0 dB", "dB" },
    { "air", "Air", "0.0 dB", "dB" },
    { "warmth", "Warmth", "15%", "%" },
    { "mix", "Mix", "100%", "%" },
    { "output", "Output", "0.0 dB", "dB" },
    { "gain_match", "Gain Match", "Off", "" },
    { "compare", "Compare (Dry)", "Off", "" },
};

juce::String textAt (VoxProcessor& p, const char* id, float value)
{
    auto* param = p.parameters.getParameter (id);
    return param->getText (param->convertTo0to1 (value), 0);
}
} // namespace

TEST (Parameters, FreshInstanceListsAllTwentyOneInOrderAtTheirDefaults)
{
    VoxProcessor p;
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), 21);
    for (int i = 0; i < 21; ++i)
    {
        SCOPED_TRACE (kTable[i].id);
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->paramID, kTable[i].id);
        EXPECT_EQ (param->getName (100), juce::String (juce::CharPointer_UTF8 (kTable[i].name)));
        EXPECT_EQ (param->getCurrentValueAsText(), juce::String (juce::CharPointer_UTF8 (kTable[i].defaultText)));
        EXPECT_EQ (param->getLabel(), kTable[i].label);
        EXPECT_EQ (param->getValue(), param->getDefaultValue());
        EXPECT_EQ (param->getVersionHint(), 1);
        EXPECT_TRUE (param->isAutomatable());
    }
}

TEST (Parameters, ValueTexts)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    const Case cases[] = {
        { "low_cut", 20, "Off" },          { "low_cut", 21, "21 Hz" },       { "low_cut", 400, "400 Hz" },
        { "mud", 0, "Off" },               { "mud", 0.1f, "-0.1 dB" },       { "mud", 6, "-6.0 dB" },
        { "body", 0, "0.0 dB" },           { "body", 0.1f, "+0.1 dB" },      { "body", -0.1f, "-0.1 dB" },
        { "presence", 2.5f, "+2.5 dB" },   { "air", 8, "+8.0 dB" },          { "air", -6, "-6.0 dB" },
        { "output", 24, "24.0 dB" },       { "output", -24, "-24.0 dB" },    { "target", -30, "-30.0 dB" },
        { "target", -8, "-8.0 dB" },       { "range", 0, "\xc2\xb1" "0.0 dB" }, { "range", 18, "\xc2\xb1" "18.0 dB" },
        { "speed", 0, "2.0 s" },           { "speed", 20, "1.1 s" },         { "speed", 23.1f, "1.0 s" },
        { "speed", 23.2f, "998 ms" },      { "speed", 50, "447 ms" },        { "speed", 70, "246 ms" },
        { "speed", 100, "100 ms" },        { "ess_freq", 3000, "3.0 kHz" },  { "ess_freq", 10000, "10.0 kHz" },
        { "ess_freq", 5500, "5.5 kHz" },   { "mix", 100, "100%" },           { "breath", 33.3f, "33.3%" },
        { "breath", 0, "0%" },             { "warmth", 15, "15%" },          { "steep", 1, "24 dB" },
        { "style", 1, "FET" },             { "level_on", 0, "Off" },         { "compare", 1, "On" },
    };
    VoxProcessor p;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " = " + juce::String (c.value));
        EXPECT_EQ (textAt (p, c.id, c.value), juce::String (juce::CharPointer_UTF8 (c.text)));
    }
}

TEST (Parameters, RangesStepsAndSkews)
{
    VoxProcessor p;
    auto* essFreq = p.parameters.getParameter ("ess_freq");
    EXPECT_NEAR (essFreq->convertFrom0to1 (0.5f), 5205.0f, 10.0f);
    EXPECT_NEAR (essFreq->getDefaultValue(), 0.539f, 0.001f);
    EXPECT_EQ (std::fmod (essFreq->convertFrom0to1 (0.377f), 10.0f), 0.0f); // 10 Hz steps

    auto* lowCut = p.parameters.getParameter ("low_cut");
    EXPECT_NEAR (lowCut->convertFrom0to1 (0.5f), 87.0f, 1.0f);
    EXPECT_NEAR (lowCut->getDefaultValue(), 0.478f, 0.001f);

    struct Range
    {
        const char* id;
        float min, max;
    };
    for (const auto& r : { Range { "air", -6, 8 }, Range { "body", -6, 6 }, Range { "mud", 0, 6 }, Range { "output", -24, 24 },
                           Range { "target", -30, -8 }, Range { "range", 0, 18 }, Range { "speed", 0, 100 } })
    {
        SCOPED_TRACE (r.id);
        const auto& range = p.parameters.getParameter (r.id)->getNormalisableRange();
        EXPECT_EQ (range.start, r.min);
        EXPECT_EQ (range.end, r.max);
    }
}

TEST (Parameters, TypedTextUsesTheFrameworkParsing)
{
    VoxProcessor p;
    auto* lowCut = p.parameters.getParameter ("low_cut");
    EXPECT_EQ (lowCut->convertFrom0to1 (lowCut->getValueForText ("Off")), 20.0f);
    EXPECT_EQ (lowCut->convertFrom0to1 (lowCut->getValueForText ("120 Hz")), 120.0f);
    auto* style = p.parameters.getParameter ("style");
    EXPECT_EQ (style->getValueForText ("FET"), 1.0f);
}
