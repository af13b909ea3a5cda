// The parameter set as hosts and controls see it: order, names, ranges, defaults, value texts
// and the values typed texts read as.
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// One row for each parameter, in the processor's order. The row number is compared with the
// parameter index, so moving a row changes what the test demands.
struct Expected
{
    const char* id;
    const char* name;
    // This is the full text with its unit. Where a hex escape comes before a digit, the literal is
    // split in two, because the compiler would otherwise read the digit as part of the escape.
    const char* defaultText;
    // The unit reported apart from the text. It is empty for switches and choices, and for Ride
    // Speed, whose text changes between seconds and milliseconds.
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

// Takes a value in the parameter's own unit and goes through the normalised form, as a host does,
// so the text is that of the value after clamping and snapping.
juce::String textOf (const juce::RangedAudioParameter& param, float value)
{
    return param.getText (param.convertTo0to1 (value), 0);
}

juce::String textAt (VoxProcessor& p, const char* id, float value) { return textOf (*p.parameters.getParameter (id), value); }

// The value a parameter takes for `value` or for a typed text, in its own unit after it snaps.
float snapped (const juce::RangedAudioParameter& param, float value)
{
    // Clamps to the range and snaps to the step by a round trip through 0 to 1. Expected values
    // take this path too, so that they can be compared exactly with what readBack() returns.
    return param.convertFrom0to1 (param.convertTo0to1 (value));
}

// getValueForText() gives a normalised value, which is turned back into the parameter's unit here.
// Nothing is written to the parameter.
float readBack (const juce::RangedAudioParameter& param, const juce::String& text)
{
    return param.convertFrom0to1 (param.getValueForText (text));
}
} // namespace

TEST (Parameters, FreshInstanceListsAllTwentyOneInOrderAtTheirDefaults)
{
    VoxProcessor p;
    const auto& params = p.getParameters();
    // This has to stop the test on failure, because the loop below indexes both the parameters and
    // the table up to 20.
    ASSERT_EQ (params.size(), 21);
    for (int i = 0; i < 21; ++i)
    {
        SCOPED_TRACE (kTable[i].id);
        // getParameters() hands out base class pointers, and the id is only reachable through the
        // ranged type.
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
        // In the parameter's own unit, which is not always what the text shows: Mud Cut stores a
        // positive 6 and shows "-6.0 dB", and Ride Speed stores a position from 0 to 100 and shows
        // a time.
        float value;
        // The Ride Speed texts fit 2000 ms times 0.05 to the power of position / 100: position 50
        // gives 447 ms. The unit changes at one second, so 23.1 (about 1001 ms) shows "1.0 s" and
        // 23.2 (about 998 ms) shows "998 ms".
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
    // The middle of the control lies well below the middle of the range, 6500 Hz, which gives the
    // lower frequencies more travel. The number fits a skew of 0.6: 0.5 to the power of 1 / 0.6 is
    // about 0.315, and 0.315 of 7000 Hz above 3000 Hz is about 5205 Hz.
    EXPECT_NEAR (essFreq->convertFrom0to1 (0.5f), 5205.0f, 10.0f);
    EXPECT_NEAR (essFreq->getDefaultValue(), 0.539f, 0.001f);
    // An arbitrary position that falls between two steps, at about 4377 Hz before snapping, so a
    // remainder of zero shows that the conversion snaps.
    EXPECT_EQ (std::fmod (essFreq->convertFrom0to1 (0.377f), 10.0f), 0.0f); // 10 Hz steps

    auto* lowCut = p.parameters.getParameter ("low_cut");
    // Fits a skew of 0.4 over 20 to 400 Hz: 0.5 to the power of 2.5 is about 0.177, and 0.177 of
    // 380 Hz above 20 Hz is about 87 Hz.
    EXPECT_NEAR (lowCut->convertFrom0to1 (0.5f), 87.0f, 1.0f);
    EXPECT_NEAR (lowCut->getDefaultValue(), 0.478f, 0.001f);

    struct Range
    {
        const char* id;
        float min, max;
    };
    // These are the stored limits, so Mud Cut runs from 0 to 6 although its texts are negative.
    for (const auto& r : { Range { "air", -6, 8 }, Range { "body", -6, 6 }, Range { "mud", 0, 6 }, Range { "output", -24, 24 },
                           Range { "target", -30, -8 }, Range { "range", 0, 18 }, Range { "speed", 0, 100 } })
    {
        SCOPED_TRACE (r.id);
        const auto& range = p.parameters.getParameter (r.id)->getNormalisableRange();
        EXPECT_EQ (range.start, r.min);
        EXPECT_EQ (range.end, r.max);
    }
}

TEST (Parameters, TypedTextForLowCutAndChoices)
{
    VoxProcessor p;
    auto* lowCut = p.parameters.getParameter ("low_cut");
    // "Off" is the text of the lowest position, so typing it must lead back to 20 Hz and not count
    // as text without a number.
    EXPECT_EQ (lowCut->convertFrom0to1 (lowCut->getValueForText ("Off")), 20.0f);
    EXPECT_EQ (lowCut->convertFrom0to1 (lowCut->getValueForText ("120 Hz")), 120.0f);
    auto* style = p.parameters.getParameter ("style");
    // With two choices the second one sits at the normalised value 1.
    EXPECT_EQ (style->getValueForText ("FET"), 1.0f);
}

TEST (Parameters, EveryDisplayedTextReadsBackToAValueShowingIt)
{
    // Over every step of every float parameter: the value its text reads back as shows that same
    // text. Where the texts tell the steps apart that value is the step itself. De-Ess Freq shows
    // 100 Hz steps and reads a text back as the value it names ("5.5 kHz" as 5500 Hz); Ride
    // Speed shows rounded times and reads one back as the position nearest that time.
    VoxProcessor p;
    // Counted so that a parameter that changes its type can't drop out of the loop below
    // unnoticed.
    int floats = 0;
    for (auto* base : p.getParameters())
    {
        auto* param = dynamic_cast<juce::AudioParameterFloat*> (base);
        if (param == nullptr)
            continue;
        ++floats;
        SCOPED_TRACE (param->paramID);
        const auto& range = param->getNormalisableRange();
        // For these two parameters several steps can share a text, so the exact step can't be
        // demanded back.
        const bool isEssFreq = param->paramID == "ess_freq", oneToOne = ! isEssFreq && param->paramID != "speed";
        // The division is done in floating point and may land just beside a whole number;
        // truncating could then lose the last step. De-Ess Freq, for example, has 7000 / 10 = 700
        // steps, which makes 701 values with both ends.
        const int steps = juce::roundToInt ((range.end - range.start) / range.interval);
        for (int k = 0; k <= steps; ++k)
        {
            // Multiplying from the start of the range avoids the error that adding the interval
            // again and again would build up, and snapping gives the value the parameter would
            // really hold.
            const float value = snapped (*param, range.start + (float) k * range.interval);
            const auto text = textOf (*param, value);
            const float back = readBack (*param, text);
            // An assertion, so that a broken text conversion stops at the first bad step instead
            // of reporting hundreds.
            ASSERT_EQ (textOf (*param, back), text) << value;
            if (oneToOne)
            {
                ASSERT_EQ (back, value) << text;
            }
            if (isEssFreq)
            {
                // For example, 5480 Hz shows "5.5 kHz", and that text must read back as 5500 Hz,
                // not as the 5480 it came from.
                ASSERT_EQ (back, snapped (*param, text.getFloatValue() * 1000.0f)) << text;
            }
        }
    }
    // The 21 parameters less the six switches and choices: steep, level_on, ess_listen, style,
    // gain_match and compare.
    EXPECT_EQ (floats, 15);
}

TEST (Parameters, TypedTextsInTheUnitsShown)
{
    struct Case
    {
        const char* id;
        const char* text;
        // The expected value after clamping. "999" for De-Ess Freq means 999 kHz and ends at
        // 10000, while "1000" means 1000 Hz and ends at 3000. For Ride Speed "9.9" is 9.9 s,
        // slower than the 2 s limit, so position 0, and "10" is 10 ms, so position 100.
        float value;
    };
    const Case cases[] = {
        // A bare number below 1000 is in kHz as shown, from 1000 on in Hz.
        { "ess_freq", "6.5 kHz", 6500 }, { "ess_freq", "6.5", 6500 },   { "ess_freq", "6500 Hz", 6500 },
        { "ess_freq", "6500", 6500 },    { "ess_freq", "6.5k", 6500 },  { "ess_freq", " 7.25KHZ ", 7250 },
        { "ess_freq", "12 kHz", 10000 }, { "ess_freq", "999", 10000 },  { "ess_freq", "1000", 3000 },
        { "ess_freq", "6.5e3 hz", 6500 },
        // Times: a bare number below 10 is in seconds, from 10 on in milliseconds.
        { "speed", "447 ms", 50 },       { "speed", "500 ms", 46.3f },  { "speed", "0.5 s", 46.3f },
        { "speed", "500", 46.3f },       { "speed", "1.2 s", 17.1f },   { "speed", "1.2", 17.1f },
        { "speed", "2.0 s", 0 },         { "speed", "1.0 s", 23.1f },   { "speed", "998ms", 23.2f },
        { "speed", "100 ms", 100 },      { "speed", "5 s", 0 },         { "speed", "50 ms", 100 },
        { "speed", "9.9", 0 },           { "speed", "10", 100 },        { "speed", "0 ms", 100 },
        { "speed", "1 sec", 23.1f },
        { "mud", "-3", 3 },              { "mud", "3", 3 },             { "mud", "-3 dB", 3 },
        { "mud", "-3.0 dB", 3 },         { "mud", "Off", 0 },           { "mud", "off", 0 },
        { "mud", "-7 dB", 6 },           { "mud", "0", 0 },
        { "low_cut", "Off", 20 },        { "low_cut", " OFF ", 20 },    { "low_cut", "120 Hz", 120 },
        { "low_cut", "120", 120 },       { "low_cut", "0.2 kHz", 200 }, { "low_cut", "10", 20 },
        { "range", "\xc2\xb1" "6.0 dB", 6 }, { "range", "6", 6 },       { "range", "+6 dB", 6 },
        { "range", "-6 dB", 6 },         { "range", "+/-6", 6 },        { "range", "\xc2\xb1" "0.0 dB", 0 },
        { "range", "20", 18 },
        { "body", "+2.5 dB", 2.5f },     { "body", "2.5", 2.5f },       { "body", "-1.5 dB", -1.5f },
        { "presence", "+6", 6 },         { "air", "+8.0 dB", 8 },       { "air", "9", 8 },
        { "target", "-18.0 dB", -18 },   { "target", "-20 db", -20 },   { "output", "24.0 dB", 24 },
        { "output", "+3 dB", 3 },        { "output", "-6", -6 },
        { "mix", "73%", 73 },            { "mix", "73", 73 },           { "warmth", "33.3 %", 33.3f },
        { "breath", "150%", 100 },       { "comp", "-5", 0 },
    };
    VoxProcessor p;
    for (const auto& c : cases)
    {
        const juce::String text (juce::CharPointer_UTF8 (c.text));
        SCOPED_TRACE (juce::String (c.id) + " <- \"" + text + "\"");
        const auto& param = *p.parameters.getParameter (c.id);
        // Both sides pass through the same float conversions, so exact equality holds even for
        // values such as 46.3 that a float can't represent exactly.
        EXPECT_EQ (readBack (param, text), snapped (param, c.value));
    }
}

TEST (Parameters, TextThatNamesNoValueLeavesTheParameterWhereItIs)
{
    struct Case
    {
        const char* id;
        // Texts with no number, a unit the parameter doesn't take, a number that isn't finite, or
        // stray characters around a valid one. None of them may be read in part.
        const char* text;
    };
    const Case cases[] = {
        { "mix", "abc" },        { "mix", "" },         { "mix", "Off" },       { "mix", "5 dB" },
        { "ess_freq", "6.5 MHz" }, { "speed", "fast" }, { "speed", "5 Hz" },    { "body", "nan" },
        { "output", "inf dB" },  { "range", "\xc2\xb1" }, { "mud", "- 3" },     { "low_cut", "1e999 Hz" },
        { "target", "-18 dB!" },
        // Exponents past what any number can hold: neither wrapped around nor read as a bare 5.
        { "output", "5e-4294967295" }, { "mix", "5e-4294967295" }, { "mix", "5e4294967296" },
        { "output", "-5e+99999999999999999999 dB" },
    };
    VoxProcessor p;
    for (const auto& c : cases)
    {
        const juce::String text (juce::CharPointer_UTF8 (c.text));
        SCOPED_TRACE (juce::String (c.id) + " <- \"" + text + "\"");
        auto& param = *p.parameters.getParameter (c.id);
        // Moves the parameter to a known position first, so that a conversion falling back to the
        // default or to an end of the range would be noticed.
        param.setValueNotifyingHost (0.37f);
        // getValueForText() has to return something even for useless text, and the value that
        // changes nothing is the parameter's present position.
        EXPECT_EQ (readBack (param, text), param.convertFrom0to1 (0.37f));
    }
}
