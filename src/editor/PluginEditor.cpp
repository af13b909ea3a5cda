// The plug-in window: construction, zoom, keyboard order, layout, the 33 ms status tick and the
// rack panel painting.
#include "editor/PluginEditor.h"

namespace
{
// Builds the plug-in window on one inner panel that keeps a fixed size and is scaled by a
// transform, so layout and painting work in unzoomed pixels. The constructor wires the controls to
// the processor's parameters, fills the focus ring, sizes the window and starts the ticker. From
// then on each tick pulls meter readings, captions and the learning status from the processor.
// Menu choices and shortcuts go to the processor's edit history and learning, or to the zoom.
// layOut must have set the section areas before paintPanel draws them.
constexpr int kHeaderHeight = 68, kSideMargin = 56, kTitleBand = 46;
constexpr float kDimmedAlpha = 0.4f;
// paint and paintPanel both tile from this one anchor, so the grain runs on without a seam where
// the panel ends and the extra room begins.
const juce::Point<float> kPlateGrainAnchor{-137.0f, -61.0f};

// One step of each knob's value text, in its parameter's unit: what an arrow key moves it by.
// "30%" steps by 1 %, "-18.0 dB" by 0.1 dB, "80 Hz" by 1 Hz, "5.5 kHz" by 100 Hz. Ride Speed
// shows a time on a logarithmic scale ("447 ms", "1.2 s"), where one shown digit is anything from
// one to seventeen of its finest steps, so it moves by 1 of its 0-100 travel.
constexpr double kPercentStep = 1.0, kDecibelStep = 0.1, kHertzStep = 1.0, kTenthKilohertzStep = 100.0,
                 kSpeedStep = 1.0;

// The attachment keeps references to the button and the parameter state, so both must outlive it.
std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attach (VoxProcessor& p, const char* id,
                                                                              juce::Button& b)
{
    return std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (p.parameters, id, b);
}

// The lookup gives null for an unknown id and the result is dereferenced unchecked, so the id must
// be one the processor has registered.
juce::RangedAudioParameter& parameter (VoxProcessor& p, const char* id) { return *p.parameters.getParameter (id); }

// Places a control of fixed size centred horizontally in a slot of the header row.
void placeInSlot (juce::Component& c, juce::Rectangle<int> slot, int width, int height, int headerHeight)
{
    // Only the slot's x and width are used. Vertically the control sits 4 px below the middle of
    // the header: 30 px high in a 68 px header gives y = 4 + 19 = 23.
    c.setBounds (slot.getX() + (slot.getWidth() - width) / 2, 4 + (headerHeight - height) / 2, width, height);
}

// Splits a row into three columns: a third, at most another third, and the rest.
void threeColumns (juce::Rectangle<int> row, juce::Component& a, juce::Component& b, juce::Component& c)
{
    // The last column takes what the integer division leaves over: 218 px gives 72, 72 and 74.
    const int third = row.getWidth() / 3;
    a.setBounds (row.removeFromLeft (third));
    b.setBounds (row.removeFromLeft (std::min (row.getWidth(), third)));
    c.setBounds (row);
}

// The area inside a section below its title band.
juce::Rectangle<int> inner (juce::Rectangle<int> section)
{
    return section.withTrimmedLeft (10).withTrimmedRight (10).withTrimmedTop (kTitleBand).withTrimmedBottom (12);
}

// Sets a caption, repainting the button only when it changes.
void caption (juce::Button& b, const juce::String& text)
{
    if (b.getButtonText() != text)
        b.setButtonText (text);
}
} // namespace

// The processor's editor lives here, so that the processor knows nothing of the window.
juce::AudioProcessorEditor* VoxProcessor::createEditor() { return new VoxEditor (*this); }

// The last argument of each knob is its arrow-key step, in the unit of its parameter. The
// attachments and switches look their parameters up by id here, so an id changed in the processor
// has to change here, in the setParameter calls below and in any other place that spells it out.
VoxEditor::VoxEditor (VoxProcessor& p, VoxSettings userSettings)
    : juce::AudioProcessorEditor (p), processorRef (p), settings (std::move (userSettings)),
      compareAttachment (attach (p, "compare", compareButton)),
      gainMatchAttachment (attach (p, "gain_match", gainMatchButton)), scope (p),
      lowCutKnob (p.parameters, "low_cut", "Low Cut", kAccent, false, kHertzStep),
      breathKnob (p.parameters, "breath", "De-Breath", kBreath, false, kPercentStep),
      steepSwitch (parameter (p, "steep"), {"12 dB", "24 dB"}, kAccent),
      levelerAttachment (attach (p, "level_on", levelerButton)),
      targetKnob (p.parameters, "target", "Target", kRide, false, kDecibelStep),
      rangeKnob (p.parameters, "range", "Range", kRide, false, kDecibelStep),
      speedKnob (p.parameters, "speed", "Speed", kRide, false, kSpeedStep),
      essFreqKnob (p.parameters, "ess_freq", "Freq", kEss, false, kTenthKilohertzStep),
      essKnob (p.parameters, "ess", "Amount", kEss, false, kPercentStep),
      listenAttachment (attach (p, "ess_listen", listenButton)),
      styleSwitch (parameter (p, "style"), {"OPTO", "FET"}, kComp),
      compKnob (p.parameters, "comp", "Amount", kComp, false, kPercentStep), grMeter (ui::colours::opto),
      bodyKnob (p.parameters, "body", "Body", ui::colours::creative, true, kDecibelStep),
      mudKnob (p.parameters, "mud", "Mud", ui::colours::creative, false, kDecibelStep),
      presenceKnob (p.parameters, "presence", "Presence", ui::colours::creative, true, kDecibelStep),
      airKnob (p.parameters, "air", "Air", ui::colours::creative, true, kDecibelStep),
      warmthKnob (p.parameters, "warmth", "Warmth", ui::colours::fet, false, kPercentStep),
      mixKnob (p.parameters, "mix", "Mix", ui::colours::master, false, kPercentStep),
      outputKnob (p.parameters, "output", "Output", ui::colours::master, true, kDecibelStep), inMeter ("IN"),
      outMeter ("OUT")
{
    ui::installRackSkin();
    setLookAndFeel (&look);

    // The panel covers the whole window; the editor itself paints nothing.
    panel.setOpaque (true);
    panel.setWantsKeyboardFocus (true); // a click on the plate takes the keys, to Tab from there
    addAndMakeVisible (panel);

    // A preset chosen here is a program change, so a host's program parameter follows it.
    presetBar =
        std::make_unique<presets::PresetBar> (p.bank, kAccent, [&p] (int index) { p.setCurrentProgram (index); },
                                              presets::PresetBar::UserHooks{
                                                  [&p] (const presets::UserPreset& preset) { return p.loadUserPreset (preset); },
                                                  [&p] { return p.userPresetText(); }});

    compareButton.setColour (juce::ToggleButton::tickColourId, ui::colours::compare);
    gainMatchButton.setColour (juce::ToggleButton::tickColourId, ui::colours::master);
    levelerButton.setColour (juce::ToggleButton::tickColourId, kRide);
    listenButton.setColour (juce::ToggleButton::tickColourId, kEss);

    compareButton.setTooltip ("Hear the untouched vocal");
    gainMatchButton.setTooltip ("Keep the output as loud as the input");
    lowCutKnob.slider.setTooltip ("Removes rumble and pops below this frequency");
    breathKnob.slider.setTooltip ("Turns down breaths between phrases (quiet, airy moments well below the singing)");
    levelerButton.setTooltip ("Rides the vocal toward a steady level, like a hand on the fader");
    targetKnob.slider.setTooltip ("The average level the leveler aims for");
    rangeKnob.slider.setTooltip ("The most it will turn the vocal up or down");
    speedKnob.slider.setTooltip ("How quickly it rides: slow = gentle, fast = tight");
    essFreqKnob.slider.setTooltip ("Where the harsh S sounds are (usually 5-8 kHz)");
    essKnob.slider.setTooltip ("How much the S sounds are turned down");
    listenButton.setTooltip ("Hear only what the de-esser is removing, to tune the frequency");
    compKnob.slider.setTooltip ("How much compression. OPTO = smooth and even, FET = punchy and forward");
    bodyKnob.slider.setTooltip ("Warmth and chest around 180 Hz");
    mudKnob.slider.setTooltip ("Cuts boxiness around 380 Hz");
    presenceKnob.slider.setTooltip ("Clarity and forwardness around 4 kHz");
    airKnob.slider.setTooltip ("Sparkle and breathiness above 12 kHz");
    warmthKnob.slider.setTooltip ("Tape-style saturation for thickness");

    // Names and values for screen readers: the switches report their parameters; the displays
    // their readings. The displays let clicks through to the plate, whose menu holds the zoom.
    compareButton.setParameter (p.parameters.getParameter ("compare"));
    gainMatchButton.setParameter (p.parameters.getParameter ("gain_match"));
    levelerButton.setParameter (p.parameters.getParameter ("level_on"));
    listenButton.setParameter (p.parameters.getParameter ("ess_listen"));
    scope.setTitle ("Voice history");
    grMeter.setTitle ("Gain Reduction");
    inMeter.setTitle ("Input Level");
    outMeter.setTitle ("Output Level");
    // The casts give the braced list a single element type; without them the loop could not deduce
    // one from pointers to different classes.
    for (juce::Component* display : {(juce::Component*)&scope, (juce::Component*)&grMeter, (juce::Component*)&inMeter,
                                     (juce::Component*)&outMeter})
        display->setInterceptsMouseClicks (false, false);

    // Every control in reading order: the header, then the sections left to right, each top to
    // bottom. Screen readers walk all of it; Tab visits the controls.
    const std::initializer_list<juce::Component*> readingOrder{
        presetBar.get(), &compareButton, &gainMatchButton, &scope,         &lowCutKnob,  &breathKnob,   &steepSwitch,
        &targetKnob,     &rangeKnob,     &speedKnob,       &levelerButton, &essFreqKnob, &essKnob,      &listenButton,
        &styleSwitch,    &compKnob,      &grMeter,         &bodyKnob,      &mudKnob,     &presenceKnob, &airKnob,
        &inMeter,        &outMeter,      &warmthKnob,      &mixKnob,       &outputKnob};
    // Numbering starts at 1 because JUCE reads an explicit focus order of 0 as none set. The 26
    // entries get 1 to 26.
    int order = 0;
    for (auto* c : readingOrder)
    {
        panel.addAndMakeVisible (c);
        c->setExplicitFocusOrder (++order);
        // Inside a knob it is the slider that takes the keys, so the slider goes into the ring
        // instead of the knob. A component that does not want keyboard focus keeps its number for
        // screen readers but is left out of the Tab ring.
        if (auto* knob = dynamic_cast<ui::Knob*> (c))
            focusRing.push_back (&knob->slider);
        else if (c->getWantsKeyboardFocus())
            focusRing.push_back (c);
    }

    // Sizing comes after the preset bar and the focus ring are complete: layOut dereferences
    // presetBar, so the bar has to exist before the first layout.
    applyZoom (settings.zoomPercent());
    ticker.startTimer (kTickMs);
}

// Polls slowly while the editor is hidden instead of stopping, because isShowing also depends on
// the parents and the window, whose changes this component is not always told about. While hidden,
// the editor's own tick is skipped, so a learning result is not applied from here until the window
// shows again.
void VoxEditor::Ticker::timerCallback()
{
    const int interval = editor.isShowing() ? kTickMs : kHiddenPollMs;
    // startTimer restarts the countdown, so it is called only when the rate really changes.
    if (getTimerInterval() != interval)
        startTimer (interval);
    // Tests the new interval, so the poll that finds the editor visible again also refreshes it
    // straight away.
    if (interval == kTickMs)
        editor.timerCallback();
}

// Reacts to the editor's own visibility flag. When a parent or the window is hidden and shown
// instead, the slow poll in Ticker picks it up.
void VoxEditor::visibilityChanged()
{
    // Back on screen: the next tick comes at once, not after the slow poll.
    if (isShowing() && ticker.getTimerInterval() != kTickMs)
        ticker.startTimer (kTickMs);
}

// Common end of setZoom and chooseZoom, also used by the constructor. Clearing refusedSize allows
// one new size request for the new zoom, even if the host turned down the same window size
// earlier.
void VoxEditor::applyZoom (int percent)
{
    zoom = percent;
    refusedSize = {};
    const auto size = zoomSize();
    // setSize does nothing when the size is unchanged, so resized is called directly; otherwise
    // the panel would keep the transform of the previous zoom.
    if (getWidth() == size.x && getHeight() == size.y)
        resized();
    else
        setSize (size.x, size.y); // asks the host to resize its window
}

// Runs after resized has seen a size other than the zoom's. The size is compared again because the
// host may have changed it between the trigger and this call.
void VoxEditor::handleAsyncUpdate()
{
    const auto size = zoomSize();
    if (getWidth() != size.x || getHeight() != size.y)
        setSize (size.x, size.y);
}

// Applies a zoom for this window without storing it, unlike chooseZoom. A value that is not one of
// the steps is ignored.
void VoxEditor::setZoom (int percent)
{
    if (VoxSettings::isZoomStep (percent))
        applyZoom (percent);
}

// The user's choice from the menu: stored in the settings, then applied. It also receives any menu
// id that choosePlateItem does not know, so the step check has to come before anything is stored.
void VoxEditor::chooseZoom (int percent)
{
    if (!VoxSettings::isZoomStep (percent))
        return;
    settings.setZoomPercent (percent); // not remembered when the file cannot be written
    applyZoom (percent);
}

// Each item's id is the percentage itself, which lets choosePlateItem hand the id straight to
// chooseZoom. A zoom step must therefore never equal one of the plate menu's own ids, nor 0, which
// JUCE returns for a dismissed menu.
juce::PopupMenu VoxEditor::buildZoomMenu (int currentZoom)
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("ZOOM");
    for (int percent : VoxSettings::kZoomSteps)
        menu.addItem (percent, juce::String (percent) + " %", true, percent == currentZoom);
    return menu;
}

// Built afresh for each opening, so the labels, ticks and enabled states show the history and the
// learning as they are at that moment.
juce::PopupMenu VoxEditor::buildPlateMenu() const
{
    auto& history = processorRef.editHistory;
    juce::PopupMenu menu;
    menu.addItem (undoItem, history.canUndo() ? "Undo " + history.undoLabel() : juce::String ("Undo"),
                  history.canUndo());
    menu.addItem (redoItem, history.canRedo() ? "Redo " + history.redoLabel() : juce::String ("Redo"),
                  history.canRedo());
    menu.addSectionHeader ("A/B");
    const int active = history.activeSlot();
    menu.addItem (slotAItem, "Settings A", true, active == VoxHistory::slotA);
    menu.addItem (slotBItem, "Settings B", true, active == VoxHistory::slotB);
    menu.addItem (copyAToBItem, "Copy A to B");
    menu.addItem (copyBToAItem, "Copy B to A");
    menu.addSectionHeader ("LEARN");
    menu.addItem (learnItem, processorRef.learning.busy() ? "Cancel Learning" : "Learn from the Next 10 Seconds");
    // The zoom items are copied in one by one, header included, so they stand in the plate menu
    // itself and not in a submenu.
    const auto zoomMenu = buildZoomMenu (zoom);
    for (juce::PopupMenu::MenuItemIterator it (zoomMenu); it.next();)
        menu.addItem (it.getItem());
    return menu;
}

void VoxEditor::choosePlateItem (int itemId)
{
    auto& history = processorRef.editHistory;
    switch (itemId)
    {
    case undoItem:
        history.undo();
        break;
    case redoItem:
        history.redo();
        break;
    case slotAItem:
        history.switchTo (VoxHistory::slotA);
        break;
    case slotBItem:
        history.switchTo (VoxHistory::slotB);
        break;
    case copyAToBItem:
        history.copy (VoxHistory::slotA, VoxHistory::slotB);
        break;
    case copyBToAItem:
        history.copy (VoxHistory::slotB, VoxHistory::slotA);
        break;
    case learnItem:
        if (processorRef.learning.busy())
            processorRef.learning.cancel();
        else
            processorRef.learning.start();
        // Shows the new learning state in the preset bar at once instead of at the next tick.
        showLearning();
        break;
    default: // anything else is a zoom step, or nothing
        chooseZoom (itemId);
        break;
    }
}

void VoxEditor::showPlateMenu (juce::Point<int> screenPosition)
{
    // The menu answers asynchronously, possibly after the editor has been deleted. The safe
    // pointer is then null and the choice is dropped.
    juce::Component::SafePointer<VoxEditor> safe (this);
    // Watching the panel, the menu closes itself when the editor goes.
    buildPlateMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&panel).withTargetScreenArea (
                                        {screenPosition.x, screenPosition.y, 1, 1}),
                                    [safe] (int result)
                                    {
                                        // A result of 0 means the menu was closed without a
                                        // choice.
                                        if (safe != nullptr && result > 0)
                                            safe->choosePlateItem (result);
                                    });
}

void VoxEditor::Panel::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        editor.showPlateMenu (e.getScreenPosition());
}

// JUCE offers a key to the focused component first and then to its parents, so this sees what the
// focused control left unused. Returning true consumes the key; false lets it travel on, which is
// how other keys can still reach the host.
bool VoxEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    // The context-menu key combination (the menu key itself does not reach a plug-in on Linux).
    if (key.isKeyCode (juce::KeyPress::F10Key) && mods == juce::ModifierKeys (juce::ModifierKeys::shiftModifier))
    {
        // With the focus inside the editor the menu opens over the middle of the focused control,
        // otherwise over the middle of the panel.
        const auto* anchor = focused != nullptr && isParentOf (focused) ? focused : &panel;
        showPlateMenu (anchor->getScreenBounds().getCentre());
        return true;
    }

    // Undo (Ctrl+Z), redo (Ctrl+Shift+Z or Ctrl+Y) and the A/B switch (Ctrl+B); Cmd on a Mac.
    const auto letter = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar)key.getKeyCode());
    // Alt is excluded because AltGr arrives as Ctrl+Alt on Windows, and those combinations type
    // characters.
    if (mods.isCommandDown() && !mods.isAltDown() && (letter == 'z' || letter == 'y' || letter == 'b'))
    {
        auto& history = processorRef.editHistory;
        // The order of the tests matters: Z without Shift is undo, B switches slots with or
        // without Shift, and what remains, Shift+Z or Y, is redo.
        if (letter == 'z' && !mods.isShiftDown())
            history.undo();
        else if (letter == 'b')
            history.switchTo (history.activeSlot() == VoxHistory::slotA ? VoxHistory::slotB : VoxHistory::slotA);
        else
            history.redo();
        // Consumed even when there is nothing to undo or redo, so the host does not act on the
        // same shortcut.
        return true;
    }

    // The empty check guards the code below, which would otherwise index into an empty ring.
    if (!key.isKeyCode (juce::KeyPress::tabKey) || mods.isCommandDown() || mods.isAltDown() || focusRing.empty())
        return false;
    const int n = (int)focusRing.size();
    int index = -1;
    // isParentOf covers focus on a child of a control, such as a text box inside a slider. If
    // nothing matches, index stays -1.
    for (int i = 0; i < n; ++i)
        if (focusRing[(size_t)i] == focused || focusRing[(size_t)i]->isParentOf (focused))
            index = i;
    const bool back = mods.isShiftDown();
    // Going back adds n - 1 instead of subtracting 1, because % of a negative number is negative
    // in C++. With n = 5, Shift+Tab from 0 gives 4 % 5 = 4, and Tab from 4 gives 5 % 5 = 0. With
    // the focus outside the ring, Tab enters at the first control and Shift+Tab at the last.
    const int next = index < 0 ? (back ? n - 1 : 0) : (index + (back ? n - 1 : 1)) % n;
    focusRing[(size_t)next]->grabKeyboardFocus();
    return true;
}

// Ends whatever could still call into the editor, the pending resize, the open preset menu and the
// ticker, while all members are still alive.
VoxEditor::~VoxEditor()
{
    processorRef.learning.cancel(); // a learn no editor shows changes nothing
    cancelPendingUpdate();
    presetBar->closeMenu();
    ticker.stopTimer();
    // JUCE requires that no component still uses a look-and-feel when it is destroyed, so the
    // editor lets go of its own member first.
    setLookAndFeel (nullptr);
}

// The panel's bounds stay kWidth by kHeight at every zoom; only its transform changes. Code that
// works in panel coordinates needs no knowledge of the zoom.
void VoxEditor::resized()
{
    // At 100 % no transform at all: the panel is the editor, pixel for pixel.
    panel.setTransform (zoom == VoxSettings::kDefaultZoom ? juce::AffineTransform()
                                                          : juce::AffineTransform::scale ((float)zoom / 100.0f));
    panel.setBounds (0, 0, kWidth, kHeight);

    const juce::Point<int> given (getWidth(), getHeight());
    // Each unwanted size is answered with one request only. If the host insists and gives the same
    // size again, it equals refusedSize and is accepted; without this the editor and the host
    // could resize each other forever.
    if (given != zoomSize() && given != refusedSize)
    {
        refusedSize = given;
        triggerAsyncUpdate(); // not from inside the host's own resize
    }
}

void VoxEditor::paint (juce::Graphics& g)
{
    // Only the room a host gives beyond the zoom's size: the plate's grain goes on there.
    juce::RectangleList<int> beyondPanel (getLocalBounds());
    // The clip is worked out in window pixels, so it has to be set before the scale transform is
    // added.
    beyondPanel.subtract (juce::Rectangle<int> (zoomSize().x, zoomSize().y));
    if (beyondPanel.isEmpty() || !g.reduceClipRegion (beyondPanel))
        return;
    // The area is divided by the scale because the transform multiplies it again: at a scale of
    // 1.5, a window 1200 px wide is tiled over 800 units, which cover 1200 px.
    const float scale = (float)zoom / 100.0f;
    g.addTransform (juce::AffineTransform::scale (scale));
    auto plate = ui::artImage ("rack_plate_png");
    art::tile (g, plate, getLocalBounds().toFloat() / scale, kPlateGrainAnchor);
}

// Cuts the panel into areas from the outside in. Each removeFrom call shrinks the rectangle it is
// called on, so the order of the calls decides the positions. The section areas are kept in
// members because paintPanel draws the frames from them.
void VoxEditor::layOut()
{
    const int w = panel.getWidth(), h = panel.getHeight();
    const int hb = std::min (h, kHeaderHeight);

    // Filled from the right, so Gain Match is outermost, then Compare, then the preset bar. The
    // left end stays free for the names that paintPanel draws, which start at the same x of 66.
    juce::Rectangle<int> header (66, 0, std::max (w - 132, 0), hb);
    placeInSlot (gainMatchButton, header.removeFromRight (170), 170, 30, hb);
    header.removeFromRight (8);
    placeInSlot (compareButton, header.removeFromRight (160), 160, 30, hb);
    header.removeFromRight (16);
    placeInSlot (*presetBar, header.removeFromRight (250), 250, 38, hb);

    // With the full 68 px header the content starts at y = 74 and ends 18 px above the bottom
    // edge.
    juce::Rectangle<int> content (kSideMargin, hb + 6, std::max (w - 2 * kSideMargin, 0), std::max (h - hb - 24, 0));
    voiceArea = content.removeFromTop (226);
    content.removeFromTop (12);
    cleanArea = content.removeFromLeft (166);
    content.removeFromLeft (10);
    levelArea = content.removeFromLeft (238);
    content.removeFromLeft (10);
    deEssArea = content.removeFromLeft (166);
    content.removeFromLeft (10);
    compArea = content.removeFromLeft (150);
    content.removeFromLeft (10);
    // Master is taken from the right before Tone gets the remainder. The fixed sections and gaps
    // add up to 946 px and the side margins to 112, so Tone is w - 1058 wide, and any change to
    // another section's width is paid for by Tone.
    masterArea = content.removeFromRight (176);
    content.removeFromRight (10);
    toneArea = content;

    scope.setBounds (voiceArea.withTrimmedLeft (14).withTrimmedRight (14).withTrimmedTop (44).withTrimmedBottom (12));

    auto clean = inner (cleanArea);
    steepSwitch.setBounds (clean.removeFromBottom (26).reduced (4, 0));
    clean.removeFromBottom (4);
    // The half is computed before removeFromLeft shrinks the rectangle: 166 px less 20 of trim is
    // 146, so each knob gets 73.
    lowCutKnob.setBounds (clean.removeFromLeft (clean.getWidth() / 2));
    breathKnob.setBounds (clean);

    auto level = inner (levelArea);
    levelerButton.setBounds (level.removeFromBottom (28).reduced (8, 0));
    level.removeFromBottom (4);
    threeColumns (level, targetKnob, rangeKnob, speedKnob);

    auto deEss = inner (deEssArea);
    listenButton.setBounds (deEss.removeFromBottom (28).reduced (4, 0));
    deEss.removeFromBottom (4);
    essFreqKnob.setBounds (deEss.removeFromLeft (deEss.getWidth() / 2));
    essKnob.setBounds (deEss);

    auto comp = inner (compArea);
    // The switch and the meter take their fixed heights first; the knob gets whatever height is
    // left between them.
    styleSwitch.setBounds (comp.removeFromTop (26));
    comp.removeFromTop (4);
    grMeter.setBounds (comp.removeFromBottom (34).reduced (6, 0));
    comp.removeFromBottom (2);
    compKnob.setBounds (comp);

    auto tone = inner (toneArea);
    auto top = tone.removeFromTop (tone.getHeight() / 2);
    // Measured once, before the top row is cut, and used for both rows so that the knobs line up
    // in columns.
    const int half = top.getWidth() / 2;
    bodyKnob.setBounds (top.removeFromLeft (half));
    mudKnob.setBounds (top);
    presenceKnob.setBounds (tone.removeFromLeft (half));
    airKnob.setBounds (tone);

    auto master = inner (masterArea);
    inMeter.setBounds (master.removeFromTop (16).reduced (2, 0));
    master.removeFromTop (3);
    outMeter.setBounds (master.removeFromTop (16).reduced (2, 0));
    master.removeFromTop (4);
    threeColumns (master, warmthKnob, mixKnob, outputKnob);
}

// One refresh of everything that moves, called by Ticker while the editor is showing. The
// processor is only read here for the meters; showLearning is the step that can also change it, by
// applying a finished learn.
void VoxEditor::timerCallback()
{
    scope.refresh();
    showLearning();
    grMeter.setGainReduction (processorRef.rorad.compGrDb.load());
    inMeter.setLevel (processorRef.inputPeakDb());
    outMeter.setLevel (processorRef.outputPeakDb());

    caption (compareButton, compareButton.getToggleState() ? "HEARING DRY" : "COMPARE");
    if (gainMatchButton.getToggleState())
    {
        caption (gainMatchButton, "MATCH " + ui::figure (processorRef.gainMatchDb.load(), 1, true) + " dB");
    }
    else
    {
        caption (gainMatchButton, "GAIN MATCH");
    }

    // Dims the three Leveler knobs while the Leveler is off. Only their opacity changes, so they
    // can still be set.
    const float alpha = levelerButton.getToggleState() ? 1.0f : kDimmedAlpha;
    for (auto* knob : {&targetKnob, &rangeKnob, &speedKnob})
        if (knob->getAlpha() != alpha)
            knob->setAlpha (alpha);

    caption (listenButton, listenButton.getToggleState() ? "LISTENING" : "LISTEN");
}

void VoxEditor::showLearning()
{
    using Phase = VoxLearning::Phase;
    auto& learning = processorRef.learning;
    // Comes before the phase is read, so that a result applied now is reported in this same call.
    learning.applyIfReady();
    switch (learning.phase())
    {
    case Phase::armed:
    case Phase::listening:
        presetBar->setStatus ("LISTENING " + juce::String (learning.secondsLeft()) + " s",
                              "Listening to the input; the strip sets itself from what it hears.");
        break;
    case Phase::heard:
    case Phase::analysing:
    case Phase::done:
        presetBar->setStatus ("ANALYSING", "Finding the settings for the voice just heard.");
        break;
    case Phase::learned:
    case Phase::refused:
    {
        // The outcome stays in the bar for a while, then the preset's line comes back.
        constexpr juce::uint32 kOutcomeShownMs = 8000;
        const auto now = juce::Time::getMillisecondCounter();
        // 0 stands for an outcome not yet timed; the first call that sees the outcome stores its
        // start here.
        if (learnOutcomeSince == 0)
            learnOutcomeSince = now;
        // Unsigned subtraction stays right when the millisecond counter wraps: from 4294967196 to
        // 100 it gives 200.
        if (now - learnOutcomeSince > kOutcomeShownMs)
            presetBar->setStatus ({}, {});
        else if (learning.phase() == Phase::learned)
            presetBar->setStatus ("LEARNED", "Learned from the last 10 seconds:\n" + learning.message());
        else
            presetBar->setStatus ("NOT LEARNED", "Nothing was changed: " + learning.message());
        // Returns instead of breaking, to skip the reset at the end. With the reset, the start
        // time would be renewed on each tick and the outcome would never leave the bar.
        return;
    }
    case Phase::idle:
        presetBar->setStatus ({}, {});
        break;
    }
    // Any phase without an outcome clears the start time, so the next outcome gets its full eight
    // seconds.
    learnOutcomeSince = 0;
}

// Paints back to front in unzoomed panel coordinates: grain, shading, edges, rack slots, names,
// then the section frames. The controls are child components, so they are drawn on top afterwards.
void VoxEditor::paintPanel (juce::Graphics& g)
{
    const float w = (float)panel.getWidth(), h = (float)panel.getHeight();

    auto plate = ui::artImage ("rack_plate_png");
    art::tile (g, plate, {0.0f, 0.0f, w, h}, kPlateGrainAnchor);

    // A faint light at the top left fades into a faint shadow towards the bottom; the end point at
    // 0.3 w tilts the gradient slightly off the vertical.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8)0x1A), 0.0f, 0.0f,
                                             juce::Colours::black.withAlpha ((juce::uint8)0x29), 0.3f * w, h, false));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w, h));

    // A light line along the top and dark ones along the other three sides make the plate look
    // raised and lit from above.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8)0xB2));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w, 1.5f));
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8)0x8C));
    g.fillRect (juce::Rectangle<float> (0.0f, h - 2.0f, w, 2.0f));
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8)0x59));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, 1.0f, h));
    g.fillRect (juce::Rectangle<float> (w - 1.0f, 0.0f, 1.0f, h));

    constexpr int kMiddleSlotsFromHeight = 641;
    for (float x : {18.0f, w - 18.0f})
    {
        ui::rackSlot (g, {x, 30.0f});
        ui::rackSlot (g, {x, h - 30.0f});
        // On a lower panel only the four corner slots are drawn.
        if (panel.getHeight() >= kMiddleSlotsFromHeight)
            ui::rackSlot (g, {x, h / 2.0f});
    }

    // Equals w - 132, the header width used in layOut, but never falls below 0: a width of 1200
    // gives 1068, and 132 or less gives 0.
    const float a = std::max (w - 72.0f, 60.0f) - 60.0f;
    const auto nameFont = ui::engraved (28.0f, true, 0.14f);
    ui::plateText (g, "KOBAR", {66.0f, 10.0f, a, 32.0f}, juce::Justification::bottomLeft, nameFont, ui::plateInk());
    // The second name is placed by the measured width of the first, rounded up, plus a 14 px gap,
    // so it follows along if the font or the text changes. Its own width is what remains of the
    // line, at least 0.
    const float offset = std::ceil (ui::compat::stringWidth (nameFont, "KOBAR")) + 14.0f;
    ui::plateText (g, juce::String ("Dazov Rorad").toUpperCase(),
                   {66.0f + offset, 10.0f, std::max (a + 66.0f - (66.0f + offset), 0.0f), 30.0f},
                   juce::Justification::bottomLeft, ui::engraved (17.0f, true, 0.42f), ui::skinStore().inkAccent);
    ui::plateText (g, juce::String ("lead vocal chain").toUpperCase(), {66.0f, 46.0f, a, 14.0f},
                   juce::Justification::centredLeft, ui::engraved (9.5f, true, 0.3f), ui::plateInkDim());

    // The titles are drawn in the band that inner() keeps clear of controls, so a taller title
    // needs a larger kTitleBand, and for the voice section a larger top trim of the scope in
    // layOut.
    ui::paintSection (g, voiceArea, "VOICE", "the last 7 seconds", kAccent);
    ui::paintSection (g, cleanArea, "CLEAN", {}, kAccent);
    ui::paintSection (g, levelArea, "LEVEL", {}, kRide);
    ui::paintSection (g, deEssArea, "DE-ESS", {}, kEss);
    ui::paintSection (g, compArea, "COMP", {}, kComp);
    ui::paintSection (g, toneArea, "TONE", {}, ui::colours::creative);
    ui::paintSection (g, masterArea, "MASTER", {}, ui::colours::master);
}
