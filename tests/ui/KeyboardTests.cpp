// The kit's controls under the keyboard: the values keys produce and the host gestures around
// them. (What they report to screen readers needs a window: the editor's tests check it.)
#include "Render.h"

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
class KeyboardTest : public ::testing::Test
{
protected:
    void SetUp() override { ui::installRackSkin(); }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameters.getParameter (id); }
    float value (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }
    void setFromHost (const char* id, float v)
    {
        parameter (id).setValueNotifyingHost (parameter (id).convertTo0to1 (v));
    }

    // One complete host gesture on the parameter: begin, set, end.
    juce::StringArray gestureOn (const char* id)
    {
        const juce::String index (parameter (id).getParameterIndex());
        return {"begin " + index, "set " + index, "end " + index};
    }

    VoxProcessor processor;
};

const juce::KeyPress kRight (juce::KeyPress::rightKey), kLeft (juce::KeyPress::leftKey), kUp (juce::KeyPress::upKey),
    kDown (juce::KeyPress::downKey), kPageUp (juce::KeyPress::pageUpKey), kPageDown (juce::KeyPress::pageDownKey),
    kDelete (juce::KeyPress::deleteKey), kBackspace (juce::KeyPress::backspaceKey), kSpace (juce::KeyPress::spaceKey),
    kReturn (juce::KeyPress::returnKey);
} // namespace

TEST_F (KeyboardTest, KnobKeysMoveByTheShownStepAsHostGestures)
{
    // An arrow moves to the next multiple of the knob's shown step (1 % for Compression, 100 Hz
    // for the de-esser's frequency); Shift with an arrow moves by the parameter's step (0.1 %,
    // 10 Hz); a page is ten shown steps; Delete and Backspace go to the default. Without a shown
    // step (Low Cut here) the parameter's step is the shown one.
    const juce::KeyPress kShiftRight (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0),
        kShiftDown (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0);
    struct Case
    {
        const char* id;
        double shownStep;
        float start;
        juce::KeyPress key;
        float expected;
    };
    const Case cases[] = {
        {"comp", 1.0, 50.0f, kRight, 51.0f},
        {"comp", 1.0, 50.0f, kUp, 51.0f},
        {"comp", 1.0, 50.0f, kLeft, 49.0f},
        {"comp", 1.0, 50.0f, kDown, 49.0f},
        {"comp", 1.0, 50.3f, kRight, 51.0f},
        {"comp", 1.0, 50.3f, kLeft, 50.0f},
        {"comp", 1.0, 50.0f, kShiftRight, 50.1f},
        {"comp", 1.0, 50.0f, kShiftDown, 49.9f},
        {"comp", 1.0, 50.0f, kPageUp, 60.0f},
        {"comp", 1.0, 50.0f, kPageDown, 40.0f},
        {"comp", 1.0, 50.0f, kDelete, 40.0f},
        {"comp", 1.0, 50.0f, kBackspace, 40.0f},
        {"comp", 1.0, 99.5f, kPageUp, 100.0f},
        {"low_cut", 0.0, 80.0f, kRight, 81.0f},
        {"low_cut", 0.0, 80.0f, kPageDown, 70.0f},
        {"low_cut", 0.0, 150.0f, kDelete, 80.0f},
        {"ess_freq", 100.0, 5500.0f, kRight, 5600.0f},
        {"ess_freq", 100.0, 5500.0f, kShiftRight, 5510.0f},
        {"ess_freq", 100.0, 5500.0f, kPageUp, 6500.0f},
        {"output", 0.1, -3.0f, kBackspace, 0.0f},
        {"output", 0.1, -3.0f, kUp, -2.9f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " from " + juce::String (c.start) + " key " + c.key.getTextDescription());
        ui::Knob knob (processor.parameters, c.id, "Caption", juce::Colours::red, false, c.shownStep);
        knob.setSize (80, 130);
        setFromHost (c.id, c.start);

        uitest::HostSpy host (processor);
        EXPECT_TRUE (knob.slider.keyPressed (c.key));
        EXPECT_NEAR (value (c.id), c.expected, 1e-3f);
        EXPECT_EQ (host.events, gestureOn (c.id));
    }
}

TEST_F (KeyboardTest, KnobIgnoresOtherKeysAndArrowsWithControlOrAlt)
{
    ui::Knob knob (processor.parameters, "comp", "Amount", juce::Colours::red, false, 1.0);
    knob.setSize (80, 130);
    uitest::HostSpy host (processor);
    for (const auto& key :
         {juce::KeyPress ('a'), juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys::ctrlModifier, 0),
          juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys::altModifier, 0),
          juce::KeyPress (juce::KeyPress::pageUpKey, juce::ModifierKeys::shiftModifier, 0),
          juce::KeyPress (juce::KeyPress::tabKey)})
        EXPECT_FALSE (knob.slider.keyPressed (key)) << key.getTextDescription();
    EXPECT_TRUE (host.events.isEmpty());
    EXPECT_FLOAT_EQ (value ("comp"), 40.0f);

    ui::Knob unbound (processor.parameters, "no_such_id", "Nothing", juce::Colours::red, false);
    EXPECT_FALSE (unbound.slider.keyPressed (kRight));
}

TEST_F (KeyboardTest, SwitchesChangeWithSpaceAndTheArrowsAsHostGestures)
{
    // Space steps on and wraps; the arrows step to a neighbour and stop at the ends, sending
    // nothing when there is nowhere to go.
    ui::Segmented style (parameter ("style"), {"OPTO", "FET"}, juce::Colours::cyan);
    style.setSize (130, 26);
    struct Step
    {
        juce::KeyPress key;
        float expected;
        bool changes;
    };
    for (const auto& s :
         {Step{kRight, 1.0f, true}, Step{kRight, 1.0f, false}, Step{kUp, 1.0f, false}, Step{kLeft, 0.0f, true},
          Step{kDown, 0.0f, false}, Step{kSpace, 1.0f, true}, Step{kSpace, 0.0f, true}})
    {
        SCOPED_TRACE (s.key.getTextDescription());
        uitest::HostSpy host (processor);
        EXPECT_TRUE (style.keyPressed (s.key));
        EXPECT_EQ (value ("style"), s.expected);
        EXPECT_EQ (host.events, s.changes ? gestureOn ("style") : juce::StringArray());
    }
    EXPECT_FALSE (style.keyPressed (juce::KeyPress ('x')));
}

TEST_F (KeyboardTest, ToggleButtonsChangeWithSpaceReturnAndTheArrowsAsHostGestures)
{
    ui::KeyToggle leveler ("LEVELER");
    leveler.setParameter (&parameter ("level_on"));
    juce::AudioProcessorValueTreeState::ButtonAttachment attachment (processor.parameters, "level_on", leveler);
    leveler.setSize (200, 28);
    ASSERT_EQ (value ("level_on"), 1.0f);

    struct Step
    {
        juce::KeyPress key;
        float expected;
        bool changes;
    };
    for (const auto& s : {Step{kSpace, 0.0f, true}, Step{kLeft, 0.0f, false}, Step{kRight, 1.0f, true},
                          Step{kUp, 1.0f, false}, Step{kDown, 0.0f, true}, Step{kReturn, 1.0f, true}})
    {
        SCOPED_TRACE (s.key.getTextDescription());
        uitest::HostSpy host (processor);
        EXPECT_TRUE (leveler.keyPressed (s.key));
        EXPECT_EQ (value ("level_on"), s.expected);
        EXPECT_EQ (host.events, s.changes ? gestureOn ("level_on") : juce::StringArray());
    }
}
