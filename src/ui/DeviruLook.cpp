// Drawing of rotary sliders and toggle buttons, and the look and feel's colour scheme.
#include "ui/DeviruLook.h"

#include "ui/Painters.h"
#include "ui/Palette.h"
#include "ui/Skin.h"

#include <cmath>

namespace ui
{
namespace
{
// A point at `radius` from `centre` along `angle`, measured clockwise from twelve o'clock.
juce::Point<float> polar (juce::Point<float> centre, float radius, float angle)
{
    // Screen y grows downwards, hence the minus on the cosine: angle 0 gives a point straight
    // above the centre, and a quarter turn (pi / 2) one straight to its right.
    return {centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle)};
}

// An accent moved 55 % of the way to the lamp colour, shared by the knobs' lit dots and the
// buttons' lamps so that both glow in the same tint for the same accent.
juce::Colour lampTint (juce::Colour accent) { return accent.interpolatedWith (colours::lamp, 0.55f); }
} // namespace

// These are defaults: a colour set on a component itself wins over them. The accents read when
// drawing (slider fill, toggle tick) are not set here, so they come from the component or from the
// base class.
DeviruLook::DeviruLook()
{
    const auto none = juce::Colours::transparentBlack;
    setColour (juce::Slider::textBoxTextColourId, colours::text);
    setColour (juce::Slider::textBoxOutlineColourId, none);
    setColour (juce::Slider::textBoxBackgroundColourId, none);
    // The cast selects the overload that takes alpha as 0 to 255; 0x4C is 76, about 30 % opaque.
    setColour (juce::Slider::textBoxHighlightColourId, colours::copper.withAlpha ((juce::uint8)0x4C));
    setColour (juce::Label::textColourId, colours::text);
    setColour (juce::TextEditor::textColourId, colours::text);
    setColour (juce::TextEditor::backgroundColourId, colours::well);
    setColour (juce::TextEditor::outlineColourId, none);
    setColour (juce::TextEditor::focusedOutlineColourId, none);
    setColour (juce::CaretComponent::caretColourId, colours::text);
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xFF111112));
    setColour (juce::ComboBox::outlineColourId, juce::Colours::black);
    setColour (juce::ComboBox::textColourId, colours::text);
    setColour (juce::ComboBox::arrowColourId, colours::copper);
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xFF1A1A1B));
    setColour (juce::PopupMenu::textColourId, colours::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, colours::copper.withAlpha ((juce::uint8)0x4C));
    setColour (juce::TooltipWindow::backgroundColourId, juce::Colour (0xFF1A1A1B));
    setColour (juce::TooltipWindow::textColourId, colours::text);
    setColour (juce::TooltipWindow::outlineColourId, colours::copper.withAlpha ((juce::uint8)0x80));
}

DeviruLook::~DeviruLook() = default;

// Paints from back to front: dots, knob image, pointer. `sliderPos` is the position along the
// travel, 0 to 1, not the parameter's value.
void DeviruLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                   float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const juce::Point<float> c ((float)x + (float)width * 0.5f, (float)y + (float)height * 0.5f);
    // The 3 px margin leaves room for the glow. Dot centres lie at r - 1.5 and the widest glow has
    // a radius of 2.6 * 2.8 / 2 = 3.64, so it ends at about r + 2.1.
    const float r = (float)std::min (width, height) * 0.5f - 3.0f;
    const bool enabled = slider.isEnabled();

    const auto accent = slider.findColour (juce::Slider::rotarySliderFillColourId);
    // Whoever sets up the slider marks it through this property; without it the lit run starts at
    // the beginning of the travel instead of the middle.
    const bool bipolar = (bool)slider.getProperties().getWithDefault ("bipolar", false);
    const float origin = bipolar ? 0.5f : 0.0f;

    // Scale dots; the lit ones run from the origin of the travel to the value.
    const int n = r > 34.0f ? 21 : 11;
    const auto lit = lampTint (accent);
    // Without this threshold the dot at the origin would stay lit at rest, because the range below
    // always contains it.
    const bool anyLit = enabled && std::abs (sliderPos - origin) > 0.004f;
    // The 0.001 margin keeps rounding from dropping a dot that sits exactly on either end. Bipolar
    // at 0.75 with 21 dots gives 0.499 to 0.751, which lights dots 10 to 15.
    const float low = std::min (sliderPos, origin) - 0.001f, high = std::max (sliderPos, origin) + 0.001f;
    for (int i = 0; i < n; ++i)
    {
        const float t = (float)i / (float)(n - 1);
        const auto p = polar (c, r - 1.5f, rotaryStartAngle + t * (rotaryEndAngle - rotaryStartAngle));
        // Both dot counts are odd, so n / 2 is the exact middle (10 of 21, 5 of 11); it and the
        // two ends are drawn larger.
        const float diameter = (i == 0 || i == n - 1 || i == n / 2) ? 2.8f : 2.0f;
        if (anyLit && t >= low && t <= high)
        {
            const float glow = 2.6f * diameter;
            g.setColour (lit.withAlpha ((juce::uint8)0x59));
            g.fillEllipse (juce::Rectangle<float> (glow, glow).withCentre (p));
            g.setColour (lit);
        }
        else
        {
            g.setColour (plateInk().withAlpha ((juce::uint8)0x73));
        }
        g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (p));
    }

    // The same mapping as the dots use, so the pointer aims at the place on the scale where the
    // lit run ends.
    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const float knobRadius = 0.62f * r;

    // Images are drawn with the context's current opacity, which the last dot's colour has
    // changed, so it has to be set again before the knob.
    g.setOpacity (enabled ? 1.0f : 0.6f);
    // The image square is 3.2 * 0.62 r, about 1.98 r wide, so it just fits the dial. If the image
    // cannot be had, the dots and pointer still show the value.
    const auto knob = artImage ("rack_knob_png");
    if (knob.isValid())
        g.drawImage (knob, juce::Rectangle<float> (3.2f * knobRadius, 3.2f * knobRadius).withCentre (c));
    g.setOpacity (1.0f);

    const float thickness = std::max (1.8f, 0.07f * knobRadius);
    g.setColour (enabled ? skinStore().pointer : colours::dim);
    // The pointer is two strokes with a gap between 0.9 and 1.04 of the knob's radius. The outer
    // one ends at 1.24 * 0.62 r, about 0.77 r, short of the dots.
    g.drawLine ({polar (c, 0.14f * knobRadius, angle), polar (c, 0.9f * knobRadius, angle)}, thickness);
    g.drawLine ({polar (c, 1.04f * knobRadius, angle), polar (c, 1.24f * knobRadius, angle)}, 0.85f * thickness);
}

void DeviruLook::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const float bw = (float)std::max (0, button.getWidth() - 2);
    const float bh = (float)std::max (0, button.getHeight() - 2);
    const auto accent = button.findColour (juce::ToggleButton::tickColourId);
    const bool on = button.getToggleState();

    // A button that is on keeps the pressed cap after the mouse is released.
    auto cap = artImage (down || on ? "button_down_png" : "button_up_png");
    art::nine (g, cap, {-0.5f, -0.5f, bw + 3.0f, bh + 3.0f}, 22);

    if (highlighted && !on)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8)0x0A));
        g.fillRoundedRectangle (2.5f, 2.5f, std::max (0.0f, bw - 3.0f), std::max (0.0f, bh - 3.0f), 5.0f);
    }

    // Indicator lamp: the images' lens (0.78 of 0.3 of their width in radius) gets radius L / 2.
    const float lampSize = juce::jlimit (7.0f, 11.0f, 0.36f * bh);
    // The distance from the left is at least 12 px and grows with height once bh passes about 22.
    const juce::Point<float> lampCentre (1.0f + std::max (12.0f, 0.55f * bh), 1.0f + bh * 0.5f);
    const auto lampColour = lampTint (accent);
    auto lampSquare = [&] (const juce::Image& image)
    {
        const float iw = (float)image.getWidth();
        // The image width cancels out, leaving side = lampSize / 0.468: a lamp of 8.64 px needs a
        // square of about 18.5 px. A zero width would divide zero by zero, so callers check it
        // first.
        const float side = (lampSize * 0.5f) * iw / (0.3f * iw * 0.78f);
        return juce::Rectangle<float> (side, side).withCentre (lampCentre);
    };

    const auto lens = artImage ("lamp_off_png");
    if (lens.isValid() && lens.getWidth() > 0)
        g.drawImage (lens, lampSquare (lens));

    if (on)
    {
        const auto glow = artImage ("lamp_glow_png");
        if (glow.isValid() && glow.getWidth() > 0)
        {
            const auto square = lampSquare (glow);
            g.setColour (lampColour.withAlpha ((juce::uint8)0x73));
            // The final `true` uses the image as a mask filled with the current colour. This first
            // pass is a faint halo, 1.7 times as wide as the full-strength pass that follows.
            g.drawImage (glow, square.expanded (0.35f * square.getWidth()), juce::RectanglePlacement::stretchToFit,
                         true);
            g.setColour (lampColour);
            g.drawImage (glow, square, juce::RectanglePlacement::stretchToFit, true);
        }
        const float spot = 0.28f * lampSize;
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8)0xB2));
        g.fillEllipse (juce::Rectangle<float> (spot, spot)
                           .withCentre ({lampCentre.x - 0.08f * lampSize, lampCentre.y - 0.1f * lampSize}));
    }

    const float textX = lampCentre.x + lampSize * 0.5f + 4.0f;
    // Runs from the text's start to 6 px before the right edge, and never below zero width. With
    // bw 100 and bh 24, textX is 22.52 and the width 72.48.
    const juce::Rectangle<float> textBox (textX, 1.0f, std::max (0.0f, std::max (0.0f, 1.0f + bw - textX) - 6.0f), bh);
    const auto text = button.getButtonText().toUpperCase();
    g.setFont (engraved (10.5f, true, 0.14f));
    // A dark copy one pixel lower goes down first, so the lettering looks cut into the cap.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8)0x8C));
    g.drawText (text, textBox.translated (0.0f, 1.0f), juce::Justification::centred, false);
    g.setColour (on ? colours::text : colours::dim);
    g.drawText (text, textBox, juce::Justification::centred, false);
}

juce::Font DeviruLook::getLabelFont (juce::Label&) { return uiFont (12.5f, false); }

juce::Label* DeviruLook::createSliderTextBox (juce::Slider& slider)
{
    // The base class builds the label and the slider takes ownership of it. The text colour set
    // below on the label replaces the slider text colour chosen in the constructor.
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (engraved (11.5f, false, 0.06f));
    label->setColour (juce::Label::textColourId, plateInk().withAlpha ((juce::uint8)0xD9));
    label->setJustificationType (juce::Justification::centred);
    return label;
}
} // namespace ui
