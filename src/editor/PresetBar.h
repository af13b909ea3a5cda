// The preset display in the editor's header: shows the current factory preset and whether it
// was edited, steps through the presets with its arrows and opens them as a menu.
#pragma once

#include "presets/Presets.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace presets
{
class PresetBar : public juce::Component, public juce::SettableTooltipClient, public juce::Timer
{
public:
    PresetBar (Bank& bank, juce::Colour accent);
    ~PresetBar() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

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

private:
    void loadAndShow (int index);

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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
} // namespace presets
