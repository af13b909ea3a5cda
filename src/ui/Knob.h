// A labelled rotary control bound to one plug-in parameter: caption above, dial and value box below.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ui
{
class Knob : public juce::Component
{
public:
    // Binds to the parameter `paramID` of `state`; an unknown ID leaves the dial unbound.
    Knob (juce::AudioProcessorValueTreeState& state, const juce::String& paramID, const juce::String& label,
          juce::Colour accent, bool bipolar);
    ~Knob() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The dial; public so the editor can give it a tooltip.
    juce::Slider slider;

private:
    juce::String label;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
} // namespace ui
