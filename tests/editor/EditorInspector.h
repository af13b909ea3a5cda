// Test access to the editor's private members, and a settings store no test run shares with the
// user's own.
#pragma once

#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

// Reaches the editor's private members for these tests only.
struct VoxEditorInspector
{
    // Not owned: the inspector must not be used after the editor is destroyed, and neither must
    // the references that bar() and panel() hand out.
    VoxEditor& e;
    presets::PresetBar& bar() { return *e.presetBar; }
    // The names serve as keys into the expected rectangles of the layout test, whose at() throws
    // on an unknown one, so a new entry here needs one there. Comparing two lists with == compares
    // the names by address, not by text, so it suits only lists that both come from this method.
    std::vector<std::pair<const char*, juce::Rectangle<int>>> layout()
    {
        return {{"presetBar", e.presetBar->getBounds()},
                {"compareButton", e.compareButton.getBounds()},
                {"gainMatchButton", e.gainMatchButton.getBounds()},
                {"voiceArea", e.voiceArea},
                {"scope", e.scope.getBounds()},
                {"cleanArea", e.cleanArea},
                {"lowCutKnob", e.lowCutKnob.getBounds()},
                {"breathKnob", e.breathKnob.getBounds()},
                {"steepSwitch", e.steepSwitch.getBounds()},
                {"levelArea", e.levelArea},
                {"targetKnob", e.targetKnob.getBounds()},
                {"rangeKnob", e.rangeKnob.getBounds()},
                {"speedKnob", e.speedKnob.getBounds()},
                {"levelerButton", e.levelerButton.getBounds()},
                {"deEssArea", e.deEssArea},
                {"essFreqKnob", e.essFreqKnob.getBounds()},
                {"essKnob", e.essKnob.getBounds()},
                {"listenButton", e.listenButton.getBounds()},
                {"compArea", e.compArea},
                {"styleSwitch", e.styleSwitch.getBounds()},
                {"compKnob", e.compKnob.getBounds()},
                {"grMeter", e.grMeter.getBounds()},
                {"toneArea", e.toneArea},
                {"bodyKnob", e.bodyKnob.getBounds()},
                {"mudKnob", e.mudKnob.getBounds()},
                {"presenceKnob", e.presenceKnob.getBounds()},
                {"airKnob", e.airKnob.getBounds()},
                {"masterArea", e.masterArea},
                {"inMeter", e.inMeter.getBounds()},
                {"outMeter", e.outMeter.getBounds()},
                {"warmthKnob", e.warmthKnob.getBounds()},
                {"mixKnob", e.mixKnob.getBounds()},
                {"outputKnob", e.outputKnob.getBounds()}};
    }
    // The captions follow the parameters on the editor's timer, so the tests call timerCallback()
    // before reading them.
    juce::String compareText() { return e.compareButton.getButtonText(); }
    juce::String gainMatchText() { return e.gainMatchButton.getButtonText(); }
    juce::String listenText() { return e.listenButton.getButtonText(); }
    // Order: Target, Range, Speed, then the Leveler button. With the Leveler off the test expects
    // 0.4, 0.4, 0.4, 1.0, as the button that turns it back on stays bright.
    std::array<float, 4> alphas()
    {
        return {e.targetKnob.getAlpha(), e.rangeKnob.getAlpha(), e.speedKnob.getAlpha(), e.levelerButton.getAlpha()};
    }
    juce::Component& panel() { return e.panel; }
    // In decibels: an input peak of 0.5 reads about -6.
    float inputLevel() { return e.inMeter.getLevel(); }
    int tickInterval() { return e.ticker.getTimerInterval(); }
    juce::String tooltipOf (const char* which)
    {
        // Wrapping the name in a juce::String compares the text instead of the pointers. Any name
        // other than "mix" gives the compressor knob's tooltip.
        if (juce::String (which) == "mix")
            return e.mixKnob.slider.getTooltip();
        return e.compKnob.slider.getTooltip();
    }
};

// A settings store in a folder of this test process that nothing writes: every editor built on it
// opens at 100 %, whatever the user of the machine chose for their own editors.
inline VoxSettings quietSettings()
{
    // Being static, the path is worked out once, on the first call, so later calls in this process
    // share it, while the time in milliseconds sets it apart from other runs.
    static const juce::File folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getChildFile ("rorad-editor-tests-" + juce::String (juce::Time::currentTimeMillis()))
            .getChildFile ("never-written");
    return VoxSettings (folder);
}
