// Surface painters and engraved text: nine-slice pieces and skipping, the tile anchor, the rack
// slot, section plates and the engraved highlight.
#include "Render.h"

#include <gtest/gtest.h>

namespace
{
const juce::Colour kCorner{0xFFFF0000}, kEdgeH{0xFF00FF00}, kEdgeV{0xFFFFFF00}, kCentre{0xFF0000FF};

// A 12 x 12 image in nine regions with an inset of 4: red corners, green top and bottom edges,
// yellow left and right edges, blue centre.
juce::Image regions()
{
    juce::Image image (juce::Image::ARGB, 12, 12, true);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
        {
            const bool midX = x >= 4 && x < 8, midY = y >= 4 && y < 8;
            image.setPixelAt (x, y, midX && midY ? kCentre : midX ? kEdgeH : midY ? kEdgeV : kCorner);
        }
    return image;
}

juce::Image nineInto (juce::Image source, juce::Rectangle<float> destination, int inset, int w = 48, int h = 48)
{
    return uitest::paintInto (w, h, [&] (juce::Graphics& g) { art::nine (g, source, destination, inset); });
}

bool isClear (juce::Colour c) { return c.getAlpha() == 0; }

class SkinnedTest : public ::testing::Test
{
protected:
    void SetUp() override { ui::installRackSkin(); }
};
} // namespace

TEST (NineSlice, InsetZeroStretchesTheWholeImageAsTheCentrePiece)
{
    const auto out = nineInto (regions(), {0, 0, 48, 48}, 0);
    // The source's corner region now covers the first third of the destination.
    EXPECT_TRUE (uitest::near (out.getPixelAt (10, 10), kCorner, 8));
    EXPECT_TRUE (uitest::near (out.getPixelAt (24, 10), kEdgeH, 8));
    EXPECT_TRUE (uitest::near (out.getPixelAt (24, 24), kCentre, 8));
}

TEST (NineSlice, CornersKeepHalfTheirSizeAndTheRestStretches)
{
    const auto out = nineInto (regions(), {0, 0, 48, 48}, 4);
    EXPECT_TRUE (uitest::near (out.getPixelAt (0, 0), kCorner, 8));
    EXPECT_TRUE (uitest::near (out.getPixelAt (47, 47), kCorner, 8));
    EXPECT_TRUE (uitest::near (out.getPixelAt (24, 0), kEdgeH, 8));
    EXPECT_TRUE (uitest::near (out.getPixelAt (0, 24), kEdgeV, 8));
    EXPECT_TRUE (uitest::near (out.getPixelAt (10, 10), kCentre, 8));
    EXPECT_TRUE (uitest::near (out.getPixelAt (45, 45), kCentre, 8));
}

TEST (NineSlice, InsetBeyondHalfTheImageDrawsOnlyTheCorners)
{
    const auto out = nineInto (regions(), {0, 0, 48, 48}, 8);
    EXPECT_FALSE (isClear (out.getPixelAt (1, 1)));
    EXPECT_FALSE (isClear (out.getPixelAt (46, 46)));
    // Corners are 4 pixels wide; between them nothing is drawn.
    EXPECT_EQ (uitest::countPixels (out, {6, 6, 36, 36}, [] (juce::Colour c) { return !isClear (c); }), 0);
    EXPECT_EQ (uitest::countPixels (out, {6, 0, 36, 48}, [] (juce::Colour c) { return !isClear (c); }), 0);
}

TEST (NineSlice, DestinationNarrowerThanTheInsetStillDrawsTheSides)
{
    // Corner width 2, destination width 3: the centre column has no width and is skipped.
    const auto out = nineInto (regions(), {0, 0, 3, 48}, 4);
    for (int x = 0; x < 3; ++x)
    {
        EXPECT_TRUE (uitest::near (out.getPixelAt (x, 24), kEdgeV, 40)) << x;
        EXPECT_TRUE (uitest::near (out.getPixelAt (x, 0), kCorner, 40)) << x;
    }
    EXPECT_EQ (
        uitest::countPixels (out, out.getBounds(), [] (juce::Colour c) { return uitest::near (c, kCentre, 60); }), 0);
}

TEST (NineSlice, FractionalDestinationsShowNoSeams)
{
    juce::Image solid (juce::Image::ARGB, 12, 12, true);
    solid.clear (solid.getBounds(), juce::Colours::white);
    for (const auto& dest : {juce::Rectangle<float> (0.3f, 0.6f, 40.7f, 20.2f), {1.5f, 2.25f, 33.3f, 41.1f}})
    {
        const auto out = nineInto (solid, dest, 4);
        const auto inner = dest.reduced (1.0f).getSmallestIntegerContainer().reduced (1);
        EXPECT_EQ (uitest::countPixels (out, inner, [] (juce::Colour c) { return c.getAlpha() != 255; }), 0)
            << dest.toString();
    }
}

TEST (NineSlice, EdgesShowNoSeamsAtAnyZoomStep)
{
    // A cap whose outer ring is a translucent dark rim, uniform all round, as the buttons' shadow
    // is. Drawn through each zoom step's transform at the fractional offsets a zoomed control
    // gets, every row of the top and bottom rims and every column of the side rims must be even
    // from one corner to the other: where two pieces meet, a rim drawn twice shows a dark tick and
    // a gap a light one.
    juce::Image cap (juce::Image::ARGB, 48, 48, true);
    cap.clear (cap.getBounds(), juce::Colours::white);
    for (int i = 0; i < 48; ++i)
        for (const auto& at : {juce::Point<int> (i, 0), {i, 47}, {0, i}, {47, i}})
            cap.setPixelAt (at.x, at.y, juce::Colours::black.withAlpha ((juce::uint8)0x80));
    const juce::Rectangle<float> destination (-0.5f, -0.5f, 161.0f, 33.0f); // a 160 x 30 button's cap

    for (const int percent : {75, 100, 125, 150, 175, 200})
        for (const auto& offset : {juce::Point<float> (848.0f, 23.0f), {1016.0f, 23.0f}, {250.0f, 602.0f}})
        {
            SCOPED_TRACE (juce::String (percent) + " % at " + offset.toString());
            const float z = (float)percent / 100.0f;
            const auto origin = offset * z;
            const juce::Point<float> shift (origin.x - std::floor (origin.x), origin.y - std::floor (origin.y));
            const auto out = uitest::paintInto (
                (int)std::ceil (170.0f * z) + 4, (int)std::ceil (40.0f * z) + 4,
                [&] (juce::Graphics& g)
                {
                    g.addTransform (juce::AffineTransform::scale (z).translated (shift + juce::Point<float> (2, 2)));
                    art::nine (g, cap, destination, 22);
                });
            // The device rectangle of the cap; corners (11 units) and one pixel either side left out.
            const auto device =
                destination
                    .transformedBy (juce::AffineTransform::scale (z).translated (shift + juce::Point<float> (2, 2)))
                    .getSmallestIntegerContainer();
            const int corner = (int)std::ceil (11.0f * z) + 1;
            int worst = 0;
            auto evenAlong = [&] (juce::Point<int> from, juce::Point<int> step, int count)
            {
                int lo = 255, hi = 0;
                for (int i = 0; i < count; ++i)
                {
                    const auto p = out.getPixelAt (from.x + i * step.x, from.y + i * step.y);
                    const int v = (p.getAlpha() + p.getRed()) / 2;
                    lo = std::min (lo, v);
                    hi = std::max (hi, v);
                }
                worst = std::max (worst, hi - lo);
            };
            for (int y = device.getY(); y < device.getY() + corner; ++y)
                for (const int row : {y, device.getBottom() - 1 - (y - device.getY())})
                    evenAlong ({device.getX() + corner, row}, {1, 0}, device.getWidth() - 2 * corner);
            for (int x = device.getX(); x < device.getX() + corner; ++x)
                for (const int column : {x, device.getRight() - 1 - (x - device.getX())})
                    evenAlong ({column, device.getY() + corner}, {0, 1}, device.getHeight() - 2 * corner);
            EXPECT_LE (worst, 2);
        }
}

TEST (NineSlice, DrawsOpaqueWhateverTheOpacityBeforeAndNothingForAnEmptyImage)
{
    auto source = regions();
    const auto out = uitest::paintInto (48, 48,
                                        [&] (juce::Graphics& g)
                                        {
                                            g.setOpacity (0.2f);
                                            art::nine (g, source, {0, 0, 48, 48}, 4);
                                        });
    EXPECT_EQ (out.getPixelAt (24, 24).getAlpha(), 255);

    juce::Image empty;
    const auto none = nineInto (empty, {0, 0, 48, 48}, 4);
    EXPECT_EQ (uitest::countPixels (none, none.getBounds(), [] (juce::Colour c) { return !isClear (c); }), 0);
}

TEST (Tile, RepeatsAtHalfScaleFromTheAnchor)
{
    // 8 x 8 blue image with a 2 x 2 red mark at its origin: at half scale a 1-pixel mark every 4 pixels.
    juce::Image marked (juce::Image::ARGB, 8, 8, true);
    marked.clear (marked.getBounds(), kCentre);
    marked.clear ({0, 0, 2, 2}, kCorner);
    const juce::Point<float> anchor (3.0f, 5.0f);
    const auto out = uitest::paintInto (24, 24,
                                        [&] (juce::Graphics& g) {
                                            art::tile (g, marked, {0, 0, 24, 24}, anchor);
                                        });
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
        {
            const bool mark = (x - 3 + 400) % 4 == 0 && (y - 5 + 400) % 4 == 0;
            ASSERT_TRUE (uitest::near (out.getPixelAt (x, y), mark ? kCorner : kCentre, 40)) << x << "," << y;
        }
}

TEST_F (SkinnedTest, RackSlotIsADarkOblongWithAScrew)
{
    const juce::Point<float> c (20.0f, 20.0f);
    const auto grey = juce::Colour (0xFFDEDEDE);
    const auto out = uitest::paintInto (
        40, 40, [&] (juce::Graphics& g) { ui::rackSlot (g, c); }, grey);
    EXPECT_TRUE (uitest::near (out.getPixelAt (20, 10), juce::Colour (0xFF060607), 4)) << "slot above the screw";
    EXPECT_TRUE (uitest::near (out.getPixelAt (20, 2), grey, 0)) << "outside the slot";
    const int steel =
        uitest::countPixels (out, {15, 17, 10, 10}, [] (juce::Colour p) { return p.getBrightness() > 0.3f; });
    EXPECT_GT (steel, 10) << "screw head at the slot's centre";
}

TEST_F (SkinnedTest, SectionWithoutTitleDrawsOnlyItsOutline)
{
    const auto grey = juce::Colour (0xFFDEDEDE);
    const juce::Rectangle<int> area (10, 10, 200, 120);
    const auto out = uitest::paintInto (
        220, 140, [&] (juce::Graphics& g) { ui::paintSection (g, area, {}, "sub", juce::Colours::red); }, grey);
    const auto plain = uitest::blank (220, 140, grey);
    EXPECT_GT (uitest::countDifferences (out, plain, out.getBounds()), 0);
    EXPECT_EQ (uitest::countDifferences (out, plain, area.reduced (3)), 0);
}

namespace
{
// Horizontal extent of ink (pixels clearly darker than the plate) in a band.
juce::Range<int> inkExtent (const juce::Image& image, juce::Rectangle<int> band)
{
    band = band.getIntersection (image.getBounds());
    int first = -1, last = -1;
    for (int x = band.getX(); x < band.getRight(); ++x)
        for (int y = band.getY(); y < band.getBottom(); ++y)
            if (image.getPixelAt (x, y).getBrightness() < 0.5f)
            {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
}
} // namespace

TEST_F (SkinnedTest, SectionTitleTightensItsKerningWhenTooWide)
{
    const juce::String title ("Presence and air");
    const auto upper = title.toUpperCase();
    const auto grey = juce::Colour (0xFFDEDEDE);
    const auto wide = ui::compat::stringWidth (ui::engraved (14, true, 0.3f), upper);

    // Ink width of the title drawn alone in a given font, and as the section plate draws it.
    auto referenceInk = [&] (float kerning)
    {
        const auto out = uitest::paintInto (
            600, 40,
            [&] (juce::Graphics& g)
            {
                ui::plateText (g, upper, {0, 8, 600, 24}, juce::Justification::centredLeft,
                               ui::engraved (14, true, kerning), ui::plateInk());
            },
            grey);
        return inkExtent (out, {0, 8, 600, 24}).getLength();
    };
    auto sectionInk = [&] (int sectionWidth)
    {
        const auto out = uitest::paintInto (
            sectionWidth + 20, 60,
            [&] (juce::Graphics& g) {
                ui::paintSection (g, {0, 0, sectionWidth, 60}, title, {}, juce::Colours::red);
            },
            grey);
        return inkExtent (out, {28, 14, sectionWidth, 20}).getLength();
    };
    ASSERT_GT (referenceInk (0.3f) - referenceInk (0.08f), 8);
    // Roomy plate: the wide kerning. A plate just too narrow for it: the tight kerning, still whole.
    EXPECT_EQ (sectionInk ((int)wide + 80), referenceInk (0.3f));
    EXPECT_EQ (sectionInk ((int)wide + 45), referenceInk (0.08f));
}

TEST_F (SkinnedTest, SubtitleIsDrawnWholeOrNotAtAll)
{
    const auto grey = juce::Colour (0xFFDEDEDE);
    const juce::String title ("Comp"), subtitle ("Opto and FET");
    const auto titleWidth = std::ceil (ui::compat::stringWidth (ui::engraved (14, true, 0.3f), title.toUpperCase()));
    const auto subtitleWidth =
        std::ceil (ui::compat::stringWidth (ui::engraved (9, true, 0.22f), subtitle.toUpperCase()));
    // The title box ends 48 pixels before the plate's right edge; the subtitle starts 12 after the title.
    const int fits = (int)(30 + titleWidth + 12 + subtitleWidth + 48 - 30);
    const struct
    {
        int width;
        bool drawn;
    } cases[]{{fits + 20, true}, {fits, true}, {fits - 1, false}, {fits - 30, false}};
    for (const auto& c : cases)
    {
        const auto out = uitest::paintInto (
            c.width, 60,
            [&] (juce::Graphics& g) {
                ui::paintSection (g, {0, 0, c.width, 60}, title, subtitle, juce::Colours::red);
            },
            grey);
        const int afterTitle = (int)(30 + titleWidth + 6);
        const int ink = uitest::countPixels (out, {afterTitle, 14, c.width - afterTitle - 2, 20},
                                             [] (juce::Colour p) { return p.getBrightness() < 0.6f; });
        EXPECT_EQ (ink > 0, c.drawn) << "width " << c.width;
    }
}

TEST_F (SkinnedTest, EngravedTextHasAWhiteHighlightOnePixelBelow)
{
    const juce::Rectangle<float> area (4, 4, 120, 24);
    const auto font = ui::engraved (14, true, 0.1f);
    // The highlight alone (ink fully transparent), and the same text drawn the ordinary way in
    // opaque white (the renderer draws light text with fuller edges than dark text).
    const auto highlight = uitest::paintInto (
        130, 34,
        [&] (juce::Graphics& g)
        { ui::plateText (g, "LEVEL", area, juce::Justification::centredLeft, font, juce::Colours::transparentBlack); });
    const auto white = uitest::paintInto (130, 34,
                                          [&] (juce::Graphics& g)
                                          {
                                              g.setFont (font);
                                              g.setColour (juce::Colours::white);
                                              g.drawText ("LEVEL", area, juce::Justification::centredLeft, false);
                                          });
    int textPixels = 0, mismatches = 0;
    for (int y = 0; y + 1 < 34; ++y)
        for (int x = 0; x < 130; ++x)
        {
            const auto expected = (float)white.getPixelAt (x, y).getAlpha() * (float)0x73 / 255.0f;
            const auto h = highlight.getPixelAt (x, y + 1);
            textPixels += white.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
            mismatches += std::abs ((float)h.getAlpha() - expected) > 2.0f ? 1 : 0;
            if (h.getAlpha() > 8)
            {
                EXPECT_GE (h.getBrightness(), 0.97f);
            }
        }
    EXPECT_GT (textPixels, 50) << "the font renders glyphs";
    EXPECT_EQ (mismatches, 0);
    EXPECT_EQ (uitest::countPixels (highlight, {0, 0, 130, 5}, [] (juce::Colour p) { return p.getAlpha() > 0; }), 0);
}
