// The editor's look and feel: dotted-scale image knobs, key-cap toggle buttons with a lamp,
// engraved slider read-outs and the dark colours of text boxes, menus and tooltips.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{
class DeviruLook : public juce::LookAndFeel_V4
{
public:
    DeviruLook();
    ~DeviruLook() override;

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down) override;
    juce::Font getLabelFont (juce::Label& label) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
    juce::Label* createSliderTextBox (juce::Slider& slider) override;
};
} // namespace ui
