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
    // The rotary control of a knob. Takes the keyboard focus: the arrow keys move it by one step
    // of its value text (to the next multiple of that step), Shift with an arrow by the
    // parameter's finest step, Page Up and Page Down by ten text steps, Delete and Backspace
    // return it to the default, each as one host gesture. Reports the parameter's name and value
    // text.
    class Dial : public juce::Slider
    {
    public:
        Dial();
        // `shownStep`: one step of the value text in the parameter's unit; 0 takes the parameter's
        // finest step.
        void bind (juce::RangedAudioParameter* p, double shownStep);
        bool keyPressed (const juce::KeyPress& key) override;
        void paint (juce::Graphics& g) override;
        void focusGained (FocusChangeType cause) override { mark.gained (*this, cause); }
        void focusLost (FocusChangeType) override { mark.lost (*this); }
        bool showsFocusMark() const { return mark.shown (*this); }

    private:
        double finestStep() const;

        juce::RangedAudioParameter* parameter = nullptr;
        double textStep = 0.0;
        FocusMark mark;
    };

    // Binds to the parameter `paramID` of `state`; an unknown ID leaves the dial unbound.
    // `shownStep` is one step of the parameter's value text, in its unit (1 for "30%", 0.1 for
    // "-18.0 dB"); 0 takes the parameter's finest step.
    Knob (juce::AudioProcessorValueTreeState& state, const juce::String& paramID, const juce::String& label,
          juce::Colour accent, bool bipolar, double shownStep = 0.0);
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
