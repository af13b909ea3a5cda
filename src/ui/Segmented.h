// A row of key-cap segments bound to one choice or on/off parameter. With the keyboard focus,
// Space steps to the next segment (wrapping) and the arrows to the neighbouring one.
#pragma once

#include "ui/Keyboard.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{
class Segmented : public juce::Component, public juce::SettableTooltipClient
{
public:
    Segmented (juce::RangedAudioParameter& parameter, const juce::StringArray& labels, juce::Colour accent);
    ~Segmented() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override { mark.gained (*this, cause); }
    void focusLost (FocusChangeType) override { mark.lost (*this); }
    bool showsFocusMark() const { return mark.shown (*this); }

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void select (int segment);

    int segmentAt (int x) const;

    juce::StringArray labels;
    juce::Colour accent;
    int selected = 0;
    int hover = -1;
    juce::ParameterAttachment attachment;
    juce::RangedAudioParameter& parameter;
    FocusMark mark;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Segmented)
};
} // namespace ui
