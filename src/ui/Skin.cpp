// The rack skin record, fonts, engraved text and the embedded-image lookup.
#include "ui/Skin.h"

#include "ui/Compat.h"

#include "KobarArt.h"

#include <cmath>

namespace ui
{
// Keeps one mutable colour record that the plate-ink getters read on every call, beside stateless
// helpers for numbers, text and images. installRackSkin must run before plateInk or plateInkDim is
// useful, because the record starts with default, transparent colours. plateText takes its colour
// from the caller instead of the record.
RackSkin& skinStore()
{
    static RackSkin skin;
    return skin;
}

void installRackSkin()
{
    auto& skin = skinStore();
    skin.ink = juce::Colour (0xFF26272A);
    skin.inkDim = juce::Colour (0xFF5C5E63);
    skin.inkAccent = juce::Colour (0xFF1F5FB0);
    skin.screenTint = juce::Colour (0xFF4FB8FF);
    skin.pointer = juce::Colour (0xFFF2EBDC);
}

juce::String figure (double value, int decimals, bool plusSign)
{
    // Infinities and NaN skip the rounding and carry no forced sign or decimals.
    if (!std::isfinite (value))
        return juce::String (value);
    const double scale = std::pow (10.0, decimals);
    // The sign is judged on the rounded value: -0.04 at one decimal becomes -0.0, which is not
    // below zero, so it prints "0.0".
    const double shown = std::round (value * scale) / scale;
    const juce::String magnitude (std::abs (shown), decimals);
    return (shown < 0.0 ? "-" : (plusSign && shown > 0.0 ? "+" : "")) + magnitude;
}

juce::Font uiFont (float height, bool bold) { return compat::fontOf (height, bold); }

juce::Font engraved (float height, bool bold, float kerning)
{
    return uiFont (height, bold).withExtraKerningFactor (kerning);
}

juce::Colour plateInk() { return skinStore().ink; }

juce::Colour plateInkDim() { return skinStore().inkDim; }

void plateText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                juce::Justification justification, juce::Font font, juce::Colour colour)
{
    g.setFont (font);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8)0x73));
    // Drawn before the ink so that the ink covers the overlap.
    g.drawText (text, area.translated (0.0f, 1.0f), justification, false);
    g.setColour (colour);
    g.drawText (text, area, justification, false);
}

juce::Image artImage (const char* resourceName)
{
    int size = 0;
    const char* data = KobarArt::getNamedResource (resourceName, size);
    if (data == nullptr || size <= 0)
        return {};
    return juce::ImageCache::getFromMemory (data, size);
}
} // namespace ui
