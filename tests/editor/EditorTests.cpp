// The editor: layout, status captions and dimming, the preset bar's clicks, menu and edit mark,
// and opening and closing many editors on one processor.
#include "../support/MessagePump.h"
#include "EditorInspector.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

namespace
{
// A host or a stand-alone application ignores the X server's complaints about window
// properties (a bare virtual server has no window manager); Xlib's default handler would end
// the test process instead.
struct IgnoreXErrors : ::testing::Environment
{
    void SetUp() override
    {
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    }
};
const auto* const xErrorsIgnored = ::testing::AddGlobalTestEnvironment (new IgnoreXErrors);

void set (VoxProcessor& p, const char* id, float value)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

juce::MouseEvent clickAt (juce::Component& c, int x)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> pos ((float)x, (float)c.getHeight() / 2.0f);
    return juce::MouseEvent (source, pos, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), pos,
                             juce::Time::getCurrentTime(), 1, false);
}

void pump (int ms) { testsupport::pumpMessages (ms); }
} // namespace

TEST (Editor, LayoutAtTheFixedSize)
{
    VoxProcessor p;
    VoxEditor editor (p, quietSettings());
    EXPECT_EQ (editor.getWidth(), 1252);
    EXPECT_EQ (editor.getHeight(), 660);

    const std::map<std::string, juce::Rectangle<int>> expected = {
        {"presetBar", {582, 19, 250, 38}},        {"compareButton", {848, 23, 160, 30}},
        {"gainMatchButton", {1016, 23, 170, 30}}, {"voiceArea", {56, 74, 1140, 226}},
        {"scope", {70, 118, 1112, 170}},          {"cleanArea", {56, 312, 166, 330}},
        {"lowCutKnob", {66, 358, 73, 242}},       {"breathKnob", {139, 358, 73, 242}},
        {"steepSwitch", {70, 604, 138, 26}},      {"levelArea", {232, 312, 238, 330}},
        {"targetKnob", {242, 358, 72, 240}},      {"rangeKnob", {314, 358, 72, 240}},
        {"speedKnob", {386, 358, 74, 240}},       {"levelerButton", {250, 602, 202, 28}},
        {"deEssArea", {480, 312, 166, 330}},      {"essFreqKnob", {490, 358, 73, 240}},
        {"essKnob", {563, 358, 73, 240}},         {"listenButton", {494, 602, 138, 28}},
        {"compArea", {656, 312, 150, 330}},       {"styleSwitch", {666, 358, 130, 26}},
        {"compKnob", {666, 388, 130, 206}},       {"grMeter", {672, 596, 118, 34}},
        {"toneArea", {816, 312, 194, 330}},       {"bodyKnob", {826, 358, 87, 136}},
        {"mudKnob", {913, 358, 87, 136}},         {"presenceKnob", {826, 494, 87, 136}},
        {"airKnob", {913, 494, 87, 136}},         {"masterArea", {1020, 312, 176, 330}},
        {"inMeter", {1032, 358, 152, 16}},        {"outMeter", {1032, 377, 152, 16}},
        {"warmthKnob", {1030, 397, 52, 233}},     {"mixKnob", {1082, 397, 52, 233}},
        {"outputKnob", {1134, 397, 52, 233}},
    };
    for (const auto& [name, rect] : VoxEditorInspector{editor}.layout())
        EXPECT_EQ (rect, expected.at (name)) << name;
}

TEST (Editor, AnySizeAHostGivesKeepsTheFixedLayout)
{
    // Narrower, wider, taller: the controls stay where the 1252 x 660 layout puts them, and the
    // panel keeps that size.
    VoxProcessor p;
    VoxEditor editor (p, quietSettings());
    const auto fixed = VoxEditorInspector{editor}.layout();
    for (auto [w, h] : {std::pair{1000, 600}, std::pair{1400, 700}, std::pair{1800, 900}})
    {
        SCOPED_TRACE (juce::String (w) + "x" + juce::String (h));
        editor.setSize (w, h);
        VoxEditorInspector in{editor};
        EXPECT_EQ (in.layout(), fixed);
        EXPECT_EQ (in.panel().getBounds(), juce::Rectangle<int> (0, 0, 1252, 660));
    }
}

TEST (Editor, StatusCaptionsAndLevelerDimmingFollowTheParameters)
{
    VoxProcessor p;
    VoxEditor editor (p, quietSettings());
    VoxEditorInspector in{editor};

    editor.timerCallback();
    EXPECT_EQ (in.compareText(), "COMPARE");
    EXPECT_EQ (in.gainMatchText(), "GAIN MATCH");
    EXPECT_EQ (in.listenText(), "LISTEN");
    EXPECT_EQ (in.alphas(), (std::array<float, 4>{1.0f, 1.0f, 1.0f, 1.0f}));

    set (p, "compare", 1);
    set (p, "ess_listen", 1);
    set (p, "level_on", 0); // as host automation would
    editor.timerCallback();
    EXPECT_EQ (in.compareText(), "HEARING DRY");
    EXPECT_EQ (in.listenText(), "LISTENING");
    EXPECT_EQ (in.alphas(), (std::array<float, 4>{0.4f, 0.4f, 0.4f, 1.0f}));

    set (p, "gain_match", 1);
    struct Case
    {
        float db;
        const char* text;
    };
    for (const auto& c : {Case{0.0f, "MATCH 0.0 dB"}, Case{-0.04f, "MATCH 0.0 dB"}, Case{0.04f, "MATCH 0.0 dB"},
                          Case{3.26f, "MATCH +3.3 dB"}, Case{2.4f, "MATCH +2.4 dB"}, Case{-1.5f, "MATCH -1.5 dB"},
                          Case{24.0f, "MATCH +24.0 dB"}})
    {
        p.gainMatchDb = c.db;
        editor.timerCallback();
        EXPECT_EQ (in.gainMatchText(), c.text) << c.db;
    }

    set (p, "gain_match", 0);
    set (p, "compare", 0);
    set (p, "ess_listen", 0);
    set (p, "level_on", 1);
    editor.timerCallback();
    EXPECT_EQ (in.gainMatchText(), "GAIN MATCH");
    EXPECT_EQ (in.compareText(), "COMPARE");
    EXPECT_EQ (in.listenText(), "LISTEN");
    EXPECT_EQ (in.alphas(), (std::array<float, 4>{1.0f, 1.0f, 1.0f, 1.0f}));

    EXPECT_EQ (in.tooltipOf ("mix"), "");
    EXPECT_TRUE (in.tooltipOf ("comp").startsWith ("How much compression"));
}

TEST (PresetBar, ArrowZonesAndWrapAround)
{
    VoxProcessor p;
    presets::PresetBar bar (p.bank, juce::Colours::pink);
    bar.setBounds (0, 0, 250, 38);
    const int w = bar.getWidth();

    bar.mouseDown (clickAt (bar, 0)); // no current preset: back goes to the last
    EXPECT_EQ (p.bank.current(), 12);
    bar.mouseDown (clickAt (bar, w - 29)); // forward wraps to the first
    EXPECT_EQ (p.bank.current(), 0);
    bar.mouseDown (clickAt (bar, 29));
    EXPECT_EQ (p.bank.current(), 12);
    bar.mouseDown (clickAt (bar, w - 1));
    EXPECT_EQ (p.bank.current(), 0);

    VoxProcessor fresh;
    presets::PresetBar freshBar (fresh.bank, juce::Colours::pink);
    freshBar.setBounds (0, 0, 250, 38);
    freshBar.mouseDown (clickAt (freshBar, w - 1));
    EXPECT_EQ (fresh.bank.current(), 0);
}

TEST (PresetBar, ArrowsTreatARestoredIndexOutsideTheListLikeNoPreset)
{
    // A block saved with a longer preset list, or a damaged one whose index saturated: back goes
    // to the last preset and forward to the first, as with no preset at all.
    for (const char* stored : {"13", "99", "2147483647"})
        for (const auto& [x, expected] : {std::pair{0, 12}, std::pair{249, 0}})
        {
            SCOPED_TRACE (juce::String (stored) + " at x = " + juce::String (x));
            VoxProcessor p;
            juce::MemoryBlock block;
            p.getStateInformation (block);
            auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int)block.getSize());
            ASSERT_NE (xml, nullptr);
            xml->setAttribute ("preset", stored);
            juce::AudioProcessor::copyXmlToBinary (*xml, block);
            p.setStateInformation (block.getData(), (int)block.getSize());
            ASSERT_EQ (p.bank.current(), juce::String (stored).getIntValue());

            presets::PresetBar bar (p.bank, juce::Colours::pink);
            bar.setBounds (0, 0, 250, 38);
            bar.mouseDown (clickAt (bar, x));
            EXPECT_EQ (p.bank.current(), expected);
        }
}

TEST (PresetBar, MiddleClicksOpenTheMenuAndItsResultIsSafeAfterTheBarIsGone)
{
    VoxProcessor p;
    p.setCurrentProgram (4);
    juce::Component window;
    window.setBounds (0, 0, 400, 100);
    window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    window.setVisible (true);
    for (int x : {30, 125, 250 - 30})
    {
        SCOPED_TRACE (x);
        auto bar = std::make_unique<presets::PresetBar> (p.bank, juce::Colours::pink);
        bar->setBounds (0, 0, 250, 38);
        window.addAndMakeVisible (*bar);
        bar->mouseDown (clickAt (*bar, x));
        EXPECT_TRUE (bar->isMenuOpen());
        EXPECT_EQ (p.bank.current(), 4); // nothing loaded by opening
        pump (50);

        bar.reset(); // the result arrives after the bar is gone
        juce::PopupMenu::dismissAllActiveMenus();
        pump (50);
        EXPECT_EQ (p.bank.current(), 4);
        EXPECT_FALSE (p.bank.isEdited());
    }
}

TEST (PresetBar, MenuHasCategoryHeadersAndTicksTheCurrentPreset)
{
    VoxProcessor p;
    auto describe = [&]
    {
        juce::StringArray lines;
        const auto menu = presets::PresetBar::buildMenu (p.bank);
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            lines.add (item.isSectionHeader ? "# " + item.text
                                            : juce::String (item.itemID) + (item.isTicked ? " * " : " ") + item.text);
        }
        return lines;
    };

    const auto none = describe();
    EXPECT_EQ (none.joinIntoString ("|"),
               "# START|1 Default|# LEAD VOCALS|2 Pop Lead|3 R&B Silk|4 Rock Grit|5 Intimate|6 Country / Folk|# BGV|"
               "7 Tucked Back|8 Airy Stack|9 Gang Vocals|# RAP|10 Upfront Rap|11 Ad-Libs|# SPOKEN|12 Podcast Voice|"
               "13 Voice-Over");

    p.setCurrentProgram (7);
    const auto ticked = describe();
    EXPECT_EQ (ticked.size(), none.size());
    int ticks = 0;
    for (const auto& line : ticked)
        ticks += line.contains (" * ") ? 1 : 0;
    EXPECT_EQ (ticks, 1);
    EXPECT_TRUE (ticked.contains ("8 * Airy Stack"));

    p.bank.restore (99); // a restored index this list lacks
    for (const auto& line : describe())
        EXPECT_FALSE (line.contains (" * "));
}

TEST (PresetBar, EditMarkIgnoresCompareAndGainMatch)
{
    VoxProcessor p;
    presets::PresetBar bar (p.bank, juce::Colours::pink);
    bar.setBounds (0, 0, 250, 38);
    bar.mouseDown (clickAt (bar, 249));
    bar.timerCallback();
    EXPECT_FALSE (bar.isEdited());

    set (p, "compare", 1);
    set (p, "gain_match", 1);
    bar.timerCallback();
    EXPECT_FALSE (bar.isEdited());

    set (p, "body", 0.1f);
    bar.timerCallback();
    EXPECT_TRUE (bar.isEdited());

    bar.mouseDown (clickAt (bar, 0)); // a load clears the mark at once
    EXPECT_FALSE (bar.isEdited());

    // Painting with every kind of current index, including one past the list, must not fail.
    juce::Image image (juce::Image::ARGB, 250, 38, true);
    for (int index : {-1, 0, 12, 13, 99})
    {
        p.bank.restore (index);
        bar.timerCallback();
        juce::Graphics g (image);
        bar.paintEntireComponent (g, false);
    }
}

TEST (Editor, OpeningAndClosingManyTimesChangesNothing)
{
    VoxProcessor p;
    p.setCurrentProgram (5);
    set (p, "mix", 73);
    juce::MemoryBlock before;
    p.getStateInformation (before);
    const int desktopBefore = juce::Desktop::getInstance().getNumComponents();

    for (int i = 0; i < 100; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
        ASSERT_NE (dynamic_cast<VoxEditor*> (editor.get()), nullptr);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        auto& bar = VoxEditorInspector{*static_cast<VoxEditor*> (editor.get())}.bar();
        if (i % 10 == 0)
        {
            bar.mouseDown (clickAt (bar, 125)); // close with the preset menu open
            pump (20);
        }
        static_cast<VoxEditor*> (editor.get())->timerCallback();
        editor.reset();
        pump (5);
    }
    pump (50);

    juce::MemoryBlock after;
    p.getStateInformation (after);
    EXPECT_EQ (after, before);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopBefore);
}

TEST (Editor, ClosingOneEditorLeavesTheMenuOfAnotherInstanceOpen)
{
    // Two instances in one host, each editor with its preset menu open: closing one editor
    // closes its own menu only. The framework also closes an open menu by itself when the
    // keyboard focus leaves the process's windows and when a window with a title bar reports a
    // move; on a bare virtual display the focus follows whatever window opens or closes under
    // the pointer. So, as inside a host, a window of the host holds the focus and the editors'
    // windows have no title bar.
    juce::Component host;
    host.setWantsKeyboardFocus (true);
    host.setBounds (0, 0, 100, 100);
    host.addToDesktop (0);
    host.setVisible (true);
    for (int i = 0; i < 200 && !host.hasKeyboardFocus (false); ++i)
    {
        pump (5);
        host.grabKeyboardFocus();
    }
    ASSERT_TRUE (host.hasKeyboardFocus (false));

    auto& modal = *juce::ModalComponentManager::getInstance();
    const int modalBefore = modal.getNumModalComponents();
    VoxProcessor first, second;
    first.setCurrentProgram (3);
    second.setCurrentProgram (6);
    auto openWithMenu = [] (VoxProcessor& p)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
        editor->addToDesktop (0);
        editor->setVisible (true);
        auto& bar = VoxEditorInspector{*static_cast<VoxEditor*> (editor.get())}.bar();
        bar.mouseDown (clickAt (bar, 125));
        return std::pair{std::move (editor), &bar};
    };
    auto [firstEditor, firstBar] = openWithMenu (first);
    auto [secondEditor, secondBar] = openWithMenu (second);
    pump (100);
    ASSERT_TRUE (firstBar->isMenuOpen());
    ASSERT_TRUE (secondBar->isMenuOpen());
    ASSERT_EQ (modal.getNumModalComponents(), modalBefore + 2);
    auto* secondMenu = modal.getModalComponent (0);

    firstEditor.reset();
    EXPECT_EQ (modal.getNumModalComponents(), modalBefore + 1); // the closed editor's menu is gone
    pump (100);
    EXPECT_TRUE (secondBar->isMenuOpen());
    ASSERT_EQ (modal.getNumModalComponents(), modalBefore + 1);
    EXPECT_EQ (modal.getModalComponent (0), secondMenu);
    EXPECT_TRUE (secondMenu->isVisible());

    secondEditor.reset();
    EXPECT_EQ (modal.getNumModalComponents(), modalBefore);
    pump (50);
    EXPECT_EQ (first.bank.current(), 3);
    EXPECT_EQ (second.bank.current(), 6);
}

TEST (Editor, TicksOnlyWhileShowing)
{
    // An editor that is not on screen only looks now and then whether it shows again; its meters
    // stay as they are. Once shown it ticks at its full rate again.
    VoxProcessor p;
    p.inputPeak = 0.5f; // -6 dB
    VoxEditor editor (p, quietSettings());
    VoxEditorInspector in{editor};
    pump (150);
    EXPECT_EQ (in.tickInterval(), VoxEditor::kHiddenPollMs);
    EXPECT_EQ (in.inputLevel(), -60.0f);

    // Shown and hidden again, within a few ticks of either rate: a loaded machine (a sanitizer
    // build, other jobs) may delay the ticks themselves.
    const auto within = [] (const std::function<bool()>& done) {
        for (int waited = 0; waited < 3000 && ! done(); waited += 10)
            pump (10);
        return done();
    };
    editor.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor.setVisible (true);
    EXPECT_TRUE (within ([&] { return std::abs (in.inputLevel() - -6.0f) < 0.1f; })) << in.inputLevel();
    EXPECT_EQ (in.tickInterval(), VoxEditor::kTickMs);

    editor.setVisible (false);
    EXPECT_TRUE (within ([&] { return in.tickInterval() == VoxEditor::kHiddenPollMs; }));
    editor.removeFromDesktop();
}

TEST (Editor, ScopeCoversEveryPixelOfItsBoundsAsItClaimsToBeOpaque)
{
    // The scope declares itself opaque so the panel behind it is not repainted on every tick;
    // that is only right while its painting leaves no pixel of its bounds uncovered.
    VoxProcessor p;
    VoxScope scope (p);
    scope.setBounds (0, 0, 1112, 170);
    ASSERT_TRUE (scope.isOpaque());
    juce::Image image (juce::Image::ARGB, 1112, 170, true);
    {
        juce::Graphics g (image);
        scope.paintEntireComponent (g, false);
    }
    // The flattened arcs of the bezel's rounded corners leave the outermost corner pixels one
    // step short of full cover, which over the scope's own previous frame changes nothing.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_GE (image.getPixelAt (x, y).getAlpha(), 254) << x << "," << y;
}

TEST (Editor, OpensAndClosesWhileAudioRunsAndParametersMove)
{
    // Another thread processes audio and a third automates parameters while the editor is
    // opened and closed 200 times, its timer ticking through the message loop in between.
    VoxProcessor p;
    p.prepareToPlay (48000, 256);
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0}, moves{0};

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            juce::Random random (1);
            while (!stop)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample (ch, i, 0.3f * (random.nextFloat() - 0.5f));
                p.processBlock (buffer, midi);
                ++blocks;
                // A host's audio thread waits for the device between blocks; this one still runs
                // about ten times faster than real time.
                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }
        });
    std::thread automation (
        [&]
        {
            juce::Random random (2);
            const auto& params = p.getParameters();
            while (!stop)
            {
                params[random.nextInt (params.size())]->setValueNotifyingHost (random.nextFloat());
                ++moves;
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });

    for (int i = 0; i < 200; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        pump (i % 20 == 0 ? 70 : 5); // long enough now and then for two timer ticks
        editor.reset();
    }
    stop = true;
    audio.join();
    automation.join();
    pump (20);

    EXPECT_GT (blocks.load(), 0);
    EXPECT_GT (moves.load(), 0);
    for (auto* param : p.getParameters())
        EXPECT_TRUE (param->getValue() >= 0.0f && param->getValue() <= 1.0f);
    std::cout << "[ editor under load ] 200 editors, " << blocks.load() << " blocks, " << moves.load()
              << " parameter moves\n";
}
