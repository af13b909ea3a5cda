// The look and feel: lit scale dots of rotary sliders, the disabled knob, toggle-button lamps
// and hover, and the slider value box.
#include "Render.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float kPi = juce::MathConstants<float>::pi;
constexpr float kStart = 1.25f * kPi, kEnd = 2.75f * kPi;
const juce::Colour kAccentGreen{0xFF00FF00};

class LookTest : public ::testing::Test
{
protected:
    void SetUp() override { ui::installRackSkin(); }

    juce::Image rotary (int size, float position, bool bipolar, bool enabled = true)
    {
        juce::Slider slider;
        slider.setColour (juce::Slider::rotarySliderFillColourId, kAccentGreen);
        slider.getProperties().set ("bipolar", bipolar);
        slider.setEnabled (enabled);
        return uitest::paintInto (size, size,
                                  [&] (juce::Graphics& g)
                                  { look.drawRotarySlider (g, 0, 0, size, size, position, kStart, kEnd, slider); });
    }

    // Which of `count` evenly spaced scale positions show a lit dot.
    static std::vector<int> litDots (const juce::Image& image, int count)
    {
        const float c = (float)image.getWidth() * 0.5f, r = c - 3.0f - 1.5f;
        const auto lit = kAccentGreen.interpolatedWith (ui::colours::lamp, 0.55f);
        std::vector<int> result;
        for (int i = 0; i < count; ++i)
        {
            const float a = kStart + (float)i / (float)(count - 1) * (kEnd - kStart);
            const auto p = image.getPixelAt ((int)(c + r * std::sin (a)), (int)(c - r * std::cos (a)));
            if (uitest::near (p, lit, 40))
                result.push_back (i);
        }
        return result;
    }

    static std::vector<int> span (int first, int last)
    {
        std::vector<int> v;
        for (int i = first; i <= last; ++i)
            v.push_back (i);
        return v;
    }

    static std::vector<int> everyOther()
    {
        std::vector<int> v;
        for (int i = 0; i <= 20; i += 2)
            v.push_back (i);
        return v;
    }

    ui::DeviruLook look;
};
} // namespace

TEST_F (LookTest, RotaryScaleLightsTheDotsBetweenOriginAndValue)
{
    // Dots are probed at 21 positions; an 11-dot scale lights every other one.
    const struct
    {
        int size;
        float position;
        bool bipolar;
        std::vector<int> lit;
    } cases[]{
        {80, 0.0f, false, {}},            // unipolar at its start: nothing
        {80, 1.0f, false, span (0, 20)},  // r = 37: 21 dots, all lit
        {70, 1.0f, false, everyOther()},  // r = 32: 11 dots
        {80, 0.5f, false, span (0, 10)},  //
        {80, 0.5f, true, {}},             // bipolar at its centre: nothing
        {80, 0.502f, true, {}},           // within the dead band round the centre
        {80, 0.75f, true, span (10, 15)}, // from the centre dot to the value
        {80, 0.0f, true, span (0, 10)},   // at either end: from the centre outwards
        {80, 1.0f, true, span (10, 20)},  //
    };
    for (const auto& c : cases)
        EXPECT_EQ (litDots (rotary (c.size, c.position, c.bipolar), 21), c.lit)
            << c.size << " px, at " << c.position << (c.bipolar ? " bipolar" : "");
}

TEST_F (LookTest, DisabledRotaryLightsNothingDimsTheKnobAndItsPointer)
{
    const auto on = rotary (80, 1.0f, false, true);
    const auto off = rotary (80, 1.0f, false, false);
    EXPECT_TRUE (litDots (off, 21).empty());

    // The knob body at the centre: opaque when enabled, 60 % when disabled.
    EXPECT_EQ (on.getPixelAt (40, 40).getAlpha(), 255);
    EXPECT_NEAR (off.getPixelAt (40, 40).getAlpha(), 153, 3);

    // Along the pointer (value 1: angle 2.75 pi) half way out.
    const float k = 0.62f * 37.0f, a = kEnd;
    const int px = (int)std::lround (40.0f + 0.5f * k * std::sin (a)),
              py = (int)std::lround (40.0f - 0.5f * k * std::cos (a));
    EXPECT_TRUE (uitest::near (on.getPixelAt (px, py), ui::skinStore().pointer, 30));
    EXPECT_TRUE (uitest::near (off.getPixelAt (px, py), ui::colours::dim, 30));
}

namespace
{
// The toggle button drawn in a given state at a given size.
juce::Image toggle (ui::DeviruLook& look, int w, int h, bool on, bool highlighted, bool down, int margin = 0)
{
    juce::ToggleButton button ("Leveler");
    button.setColour (juce::ToggleButton::tickColourId, kAccentGreen);
    button.setToggleState (on, juce::dontSendNotification);
    button.setSize (w, h);
    return uitest::paintInto (w, h + 2 * margin,
                              [&] (juce::Graphics& g)
                              {
                                  g.setOrigin (0, margin);
                                  look.drawToggleButton (g, button, highlighted, down);
                              });
}

// How far the lit lamp's glow reaches: rows of the lamp's column tinted towards the lamp colour.
int lampReach (const juce::Image& image, int bh)
{
    const int column = (int)(1.0f + std::max (12.0f, 0.55f * (float)bh));
    return uitest::countPixels (image, {column, 0, 1, image.getHeight()},
                                [] (juce::Colour p)
                                {
                                    const float tint = (float)(p.getGreen() - std::max (p.getRed(), p.getBlue()));
                                    return tint * p.getFloatAlpha() > 12.0f;
                                });
}
} // namespace

TEST_F (LookTest, ToggleLampSizeIsClampedBetween7And11)
{
    // Drawn with room above and below, so that the glow is never cut off; lamp centres all fall
    // on half pixels.
    std::map<int, int> reach;
    for (const int bh : {15, 19, 25, 31, 41})
        reach[bh] = lampReach (toggle (look, 200, bh + 2, true, false, false, 20), bh);
    EXPECT_GT (reach[15], 0);
    EXPECT_EQ (reach[15], reach[19]) << "7-pixel lamp up to bh 19";
    EXPECT_LT (reach[19], reach[25]);
    EXPECT_LT (reach[25], reach[31]);
    EXPECT_EQ (reach[31], reach[41]) << "11-pixel lamp from bh 31";
    EXPECT_EQ (lampReach (toggle (look, 200, 30, false, false, false, 20), 28), 0) << "off: no lamp colour";
}

TEST_F (LookTest, ToggleShowsPressedCapWhenOnAndHoverOnlyWhenOff)
{
    const auto onIdle = toggle (look, 160, 30, true, false, false);
    const auto onHover = toggle (look, 160, 30, true, true, false);
    const auto offIdle = toggle (look, 160, 30, false, false, false);
    const auto offHover = toggle (look, 160, 30, false, true, false);
    const auto offDown = toggle (look, 160, 30, false, false, true);
    const auto all = onIdle.getBounds();
    EXPECT_EQ (uitest::countDifferences (onIdle, onHover, all), 0) << "no hover wash on a lit button";
    EXPECT_GT (uitest::countDifferences (offIdle, offHover, all), 0);

    // The key cap away from lamp and text: pressed whenever on or down.
    const juce::Rectangle<int> capStrip (120, 2, 30, 26);
    EXPECT_GT (uitest::countDifferences (onIdle, offIdle, capStrip, 2), 0);
    const auto onPlainCap = toggle (look, 160, 30, true, false, true);
    EXPECT_EQ (uitest::countDifferences (onIdle, onPlainCap, all), 0) << "on looks the same pressed or not";
    EXPECT_EQ (uitest::countDifferences (offDown, onIdle, capStrip.withTrimmedLeft (20)), 0);
}

TEST_F (LookTest, SliderValueBoxUsesPlateInkCentred)
{
    juce::Slider slider;
    std::unique_ptr<juce::Label> box (look.createSliderTextBox (slider));
    EXPECT_EQ (box->findColour (juce::Label::textColourId), ui::plateInk().withAlpha ((juce::uint8)0xD9));
    EXPECT_EQ (box->getJustificationType(), juce::Justification::centred);
    EXPECT_FLOAT_EQ (look.getLabelFont (*box).getHeight(), 12.5f);
}
