// The scope's axes and shapes, painted from a real processor's published histories.
#include "Render.h"

#include "editor/VoxScope.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// Where the plot and the lanes lie in a scope of the editor's size (1112 x 170): inside a
// 14-pixel margin, below the 14-pixel legend, left of the 150-pixel readouts and their 10-pixel
// gap; the lanes take the bottom 30 % and leave 6 pixels above them.
constexpr float kPlotTop = 24.0f, kPlotHeight = (136.0f - 0.3f * 136.0f) - 6.0f, kPlotBottom = kPlotTop + kPlotHeight;
constexpr float kLanesTop = 24.0f + 136.0f - 0.3f * 136.0f, kLaneHeight = 0.3f * 136.0f / 3.0f;
constexpr int kProbeX = 400; // a column well inside the plot, clear of labels and legend

bool isGrid (juce::Colour p)
{
    return p.getRed() >= 24 && p.getRed() <= 48 && p.getBlue() < p.getRed() && p.getBlue() + 20 > p.getRed();
}
// The target line is the Leveler's colour at low alpha, its ride curve the same colour at high alpha.
bool isTargetLine (juce::Colour p) { return p.getBlue() - p.getRed() > 20 && p.getBlue() - p.getRed() <= 45; }
bool isRide (juce::Colour p) { return p.getBlue() - p.getRed() > 45 && p.getBlue() > 100; }

// Centre of a curve across a few rows, weighted by how much of the curve's colour each row holds.
float centreOf (const juce::Image& image, int x, const std::vector<int>& rows)
{
    float sum = 0, weight = 0;
    for (const int y : rows)
    {
        const auto p = image.getPixelAt (x, y);
        const float w = (float)(p.getBlue() - p.getRed());
        sum += w * ((float)y + 0.5f);
        weight += w;
    }
    return weight > 0 ? sum / weight : -1.0f;
}
bool isOutput (juce::Colour p) { return p.getRed() > 180 && p.getRed() - p.getGreen() > 60; }
bool isComp (juce::Colour p) { return p.getGreen() > 100 && p.getGreen() - p.getRed() > 50 && p.getBlue() > 80; }
bool isLaneColour (juce::Colour p) { return isComp (p) || (p.getSaturation() > 0.35f && p.getBrightness() > 0.3f); }

std::vector<int> rowsWhere (const juce::Image& image, int x, int top, int bottom, bool (*predicate) (juce::Colour))
{
    std::vector<int> rows;
    for (int y = top; y < bottom; ++y)
        if (predicate (image.getPixelAt (x, y)))
            rows.push_back (y);
    return rows;
}

class ScopeTest : public ::testing::Test
{
protected:
    void SetUp() override { ui::installRackSkin(); }

    juce::Image render (int w = 1112, int h = 170)
    {
        VoxScope scope (processor);
        scope.setSize (w, h);
        return uitest::snapshot (scope);
    }

    void setParameter (const char* id, float v)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    }

    static void fill (vox::History& history, float v)
    {
        for (auto& slot : history)
            slot = v;
    }

    VoxProcessor processor;
};
} // namespace

TEST_F (ScopeTest, IdleProcessorShowsFlatCurvesAndEmptyLanes)
{
    const auto image = render();
    // Both level curves lie on the plot's bottom edge (the histories start at -100 dB).
    const auto output = rowsWhere (image, kProbeX, 0, 170, isOutput);
    ASSERT_FALSE (output.empty());
    EXPECT_GE (output.front(), (int)kPlotBottom - 2);
    EXPECT_LE (output.back(), (int)kPlotBottom + 1);
    // The Leveler's ride lies on the centre line.
    const auto ride = rowsWhere (image, kProbeX, 0, 170, isRide);
    ASSERT_FALSE (ride.empty());
    EXPECT_NEAR (centreOf (image, kProbeX, ride), kPlotTop + 0.5f * kPlotHeight, 0.5f);
    // No reduction anywhere in the lanes.
    EXPECT_EQ (uitest::countPixels (image, {14, (int)kLanesTop + 2, 924, (int)(3 * kLaneHeight) - 2}, isLaneColour), 0);
}

TEST_F (ScopeTest, TargetOfMinus18SitsOnTheMinus18GridLine)
{
    setParameter ("target", -25.0f); // between grid lines
    const auto grid = rowsWhere (render(), kProbeX, (int)kPlotTop, (int)kPlotBottom, isGrid);
    ASSERT_EQ (grid.size(), 4u) << "-6, -18, -30 and -42 dB";

    setParameter ("target", -18.0f);
    const auto image = render();
    // Above the Leveler's centre line, whose soft edges share the target line's colour.
    const auto target = rowsWhere (image, kProbeX, (int)kPlotTop, (int)(kPlotTop + 0.4f * kPlotHeight), isTargetLine);
    ASSERT_EQ (target.size(), 1u);
    EXPECT_EQ (target[0], grid[1]) << "second grid line from the top";
    // Its label sits right-aligned just above it at the plot's right end.
    const int labelInk = uitest::countPixels (image, {938 - 26, target[0] - 11, 26, 10},
                                              [] (juce::Colour p) { return p.getBrightness() > 0.25f; });
    EXPECT_GT (labelInk, 5);
}

TEST_F (ScopeTest, ReductionLanesHangDownFullDepthAt12Decibels)
{
    auto compDepth = [&] (float db)
    {
        fill (processor.historyComp, db);
        const auto rows = rowsWhere (render(), kProbeX, (int)kLanesTop, 170, isComp);
        if (!rows.empty())
        {
            EXPECT_NEAR (rows.front(), kLanesTop + kLaneHeight, 1.0f) << "the compressor lane is the middle one";
        }
        return (int)rows.size();
    };
    const int full = compDepth (12.0f);
    EXPECT_NEAR (full, kLaneHeight, 1.0f);
    EXPECT_EQ (compDepth (15.0f), full);
    EXPECT_EQ (compDepth (40.0f), full);
    EXPECT_NEAR (compDepth (6.0f), full / 2.0f, 1.0f);
    EXPECT_EQ (compDepth (0.0f), 0);
}

TEST_F (ScopeTest, LevelerRideScalesWithTheRangeOfAtLeast3Decibels)
{
    const struct
    {
        float range, gain, fractionFromTop;
    } cases[]{
        {9.0f, 9.0f, 0.08f},  // boost equal to the range: 0.08 of the plot from its top
        {9.0f, 20.0f, 0.08f}, // more than the range: the same
        {9.0f, -9.0f, 0.92f}, // a full cut mirrors it
        {1.0f, 3.0f, 0.08f},  // a range under 3 dB scales as 3 dB
        {1.0f, 1.5f, 0.29f},  // half of 3 dB
    };
    for (const auto& c : cases)
    {
        setParameter ("range", c.range);
        fill (processor.historyLeveler, c.gain);
        const auto image = render();
        const auto ride = rowsWhere (image, kProbeX, (int)kPlotTop - 4, (int)kPlotBottom + 4, isRide);
        ASSERT_FALSE (ride.empty()) << c.range << " / " << c.gain;
        EXPECT_NEAR (centreOf (image, kProbeX, ride), kPlotTop + c.fractionFromTop * kPlotHeight, 0.5f)
            << "range " << c.range << ", gain " << c.gain;
    }
}

TEST_F (ScopeTest, NarrowScopesGiveTheirWidthToTheReadouts)
{
    const struct
    {
        int width;
        int readoutLeft;
        bool gridDrawn;
    } cases[]{{150, 14, false}, {178, 14, false}, {188, 24, false}, {300, 136, true}};
    for (const auto& c : cases)
    {
        const auto image = render (c.width, 170);
        // The Leveler figure's left edge, in the first readout block.
        int left = -1;
        for (int x = 0; x < c.width && left < 0; ++x)
            for (int y = 38; y < 58; ++y)
                if (isRide (image.getPixelAt (x, y)))
                {
                    left = x;
                    break;
                }
        EXPECT_GE (left, c.readoutLeft) << c.width;
        EXPECT_LE (left, c.readoutLeft + 3) << c.width;

        // Grid lines are horizontal runs across the plot; a plot without width has none.
        int longestRun = 0;
        for (int y = (int)kPlotTop; y < (int)kPlotBottom; ++y)
            for (int x = 0, run = 0; x < c.width; ++x)
            {
                run = isGrid (image.getPixelAt (x, y)) ? run + 1 : 0;
                longestRun = std::max (longestRun, run);
            }
        EXPECT_EQ (longestRun > 8, c.gridDrawn) << c.width;
    }
}

TEST_F (ScopeTest, ReadoutsNeverShowANegativeZero)
{
    // Readings that round to zero read "0.0 dB" whichever side of zero they lie on.
    struct Case
    {
        float reading;
        const char* gain;
        const char* reduction;
    };
    for (const auto& c :
         {Case{0.0f, "0.0 dB", "0.0 dB"}, Case{-0.0f, "0.0 dB", "0.0 dB"}, Case{0.04f, "0.0 dB", "0.0 dB"},
          Case{-0.04f, "0.0 dB", "0.0 dB"}, Case{0.05f, "+0.1 dB", "-0.1 dB"}, Case{2.96f, "+3.0 dB", "-3.0 dB"},
          Case{-1.5f, "-1.5 dB", "1.5 dB"}})
    {
        SCOPED_TRACE (c.reading);
        processor.rorad.levelerGainDb = c.reading;
        processor.rorad.deEssGrDb = c.reading;
        processor.rorad.compGrDb = c.reading;
        processor.rorad.breathGrDb = c.reading;
        VoxScope scope (processor);
        const auto texts = scope.readouts();
        EXPECT_EQ (texts[0], c.gain);
        for (size_t i = 1; i < texts.size(); ++i)
            EXPECT_EQ (texts[i], c.reduction) << i;
    }
}

TEST_F (ScopeTest, RefreshRepaintsOnlyWhatChanged)
{
    // The first refresh paints; then, in silence, the histories move on by points that look like
    // those they drop and nothing is repainted. A new point, a changed figure or a moved target does.
    VoxScope scope (processor);
    scope.setSize (1112, 170);
    EXPECT_TRUE (scope.refresh());
    for (int i = 0; i < 5; ++i)
    {
        processor.historyWrite = (processor.historyWrite.load() + 1) % 360;
        EXPECT_FALSE (scope.refresh()) << i;
    }

    // Silence written over the idle history: both lie below the plot's floor and look the same.
    for (int i = 0; i < 5; ++i)
    {
        const auto slot = (size_t)processor.historyWrite.load();
        processor.historyIn[slot] = processor.historyOut[slot] = -180.0f;
        processor.historyWrite = (processor.historyWrite.load() + 1) % 360;
        EXPECT_FALSE (scope.refresh()) << i;
    }

    processor.historyOut[(size_t)processor.historyWrite.load()] = -12.0f;
    EXPECT_TRUE (scope.refresh());
    EXPECT_FALSE (scope.refresh());

    processor.rorad.compGrDb = 3.0f;
    EXPECT_TRUE (scope.refresh());
    processor.rorad.compGrDb = 3.02f; // shows as the same "-3.0 dB"
    EXPECT_FALSE (scope.refresh());

    setParameter ("target", -24.0f);
    EXPECT_TRUE (scope.refresh());
    EXPECT_FALSE (scope.refresh());
}

TEST_F (ScopeTest, MovingPictureMatchesAFreshPaintAtEveryZoom)
{
    // The kept picture moves left by whole device pixels as points arrive and draws only its
    // ends (and where the grid's labels moved to) again; the curves may sit up to half a pixel off their exact place
    // meanwhile. After many moves, every pixel lies between a fresh scope's pixels either side of it.
    auto point = [] (int i, float scale) { return scale * std::sin (0.37f * (float)i) * std::sin (0.05f * (float)i); };
    auto write = [&] (int i)
    {
        const auto slot = (size_t)processor.historyWrite.load();
        processor.historyIn[slot] = -20.0f + point (i, 14.0f);
        processor.historyOut[slot] = -24.0f + point (i + 3, 12.0f);
        processor.historyLeveler[slot] = point (i + 7, 6.0f);
        processor.historyDeEss[slot] = std::abs (point (i + 11, 8.0f));
        processor.historyComp[slot] = std::abs (point (i + 13, 12.0f));
        processor.historyBreath[slot] = std::abs (point (i + 17, 4.0f));
        processor.historyWrite = (processor.historyWrite.load() + 1) % 360;
    };
    int written = 0;
    for (; written < 360; ++written)
        write (written);

    // A scope 547 wide has a point every device pixel at 100 % and every two at 200 %: the
    // picture moves by whole pixels and must match exactly. At the editor's width, steep curves
    // half a pixel off their place differ from the fresh paint here and there.
    struct Case
    {
        int width, percent, tolerance, perMille;
    };
    for (const auto& c :
         {Case{547, 100, 3, 0}, Case{547, 200, 3, 0}, Case{1112, 75, 40, 4}, Case{1112, 100, 40, 4},
          Case{1112, 125, 40, 4}, Case{1112, 150, 40, 4}, Case{1112, 175, 40, 4}, Case{1112, 200, 40, 4}})
    {
        SCOPED_TRACE (juce::String (c.width) + " wide at " + juce::String (c.percent) + " %");
        const float z = (float)c.percent / 100.0f;
        auto paintAtZoom = [z] (VoxScope& scope)
        {
            return uitest::paintInto ((int)std::ceil ((float)scope.getWidth() * z), (int)std::ceil (170.0f * z),
                                      [&] (juce::Graphics& g)
                                      {
                                          g.addTransform (juce::AffineTransform::scale (z));
                                          scope.paintEntireComponent (g, true);
                                      });
        };
        VoxScope kept (processor);
        kept.setSize (c.width, 170);
        paintAtZoom (kept);
        juce::Image moved;
        // One to three points a tick, and now and then many at once, as after a host's editor
        // thread stalled: the picture moves further than the grid's labels are wide.
        for (int tick = 0; tick < 40; ++tick)
        {
            for (int n = 0; n < (tick % 10 == 5 ? 40 : 1 + tick % 3); ++n)
                write (written++);
            moved = paintAtZoom (kept);
        }
        VoxScope fresh (processor);
        fresh.setSize (c.width, 170);
        const auto whole = paintAtZoom (fresh);

        // A pixel of a curve up to half a pixel off its place lies between the fresh paint's
        // pixels either side of it.
        auto between = [&c] (juce::Colour v, juce::Colour a, juce::Colour b, juce::Colour d)
        {
            auto within = [&c] (int x, int p, int q, int r) {
                return x >= std::min ({p, q, r}) - c.tolerance && x <= std::max ({p, q, r}) + c.tolerance;
            };
            return within (v.getRed(), a.getRed(), b.getRed(), d.getRed()) &&
                   within (v.getGreen(), a.getGreen(), b.getGreen(), d.getGreen()) &&
                   within (v.getBlue(), a.getBlue(), b.getBlue(), d.getBlue());
        };
        int off = 0;
        for (int y = 0; y < moved.getHeight(); ++y)
            for (int x = 1; x + 1 < moved.getWidth(); ++x)
                off += between (moved.getPixelAt (x, y), whole.getPixelAt (x - 1, y), whole.getPixelAt (x, y),
                                whole.getPixelAt (x + 1, y))
                           ? 0
                           : 1;
        EXPECT_LE (off, moved.getWidth() * moved.getHeight() * c.perMille / 1000) << off << " pixels off";
    }
}
