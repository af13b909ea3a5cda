// A labelled rotary control bound to one plug-in parameter: caption above, dial and value box below.
#pragma once

#include "ui/Keyboard.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ui
{
class Knob : public juce::Component
{
public:
    // The rotary control of a knob. Takes the keyboard focus: the arrow keys move it by its
    // parameter's step, Page Up and Page Down by ten steps, Delete and Backspace return it to the
    // default, each as one host gesture. Reports the parameter's name and value text.
    class Dial : public juce::Slider
    {
    public:
        Dial();
        void bind (juce::RangedAudioParameter* p);
        bool keyPressed (const juce::KeyPress& key) override;
        void paint (juce::Graphics& g) override;
        void focusGained (FocusChangeType cause) override { mark.gained (*this, cause); }
        void focusLost (FocusChangeType) override { mark.lost (*this); }
        bool showsFocusMark() const { return mark.shown (*this); }

    private:
        juce::RangedAudioParameter* parameter = nullptr;
        FocusMark mark;
    };

    // Binds to the parameter `paramID` of `state`; an unknown ID leaves the dial unbound.
    Knob (juce::AudioProcessorValueTreeState& state, const juce::String& paramID, const juce::String& label,
          juce::Colour accent, bool bipolar);
    ~Knob() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The dial; public so the editor can give it a tooltip and the keyboard focus.
    Dial slider;

private:
    juce::String label;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
} // namespace ui
