// Knob and segmented switch bound to a real processor's parameters: gestures the host sees,
// following host changes, layout and dimming.
#include "Render.h"

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Each test builds a knob or a segmented switch on the fixture's own processor. setFromHost plays
// the host's side, changing a parameter that the control must then follow; for the user's side,
// mouse events go straight to the control's handlers while a uitest::HostSpy records what reaches
// the processor. Where a start value is set first, the spy is created afterwards, so that change
// isn't recorded. litSegment reads a switch's state from its pixels. GoogleTest makes a new
// fixture for every test, so parameter values don't carry over.
class ControlTest : public ::testing::Test
{
protected:
    void SetUp() override { ui::installRackSkin(); }

    // The id must exist: getParameter returns null for an unknown one, and the result is
    // dereferenced here.
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameters.getParameter (id); }
    int indexOf (const char* id) { return parameter (id).getParameterIndex(); }
    float value (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }

    // Takes v in the parameter's own units, such as 85 for "comp", and normalises it because
    // setValueNotifyingHost expects 0 to 1. It opens no gesture, so a spy sees a change without a
    // begin or end.
    void setFromHost (const char* id, float v)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (v));
    }

    VoxProcessor processor;
};
} // namespace

TEST_F (ControlTest, KnobDoubleClickReturnsToTheDefaultAsAHostGesture)
{
    ui::Knob knob (processor.parameters, "comp", "Amount", juce::Colours::red, false);
    knob.setSize (80, 130);
    setFromHost ("comp", 85.0f);
    ASSERT_FLOAT_EQ ((float)knob.slider.getValue(), 85.0f) << "the dial follows the host";

    uitest::HostSpy host (processor);
    knob.slider.mouseDoubleClick (uitest::mouseAt (knob.slider, {40, 40}, juce::ModifierKeys::leftButtonModifier, 2));

    const int comp = indexOf ("comp");
    // getDefaultValue is normalised while value() is in the parameter's units, hence the
    // conversion.
    EXPECT_FLOAT_EQ (value ("comp"), parameter ("comp").convertFrom0to1 (parameter ("comp").getDefaultValue()));
    EXPECT_EQ (host.begins, juce::Array<int>{comp});
    EXPECT_EQ (host.ends, juce::Array<int>{comp});
    EXPECT_TRUE (host.changes.contains (comp));
}

TEST_F (ControlTest, KnobOnAnUnknownIdChangesNothing)
{
    ui::Knob knob (processor.parameters, "no_such_id", "Nothing", juce::Colours::red, false);
    knob.setSize (80, 130);
    uitest::HostSpy host (processor);
    // With no parameter to supply a range or default, the slider must match a plain juce::Slider.
    EXPECT_FALSE (knob.slider.isDoubleClickReturnEnabled());
    EXPECT_EQ (knob.slider.getMinimum(), juce::Slider().getMinimum());
    EXPECT_EQ (knob.slider.getMaximum(), juce::Slider().getMaximum());

    // The synchronous notification reaches listeners before setValue returns, so a change passed
    // on to the host would already be in the spy. 7 lies within a plain slider's 0 to 10 and is
    // kept as it is.
    knob.slider.setValue (7.0, juce::sendNotificationSync);
    knob.slider.mouseDoubleClick (uitest::mouseAt (knob.slider, {40, 40}, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_TRUE (host.changes.isEmpty());
    EXPECT_TRUE (host.begins.isEmpty());
    EXPECT_DOUBLE_EQ (knob.slider.getValue(), 7.0);
}

TEST_F (ControlTest, KnobLaysOutCaptionDialAndValueBox)
{
    ui::Knob knob (processor.parameters, "comp", "Amount", juce::Colours::red, false);
    // The caption takes up to 18 pixels and the dial the rest: 130 - 18 = 112. At height 10 the
    // caption takes everything, leaving the dial at y 10 with height 0. One knob goes through all
    // sizes, so each resize must lay it out afresh.
    const struct
    {
        int w, h;
        juce::Rectangle<int> slider;
    } cases[]{
        {80, 130, {0, 18, 80, 112}}, {52, 233, {0, 18, 52, 215}}, {80, 18, {0, 18, 80, 0}}, {80, 10, {0, 10, 80, 0}}};
    for (const auto& c : cases)
    {
        knob.setSize (c.w, c.h);
        EXPECT_EQ (knob.slider.getBounds(), c.slider) << c.w << " x " << c.h;
        EXPECT_EQ (knob.slider.getTextBoxHeight(), 18);
        EXPECT_EQ (knob.slider.getTextBoxWidth(), c.w);
        EXPECT_TRUE (knob.slider.isTextBoxEditable());
    }
}

TEST_F (ControlTest, DisablingTheParentDimsTheCaption)
{
    juce::Component parent;
    parent.setSize (100, 140);
    ui::Knob knob (processor.parameters, "comp", "Amount", juce::Colours::red, false);
    parent.addAndMakeVisible (knob);
    knob.setBounds (0, 0, 100, 140);
    const auto plate = juce::Colour (0xFFDEDEDE);
    // Calls the knob's paint directly, so the child slider isn't drawn and only the caption can
    // darken the plate, whose own brightness is about 0.87.
    auto darkestCaptionPixel = [&]
    {
        const auto image = uitest::paintInto (
            100, 16, [&] (juce::Graphics& g) { knob.paint (g); }, plate);
        float darkest = 1.0f;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 100; ++x)
                darkest = std::min (darkest, image.getPixelAt (x, y).getBrightness());
        return darkest;
    };
    const float enabled = darkestCaptionPixel();
    // Only the parent is disabled; JUCE's isEnabled is also false for a child of a disabled
    // parent.
    parent.setEnabled (false);
    const float disabled = darkestCaptionPixel();
    EXPECT_LT (enabled, 0.3f);
    EXPECT_GT (disabled, enabled + 0.15f);
}

namespace
{
// The segment whose indicator bar is lit, or -1.
int litSegment (ui::Segmented& s, juce::Colour accent)
{
    const auto image = uitest::snapshot (s);
    const auto lit = accent.interpolatedWith (ui::colours::lamp, 0.55f);
    // Callers must pass a switch with two labels. At width 130 the pitch is 64.5, so the probes
    // fall at x 34 and 99.
    const int n = 2;
    const float pitch = (float)(s.getWidth() - 1) / n;
    int found = -1;
    // A second lit bar turns the result into 99, which matches no expected index, so two lit
    // segments fail the test too.
    for (int i = 0; i < n; ++i)
        if (uitest::near (image.getPixelAt ((int)(2.5f + (i + 0.5f) * pitch), 7), lit, 30))
            found = found < 0 ? i : 99;
    return found;
}
} // namespace

TEST_F (ControlTest, SegmentedFollowsTheParameterWithoutAClick)
{
    ui::Segmented style (parameter ("style"), {"OPTO", "FET"}, juce::Colours::cyan);
    style.setSize (130, 26);
    EXPECT_EQ (litSegment (style, juce::Colours::cyan), 0);
    uitest::HostSpy host (processor);
    setFromHost ("style", 1.0f);
    EXPECT_EQ (litSegment (style, juce::Colours::cyan), 1);
    setFromHost ("style", 0.0f);
    EXPECT_EQ (litSegment (style, juce::Colours::cyan), 0);
    EXPECT_TRUE (host.begins.isEmpty()) << "following the host sends no gesture";
}

TEST_F (ControlTest, SegmentedClickSendsOneGestureOnlyWhenTheSegmentChanges)
{
    ui::Segmented steep (parameter ("steep"), {"12 dB", "24 dB"}, juce::Colours::orange);
    steep.setSize (138, 26);
    const int id = indexOf ("steep");
    // The rows depend on their order, since each click starts from the value the previous one
    // left: -40 counts as a change only because the switch then stands at 1.
    const struct
    {
        float x;
        float expectedValue;
        int gestures;
    } clicks[]{
        {30.0f, 0.0f, 0},  // the selected segment: nothing
        {100.0f, 1.0f, 1}, // the other one: one complete gesture
        {100.0f, 1.0f, 0}, // again: nothing
        {-40.0f, 0.0f, 1}, // left of the first segment counts as the first
        {400.0f, 1.0f, 1}, // right of the last counts as the last
    };
    for (const auto& c : clicks)
    {
        // A new spy for each click keeps the gesture counts per click.
        uitest::HostSpy host (processor);
        steep.mouseDown (uitest::mouseAt (steep, {c.x, 12.0f}));
        EXPECT_EQ (value ("steep"), c.expectedValue) << "click at " << c.x;
        EXPECT_EQ (host.begins.size(), c.gestures) << "click at " << c.x;
        EXPECT_EQ (host.ends.size(), c.gestures) << "click at " << c.x;
        if (c.gestures > 0)
        {
            EXPECT_EQ (host.begins[0], id);
        }
        EXPECT_EQ (litSegment (steep, juce::Colours::orange), (int)c.expectedValue);
    }
}

TEST_F (ControlTest, SegmentedWithoutLabelsDrawsOnlyItsBaseAndIgnoresClicks)
{
    ui::Segmented empty (parameter ("steep"), {}, juce::Colours::orange);
    empty.setSize (138, 26);
    uitest::HostSpy host (processor);
    empty.mouseMove (uitest::mouseAt (empty, {100.0f, 12.0f}));
    // With two labels, a click at x 100 would select the second segment and set 1, so a value
    // still at 0 shows the click did nothing.
    empty.mouseDown (uitest::mouseAt (empty, {100.0f, 12.0f}));
    EXPECT_TRUE (host.begins.isEmpty());
    EXPECT_EQ (value ("steep"), 0.0f);
    const auto image = uitest::snapshot (empty);
    const auto base = juce::Colour (0xFF0B0B0C);
    // The rectangle leaves out a 3-pixel border on every side of the 138 x 26 switch, so the
    // base's edge isn't compared.
    EXPECT_EQ (uitest::countPixels (image, {3, 3, 132, 20}, [&] (juce::Colour p) { return p != base; }), 0);
}

TEST_F (ControlTest, SegmentedHoverBrightensOnlyAnUnselectedSegment)
{
    ui::Segmented style (parameter ("style"), {"OPTO", "FET"}, juce::Colours::cyan);
    style.setSize (130, 26);
    const auto idle = uitest::snapshot (style);
    style.mouseMove (uitest::mouseAt (style, {10.0f, 12.0f}));
    EXPECT_EQ (uitest::countDifferences (idle, uitest::snapshot (style), idle.getBounds()), 0) << "selected segment";
    style.mouseMove (uitest::mouseAt (style, {120.0f, 12.0f}));
    const auto hovered = uitest::snapshot (style);
    // The two halves leave out columns 64 and 65, where the segments meet.
    EXPECT_GT (uitest::countDifferences (idle, hovered, {66, 0, 64, 26}), 0);
    EXPECT_EQ (uitest::countDifferences (idle, hovered, {0, 0, 64, 26}), 0);
    style.mouseExit (uitest::mouseAt (style, {200.0f, 12.0f}));
    EXPECT_EQ (uitest::countDifferences (idle, uitest::snapshot (style), idle.getBounds()), 0);
}
