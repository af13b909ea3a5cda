// The knob component: binding, dial settings, layout and caption.
#include "ui/Knob.h"
#include "ui/Compat.h"

#include "ui/Skin.h"

namespace ui
{
namespace
{
constexpr float kPi = juce::MathConstants<float>::pi;
constexpr int kDragPixelsForFullRange = 220;
constexpr int kCaptionHeight = 18;
constexpr int kValueBoxHeight = 18;
} // namespace

Knob::Knob (juce::AudioProcessorValueTreeState& state, const juce::String& paramID, const juce::String& caption,
            juce::Colour accent, bool bipolar)
    : label (caption)
{
    auto* parameter = state.getParameter (paramID);
    if (parameter != nullptr)
        attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, state.undoManager);

    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setRotaryParameters (1.25f * kPi, 2.75f * kPi, true);
    slider.setColour (juce::Slider::rotarySliderFillColourId, accent);
    slider.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    slider.setVelocityBasedMode (false);
    slider.setMouseDragSensitivity (kDragPixelsForFullRange);
    slider.getProperties().set ("bipolar", bipolar);
    if (parameter != nullptr)
        slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()));
    addAndMakeVisible (slider);
}

Knob::~Knob() = default;

void Knob::resized()
{
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, getWidth(), kValueBoxHeight);
    const int top = std::min (getHeight(), kCaptionHeight);
    slider.setBounds (0, top, getWidth(), getHeight() - top);
}

void Knob::paint (juce::Graphics& g)
{
    const auto colour =
        isEnabled() ? plateInk().withAlpha ((juce::uint8)0xE6) : plateInkDim().withAlpha ((juce::uint8)0x80);
    // A caption wider than a narrow knob closes up its letter spacing rather than lose letters,
    // as a section title does.
    const auto caption = label.toUpperCase();
    auto font = engraved (10.0f, true, 0.2f);
    if (compat::stringWidth (font, caption) > (float) getWidth())
        font = engraved (10.0f, true, 0.08f);
    plateText (g, caption, {0.0f, 0.0f, (float)getWidth(), (float)std::min (getHeight(), 16)},
               juce::Justification::centred, font, colour);
}
} // namespace ui
