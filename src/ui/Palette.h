// The kit's named colours (ARGB).
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui::colours
{
// Being inline, each constant is one object shared by all sources that include this header.
inline const juce::Colour border{0xFF38332D};
inline const juce::Colour well{0xFF0A0A0A};
inline const juce::Colour text{0xFFEEE2C9};
inline const juce::Colour dim{0xFFA69A87};
inline const juce::Colour copper{0xFFC8925E};
// GrMeter and Segmented blend 55% of this into their accent for lit parts, so changing it shifts
// both.
inline const juce::Colour lamp{0xFFFFB84D};
inline const juce::Colour fet{0xFFFFA53C};
inline const juce::Colour opto{0xFF3EE0C5};
inline const juce::Colour master{0xFFD9B98C};
inline const juce::Colour creative{0xFFC79BF2};
inline const juce::Colour compare{0xFFFF6B5B};
} // namespace ui::colours
