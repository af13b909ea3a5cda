// Helpers for the UI kit's tests: headless rendering into images and pixel classification.
#pragma once

#include "ui/UiKit.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace uitest
{
// With the default fill the image stays as the constructor's clear flag leaves it, zero in every
// channel including alpha.
inline juce::Image blank (int w, int h, juce::Colour fill = juce::Colours::transparentBlack)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    // Only a fill with alpha 0 is skipped; a half-transparent one is blended over the cleared
    // pixels.
    if (!fill.isTransparent())
        juce::Graphics (image).fillAll (fill);
    return image;
}

// The painter runs before this returns, on a context at scale 1. A caller that wants zoom adds its
// own transform and passes a width and height already scaled to match.
inline juce::Image paintInto (int w, int h, const std::function<void (juce::Graphics&)>& painter,
                              juce::Colour fill = juce::Colours::transparentBlack)
{
    auto image = blank (w, h, fill);
    juce::Graphics g (image);
    painter (g);
    return image;
}

// The whole component with its children, at its current size.
inline juce::Image snapshot (juce::Component& c, juce::Colour fill = juce::Colours::transparentBlack)
{
    // The true flag ignores the component's own alpha, so a faded component is still drawn at full
    // strength.
    return paintInto (
        c.getWidth(), c.getHeight(), [&c] (juce::Graphics& g) { c.paintEntireComponent (g, true); }, fill);
}

// The largest difference in one channel, not the sum: (10, 20, 30) against (13, 18, 30) at equal
// alpha gives 3.
inline int channelDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                      std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha())});
}

inline bool near (juce::Colour a, juce::Colour b, int tolerance) { return channelDistance (a, b) <= tolerance; }

inline int countPixels (const juce::Image& image, juce::Rectangle<int> area,
                        const std::function<bool (juce::Colour)>& predicate)
{
    int count = 0;
    // Clipping keeps a predicate that accepts transparent black from counting positions outside
    // the image.
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += predicate (image.getPixelAt (x, y)) ? 1 : 0;
    return count;
}

// Compares only the area both images cover, so a difference in size alone is not counted.
inline int countDifferences (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance = 0)
{
    int count = 0;
    area = area.getIntersection (a.getBounds()).getIntersection (b.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += near (a.getPixelAt (x, y), b.getPixelAt (x, y), tolerance) ? 0 : 1;
    return count;
}

// Records the gestures and value changes a host would see from a processor.
struct HostSpy : juce::AudioProcessorListener
{
    // The processor must outlive the spy, whose destructor unregisters through this reference.
    explicit HostSpy (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostSpy() override { processor.removeListener (this); }

    // The value is dropped and repeats are kept: a drag that sets parameter 3 twice inside a
    // gesture leaves "begin 3", "set 3", "set 3", "end 3" in events and 3, 3 in changes.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        changes.add (index);
        events.add ("set " + juce::String (index));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        begins.add (index);
        events.add ("begin " + juce::String (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        ends.add (index);
        events.add ("end " + juce::String (index));
    }

    juce::AudioProcessor& processor;
    juce::Array<int> changes, begins, ends;
    juce::StringArray events; // all of the above in the order the host heard them
};

// A mouse event at a position in a component, as the framework would deliver it.
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position,
                                 juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    // The press position and time equal the event's own, so it reads as a press or click that has
    // not moved, with a drag distance of zero.
    return juce::MouseEvent (source, position, mods, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, position, now, clicks, false);
}
} // namespace uitest
