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
constexpr int kStepsPerPage = 10;
} // namespace

Knob::Dial::Dial() { setWantsKeyboardFocus (true); }

void Knob::Dial::bind (juce::RangedAudioParameter* p, double shownStep)
{
    parameter = p;
    if (p != nullptr)
        setTitle (p->getName (64));
    textStep = shownStep > 0.0 ? shownStep : finestStep();
}

double Knob::Dial::finestStep() const
{
    if (parameter == nullptr)
        return 0.0;
    const auto& range = parameter->getNormalisableRange();
    return range.interval > 0.0f ? range.interval : (range.end - range.start) / 100.0;
}

namespace
{
// The value `steps` text steps away from `value` (up for a positive count): the first step goes
// to the next multiple of `step` that way, so a value between two shown ones lands on a shown one.
double stepsAway (double value, double step, int steps)
{
    constexpr double kOnAMultiple = 1e-4; // of a step: float noise in a value that is on one
    const double position = value / step;
    const double nearest = std::round (position);
    const double from = std::abs (position - nearest) < kOnAMultiple
                            ? nearest
                            : (steps > 0 ? std::floor (position) : std::ceil (position));
    return (from + steps) * step;
}
} // namespace

bool Knob::Dial::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (parameter == nullptr || !isEnabled() || mods.isCommandDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;
    const auto& range = parameter->getNormalisableRange();
    double target = getValue();
    // Shift is this control's own modifier: the arrow's way is read from the key alone.
    if (const int direction = arrowDirection (juce::KeyPress (key.getKeyCode())); direction != 0)
        target = mods.isShiftDown() ? target + direction * finestStep() : stepsAway (target, textStep, direction);
    else if (mods.isShiftDown())
        return false;
    else if (key.isKeyCode (juce::KeyPress::pageUpKey))
        target = stepsAway (target, textStep, kStepsPerPage);
    else if (key.isKeyCode (juce::KeyPress::pageDownKey))
        target = stepsAway (target, textStep, -kStepsPerPage);
    else if (key.isKeyCode (juce::KeyPress::deleteKey) || key.isKeyCode (juce::KeyPress::backspaceKey))
        target = range.convertFrom0to1 (parameter->getDefaultValue());
    else
        return false;

    // The attachment passes the new value on at once; the gesture brackets it for the host.
    parameter->beginChangeGesture();
    setValue (range.snapToLegalValue ((float)juce::jlimit ((double)range.start, (double)range.end, target)),
              juce::sendNotificationSync);
    parameter->endChangeGesture();
    return true;
}

void Knob::Dial::paint (juce::Graphics& g)
{
    juce::Slider::paint (g);
    if (!showsFocusMark())
        return;
    // A ring just outside the scale dots.
    const auto area = getLookAndFeel().getSliderLayout (*this).sliderBounds.toFloat();
    const float radius = std::min (area.getWidth(), area.getHeight()) / 2.0f - 2.0f;
    juce::Path ring;
    ring.addEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (area.getCentre()));
    paintFocusMark (g, ring, findColour (juce::Slider::rotarySliderFillColourId));
}

Knob::Knob (juce::AudioProcessorValueTreeState& state, const juce::String& paramID, const juce::String& caption,
            juce::Colour accent, bool bipolar, double shownStep)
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
    slider.bind (parameter, shownStep);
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
    if (compat::stringWidth (font, caption) > (float)getWidth())
        font = engraved (10.0f, true, 0.08f);
    plateText (g, caption, {0.0f, 0.0f, (float)getWidth(), (float)std::min (getHeight(), 16)},
               juce::Justification::centred, font, colour);
}
} // namespace ui
