// The rack skin (ink colours of the face plate), the kit's fonts, engraved plate text and access
// to the embedded images.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui
{
// Ink colours of the rack-plate look; one record per process, installed by each editor.
struct RackSkin
{
    juce::Colour ink;
    juce::Colour inkDim;
    juce::Colour inkAccent;
    juce::Colour screenTint;
    juce::Colour pointer;
};

// The process-wide skin record, created on first use.
RackSkin& skinStore();

// Writes the rack look's colours into the skin record; every editor calls it when it is built.
void installRackSkin();

// A font of the platform's default sans-serif typeface.
juce::Font uiFont (float height, bool bold);

// The font of captions, titles and read-outs: uiFont with extra kerning.
juce::Font engraved (float height, bool bold, float kerning);

// A number with `decimals` places as the editor shows it: "-3.2", "+1.0" with `plusSign`, and
// "0.0" for anything that rounds to zero, never "-0.0".
juce::String figure (double value, int decimals, bool plusSign = false);

juce::Colour plateInk();
juce::Colour plateInkDim();

// Draws text engraved into the light plate: a faint white highlight one pixel below, then the ink.
void plateText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                juce::Justification justification, juce::Font font, juce::Colour colour);

// The embedded image of a resource name ("rack_knob_png"), decoded and shared by the image cache;
// an invalid image when the name is unknown.
juce::Image artImage (const char* resourceName);
} // namespace ui
