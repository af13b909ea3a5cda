// Keyboard focus and screen-reader support shared by the kit's controls: the focus mark, the
// value text a control reports, and the toggle button that answers Space and the arrows.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ui
{
// Draws the kit's focus mark along `outline`: a soft lamp-lit glow and a thin lit line in the
// control's accent.
void paintFocusMark (juce::Graphics& g, const juce::Path& outline, juce::Colour accent);

// Remembers whether a control's keyboard focus should show: it does when the focus came from the
// keyboard (or was given directly), not when a mouse click brought it.
class FocusMark
{
public:
    void gained (juce::Component& c, juce::Component::FocusChangeType cause);
    void lost (juce::Component& c);
    bool shown (const juce::Component& c) const { return visible && c.hasKeyboardFocus (false); }

private:
    bool visible = false;
};

// The value a control reports to the platform's screen reader, as text. Read-only unless a
// setter is given.
class TextValue : public juce::AccessibilityTextValueInterface
{
public:
    explicit TextValue (std::function<juce::String()> get, std::function<void (const juce::String&)> set = {})
        : getter (std::move (get)), setter (std::move (set))
    {
    }

    bool isReadOnly() const override { return setter == nullptr; }
    juce::String getCurrentValueAsString() const override { return getter(); }
    void setValueAsString (const juce::String& text) override
    {
        if (setter != nullptr)
            setter (text);
    }

private:
    std::function<juce::String()> getter;
    std::function<void (const juce::String&)> setter;
};

// Which way a key moves a switch: +1 for Right and Up, -1 for Left and Down, 0 for any other key.
int arrowDirection (const juce::KeyPress& key);

// A key-cap toggle bound to an on/off parameter through a button attachment. Space and Return
// toggle it, Right and Up switch it on, Left and Down off, each as one host gesture (the
// attachment's click). It reports the parameter's text ("On", "Off") as its value.
class KeyToggle : public juce::ToggleButton
{
public:
    explicit KeyToggle (const juce::String& text);

    // The parameter whose name and value text the button reports; set by its owner.
    void setParameter (juce::RangedAudioParameter* p);

    bool keyPressed (const juce::KeyPress& key) override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void focusGained (FocusChangeType cause) override { mark.gained (*this, cause); }
    void focusLost (FocusChangeType) override { mark.lost (*this); }
    bool showsFocusMark() const { return mark.shown (*this); }

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    juce::RangedAudioParameter* parameter = nullptr;
    FocusMark mark;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyToggle)
};
} // namespace ui
