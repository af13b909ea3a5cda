// Passive meters fed by the editor's timer: the compressor's gain-reduction row and a labelled
// peak-level bar.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{
// Twelve segments growing to the right with the displayed gain reduction.
class GrMeter : public juce::Component
{
public:
    explicit GrMeter (juce::Colour accent);
    ~GrMeter() override;

    // One reading in dB (0 or more); moves the display with attack and release ballistics.
    // Repaints only when the lit segments change; returns whether they did.
    bool setGainReduction (float readingDb);
    float getGainReduction() const noexcept { return reductionDb; }

    void paint (juce::Graphics& g) override;

private:
    // Reports the displayed reduction, "5.0 dB", as a read-only meter value.
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    int litSegments() const noexcept;

    juce::Colour accent;
    float reductionDb = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrMeter)
};

// A green-amber-red segment bar for a peak level, with its caption on the left.
class LevelMeter : public juce::Component
{
public:
    explicit LevelMeter (const juce::String& label);
    ~LevelMeter() override;

    // One reading in dBFS: rises at once, falls by a fixed step per reading, never below the
    // meter's floor. Repaints only when the lit segments change; returns whether they did.
    bool setLevel (float readingDb);
    float getLevel() const noexcept { return shownLevelDb; }

    void paint (juce::Graphics& g) override;

private:
    // Reports the displayed level, "-12.0 dB", as a read-only meter value.
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    int litSegments() const noexcept;

    juce::String label;
    float shownLevelDb = -60.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};
} // namespace ui
