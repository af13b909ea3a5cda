// Small equivalents of newer framework calls the kit is written against: font construction from
// a height and style, and the width of one unwrapped line of text.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui::compat
{
// A font of the given height and style in the platform's default sans-serif typeface.
inline juce::Font fontOf (float height, bool bold)
{
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
}

// The bounds of the union of the glyphs of `text` laid out as one line at the origin.
inline juce::Rectangle<float> stringBounds (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, glyphs.getNumGlyphs(), true);
}

inline float stringWidth (const juce::Font& font, const juce::String& text)
{
    return stringBounds (font, text).getWidth();
}
} // namespace ui::compat
