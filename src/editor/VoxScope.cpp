// Painting of the scope from the processor's published histories and readouts.
#include "editor/VoxScope.h"

#include "processor/PluginProcessor.h"
#include "ui/Compat.h"
#include "ui/Palette.h"
#include "ui/Skin.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace
{
constexpr int kPoints = 360;
constexpr float kFloorDb = -54.0f;
constexpr float kLaneFullDb = 12.0f;
constexpr float kMinRangeDb = 3.0f;
constexpr float kLabelWidth = 26.0f; // the grid's labels, right-aligned at the plot's right edge

// Vertical position of a level in dB on the plot: -54 dB and below on the bottom edge, 0 dB and
// above on the top edge.
float levelY (juce::Rectangle<float> plot, float db)
{
    const float c = juce::jlimit (kFloorDb, 0.0f, db);
    return plot.getBottom() - (c - kFloorDb) / -kFloorDb * plot.getHeight();
}

// Horizontal position of history point k (0 = oldest) across `area`.
float timeX (juce::Rectangle<float> area, int k)
{
    return area.getX() + (float)k * area.getWidth() / (float)(kPoints - 1);
}

float rawParameter (VoxProcessor& p, const char* id, float fallback)
{
    const auto* value = p.parameters.getRawParameterValue (id);
    return value != nullptr ? value->load() : fallback;
}

// A polyline through points `from` to `to` of a history (oldest first, one value a point).
template <typename YOf>
juce::Path historyLine (juce::Rectangle<float> area, const float* values, int from, int to, YOf yOf)
{
    juce::Path path;
    path.preallocateSpace (3 * (to - from + 1) + 8);
    for (int k = from; k <= to; ++k)
    {
        const juce::Point<float> p (timeX (area, k), yOf (values[k]));
        if (k == from)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }
    return path;
}

// Where the scope's parts lie in a scope w x h.
struct Layout
{
    juce::Rectangle<float> legendRow, readouts, plot, lanes;

    Layout (float w, float h)
    {
        plot = {14.0f, 10.0f, std::max (0.0f, w - 28.0f), std::max (0.0f, h - 20.0f)};
        legendRow = plot.removeFromTop (14.0f);
        readouts = plot.removeFromRight (150.0f);
        plot.removeFromRight (10.0f);
        lanes = plot.removeFromBottom (0.3f * plot.getHeight());
        plot.removeFromBottom (6.0f);
    }

    // The plot and the lanes with room for the curves' strokes: what the kept picture holds.
    juce::Rectangle<float> curves() const { return plot.getUnion (lanes).expanded (3.0f); }

    // Readout i's caption and figure, one above the other in a quarter of the readout column.
    std::pair<juce::Rectangle<float>, juce::Rectangle<float>> readout (size_t i) const
    {
        const float blockHeight = readouts.getHeight() / 4.0f;
        auto block = readouts.withY (readouts.getY() + (float)i * blockHeight).withHeight (blockHeight);
        const auto caption = block.removeFromTop (std::min (blockHeight, 14.0f));
        return {caption, block.removeFromTop (std::min (block.getHeight(), 20.0f))};
    }
};

// The histories in the order the points vector holds them.
enum Curve
{
    inCurve,
    outCurve,
    rideCurve,
    deEssLane,
    compLane,
    breathLane,
    curveCount
};
constexpr size_t kTargetAt = curveCount * kPoints, kRangeAt = kTargetAt + 1;

struct Legend
{
    const char* text;
    juce::Colour colour;
};

struct Readout
{
    const char* caption;
    juce::String figure;
    juce::Colour colour;
};

// A gain reduction as a cut: 5 dB of reduction reads "-5.0 dB", none "0.0 dB".
juce::String reductionText (float db) { return ui::figure (-(double)db, 1) + " dB"; }
} // namespace

VoxScope::VoxScope (VoxProcessor& p) : processor (p)
{
    // The bezel and its highlight reach three pixels beyond the screen, onto the panel; within
    // its bounds the bezel covers every pixel, so the panel behind need not be painted when the
    // scope repaints.
    setPaintingIsUnclipped (true);
    setOpaque (true);
}

VoxScope::~VoxScope() = default;

VoxScope::Shown VoxScope::current() const
{
    // Each point as far as the picture can show it: levels between the plot's floor and 0 dB,
    // reductions up to a lane's full depth, the ride up to the range either way. Silence after
    // a louder passage, or below the floor, then moves on by points equal to those it drops.
    Shown now;
    now.write = processor.historyWrite.load();
    const float range = std::max (kMinRangeDb, rawParameter (processor, "range", 9.0f));
    now.points.reserve (kRangeAt + 1);
    const std::array<std::pair<const vox::History*, juce::Range<float>>, curveCount> histories{
        {{&processor.historyIn, {kFloorDb, 0.0f}},
         {&processor.historyOut, {kFloorDb, 0.0f}},
         {&processor.historyLeveler, {-range, range}},
         {&processor.historyDeEss, {0.0f, kLaneFullDb}},
         {&processor.historyComp, {0.0f, kLaneFullDb}},
         {&processor.historyBreath, {0.0f, kLaneFullDb}}}};
    for (const auto& [history, limits] : histories)
        for (int k = 0; k < kPoints; ++k)
            now.points.push_back (limits.clipValue ((*history)[(size_t)((now.write + k) % kPoints)].load()));
    now.points.push_back (rawParameter (processor, "target", -18.0f));
    now.points.push_back (range);
    now.figures = readouts();
    return now;
}

bool VoxScope::refresh()
{
    auto now = current();
    if (now.points == shown.points && now.figures == shown.figures)
        return false;

    // Only the parts that changed: the curves (which the kept picture mostly scrolls), the plot
    // behind them for a new target line, the figures.
    const Layout layout ((float)getWidth(), (float)getHeight());
    if (shown.points.size() != now.points.size())
        repaint();
    else
    {
        const auto curvesEnd = now.points.begin() + (std::ptrdiff_t)kTargetAt;
        if (!std::equal (now.points.begin(), curvesEnd, shown.points.begin()) ||
            now.points[kTargetAt] != shown.points[kTargetAt] || now.points[kRangeAt] != shown.points[kRangeAt])
            repaint (layout.curves().getSmallestIntegerContainer());
        for (size_t i = 0; i < now.figures.size(); ++i)
            if (now.figures[i] != shown.figures[i])
                repaint (layout.readout (i).second.expanded (2.0f).getSmallestIntegerContainer());
    }
    shown = std::move (now);
    return true;
}

std::array<juce::String, 4> VoxScope::readouts() const
{
    return {ui::figure (processor.rorad.levelerGainDb.load(), 1, true) + " dB",
            reductionText (processor.rorad.deEssGrDb.load()), reductionText (processor.rorad.compGrDb.load()),
            reductionText (processor.rorad.breathGrDb.load())};
}

namespace
{
// The glass and what lies on it under the curves: the grid with its labels, the Leveler's target
// line and the line above the lanes.
void paintGlass (juce::Graphics& g, float w, float h, const Layout& layout, float target)
{
    g.setGradientFill (
        juce::ColourGradient (juce::Colour (0xFF0B0807).interpolatedWith (ui::skinStore().screenTint, 0.05f), 0.0f,
                              0.0f, juce::Colour (0xFF030303), 0.0f, h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8)0xB2), 0.0f, 0.0f,
                                             juce::Colours::transparentBlack, 0.0f, 12.0f, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, 12.0f, 6.0f);

    const auto plot = layout.plot;
    const auto gridColour = ui::colours::border.withAlpha ((juce::uint8)0x80);
    const bool plotHasWidth = plot.getWidth() > 0.0f;
    g.setFont (ui::uiFont (9.0f, true));
    for (const int db : {-6, -18, -30, -42})
    {
        const float y = levelY (plot, (float)db);
        if (plotHasWidth)
        {
            g.setColour (gridColour);
            g.fillRect (plot.getX(), std::trunc (y), plot.getWidth(), 1.0f);
        }
        g.setColour (ui::colours::dim.withAlpha ((juce::uint8)0x99));
        g.drawText (juce::String (db),
                    juce::Rectangle<float> (plot.getRight() - kLabelWidth, y - 11.0f, kLabelWidth, 10.0f),
                    juce::Justification::centredRight, false);
    }
    if (plotHasWidth)
    {
        g.setColour (kRide.withAlpha ((juce::uint8)0x59));
        g.fillRect (plot.getX(), std::trunc (levelY (plot, target)), plot.getWidth(), 1.0f);
    }
    g.setColour (gridColour);
    g.fillRect (14.0f, std::trunc (layout.lanes.getY()), plot.getWidth(), 1.0f);
}

// The curves from point `from` to point `to` of each history: the input line, the output's area
// and line, the reduction lanes hanging down from their top edges (full depth at 12 dB), and the
// Leveler's ride about the plot's centre line (full scale at the ride range). From the first to
// the last point it is the whole picture; a shorter run draws the same pixels between its ends.
void paintCurves (juce::Graphics& g, const Layout& layout, const std::vector<float>& points, int from, int to)
{
    const auto plot = layout.plot, lanes = layout.lanes;
    const float* const values = points.data();
    auto onLevelAxis = [plot] (float db) { return levelY (plot, db); };

    g.setColour (ui::colours::dim.withAlpha ((juce::uint8)0x8C));
    g.strokePath (historyLine (plot, values + inCurve * kPoints, from, to, onLevelAxis),
                  juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const auto output = historyLine (plot, values + outCurve * kPoints, from, to, onLevelAxis);
    auto outputArea = output;
    outputArea.lineTo (to == kPoints - 1 ? plot.getRight() : timeX (plot, to), plot.getBottom());
    outputArea.lineTo (timeX (plot, from), plot.getBottom());
    outputArea.closeSubPath();
    g.setColour (kAccent.withAlpha ((juce::uint8)0x2E));
    g.fillPath (outputArea);
    g.setColour (kAccent);
    g.strokePath (output, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const float laneHeight = lanes.getHeight() / 3.0f;
    const std::array<std::pair<Curve, juce::Colour>, 3> laneSources{
        {{deEssLane, kEss}, {compLane, kComp}, {breathLane, kBreath}}};
    for (size_t lane = 0; lane < laneSources.size(); ++lane)
    {
        const float top = lanes.getY() + (float)lane * laneHeight;
        const float* history = values + laneSources[lane].first * kPoints;
        juce::Path shape;
        shape.preallocateSpace (3 * (to - from + 1) + 12);
        shape.startNewSubPath (timeX (lanes, from), top);
        for (int k = from; k <= to; ++k)
            shape.lineTo (timeX (lanes, k), top + juce::jlimit (0.0f, 1.0f, history[k] / kLaneFullDb) * laneHeight);
        shape.lineTo (to == kPoints - 1 ? lanes.getRight() : timeX (lanes, to), top);
        shape.closeSubPath();
        g.setColour (laneSources[lane].second.withAlpha ((juce::uint8)0xA6));
        g.fillPath (shape);
    }

    const float range = points[kRangeAt];
    auto onRideAxis = [plot, range] (float db)
    {
        const float gain = juce::jlimit (-1.0f, 1.0f, db / range);
        return plot.getY() + 0.5f * plot.getHeight() - 0.42f * plot.getHeight() * gain;
    };
    g.setColour (kRide.withAlpha ((juce::uint8)0xCC));
    g.strokePath (historyLine (plot, values + rideCurve * kPoints, from, to, onRideAxis),
                  juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// Whether `newer` is `older` moved on by `added` points in every history: the points they share are
// the same, `added` old ones gone at the oldest end, as many new ones at the newest.
bool movedOnBy (const std::vector<float>& older, const std::vector<float>& newer, int added)
{
    for (int c = 0; c < curveCount; ++c)
    {
        const auto from = newer.begin() + c * kPoints;
        if (!std::equal (from, from + (kPoints - added), older.begin() + c * kPoints + added))
            return false;
    }
    return true;
}
} // namespace

void VoxScope::updatePicture (float scale, juce::Point<float> offset, const Shown& now)
{
    const Layout layout ((float)getWidth(), (float)getHeight());
    const auto area = layout.curves();
    const int w = (int)std::ceil (area.getWidth() * scale + offset.x) + 1;
    const int h = (int)std::ceil (area.getHeight() * scale + offset.y) + 1;
    const float pitch = layout.plot.getWidth() / (float)(kPoints - 1) * scale; // device pixels a point

    // Draws points `from` to `to` into the columns [c0, c1) of the picture, cleared first.
    auto redraw = [&] (int c0, int c1, int from, int to)
    {
        c0 = std::max (c0, 0);
        c1 = std::min (c1, w);
        if (c1 <= c0)
            return;
        juce::Graphics pg (picture.image);
        pg.reduceClipRegion (c0, 0, c1 - c0, h);
        const auto toPicture = juce::AffineTransform::translation (-area.getX(), -area.getY()).scaled (scale);
        {
            // The glass and the grid stay where they are; only the curves move by the phase.
            juce::Graphics::ScopedSaveState state (pg);
            pg.addTransform (toPicture.translated (offset.x, offset.y));
            paintGlass (pg, (float)getWidth(), (float)getHeight(), layout, now.points[kTargetAt]);
        }
        pg.addTransform (toPicture.translated (offset.x + picture.phase, offset.y));
        paintCurves (pg, layout, now.points, std::max (from, 0), std::min (to, kPoints - 1));
    };

    const bool sameFrame =
        picture.image.isValid() && picture.scale == scale && picture.offset == offset &&
        picture.image.getWidth() == w && picture.image.getHeight() == h && picture.points.size() == now.points.size() &&
        picture.points[kRangeAt] == now.points[kRangeAt] && picture.points[kTargetAt] == now.points[kTargetAt];
    const int added = (now.write - picture.write + kPoints) % kPoints;
    const bool scrolls = sameFrame && pitch > 0.0f && movedOnBy (picture.points, now.points, added);
    const float shift = (float)added * pitch;
    const int columns = juce::roundToInt (picture.phase + shift);

    if (!scrolls || columns >= w / 2)
    {
        // The whole picture, on whole device pixels.
        picture.image = juce::Image (juce::Image::RGB, w, h, true, juce::SoftwareImageType());
        picture.scale = scale;
        picture.offset = offset;
        picture.phase = 0.0f;
        redraw (0, w, 0, kPoints - 1);
    }
    else if (added > 0)
    {
        // Moved left by whole pixels; the curves keep the part of a pixel left over (at most half
        // a pixel either way) until the next move. Drawn again: the new points from a little
        // before the last old one or from where the grid's labels moved to, whichever lies
        // further left, and the oldest end, where the older points went off the plot.
        picture.image.moveImageSection (0, 0, columns, 0, w - columns, h);
        picture.phase += shift - (float)columns;
        const float margin = 3.0f * scale; // wider than half of any stroke, with its edge
        const int around = (int)std::ceil (margin / pitch) + 2;
        const float firstX = (layout.plot.getX() - area.getX()) * scale + offset.x + picture.phase;
        const int lastOld = kPoints - 1 - added;
        const float labelsX = (layout.plot.getRight() - kLabelWidth - area.getX()) * scale + offset.x;
        const float newX = std::min (firstX + (float)lastOld * pitch, labelsX - (float)columns) - margin;
        const int from = std::min (lastOld, (int)std::floor ((newX - firstX) / pitch)) - around;
        redraw ((int)std::floor (newX), w, from, kPoints - 1);
        redraw (0, (int)std::ceil (firstX + margin) + 1, 0, around);
    }
    picture.points = now.points;
    picture.write = now.write;
}

void VoxScope::paint (juce::Graphics& g)
{
    const float w = (float)getWidth(), h = (float)getHeight();
    const Layout layout (w, h);
    const auto now = current();

    // The picture's pixels lie on the device's: the scope's device position is taken as its
    // position in its parent times the scale, the parent (the panel) having its origin on a
    // device pixel.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto area = layout.curves();
    const auto device = (getPosition().toFloat() + area.getTopLeft()) * scale;
    const juce::Point<float> offset (device.x - std::floor (device.x), device.y - std::floor (device.y));

    {
        // Bezel and glass, where the picture does not cover them (it covers at least the area
        // one pixel inside its own).
        juce::Graphics::ScopedSaveState state (g);
        const auto covered = area.reduced (1.0f);
        g.excludeClipRegion (juce::Rectangle<int>::leftTopRightBottom (
            (int)std::ceil (covered.getX()), (int)std::ceil (covered.getY()), (int)std::floor (covered.getRight()),
            (int)std::floor (covered.getBottom())));
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8)0x99));
        g.fillRoundedRectangle (-3.0f, -2.0f, w + 6.0f, h + 6.0f, 8.0f);
        g.setColour (juce::Colour (0xFF2A2B2E));
        g.fillRoundedRectangle (-3.0f, -3.0f, w + 6.0f, h + 6.0f, 8.0f);
        paintGlass (g, w, h, layout, now.points[kTargetAt]);
    }

    // The glass under the curves and the curves, from the kept picture.
    updatePicture (scale, offset, now);
    g.setOpacity (1.0f);
    g.drawImageTransformed (picture.image, juce::AffineTransform::translation (-offset.x, -offset.y)
                                               .scaled (1.0f / scale)
                                               .translated (area.getX(), area.getY()));

    // Legend.
    auto legendRow = layout.legendRow;
    const auto legendFont = ui::uiFont (10.0f, true);
    g.setFont (legendFont);
    for (const auto& entry : {Legend{"IN", ui::colours::dim}, Legend{"OUT", kAccent}, Legend{"LEVELER", kRide},
                              Legend{"DE-ESS", kEss}, Legend{"COMP", kComp}, Legend{"DE-BREATH", kBreath}})
    {
        const auto pillArea = legendRow.removeFromLeft (10.0f);
        g.setColour (entry.colour);
        g.fillRoundedRectangle (pillArea.getX(), pillArea.getCentreY() - 2.0f, 10.0f, 4.0f, 2.0f);
        legendRow.removeFromLeft (5.0f);
        const juce::String text (entry.text);
        const auto textArea = legendRow.removeFromLeft (std::ceil (ui::compat::stringWidth (legendFont, text)) + 4.0f);
        g.setColour (ui::colours::dim);
        g.drawText (text, textArea, juce::Justification::centredLeft, true);
        legendRow.removeFromLeft (12.0f);
    }

    // Current figures.
    const std::array<Readout, 4> figures{{{"LEVELER", now.figures[0], kRide},
                                          {"DE-ESS", now.figures[1], kEss},
                                          {"COMPRESSOR", now.figures[2], kComp},
                                          {"DE-BREATH", now.figures[3], kBreath}}};
    const auto captionFont = ui::uiFont (10.0f, true), figureFont = ui::uiFont (16.0f, true);
    for (size_t i = 0; i < figures.size(); ++i)
    {
        const auto [captionArea, figureArea] = layout.readout (i);
        g.setFont (captionFont);
        g.setColour (ui::colours::dim);
        g.drawText (figures[i].caption, captionArea, juce::Justification::centredLeft, true);
        g.setFont (figureFont);
        g.setColour (figures[i].colour);
        g.drawText (figures[i].figure, figureArea, juce::Justification::centredLeft, true);
    }
}
