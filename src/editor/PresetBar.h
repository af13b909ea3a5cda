// The preset display in the editor's header: shows the current factory preset and whether it
// was edited, steps through the presets with its arrows and opens them as a menu. With the
// keyboard focus the arrow keys step through the presets and Return opens the menu.
#pragma once

#include "presets/Presets.h"
#include "ui/Keyboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace presets
{
class PresetBar : public juce::Component, public juce::SettableTooltipClient, public juce::Timer
{
public:
    // Loads go through `load` (the processor's program change, so a host hears of it) or, without
    // one, straight to the bank.
    PresetBar (Bank& bank, juce::Colour accent, std::function<void (int)> load = {});
    ~PresetBar() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override { mark.gained (*this, cause); }
    void focusLost (FocusChangeType) override { mark.lost (*this); }
    bool showsFocusMark() const { return mark.shown (*this); }

    // What the bar reports to a screen reader: "Lead Vocals: Pop Lead", ", edited" when edited,
    // or "No preset".
    juce::String valueText() const;

    // The arrow zones: clicks at x <= kArrowZone step back, beyond width - kArrowZone step on.
    static constexpr int kArrowZone = 29;
    static constexpr int kRefreshMs = 166;

    // The menu the middle of the bar opens: category headers and one item per preset (ID = index + 1).
    static juce::PopupMenu buildMenu (const Bank& bank);

    bool isEdited() const noexcept { return edited; }
    bool isMenuOpen() const noexcept { return menuOpen; }

    // Closes the menu this bar opened, if it is still open, and no other: each instance of the
    // plug-in in a host has its own bar and menu.
    void closeMenu();

    // A status shown in place of the category line ("LISTENING 7 s", "LEARNED") with a tooltip of
    // its own; an empty status brings back the category line and the bar's usual tooltip.
    void setStatus (const juce::String& text, const juce::String& tooltip);
    juce::String getStatus() const { return status; }

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void loadAndShow (int index);
    void step (int direction);
    void openMenu();

    // The current preset's index, or -1 when there is none or the index lies outside the list
    // (a state block saved with a longer list, or a damaged one).
    int currentInList() const;

    Bank* bank;
    juce::Colour accent;
    bool hover = false;
    bool edited = false;
    bool menuOpen = false;
    int shownIndex = -2;
    juce::Component::SafePointer<juce::Component> menuWindow;
    juce::uint32 menuSerial = 0;
    std::function<void (int)> load;
    ui::FocusMark mark;
    juce::String status, usualTooltip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
} // namespace presets
