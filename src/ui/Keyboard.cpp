// The focus mark, the arrow-key rule of the switches and the keyboard toggle button.
#include "ui/Keyboard.h"

#include "ui/Palette.h"

namespace ui
{
// The 3 px stroke is centred on the outline and reaches 1.5 px outside it, so a caller must inset
// the path by that much to keep it from being clipped.
void paintFocusMark (juce::Graphics& g, const juce::Path& outline, juce::Colour accent)
{
    const auto lit = accent.interpolatedWith (colours::lamp, 0.55f);
    g.setColour (lit.withAlpha ((juce::uint8)0x4D));
    g.strokePath (outline, juce::PathStrokeType (3.0f));
    g.setColour (lit);
    g.strokePath (outline, juce::PathStrokeType (1.5f));
}

// Focus from a mouse click shows no mark; focus by Tab or from code does.
void FocusMark::gained (juce::Component& c, juce::Component::FocusChangeType cause)
{
    visible = cause != juce::Component::focusChangedByMouseClick;
    c.repaint();
}

void FocusMark::lost (juce::Component& c)
{
    visible = false;
    c.repaint();
}

// With a modifier held the result is 0, so combinations such as Ctrl + arrow stay free for other
// handlers.
int arrowDirection (const juce::KeyPress& key)
{
    if (key.getModifiers().isAnyModifierKeyDown())
        return 0;
    if (key.isKeyCode (juce::KeyPress::rightKey) || key.isKeyCode (juce::KeyPress::upKey))
        return 1;
    if (key.isKeyCode (juce::KeyPress::leftKey) || key.isKeyCode (juce::KeyPress::downKey))
        return -1;
    return 0;
}

KeyToggle::KeyToggle (const juce::String& text) : juce::ToggleButton (text) { setWantsKeyboardFocus (true); }

// Keeps a plain pointer for the title and the value text, so the parameter must outlive its use
// here. Null is allowed: the title stays as it was and the value reads On or Off.
void KeyToggle::setParameter (juce::RangedAudioParameter* p)
{
    parameter = p;
    if (p != nullptr)
        setTitle (p->getName (64));
}

bool KeyToggle::keyPressed (const juce::KeyPress& key)
{
    if (!isEnabled())
        return false;
    const int direction = arrowDirection (key);
    // These comparisons also require that no modifier is down.
    const bool flip = key == juce::KeyPress::spaceKey || key == juce::KeyPress::returnKey;
    if (direction == 0 && !flip)
        return false;
    // The click message reaches the attachment at once, which sets the parameter as one gesture.
    const bool on = flip ? !getToggleState() : direction > 0;
    // An arrow towards the state already set sends nothing, so no empty gesture arises, yet the
    // key still counts as handled and does not travel on to the parent.
    if (on != getToggleState())
        setToggleState (on, juce::sendNotificationSync);
    return true;
}

void KeyToggle::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // The mark goes on after the button, or the cap would cover it.
    juce::ToggleButton::paintButton (g, highlighted, down);
    if (showsFocusMark())
    {
        juce::Path outline;
        outline.addRoundedRectangle (getLocalBounds().toFloat().reduced (1.5f), 5.0f);
        paintFocusMark (g, outline, findColour (juce::ToggleButton::tickColourId));
    }
}

std::unique_ptr<juce::AccessibilityHandler> KeyToggle::createAccessibilityHandler()
{
    // A toggle button that also reports its parameter's value text.
    struct Handler : juce::AccessibilityHandler
    {
        // Press and toggle both act as a space key, so assistive tools follow the same path as the
        // keyboard, including the refusal when disabled. The value text is read afresh on each
        // query.
        explicit Handler (KeyToggle& b)
            : juce::AccessibilityHandler (
                  b, juce::AccessibilityRole::toggleButton,
                  juce::AccessibilityActions()
                      .addAction (juce::AccessibilityActionType::press,
                                  [&b] { b.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)); })
                      .addAction (juce::AccessibilityActionType::toggle,
                                  [&b] { b.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)); }),
                  Interfaces{std::make_unique<TextValue> (
                      [&b]
                      {
                          if (b.parameter != nullptr)
                              return b.parameter->getCurrentValueAsText();
                          return juce::String (b.getToggleState() ? "On" : "Off");
                      })}),
              button (b)
        {
        }

        juce::AccessibleState getCurrentState() const override
        {
            // Checkable is reported in both states, so that an off button is announced as
            // unchecked rather than as a plain button.
            auto state = juce::AccessibilityHandler::getCurrentState().withCheckable();
            return button.getToggleState() ? state.withChecked() : state;
        }

        KeyToggle& button;
    };
    return std::make_unique<Handler> (*this);
}
} // namespace ui
