// The editor's zoom: its size at every step, the panel scaled inside it, the choice remembered in
// the user's settings file (never in the host's state block), damaged or unwritable settings, and
// the sharpness of art and text at 200 %.
#include "../support/MessagePump.h"
#include "EditorInspector.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// A settings folder of its own for each test, removed afterwards.
class ZoomTest : public ::testing::Test
{
protected:
    juce::TemporaryFile folder{"settings"};
    VoxSettings settings() const { return VoxSettings (folder.getFile()); }
    void TearDown() override { folder.getFile().deleteRecursively(); }
};

juce::MemoryBlock stateOf (VoxProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

juce::Image render (VoxEditor& editor) { return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f); }

float luminance (juce::Colour c) { return 0.299f * c.getRed() + 0.587f * c.getGreen() + 0.114f * c.getBlue(); }

// Pixels of `area` part way between the darkest and the lightest there: the anti-aliased edge
// pixels. A crisp edge crosses from one side to the other within about one pixel; an edge drawn
// small and enlarged takes twice as many.
int softPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    float lo = 255.0f, hi = 0.0f;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const float l = luminance (image.getPixelAt (x, y));
            lo = std::min (lo, l);
            hi = std::max (hi, l);
        }
    const float margin = 0.2f * (hi - lo);
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const float l = luminance (image.getPixelAt (x, y));
            count += l > lo + margin && l < hi - margin ? 1 : 0;
        }
    return count;
}
// The steepest step between neighbours along each row of `area`, summed over the rows: how
// abruptly an edge that runs down through the area changes from one side to the other. An edge
// drawn small and enlarged spreads each step over two pixels and loses about half of it.
float steepestSteps (const juce::Image& image, juce::Rectangle<int> area)
{
    float sum = 0.0f;
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        float steepest = 0.0f;
        for (int x = area.getX(); x + 1 < area.getRight(); ++x)
            steepest = std::max (
                steepest, std::abs (luminance (image.getPixelAt (x + 1, y)) - luminance (image.getPixelAt (x, y))));
        sum += steepest;
    }
    return sum;
}
} // namespace

TEST_F (ZoomTest, EditorSizeFollowsTheZoomAndThePanelKeepsItsLayout)
{
    struct Case
    {
        int percent, width, height;
    };
    VoxProcessor p;
    VoxEditor editor (p, settings());
    EXPECT_EQ (editor.getZoom(), 100);
    const auto layoutAt100 = VoxEditorInspector{editor}.layout();
    for (const auto& c : {Case{75, 939, 495}, Case{100, 1252, 660}, Case{125, 1565, 825}, Case{150, 1878, 990},
                          Case{175, 2191, 1155}, Case{200, 2504, 1320}})
    {
        SCOPED_TRACE (c.percent);
        editor.setZoom (c.percent);
        EXPECT_EQ (editor.getZoom(), c.percent);
        EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, c.width, c.height));

        // Inside, the controls keep the 100 % layout; on the window they scale with the zoom.
        VoxEditorInspector in{editor};
        EXPECT_EQ (in.layout(), layoutAt100);
        EXPECT_EQ (in.panel().getLocalBounds(), juce::Rectangle<int> (0, 0, 1252, 660));
        const float z = (float)c.percent / 100.0f;
        const auto bar = editor.getLocalArea (&in.bar(), in.bar().getLocalBounds().toFloat());
        EXPECT_EQ (bar, juce::Rectangle<float> (582.0f * z, 19.0f * z, 250.0f * z, 38.0f * z));
    }

    editor.setZoom (130); // not a step
    EXPECT_EQ (editor.getZoom(), 200);
    EXPECT_EQ (editor.getWidth(), 2504);
}

TEST_F (ZoomTest, AHostThatKeepsAnotherSizeGetsTheZoomsLayoutAskedOnceAgainAndPlateBeyond)
{
    // A host resizes the editor as the framework's LV2 and VST3 wrappers do (setBoundsConstrained
    // from the host's window size). Zoomed down from 200 % the host may keep the old size; zoomed
    // in it may offer less room. The panel keeps the zoom's layout and size in the top left
    // corner, the editor asks once for its own size, and does not ask again for the same size.
    struct Case
    {
        int fromZoom, toZoom;
        juce::Rectangle<int> hostKeeps;
    };
    for (const auto& c : {Case{200, 100, {0, 0, 2504, 1320}}, Case{200, 150, {0, 0, 2504, 1320}},
                          Case{100, 75, {0, 0, 1252, 660}}, Case{100, 200, {0, 0, 1252, 660}}})
    {
        SCOPED_TRACE (juce::String (c.fromZoom) + " -> " + juce::String (c.toZoom));
        VoxProcessor p;
        VoxEditor editor (p, settings());
        const auto layoutAtAnyZoom = VoxEditorInspector{editor}.layout();
        juce::Component host;
        host.addAndMakeVisible (editor);
        editor.chooseZoom (c.fromZoom);
        editor.chooseZoom (c.toZoom);
        const juce::Rectangle<int> own (1252 * c.toZoom / 100, 660 * c.toZoom / 100);
        EXPECT_EQ (editor.getBounds(), own);

        editor.setBoundsConstrained (c.hostKeeps);
        VoxEditorInspector in{editor};
        auto& panel = in.panel();
        EXPECT_EQ (in.layout(), layoutAtAnyZoom);
        EXPECT_EQ (editor.getLocalArea (&panel, panel.getLocalBounds()), own);

        testsupport::pumpMessages (50);
        EXPECT_EQ (editor.getBounds(), own) << "asks for the zoom's size again";

        editor.setBoundsConstrained (c.hostKeeps); // the host insists
        testsupport::pumpMessages (50);
        EXPECT_EQ (editor.getBounds(), c.hostKeeps) << "asks only once for the same size";
        EXPECT_EQ (in.layout(), layoutAtAnyZoom);
        EXPECT_EQ (editor.getLocalArea (&panel, panel.getLocalBounds()), own);

        // Beyond the panel the plate goes on: as opaque and as light as the plate inside.
        if (c.hostKeeps.getWidth() > own.getWidth())
        {
            const auto image = render (editor);
            const auto inside = image.getPixelAt (1215 * c.toZoom / 100, 200 * c.toZoom / 100); // the right margin
            for (const auto& at : {juce::Point<int> (own.getWidth() + 40, own.getHeight() / 2),
                                   juce::Point<int> (own.getWidth() / 2, own.getHeight() + 40),
                                   juce::Point<int> (c.hostKeeps.getWidth() - 5, c.hostKeeps.getHeight() - 5)})
            {
                const auto beyond = image.getPixelAt (at.x, at.y);
                EXPECT_EQ (beyond.getAlpha(), 255) << at.toString();
                EXPECT_NEAR (luminance (beyond), luminance (inside), 40.0f) << at.toString();
            }
        }
        host.removeChildComponent (&editor);
    }
}

TEST_F (ZoomTest, HostDisplayScaleMultipliesWithTheZoom)
{
    // A host's display scale reaches the editor as the framework's scale factor: a transform on
    // the whole editor, around the zoom's transform of the panel.
    VoxProcessor p;
    VoxEditor editor (p, settings());
    juce::Component host;
    host.addAndMakeVisible (editor);
    editor.setZoom (150);
    editor.setScaleFactor (2.0f);
    EXPECT_EQ (editor.getWidth(), 1878) << "the editor's own size is the zoom's";
    auto& panel = VoxEditorInspector{editor}.panel();
    EXPECT_EQ (host.getLocalArea (&panel, panel.getLocalBounds()), juce::Rectangle<int> (0, 0, 1252 * 3, 660 * 3));
    host.removeChildComponent (&editor);
}

TEST_F (ZoomTest, ZoomMenuListsTheStepsAndTicksTheCurrentOne)
{
    const auto menu = VoxEditor::buildZoomMenu (125);
    juce::StringArray texts;
    juce::Array<int> ids, ticked;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
            continue;
        texts.add (item.text);
        ids.add (item.itemID);
        if (item.isTicked)
            ticked.add (item.itemID);
    }
    EXPECT_EQ (texts, juce::StringArray ({"75 %", "100 %", "125 %", "150 %", "175 %", "200 %"}));
    EXPECT_EQ (ids, juce::Array<int> ({75, 100, 125, 150, 175, 200}));
    EXPECT_EQ (ticked, juce::Array<int>{125});
}

TEST_F (ZoomTest, ChosenZoomOpensTheNextEditorOfAnyInstanceAndStaysOutOfTheHostState)
{
    VoxProcessor first, second;
    const auto stateBefore = stateOf (first);
    {
        VoxEditor editor (first, settings());
        editor.chooseZoom (150);
        EXPECT_EQ (editor.getWidth(), 1878);
    }
    EXPECT_EQ (stateOf (first), stateBefore) << "the zoom is no part of the session";

    VoxEditor again (first, settings());
    VoxEditor other (second, settings());
    EXPECT_EQ (again.getZoom(), 150);
    EXPECT_EQ (other.getZoom(), 150);
    EXPECT_EQ (other.getBounds(), juce::Rectangle<int> (0, 0, 1878, 990));

    other.chooseZoom (75);
    EXPECT_EQ (VoxEditor (second, settings()).getZoom(), 75);
    EXPECT_EQ (again.getZoom(), 150) << "an open editor keeps its size";
}

TEST_F (ZoomTest, DamagedOrUnwritableSettingsFallBackTo100)
{
    struct Case
    {
        const char* what;
        std::string content;
    };
    const std::string zoom150 = "<VALUE name=\"zoom\" val=\"150\"/>";
    auto repeated = [] (const std::string& text, int times) {
        std::string all;
        for (int i = 0; i < times; ++i)
            all += text;
        return all;
    };
    for (const auto& c : {Case{"not XML", "zoom=150 <<<"},
                          Case{"cut short", "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"zoom\" val"},
                          Case{"not a step", "<PROPERTIES><VALUE name=\"zoom\" val=\"130\"/></PROPERTIES>"},
                          Case{"not a number", "<PROPERTIES><VALUE name=\"zoom\" val=\"150%\"/></PROPERTIES>"},
                          Case{"binary junk", "\x01\x02\xff\xfe"}, Case{"empty", ""},
                          // Larger or deeper than any settings file written here: never parsed.
                          Case{"nested 200,000 deep", "<PROPERTIES>" + zoom150 + repeated ("<A>", 200000)},
                          Case{"over 64 KB", "<PROPERTIES>" + repeated ("<VALUE name=\"x\" val=\"1\"/>", 3000) + zoom150
                                                 + "</PROPERTIES>"}})
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (settings().file().getParentDirectory().createDirectory());
        ASSERT_TRUE (settings().file().replaceWithText (juce::String (c.content.c_str())));
        VoxProcessor p;
        VoxEditor editor (p, settings());
        EXPECT_EQ (editor.getZoom(), 100);
        EXPECT_EQ (editor.getWidth(), 1252);

        // Choosing a zoom replaces the damaged file with a good one.
        editor.chooseZoom (175);
        EXPECT_EQ (VoxEditor (p, settings()).getZoom(), 175);
    }

    // A folder that cannot be made (a plain file stands in its way): the choice applies to the
    // open editor, is not remembered, and nothing complains.
    ASSERT_TRUE (folder.getFile().deleteRecursively());
    ASSERT_TRUE (folder.getFile().replaceWithText ("a file, not a folder"));
    const VoxSettings blocked (folder.getFile().getChildFile ("KOBAR"));
    VoxProcessor p;
    VoxEditor editor (p, blocked);
    EXPECT_FALSE (blocked.setZoomPercent (150));
    editor.chooseZoom (150);
    EXPECT_EQ (editor.getZoom(), 150);
    EXPECT_EQ (VoxEditor (p, blocked).getZoom(), 100);
}

TEST_F (ZoomTest, At200ArtAndTextAreAsSharpAsADirectDoubleSizeDrawing)
{
    // Three pictures of the same panel at 2504 x 1320: the editor at 200 %, the 100 % editor drawn
    // directly at twice the size, and the 100 % picture enlarged. The first must match the second
    // in sharpness and be clearly sharper than the third.
    ui::installRackSkin();
    VoxProcessor p;
    VoxEditor at100 (p, settings()), at200 (p, settings());
    at200.setZoom (200);
    const auto zoomed = render (at200);
    const auto direct = at100.createComponentSnapshot (at100.getLocalBounds(), true, 2.0f);
    const auto enlarged = render (at100).rescaled (2504, 1320, juce::Graphics::highResamplingQuality);
    ASSERT_EQ (zoomed.getBounds(), direct.getBounds());

    struct Region
    {
        const char* what;
        juce::Rectangle<int> at100;
    };
    // Text: the LOW CUT caption (the top 16 pixels of the Low Cut knob) and the CLEAN section
    // title; the anti-aliased pixels around the letters are counted.
    for (const auto& r : {Region{"knob caption", {66, 358, 73, 16}}, Region{"section title", {86, 324, 60, 24}}})
    {
        SCOPED_TRACE (r.what);
        const auto area = r.at100 * 2;
        const int zoomedSoft = softPixels (zoomed, area), directSoft = softPixels (direct, area),
                  enlargedSoft = softPixels (enlarged, area);
        std::cout << "[ sharpness ] " << r.what << ": soft pixels at 200 % " << zoomedSoft << ", direct 2x "
                  << directSoft << ", 1x enlarged " << enlargedSoft << "\n";
        EXPECT_GT (zoomedSoft, 0);
        EXPECT_LE (zoomedSoft, directSoft + directSoft / 10);
        EXPECT_GE (enlargedSoft, zoomedSoft + zoomedSoft / 2);
    }

    // Art: the knob image's rim, whose drop shadow is soft by design, so the steepness of the
    // edge is measured. The Compression knob (666, 388, 130 x 206) has its dial (below the
    // 18-pixel caption, above the 18-pixel value box) centred at (731, 491) with a knob body of
    // radius 0.62 x (130 / 2 - 3) = 38.4: its left rim crosses x = 692.6 to 693.2 in rows 484 to
    // 498; the area ends before the knurled ridges inside.
    {
        const auto area = juce::Rectangle<int> (686, 484, 9, 14) * 2;
        const float zoomedSteps = steepestSteps (zoomed, area), directSteps = steepestSteps (direct, area),
                    enlargedSteps = steepestSteps (enlarged, area);
        std::cout << "[ sharpness ] knob rim: steepest steps at 200 % " << zoomedSteps << ", direct 2x " << directSteps
                  << ", 1x enlarged " << enlargedSteps << "\n";
        EXPECT_GE (zoomedSteps, 0.9f * directSteps);
        EXPECT_LE (enlargedSteps, 0.8f * zoomedSteps);
    }

    // The same drawing, not merely as sharp: at most a few pixels of the whole panel differ.
    int differing = 0;
    for (int y = 0; y < zoomed.getHeight(); ++y)
        for (int x = 0; x < zoomed.getWidth(); ++x)
            differing += zoomed.getPixelAt (x, y) != direct.getPixelAt (x, y) ? 1 : 0;
    EXPECT_LT (differing, zoomed.getWidth() * zoomed.getHeight() / 1000);
}
