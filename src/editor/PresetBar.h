// The preset display in the editor's header: shows the current factory or user preset and
// whether it was edited, steps through the presets with its arrows and opens them as a menu,
// where user presets are saved, renamed and deleted. With the keyboard focus the arrow keys
// step through the presets and Return opens the menu.
#pragma once

#include "editor/PresetDialog.h"
#include "presets/Presets.h"
#include "presets/UserPresets.h"
#include "ui/Keyboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace presets
{
class PresetBar : public juce::Component, public juce::SettableTooltipClient, public juce::Timer
{
public:
    // What the bar needs for user presets; without it the bar offers the factory presets only.
    struct UserHooks
    {
        std::function<juce::String (const UserPreset&)> load; // loads as one step; why not, or ""
        std::function<juce::String()> settingsText;           // the values in use as a preset file
    };

    // Loads go through `load` (the processor's program change, so a host hears of it) or, without
    // one, straight to the bank. User presets live in `store`.
    PresetBar (Bank& bank, juce::Colour accent, std::function<void (int)> load = {}, UserHooks user = {},
               UserPresets store = UserPresets());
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

    // Menu item IDs beyond the factory presets' (index + 1).
    static constexpr int kUserItems = 1001; // + the index in the listed user presets
    enum Action
    {
        saveAs = 5001,
        renamePreset,
        deletePreset,
        showFolder
    };

    // The menu the middle of the bar opens: the factory presets under their category headers
    // (ID = index + 1), then the listed user presets under USER and their categories, then the
    // actions when `withActions`. A user preset that cannot be loaded is marked.
    static juce::PopupMenu buildMenu (const Bank& bank, const std::vector<UserPreset>& user = {},
                                      bool withActions = false);

    // Runs a menu result as choosing it does; `user` is the list the menu was built from.
    void choose (int result, const std::vector<UserPreset>& user);

    // The user presets as the menu lists them now, each read against the bank.
    std::vector<UserPreset> listUserPresets() const;

    // Two lines the bar shows for a few seconds instead of the preset (e.g. why a preset could
    // not be loaded), with `detail` in its tooltip.
    void showNotice (const juce::String& headline, const juce::String& line, const juce::String& detail);
    juce::String noticeText() const { return notice; }

    // The dialog the bar has open, or nullptr.
    PresetDialog* openDialog() const noexcept { return dialog.get(); }
    const UserPresets& userStore() const noexcept { return store; }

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
    void loadUserAndShow (const UserPreset& preset);
    void step (int direction);
    void openMenu();
    void runAction (int action, const std::vector<UserPreset>& user);
    void openSaveDialog();
    void openRenameDialog (const UserPreset& preset);
    void openDeleteDialog (const UserPreset& preset);
    void showDialog (std::unique_ptr<PresetDialog> newDialog);
    // The current user preset as listed, if it is.
    std::optional<UserPreset> currentUserPreset (const std::vector<UserPreset>& user) const;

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
    UserHooks hooks;
    UserPresets store;
    std::unique_ptr<PresetDialog> dialog;
    juce::String notice, noticeLine, shownUser;
    juce::uint32 noticeUntil = 0;
    ui::FocusMark mark;
    juce::String status, usualTooltip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
} // namespace presets
