// The plug-in window: a fixed 1252 x 660 rack panel with the scope, seven sections of controls,
// meters, the preset bar and the COMPARE and GAIN MATCH switches.
#pragma once

#include "editor/PresetBar.h"
#include "editor/VoxScope.h"
#include "processor/PluginProcessor.h"
#include "ui/UiKit.h"

#include <memory>

class VoxEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit VoxEditor (VoxProcessor&);
    ~VoxEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // One status tick: meters, scope, captions and the Leveler's dimming. Runs every kTickMs.
    void timerCallback() override;

    static constexpr int kWidth = 1252, kHeight = 660, kTickMs = 33;

private:
    // Let tests reach the controls; everything else goes through the parameters.
    friend struct VoxEditorInspector;

    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    VoxProcessor& processorRef;
    ui::DeviruLook look;
    juce::TooltipWindow tooltipWindow { this, 600 };

    juce::ToggleButton compareButton { "COMPARE" }, gainMatchButton { "GAIN MATCH" };
    std::unique_ptr<ButtonAttachment> compareAttachment, gainMatchAttachment;

    VoxScope scope;

    ui::Knob lowCutKnob, breathKnob;
    ui::Segmented steepSwitch;

    juce::ToggleButton levelerButton { "LEVELER" };
    std::unique_ptr<ButtonAttachment> levelerAttachment;
    ui::Knob targetKnob, rangeKnob, speedKnob;

    ui::Knob essFreqKnob, essKnob;
    juce::ToggleButton listenButton { "LISTEN" };
    std::unique_ptr<ButtonAttachment> listenAttachment;

    ui::Segmented styleSwitch;
    ui::Knob compKnob;
    ui::GrMeter grMeter;

    ui::Knob bodyKnob, mudKnob, presenceKnob, airKnob;
    ui::Knob warmthKnob, mixKnob, outputKnob;
    ui::LevelMeter inMeter, outMeter;

    juce::Rectangle<int> voiceArea, cleanArea, levelArea, deEssArea, compArea, toneArea, masterArea;

    std::unique_ptr<presets::PresetBar> presetBar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoxEditor)
};
