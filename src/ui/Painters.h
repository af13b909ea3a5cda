// Stateless painters for the panel's materials: nine-slice and half-scale tiled art, the rack-ear
// slot with its screw, and the section plate that frames a group of controls.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace art
{
// Stretches `image` over `destination` as nine pieces whose corners are `inset` image pixels
// square and keep their shape at half size. Sets the context's opacity to 1.
void nine (juce::Graphics& g, juce::Image& image, juce::Rectangle<float> destination, int inset);

// Fills `area` with `image` repeated at half scale, its origin at `anchor`.
void tile (juce::Graphics& g, juce::Image& image, juce::Rectangle<float> area, juce::Point<float> anchor);
} // namespace art

namespace ui
{
// One oblong rack-ear slot with a screw, centred on `centre`.
void rackSlot (juce::Graphics& g, juce::Point<float> centre);

// The engraved frame of a group of controls with its accent bar, title and optional subtitle.
void paintSection (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title,
                   const juce::String& subtitle, juce::Colour accent);
} // namespace ui
