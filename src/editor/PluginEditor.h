// The plug-in window: a 1252 x 660 rack panel with the scope, seven sections of controls, meters,
// the preset bar and the COMPARE and GAIN MATCH switches, shown at the user's zoom (75-200 %).
#pragma once

#include "editor/PresetBar.h"
#include "editor/VoxScope.h"
#include "editor/VoxSettings.h"
#include "processor/PluginProcessor.h"
#include "ui/UiKit.h"

#include <memory>
#include <vector>

class VoxEditor : public juce::AudioProcessorEditor, private juce::AsyncUpdater
{
public:
    // Opens at the zoom remembered in `settings` (the user's settings file by default).
    explicit VoxEditor (VoxProcessor&, VoxSettings settings = VoxSettings());
    ~VoxEditor() override;

    // Lays the panel out at the zoom's size whatever size the host gives the window. A host that
    // keeps or offers another size is asked once for the zoom's size again; while it does not
    // follow, the panel stays in the top left corner and the plate fills the rest.
    void resized() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

    // One status tick: meters, scope, captions and the Leveler's dimming, each repainted only
    // when what it shows has changed. Runs every kTickMs while the editor is showing; a hidden or
    // minimised editor only looks every kHiddenPollMs whether it shows again.
    void timerCallback();
    void visibilityChanged() override;

    static constexpr int kWidth = 1252, kHeight = 660, kTickMs = 33, kHiddenPollMs = 500;

    // The zoom in percent: the window is kWidth x kHeight times it, and everything in it scales.
    int getZoom() const noexcept { return zoom; }

    // Shows the editor at a zoom step without remembering it (a snapshot, a test). Not a step: no-op.
    void setZoom (int percent);

    // What choosing a zoom in the panel's menu does: the window takes the new size (the host
    // follows) and the choice is remembered for every editor opened later. Not a zoom step: no-op.
    void chooseZoom (int percent);

    // The zoom steps of the panel's context menu: one item per step (ID = percent), the current
    // one ticked.
    static juce::PopupMenu buildZoomMenu (int currentZoom);

    // The panel's whole context menu: Undo and Redo naming what they change, the A/B slots, the
    // learn item, then the zoom steps. IDs of its own items are the PlateItem values.
    enum PlateItem
    {
        undoItem = 1001,
        redoItem,
        slotAItem,
        slotBItem,
        copyAToBItem,
        copyBToAItem,
        learnItem // "Learn from the Next 10 Seconds", or "Cancel Learning" while learning
    };
    juce::PopupMenu buildPlateMenu() const;
    // What choosing an item of the panel's context menu does.
    void choosePlateItem (int itemId);
    // Applies a learned result that is ready and shows the learn's progress in the preset bar.
    void showLearning();

    // The controls in the order Tab visits them: the header, then the sections left to right, each
    // top to bottom.
    const std::vector<juce::Component*>& focusOrder() const noexcept { return focusRing; }

private:
    // Let tests reach the controls; everything else goes through the parameters.
    friend struct VoxEditorInspector;

    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    // Holds every control at the 1252 x 660 layout and paints the rack panel; the editor scales it
    // by the zoom with a transform, so art, text and vectors are drawn at the target resolution.
    struct Panel : juce::Component
    {
        explicit Panel (VoxEditor& e) : editor (e) {}
        void paint (juce::Graphics& g) override { editor.paintPanel (g); }
        void resized() override { editor.layOut(); }
        void mouseDown (const juce::MouseEvent& e) override;
        VoxEditor& editor;
    };

    void paintPanel (juce::Graphics&);
    void layOut();
    void applyZoom (int percent);
    juce::Point<int> zoomSize() const noexcept { return {kWidth * zoom / 100, kHeight * zoom / 100}; }
    // Asks the host for the zoom's size once more (posted by resized()).
    void handleAsyncUpdate() override;
    void showPlateMenu (juce::Point<int> screenPosition);

    // Calls the status tick while the editor shows, and slows down while it does not.
    struct Ticker : juce::Timer
    {
        explicit Ticker (VoxEditor& e) : editor (e) {}
        void timerCallback() override;
        VoxEditor& editor;
    };

    VoxProcessor& processorRef;
    VoxSettings settings;
    int zoom = VoxSettings::kDefaultZoom;
    // The last size other than the zoom's that the host gave the window since the zoom was set:
    // the editor asks for its own size once per such size, so a host that insists is not fought.
    juce::Point<int> refusedSize;
    ui::DeviruLook look;
    juce::TooltipWindow tooltipWindow{this, 600};
    Panel panel{*this};

    ui::KeyToggle compareButton{"COMPARE"}, gainMatchButton{"GAIN MATCH"};
    std::unique_ptr<ButtonAttachment> compareAttachment, gainMatchAttachment;

    VoxScope scope;

    ui::Knob lowCutKnob, breathKnob;
    ui::Segmented steepSwitch;

    ui::KeyToggle levelerButton{"LEVELER"};
    std::unique_ptr<ButtonAttachment> levelerAttachment;
    ui::Knob targetKnob, rangeKnob, speedKnob;

    ui::Knob essFreqKnob, essKnob;
    ui::KeyToggle listenButton{"LISTEN"};
    std::unique_ptr<ButtonAttachment> listenAttachment;

    ui::Segmented styleSwitch;
    ui::Knob compKnob;
    ui::GrMeter grMeter;

    ui::Knob bodyKnob, mudKnob, presenceKnob, airKnob;
    ui::Knob warmthKnob, mixKnob, outputKnob;
    ui::LevelMeter inMeter, outMeter;

    juce::Rectangle<int> voiceArea, cleanArea, levelArea, deEssArea, compArea, toneArea, masterArea;

    std::unique_ptr<presets::PresetBar> presetBar;
    juce::uint32 learnOutcomeSince = 0; // when the bar began to show a learn's outcome; 0 before
    std::vector<juce::Component*> focusRing;
    Ticker ticker{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoxEditor)
};
