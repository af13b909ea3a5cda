// The editor under the keyboard and the screen reader: the order Tab visits the controls, keys
// reaching the focused control through the window, the focus mark, and the name and value text
// every control reports.
#include "../dsp/VoiceSignal.h"
#include "../support/MessagePump.h"
#include "EditorInspector.h"

#include <gtest/gtest.h>

#include <thread>
#include <tuple>

namespace
{
// Parameter names of the controls in reading order: the header, then the sections left to right
// (CLEAN, LEVEL, DE-ESS, COMP, TONE, MASTER), each top to bottom.
const juce::StringArray kTabOrder{"Preset",        "Compare (Dry)", "Gain Match",    "Low Cut",    "De-Breath",
                                  "Low Cut Slope", "Target Level",  "Ride Range",    "Ride Speed", "Leveler",
                                  "De-Ess Freq",   "De-Ess",        "De-Ess Listen", "Comp Style", "Compression",
                                  "Body",          "Mud Cut",       "Presence",      "Air",        "Warmth",
                                  "Mix",           "Output"};

// Takes the title from the accessibility handler, so tests name controls as a screen reader does.
// A null component, such as no focus at all, gives placeholder text, so a comparison fails with a
// readable message instead of a crash. The const_cast is there because getAccessibilityHandler()
// is not a const method.
juce::String titleOf (const juce::Component* c)
{
    if (c == nullptr)
        return "<nothing>";
    auto* handler = const_cast<juce::Component*> (c)->getAccessibilityHandler();
    return handler != nullptr ? handler->getTitle() : "<no handler>";
}

// An editor in a window of its own, holding the keyboard focus as a user's click would give it.
struct OpenEditor
{
    // Declared before the editor, which is built on it; members are destroyed in reverse, so the
    // editor goes first.
    VoxProcessor processor;
    VoxEditor editor{processor, quietSettings()};

    // Focus arrives from the window system through messages, so this pumps and asks again, for at
    // most 200 rounds of 10 ms, about 2 s. It returns normally even if focus never comes, which is
    // why the tests assert focused() before sending keys.
    OpenEditor()
    {
        // Creates the native window; press() sends its keys through that window's peer.
        editor.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor.setVisible (true);
        auto& panel = VoxEditorInspector{editor}.panel();
        for (int i = 0; i < 200 && !panel.hasKeyboardFocus (false); ++i)
        {
            testsupport::pumpMessages (10);
            panel.grabKeyboardFocus();
        }
    }

    // True for the panel or a control inside it, while the constructor's loop waits for the panel
    // itself.
    bool focused() { return VoxEditorInspector{editor}.panel().hasKeyboardFocus (true); }

    // A key as the window receives it: to the focused control, then up to the editor.
    bool press (juce::KeyPress key) { return editor.getPeer()->handleKeyPress (key); }
    bool press (int keyCode, juce::ModifierKeys mods = {}) { return press (juce::KeyPress (keyCode, mods, 0)); }

    // The value in the parameter's own unit, such as 40 for 40 %, not the host's 0 to 1. The id
    // must exist: an unknown one gives a null pointer, which is dereferenced here.
    float value (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }
    juce::Component* focusedControl() { return juce::Component::getCurrentlyFocusedComponent(); }

    // Does nothing when no control has this title and leaves the focus where it was, so tests that
    // depend on it compare the focused control's title afterwards.
    void focusOn (const juce::String& title)
    {
        for (auto* c : editor.focusOrder())
            if (titleOf (c) == title)
                c->grabKeyboardFocus();
    }
};
} // namespace

TEST (EditorKeyboard, TabVisitsTheControlsInReadingOrderAndWraps)
{
    OpenEditor open;
    ASSERT_TRUE (open.focused());

    // First the order the editor states, then below the order real Tab presses produce; both must
    // match the same table.
    juce::StringArray order;
    for (auto* c : open.editor.focusOrder())
        order.add (titleOf (c));
    EXPECT_EQ (order, kTabOrder);

    juce::StringArray visited;
    // One press more than there are controls: with 22 names, press 1 goes from the plate to
    // Preset, press 22 reaches Output and press 23 wraps to Preset.
    for (int i = 0; i < kTabOrder.size() + 1; ++i)
    {
        EXPECT_TRUE (open.press (juce::KeyPress::tabKey));
        visited.add (titleOf (open.focusedControl()));
    }
    auto wrapped = kTabOrder;
    wrapped.add (kTabOrder[0]);
    EXPECT_EQ (visited, wrapped);

    // Focus is on Preset after the wrap, so the first Shift+Tab must wrap the other way, to
    // Output.
    juce::StringArray back;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE (open.press (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier));
        back.add (titleOf (open.focusedControl()));
    }
    EXPECT_EQ (back, juce::StringArray ({"Output", "Mix", "Warmth"}));
}

TEST (EditorKeyboard, KeysReachTheFocusedControlAndSetItsParameter)
{
    OpenEditor open;
    ASSERT_TRUE (open.focused());

    // The rows run in order on one editor and values carry over: Compression goes from 40 to 41
    // with Up, to 51 with Page Up, and back to its default 40 with Delete. A new or moved row must
    // take the value left by the earlier ones into account. Switches read as 0 or 1, choices as
    // their index.
    struct Case
    {
        const char* control;
        const char* id;
        int key;
        float expected;
    };
    // Defaults: Compression 40 %, Output 0 dB, Leveler on, Comp Style Opto, Low Cut Slope 12 dB.
    for (const auto& c : {Case{"Compression", "comp", juce::KeyPress::upKey, 41.0f},
                          Case{"Compression", "comp", juce::KeyPress::pageUpKey, 51.0f},
                          Case{"Compression", "comp", juce::KeyPress::deleteKey, 40.0f},
                          Case{"Output", "output", juce::KeyPress::pageDownKey, -1.0f},
                          Case{"Leveler", "level_on", juce::KeyPress::spaceKey, 0.0f},
                          Case{"Comp Style", "style", juce::KeyPress::rightKey, 1.0f},
                          Case{"Low Cut Slope", "steep", juce::KeyPress::spaceKey, 1.0f}})
    {
        SCOPED_TRACE (c.control);
        open.focusOn (c.control);
        // Stops here if focusOn() found no such control; otherwise the key would go to the
        // previously focused one and the failure would point at the wrong place.
        ASSERT_EQ (titleOf (open.focusedControl()), c.control);
        EXPECT_TRUE (open.press (c.key));
        EXPECT_NEAR (open.value (c.id), c.expected, 1e-4f);
    }

    // The preset bar: the arrows step presets as program changes, so the host's program follows.
    struct ProgramSpy : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // Other change notices arrive through the same callback, so the count rises only when
            // the program flag is set.
            programChanges += details.programChanged ? 1 : 0;
        }
        int programChanges = 0;
    } host;
    // The spy lives on the stack and goes out of scope before the processor, so it must be removed
    // again below. The checks in between are EXPECTs, which let the test run on to that removal.
    open.processor.addListener (&host);
    open.focusOn ("Preset");
    EXPECT_TRUE (open.press (juce::KeyPress::rightKey));
    // With no preset chosen, Right starts at program 0; Left from there wraps to 12, the last
    // factory program. That makes two changes for the host.
    EXPECT_EQ (open.processor.getCurrentProgram(), 0);
    EXPECT_TRUE (open.press (juce::KeyPress::leftKey));
    EXPECT_EQ (open.processor.getCurrentProgram(), 12);
    EXPECT_EQ (host.programChanges, 2) << "the host hears of each program change";
    open.processor.removeListener (&host);
    auto& bar = VoxEditorInspector{open.editor}.bar();
    EXPECT_FALSE (bar.isMenuOpen());
    EXPECT_TRUE (open.press (juce::KeyPress::returnKey));
    EXPECT_TRUE (bar.isMenuOpen());
    bar.closeMenu();
    // Lets messages posted by the closing menu run while the editor still exists.
    testsupport::pumpMessages (20);
}

TEST (EditorKeyboard, EveryKnobStepsByItsValueTextFinerWithShiftAndTenfoldByPage)
{
    OpenEditor open;
    ASSERT_TRUE (open.focused());

    // From a value between two shown steps, an arrow lands on the next shown value that way; from
    // a shown value it moves one shown step; Shift moves by the finest step; a page is ten shown
    // steps. Every knob of the editor is in the table.
    struct Case
    {
        // One row per knob: the parameter's start value, then the value expected after each key,
        // in the parameter's own unit.
        const char* control;
        const char* id;
        float start, up, down, shiftUp, pageUp, pageDown;
    };
    // Starts between two shown steps test the landing rule. From 30.1, De-Breath goes up to 31 or
    // down to 30, and a page counts that landing as its first step: 31 + 9 = 40, 30 - 9 = 21.
    // De-Ess Freq has shown steps of 100: 5510 goes to 5600, and a page up to 5600 + 900 = 6500.
    // Others test the range ends: Air at 7.5 would page to 8.5 but stops at 8, and Compression at
    // 99.5 stops at 100.
    const Case cases[] = {
        {"Low Cut", "low_cut", 80.0f, 81.0f, 79.0f, 81.0f, 90.0f, 70.0f},
        {"De-Breath", "breath", 30.1f, 31.0f, 30.0f, 30.2f, 40.0f, 21.0f},
        {"Target Level", "target", -18.0f, -17.9f, -18.1f, -17.9f, -17.0f, -19.0f},
        {"Ride Range", "range", 9.0f, 9.1f, 8.9f, 9.1f, 10.0f, 8.0f},
        {"Ride Speed", "speed", 50.4f, 51.0f, 50.0f, 50.5f, 60.0f, 41.0f},
        {"De-Ess Freq", "ess_freq", 5510.0f, 5600.0f, 5500.0f, 5520.0f, 6500.0f, 4600.0f},
        {"De-Ess", "ess", 40.0f, 41.0f, 39.0f, 40.1f, 50.0f, 30.0f},
        {"Compression", "comp", 99.5f, 100.0f, 99.0f, 99.6f, 100.0f, 90.0f},
        {"Body", "body", 0.0f, 0.1f, -0.1f, 0.1f, 1.0f, -1.0f},
        {"Mud Cut", "mud", 0.0f, 0.1f, 0.0f, 0.1f, 1.0f, 0.0f},
        {"Presence", "presence", -2.5f, -2.4f, -2.6f, -2.4f, -1.5f, -3.5f},
        {"Air", "air", 7.5f, 7.6f, 7.4f, 7.6f, 8.0f, 6.5f},
        {"Warmth", "warmth", 15.0f, 16.0f, 14.0f, 15.1f, 25.0f, 5.0f},
        {"Mix", "mix", 0.4f, 1.0f, 0.0f, 0.5f, 10.0f, 0.0f},
        {"Output", "output", -0.3f, -0.2f, -0.4f, -0.2f, 0.7f, -1.3f},
    };
    // Counts the dials in the focus order, so a knob added to the editor fails here until it has a
    // row in the table.
    int knobs = 0;
    for (auto* c : open.editor.focusOrder())
        knobs += dynamic_cast<ui::Knob::Dial*> (c) != nullptr ? 1 : 0;
    EXPECT_EQ (knobs, (int)std::size (cases));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.control);
        open.focusOn (c.control);
        ASSERT_EQ (titleOf (open.focusedControl()), c.control);
        auto* param = open.processor.parameters.getParameter (c.id);
        // Right must act like Up and Left like Down, so each expected arrow value is used twice.
        for (const auto& [key, mods, expected] :
             {std::tuple{juce::KeyPress::upKey, juce::ModifierKeys(), c.up},
              std::tuple{juce::KeyPress::rightKey, juce::ModifierKeys(), c.up},
              std::tuple{juce::KeyPress::downKey, juce::ModifierKeys(), c.down},
              std::tuple{juce::KeyPress::leftKey, juce::ModifierKeys(), c.down},
              std::tuple{juce::KeyPress::upKey, juce::ModifierKeys (juce::ModifierKeys::shiftModifier), c.shiftUp},
              std::tuple{juce::KeyPress::pageUpKey, juce::ModifierKeys(), c.pageUp},
              std::tuple{juce::KeyPress::pageDownKey, juce::ModifierKeys(), c.pageDown}})
        {
            // Back to the start before each key, so the keys are tested independently of one
            // another. The host call takes 0 to 1, hence the conversion.
            param->setValueNotifyingHost (param->convertTo0to1 (c.start));
            EXPECT_TRUE (open.press (key, mods));
            // The tolerance absorbs the float rounding of the trip through 0 to 1; it is far below
            // the finest step in the table, 0.1.
            EXPECT_NEAR (open.value (c.id), expected, 1e-3f)
                << juce::KeyPress (key, mods, 0).getTextDescription() << " from " << c.start;
        }
    }
}

TEST (EditorKeyboard, FocusMarkIsDrawnAroundTheFocusedControlOnly)
{
    OpenEditor open;
    ASSERT_TRUE (open.focused());
    auto& panel = VoxEditorInspector{open.editor}.panel();
    // Paints the panel and its children straight into an image, without waiting for a repaint
    // message. At scale 1 an image pixel is a panel coordinate, which the area test below relies
    // on. The test pumps no messages between pictures, so timers cannot change the display and the
    // focus is the only difference.
    auto picture = [&] { return panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f); };
    // Taken while the plate itself holds the focus, the state with no mark.
    const auto plain = picture();

    open.focusOn ("Compression");
    const auto marked = picture();
    const auto* dial = open.focusedControl();
    ASSERT_EQ (titleOf (dial), "Compression");
    // The dial's bounds are relative to itself; they are moved into panel coordinates to match the
    // pixels.
    const auto dialArea = panel.getLocalArea (dial, dial->getLocalBounds());
    // Changed pixels are split by whether they lie in the dial's bounds. One changed pixel outside
    // means the mark spills over or something else was redrawn.
    int inside = 0, outside = 0;
    for (int y = 0; y < plain.getHeight(); ++y)
        for (int x = 0; x < plain.getWidth(); ++x)
            if (plain.getPixelAt (x, y) != marked.getPixelAt (x, y))
                (dialArea.contains (x, y) ? inside : outside)++;
    EXPECT_GT (inside, 100) << "a ring around the dial";
    EXPECT_EQ (outside, 0);

    open.focusOn ("Output"); // the mark moves with the focus
    panel.grabKeyboardFocus();
    // With the focus back on the plate, the picture must match the first one pixel for pixel, so
    // neither Compression nor Output may keep a trace of its mark.
    const auto after = picture();
    int left = 0;
    for (int y = 0; y < plain.getHeight(); ++y)
        for (int x = 0; x < plain.getWidth(); ++x)
            left += plain.getPixelAt (x, y) != after.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (left, 0) << "no mark once the focus is back on the plate";
}

TEST (EditorKeyboard, EveryControlReportsItsNameRoleAndValue)
{
    // A screen reader reaches the controls through the window's accessibility handlers.
    OpenEditor open;
    auto& p = open.processor;
    // Rising readings, which a level meter shows at once (no message is handled between the tick
    // and the survey, so the editor's own timer cannot tick in between).
    p.inputPeak = juce::Decibels::decibelsToGain (-12.0f);
    p.outputPeak = juce::Decibels::decibelsToGain (-9.0f);
    // Called by hand so that the meters take the two peaks now, without waiting for the timer.
    open.editor.timerCallback();

    // Every control of the panel a screen reader can operate or read, by name.
    auto survey = [&]
    {
        // Keyed by title, because that is how a screen reader user tells the controls apart.
        std::map<juce::String, std::pair<juce::AccessibilityRole, juce::String>> found;
        // A std::function because the lambda calls itself, which it could not do through an auto
        // variable.
        std::function<void (juce::Component&)> walk = [&] (juce::Component& c)
        {
            for (auto* child : c.getChildren())
            {
                // Null for a component that takes no part in accessibility; its children are still
                // visited below.
                if (auto* handler = child->getAccessibilityHandler())
                {
                    const auto role = handler->getRole();
                    if (role == juce::AccessibilityRole::slider || role == juce::AccessibilityRole::toggleButton ||
                        role == juce::AccessibilityRole::comboBox || role == juce::AccessibilityRole::progressBar)
                    {
                        // Must come before the store: a second control with the same title would
                        // overwrite the first in the map and go unnoticed.
                        EXPECT_EQ (found.count (handler->getTitle()), 0u)
                            << "two controls named " << handler->getTitle();
                        auto* value = handler->getValueInterface();
                        found[handler->getTitle()] = {role, value != nullptr ? value->getCurrentValueAsString()
                                                                             : "<no value>"};
                    }
                }
                // Descends even from a component that was recorded, so controls nested in others
                // are found too.
                walk (*child);
            }
        };
        walk (VoxEditorInspector{open.editor}.panel());
        return found;
    };

    // Names and values: each parameter's own name and text, the displays' readings, the preset.
    auto expected = [&] (const char* gr, const char* in, const char* out)
    {
        using Role = juce::AccessibilityRole;
        // The preset text comes from the bar itself and the parameter texts from the parameters,
        // so comparing with this map shows that the handlers agree with them. The literal texts
        // checked after the first comparison pin down the wording.
        std::map<juce::String, std::pair<juce::AccessibilityRole, juce::String>> e{
            {"Preset", {Role::comboBox, VoxEditorInspector{open.editor}.bar().valueText()}},
            {"Gain Reduction", {Role::progressBar, gr}},
            {"Input Level", {Role::progressBar, in}},
            {"Output Level", {Role::progressBar, out}}};
        for (auto* param : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            {
                // The parameter's class decides the role: bool gives a toggle button, choice a
                // combo box, and what is left a slider.
                const bool isSwitch = dynamic_cast<juce::AudioParameterBool*> (ranged) != nullptr;
                const bool isChoice = dynamic_cast<juce::AudioParameterChoice*> (ranged) != nullptr;
                e[ranged->getName (64)] = {isSwitch   ? Role::toggleButton
                                           : isChoice ? Role::comboBox
                                                      : Role::slider,
                                           ranged->getCurrentValueAsText()};
            }
        return e;
    };
    auto found = survey();
    EXPECT_EQ (found.size(), 25u) << "21 parameters, the preset bar and three meters";
    EXPECT_EQ (found, expected ("0.0 dB", "-12.0 dB", "-9.0 dB"));
    EXPECT_EQ (found["Compression"].second, "40%");
    EXPECT_EQ (found["Comp Style"].second, "Opto");
    EXPECT_EQ (found["Leveler"].second, "On");
    EXPECT_EQ (found["Preset"].second, "No preset");

    // The values follow the parameters, the presets and the displays.
    p.setCurrentProgram (1);
    for (auto [id, v] : {std::pair{"comp", 62.5f}, std::pair{"style", 1.0f}, std::pair{"ess_listen", 1.0f}})
        p.parameters.getParameter (id)->setValueNotifyingHost (p.parameters.getParameter (id)->convertTo0to1 (v));
    // Higher than the first readings, -12 to -6 dB and -9 to -3 dB, so the meters rise and show
    // them after one tick.
    p.inputPeak = juce::Decibels::decibelsToGain (-6.0f);
    p.outputPeak = juce::Decibels::decibelsToGain (-3.0f);
    open.editor.timerCallback();
    found = survey();
    EXPECT_EQ (found, expected ("0.0 dB", "-6.0 dB", "-3.0 dB")); // a level meter rises at once
    EXPECT_EQ (found["Compression"].second, "62.5%");
    EXPECT_EQ (found["Comp Style"].second, "FET");
    EXPECT_EQ (found["De-Ess Listen"].second, "On");
    // Compares just the beginning, as the parameters were edited after the preset was loaded and
    // the text may go on after the name.
    EXPECT_TRUE (found["Preset"].second.startsWith ("Lead Vocals: Pop Lead"));

    // A screen reader can pick a segment by its caption.
    open.focusOn ("Comp Style");
    auto* style = juce::Component::getCurrentlyFocusedComponent();
    ASSERT_EQ (titleOf (style), "Comp Style");
    // The caption is in capitals while the parameter's own text is "Opto". The style was set to 1
    // above, so reading 0 afterwards proves that the segment was really chosen.
    style->getAccessibilityHandler()->getValueInterface()->setValueAsString ("OPTO");
    EXPECT_EQ (open.value ("style"), 0.0f);
}

TEST (EditorKeyboard, PlateRightClickAndShiftF10OpenTheZoomMenu)
{
    OpenEditor open;
    ASSERT_TRUE (open.focused());
    auto& panel = VoxEditorInspector{open.editor}.panel();
    auto& modal = *juce::ModalComponentManager::getInstance();

    // The scope and the meters let clicks through to the plate; the knobs keep theirs.
    EXPECT_EQ (panel.getComponentAt (600, 200), &panel) << "over the scope";
    EXPECT_EQ (panel.getComponentAt (1100, 365), &panel) << "over the input meter";
    EXPECT_NE (panel.getComponentAt (731, 491), &panel) << "over the Compression dial";

    // A menu counts as opened when the number of modal components grows by exactly one. It is
    // dismissed before returning, and the pump lets that finish so the next call starts from a
    // settled count.
    auto opensAMenu = [&] (const std::function<void()>& action)
    {
        const int before = modal.getNumModalComponents();
        action();
        const bool opened = modal.getNumModalComponents() == before + 1;
        juce::PopupMenu::dismissAllActiveMenus();
        testsupport::pumpMessages (30);
        return opened;
    };
    const juce::Point<float> onScope (600.0f, 200.0f);
    // Calls the panel's handler directly with a hand-made event, so no hit test takes place; that
    // clicks at this point reach the plate is what the getComponentAt() checks above establish.
    auto click = [&] (juce::ModifierKeys mods)
    {
        const auto now = juce::Time::getCurrentTime();
        panel.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), onScope, mods, 1.0f, 0.0f,
                                           0.0f, 0.0f, 0.0f, &panel, &panel, now, onScope, now, 1, false));
    };
    EXPECT_TRUE (opensAMenu ([&] { click (juce::ModifierKeys::rightButtonModifier); }));
    // The left button and plain F10 are the counterparts: without the right button or Shift, no
    // menu may open.
    EXPECT_FALSE (opensAMenu ([&] { click (juce::ModifierKeys::leftButtonModifier); }));
    EXPECT_TRUE (opensAMenu ([&] { open.press (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier); }));
    EXPECT_FALSE (opensAMenu ([&] { open.press (juce::KeyPress::F10Key); }));
    EXPECT_EQ (open.editor.getZoom(), 100) << "a dismissed menu changes nothing";
}

TEST (EditorKeyboard, UndoRedoAndTheABSwitchFromKeysAndThePlateMenu)
{
    auto open = std::make_unique<OpenEditor>();
    ASSERT_TRUE (open->focused());
    // JUCE's command modifier is Ctrl on Windows and Linux and Cmd on macOS, so these shortcuts
    // follow the platform.
    const juce::ModifierKeys ctrl (juce::ModifierKeys::commandModifier);
    const juce::ModifierKeys ctrlShift (juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier);
    auto undoItemText = [] (const VoxEditor& editor)
    {
        // Built anew for each call, since the item's text changes with the history. The menu stays
        // in a local because the iterator walks it by reference. An absent item gives an empty
        // string.
        const auto menu = editor.buildPlateMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == VoxEditor::undoItem)
                return it.getItem().text;
        return juce::String();
    };

    open->focusOn ("Compression");
    ASSERT_TRUE (open->press (juce::KeyPress::pageUpKey));
    const float moved = open->value ("comp");
    ASSERT_NE (moved, 40.0f);
    // The text contains a character outside ASCII, so it goes through CharPointer_UTF8; a
    // juce::String made from a plain char pointer expects ASCII.
    EXPECT_TRUE (undoItemText (open->editor)
                     .startsWith (juce::String (juce::CharPointer_UTF8 ("Undo Compression 40% \xe2\x86\x92 "))));

    EXPECT_TRUE (open->press ('z', ctrl));
    EXPECT_EQ (open->value ("comp"), 40.0f);
    // Both redo shortcuts are tested, Ctrl+Shift+Z here and Ctrl+Y below, with an undo between
    // them so that the second has something to redo.
    EXPECT_TRUE (open->press ('z', ctrlShift));
    EXPECT_EQ (open->value ("comp"), moved);
    EXPECT_TRUE (open->press ('z', ctrl));
    EXPECT_TRUE (open->press ('y', ctrl));
    EXPECT_EQ (open->value ("comp"), moved);

    // Ctrl+B: B starts as a copy of A; an edit there, then back to A.
    EXPECT_TRUE (open->press ('b', ctrl));
    EXPECT_EQ (open->processor.editHistory.activeSlot(), VoxHistory::slotB);
    EXPECT_EQ (open->value ("comp"), moved);
    // Two pages, because one would only return to the default: Page Up took 40 to 50, and two
    // pages down give 30, which differs from both the default and slot A.
    ASSERT_TRUE (open->press (juce::KeyPress::pageDownKey));
    ASSERT_TRUE (open->press (juce::KeyPress::pageDownKey));
    const float inB = open->value ("comp");
    open->editor.choosePlateItem (VoxEditor::slotAItem);
    EXPECT_EQ (open->value ("comp"), moved);

    // The history belongs to the instance: a new editor on it undoes the switch back to B.
    auto& processor = open->processor;
    {
        // A second editor on the same processor while the first is still open. Undoing here must
        // bring back both the active slot and the value edited in B.
        VoxEditor again (processor, quietSettings());
        EXPECT_EQ (undoItemText (again), "Undo Switch to A");
        again.choosePlateItem (VoxEditor::undoItem);
        EXPECT_EQ (processor.editHistory.activeSlot(), VoxHistory::slotB);
        EXPECT_EQ (processor.parameters.getRawParameterValue ("comp")->load(), inB);
    }
}

TEST (EditorPresets, SaveListLoadRenameAndDeleteThroughTheBarAndItsDialog)
{
    // The test run's own preset folder, emptied first.
    const presets::UserPresets store;
    // Presets left by an earlier run would shift the item numbers and the menu text compared
    // below.
    store.folder.deleteRecursively();
    // save() returns an error text, empty on success. The content is broken on purpose: "loud" is
    // no number, which gives the listing and the loading below a damaged file.
    ASSERT_TRUE (store.save ({}, "Broken", "air = loud\n").isEmpty());

    auto open = std::make_unique<OpenEditor>();
    ASSERT_TRUE (open->focused());
    auto& bar = VoxEditorInspector{open->editor}.bar();
    auto& bank = open->processor.bank;
    auto setValue = [&] (const char* id, float value)
    {
        auto* p = open->processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    };
    // Reduces the menu to one line of text holding its user part. Items up to 13, the factory
    // programs, are dropped along with separators, whose id is 0; headers get "# " and the current
    // preset " * ". Factory headers go with the cut after SPOKEN, so if that header were renamed
    // the result would be empty.
    auto describe = [&]
    {
        juce::StringArray lines;
        const auto menu = presets::PresetBar::buildMenu (bank, bar.listUserPresets(), true);
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.itemID > 13 || item.isSectionHeader)
                lines.add (item.isSectionHeader ? "# " + item.text
                                                : juce::String (item.itemID) + (item.isTicked ? " * " : " ") +
                                                      (item.isEnabled ? "" : "(off) ") + item.text);
        }
        return lines.joinIntoString ("|").fromFirstOccurrenceOf ("# SPOKEN|", false, false);
    };
    const juce::String dots (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));

    // Save As: a refused name says why and writes nothing; a good one saves and becomes current.
    open->processor.setCurrentProgram (1);
    setValue ("comp", 61.0f);
    bar.choose (presets::PresetBar::saveAs, {});
    auto* dialog = bar.openDialog();
    ASSERT_NE (dialog, nullptr);
    // The dialog suggests the name of the current preset, here program 1, and puts the focus in
    // that field so typing can start at once.
    EXPECT_EQ (dialog->field (0)->getText(), "Pop Lead");
    EXPECT_EQ (open->focusedControl(), dialog->field (0));
    // The text field answers Return and Escape through a posted message.
    auto pressInField = [&] (int key)
    {
        EXPECT_TRUE (open->press (key));
        testsupport::pumpMessages (30);
    };
    // A path separator, a leading dot and an empty name. After each, the same dialog must still be
    // open with a reason shown.
    for (const char* bad : {"a/b", ".x", ""})
    {
        dialog->field (0)->setText (bad);
        pressInField (juce::KeyPress::returnKey);
        EXPECT_EQ (bar.openDialog(), dialog);
        EXPECT_TRUE (dialog->messageText().isNotEmpty()) << bad;
    }
    dialog->field (0)->setText ("My Voice");
    dialog->field (1)->setText ("Lead");
    pressInField (juce::KeyPress::returnKey);
    EXPECT_EQ (bar.openDialog(), nullptr);
    EXPECT_TRUE (store.fileFor ("Lead", "My Voice").existsAsFile());
    EXPECT_EQ (bank.currentUser(), "Lead/My Voice");
    EXPECT_EQ (bar.valueText(), "Lead: My Voice");
    // User presets are numbered from 1001 in listing order: Broken, saved without a group, stands
    // under USER, then My Voice under LEAD with the tick. Broken is marked as damaged but not
    // disabled, so it can still be chosen, which a later step does.
    EXPECT_EQ (describe(), "# USER|1001 Broken  (damaged)|# LEAD|1002 * My Voice|5001 Save Preset As" + dots +
                               "|5002 Rename" + dots + "|5003 Delete" + dots + "|5004 Show Presets Folder");

    // The same name again asks before it replaces.
    setValue ("comp", 70.0f);
    bar.choose (presets::PresetBar::saveAs, {});
    dialog = bar.openDialog();
    ASSERT_NE (dialog, nullptr);
    // The first accept finds the file, warns and turns the button into Replace without closing;
    // only the second one writes.
    dialog->accept();
    EXPECT_TRUE (dialog->messageText().contains ("exists"));
    EXPECT_EQ (dialog->acceptButton().getButtonText(), "Replace");
    dialog->accept();
    EXPECT_EQ (bar.openDialog(), nullptr);
    EXPECT_TRUE (store.fileFor ("Lead", "My Voice").loadFileAsString().contains ("comp = 70"));

    // A damaged file: the reason in the bar, nothing changed.
    const auto user = bar.listUserPresets();
    // The item number is an index into the list passed along, so both must come from the same
    // listing. The first user item is Broken, as in the menu text above.
    bar.choose (presets::PresetBar::kUserItems, user);
    EXPECT_TRUE (bar.noticeText().startsWith ("CANNOT LOAD BROKEN"));
    EXPECT_TRUE (bar.getTooltip().contains ("not a number"));
    EXPECT_EQ (open->value ("comp"), 70.0f);
    EXPECT_EQ (bank.currentUser(), "Lead/My Voice");

    // The arrows go from the last factory preset to the user presets that load, and Ctrl+Z
    // undoes the step.
    open->processor.setCurrentProgram (12);
    // The arrow key has to reach the bar. From program 12 the step passes over Broken, though it
    // is listed first, and loads My Voice with comp at 70.
    bar.grabKeyboardFocus();
    EXPECT_TRUE (open->press (juce::KeyPress::rightKey));
    EXPECT_EQ (bank.currentUser(), "Lead/My Voice");
    EXPECT_EQ (open->value ("comp"), 70.0f);
    EXPECT_TRUE (open->press ('z', juce::ModifierKeys (juce::ModifierKeys::commandModifier)));
    EXPECT_NE (open->value ("comp"), 70.0f);
    EXPECT_TRUE (open->press (
        'z', juce::ModifierKeys (juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier)));
    EXPECT_EQ (open->value ("comp"), 70.0f);

    // Rename keeps it current under its new name; Delete asks, removes the file, keeps the values.
    bar.choose (presets::PresetBar::renamePreset, bar.listUserPresets());
    ASSERT_NE (bar.openDialog(), nullptr);
    // Changes just the name field; the group stays, so the preset becomes Lead/Main.
    bar.openDialog()->field (0)->setText ("Main");
    bar.openDialog()->accept();
    EXPECT_EQ (bank.currentUser(), "Lead/Main");
    EXPECT_FALSE (store.fileFor ("Lead", "My Voice").exists());
    bar.choose (presets::PresetBar::deletePreset, bar.listUserPresets());
    ASSERT_NE (bar.openDialog(), nullptr);
    EXPECT_TRUE (bar.openDialog()->messageText().contains ("Lead/Main"));
    EXPECT_TRUE (store.fileFor ("Lead", "Main").exists()); // nothing before the answer
    bar.openDialog()->accept();
    EXPECT_FALSE (store.fileFor ("Lead", "Main").exists());
    EXPECT_TRUE (bank.currentUser().isEmpty());
    // Deleting clears the current preset but leaves the parameters as they were.
    EXPECT_EQ (open->value ("comp"), 70.0f);

    // Escape closes a dialog without doing anything.
    bar.choose (presets::PresetBar::saveAs, {});
    ASSERT_NE (bar.openDialog(), nullptr);
    pressInField (juce::KeyPress::escapeKey);
    EXPECT_EQ (bar.openDialog(), nullptr);
    // Leaves no presets behind for other tests that step through or list them.
    store.folder.deleteRecursively();
}

namespace
{
// Finds the item by id in a freshly built menu and returns its present text, or an empty string if
// the menu has no such item.
juce::String plateItemText (const VoxEditor& editor, int id)
{
    const auto menu = editor.buildPlateMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().itemID == id)
            return it.getItem().text;
    return {};
}

// `seconds` of the generated voice (repeated) through processBlock on a thread of its own, as a
// host's audio thread would run it while the editor is open.
void playVoice (VoxProcessor& processor, double rate, double seconds)
{
    std::thread audio (
        [&]
        {
            const auto voice = voxtest::voiceSignal (rate);
            juce::AudioBuffer<float> block (2, 512);
            juce::MidiBuffer midi;
            size_t at = 0;
            for (int done = 0; done < (int)(seconds * rate); done += 512)
            {
                // Refilled for each block, because processBlock() works in place and leaves its
                // output in the buffer. The position wraps at the end of the voice.
                for (int i = 0; i < 512; ++i, at = (at + 1) % voice.size())
                {
                    block.setSample (0, i, voice.l[at]);
                    block.setSample (1, i, voice.r[at]);
                }
                processor.processBlock (block, midi);
            }
        });
    audio.join();
}

// Pumps messages until the preset bar's status starts with `text`, for at most 10 s.
bool barShows (presets::PresetBar& bar, const juce::String& text)
{
    for (int i = 0; i < 200 && !bar.getStatus().startsWith (text); ++i)
        testsupport::pumpMessages (50);
    // Checked once more, since the loop may end on its count just after the pump that brought the
    // text.
    return bar.getStatus().startsWith (text);
}
} // namespace

TEST (EditorLearn, PlateMenuLearnsCountsDownAndClosingTheEditorCancels)
{
    constexpr double kRate = 48000.0;
    auto open = std::make_unique<OpenEditor>();
    auto& processor = open->processor;
    // The same rate and block size that playVoice() uses; it must come before the first block.
    processor.prepareToPlay (kRate, 512);
    auto& bar = VoxEditorInspector{open->editor}.bar();
    const auto usualTooltip = bar.getTooltip();

    EXPECT_EQ (plateItemText (open->editor, VoxEditor::learnItem), "Learn from the Next 10 Seconds");
    open->editor.choosePlateItem (VoxEditor::learnItem);
    EXPECT_TRUE (barShows (bar, "LISTENING 10 s")) << bar.getStatus();
    EXPECT_EQ (plateItemText (open->editor, VoxEditor::learnItem), "Cancel Learning");
    playVoice (processor, kRate, 3.0);
    // 144384 samples have been heard, leaving about 6.99 s of the ten, shown as 7.
    EXPECT_TRUE (barShows (bar, "LISTENING 7 s")) << bar.getStatus();

    // The rest of the ten seconds: applied on the message thread as one undo step.
    playVoice (processor, kRate, 7.5);
    ASSERT_TRUE (barShows (bar, "LEARNED")) << bar.getStatus() << " " << bar.getTooltip();
    EXPECT_TRUE (bar.getTooltip().contains ("Low Cut")) << bar.getTooltip();
    EXPECT_NE (open->value ("low_cut"), 80.0f);
    EXPECT_EQ (plateItemText (open->editor, VoxEditor::undoItem), "Undo Learned Settings");
    EXPECT_EQ (plateItemText (open->editor, VoxEditor::learnItem), "Learn from the Next 10 Seconds");

    // Listening again, then an editor closes: the learn stops and nothing changes.
    const auto learnedLowCut = open->value ("low_cut");
    // Back to the value before learning. The same voice gave a different one, so if the cancelled
    // learn were applied after all, the last low_cut check would notice.
    processor.editHistory.undo();
    const auto before = open->value ("low_cut");
    EXPECT_NE (learnedLowCut, before);
    open->editor.choosePlateItem (VoxEditor::learnItem);
    EXPECT_TRUE (barShows (bar, "LISTENING")) << bar.getStatus();
    // Half of the ten seconds, so the learn is still running when the second editor closes.
    playVoice (processor, kRate, 5.0);
    // Closing this one must stop the learn even though the first editor, which started it, stays
    // open.
    std::make_unique<VoxEditor> (processor, quietSettings()).reset(); // a second editor opened and closed
    EXPECT_FALSE (processor.learning.busy());
    // 5 s and 6 s exceed the ten, so a learn that was still running would finish here, and the
    // pump below would give its result time to be applied.
    playVoice (processor, kRate, 6.0);
    testsupport::pumpMessages (300);
    EXPECT_EQ (open->value ("low_cut"), before);
    // The bar must also drop the countdown and go back to the tooltip it had before the first
    // learn.
    EXPECT_EQ (bar.getStatus(), "");
    EXPECT_EQ (bar.getTooltip(), usualTooltip);
}
