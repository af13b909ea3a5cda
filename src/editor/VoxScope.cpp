// Painting of the scope from the processor's published histories and readouts.
#include "editor/VoxScope.h"

#include "processor/PluginProcessor.h"
#include "ui/Compat.h"
#include "ui/Palette.h"
#include "ui/Skin.h"

#include <array>

namespace
{
constexpr int kPoints = 360;
constexpr float kFloorDb = -54.0f;
constexpr float kLaneFullDb = 12.0f;
constexpr float kMinRangeDb = 3.0f;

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

// A polyline through all points of a history, oldest first.
template <typename YOf>
juce::Path historyLine (juce::Rectangle<float> area, const vox::History& history, int oldest, YOf yOf)
{
    juce::Path path;
    path.preallocateSpace (3 * kPoints + 8);
    for (int k = 0; k < kPoints; ++k)
    {
        const float v = history[(size_t)((oldest + k) % kPoints)].load();
        const juce::Point<float> p (timeX (area, k), yOf (v));
        if (k == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }
    return path;
}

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

juce::String reductionText (float db) { return "-" + juce::String (db, 1) + " dB"; }
} // namespace

VoxScope::VoxScope (VoxProcessor& p) : processor (p)
{
    // The bezel and its highlight reach three pixels beyond the screen, onto the panel; within
    // its bounds the bezel covers every pixel, so the panel behind need not be painted when the
    // scope repaints 30 times a second.
    setPaintingIsUnclipped (true);
    setOpaque (true);
}

VoxScope::~VoxScope() = default;

void VoxScope::paint (juce::Graphics& g)
{
    const float w = (float)getWidth(), h = (float)getHeight();
    const int oldest = processor.historyWrite.load();

    // Bezel and glass.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8)0x99));
    g.fillRoundedRectangle (-3.0f, -2.0f, w + 6.0f, h + 6.0f, 8.0f);
    g.setColour (juce::Colour (0xFF2A2B2E));
    g.fillRoundedRectangle (-3.0f, -3.0f, w + 6.0f, h + 6.0f, 8.0f);
    g.setGradientFill (
        juce::ColourGradient (juce::Colour (0xFF0B0807).interpolatedWith (ui::skinStore().screenTint, 0.05f), 0.0f,
                              0.0f, juce::Colour (0xFF030303), 0.0f, h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8)0xB2), 0.0f, 0.0f,
                                             juce::Colours::transparentBlack, 0.0f, 12.0f, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, 12.0f, 6.0f);

    // Layout: legend row, readout column, lanes, plot.
    juce::Rectangle<float> plot (14.0f, 10.0f, std::max (0.0f, w - 28.0f), std::max (0.0f, h - 20.0f));
    auto legendRow = plot.removeFromTop (14.0f);
    const auto readouts = plot.removeFromRight (150.0f);
    plot.removeFromRight (10.0f);
    const auto lanes = plot.removeFromBottom (0.3f * plot.getHeight());
    plot.removeFromBottom (6.0f);

    const auto gridColour = ui::colours::border.withAlpha ((juce::uint8)0x80);
    const bool plotHasWidth = plot.getWidth() > 0.0f;

    // Grid with its labels.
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
        g.drawText (juce::String (db), juce::Rectangle<float> (plot.getRight() - 26.0f, y - 11.0f, 26.0f, 10.0f),
                    juce::Justification::centredRight, false);
    }

    if (plotHasWidth)
    {
        g.setColour (kRide.withAlpha ((juce::uint8)0x59));
        g.fillRect (plot.getX(), std::trunc (levelY (plot, rawParameter (processor, "target", -18.0f))),
                    plot.getWidth(), 1.0f);
    }

    const juce::PathStrokeType thin (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    auto onLevelAxis = [plot] (float db) { return levelY (plot, db); };

    g.setColour (ui::colours::dim.withAlpha ((juce::uint8)0x8C));
    g.strokePath (historyLine (plot, processor.historyIn, oldest, onLevelAxis), thin);

    const auto output = historyLine (plot, processor.historyOut, oldest, onLevelAxis);
    auto outputArea = output;
    outputArea.lineTo (plot.getBottomRight());
    outputArea.lineTo (plot.getBottomLeft());
    outputArea.closeSubPath();
    g.setColour (kAccent.withAlpha ((juce::uint8)0x2E));
    g.fillPath (outputArea);
    g.setColour (kAccent);
    g.strokePath (output, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Reduction lanes hang down from their top edges, full depth at 12 dB.
    g.setColour (gridColour);
    g.fillRect (14.0f, std::trunc (lanes.getY()), plot.getWidth(), 1.0f);
    const float laneHeight = lanes.getHeight() / 3.0f;
    const std::array<std::pair<const vox::History*, juce::Colour>, 3> laneSources{
        {{&processor.historyDeEss, kEss}, {&processor.historyComp, kComp}, {&processor.historyBreath, kBreath}}};
    for (size_t lane = 0; lane < laneSources.size(); ++lane)
    {
        const float top = lanes.getY() + (float)lane * laneHeight;
        const auto& history = *laneSources[lane].first;
        juce::Path shape;
        shape.preallocateSpace (3 * kPoints + 12);
        shape.startNewSubPath (lanes.getX(), top);
        for (int k = 0; k < kPoints; ++k)
        {
            const float depth =
                juce::jlimit (0.0f, 1.0f, history[(size_t)((oldest + k) % kPoints)].load() / kLaneFullDb);
            shape.lineTo (timeX (lanes, k), top + depth * laneHeight);
        }
        shape.lineTo (lanes.getRight(), top);
        shape.closeSubPath();
        g.setColour (laneSources[lane].second.withAlpha ((juce::uint8)0xA6));
        g.fillPath (shape);
    }

    // The Leveler's ride about the plot's centre line, full scale at the ride range.
    const float range = std::max (kMinRangeDb, rawParameter (processor, "range", 9.0f));
    auto onRideAxis = [plot, range] (float db)
    {
        const float gain = juce::jlimit (-1.0f, 1.0f, db / range);
        return plot.getY() + 0.5f * plot.getHeight() - 0.42f * plot.getHeight() * gain;
    };
    g.setColour (kRide.withAlpha ((juce::uint8)0xCC));
    g.strokePath (historyLine (plot, processor.historyLeveler, oldest, onRideAxis),
                  juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Legend.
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
    const float leveler = processor.rorad.levelerGainDb.load();
    const std::array<Readout, 4> figures{
        {{"LEVELER", (leveler >= 0.0f ? "+" : "") + juce::String (leveler, 1) + " dB", kRide},
         {"DE-ESS", reductionText (processor.rorad.deEssGrDb.load()), kEss},
         {"COMPRESSOR", reductionText (processor.rorad.compGrDb.load()), kComp},
         {"DE-BREATH", reductionText (processor.rorad.breathGrDb.load()), kBreath}}};
    const float blockHeight = readouts.getHeight() / 4.0f;
    const auto captionFont = ui::uiFont (10.0f, true), figureFont = ui::uiFont (16.0f, true);
    for (size_t i = 0; i < figures.size(); ++i)
    {
        auto block = readouts.withY (readouts.getY() + (float)i * blockHeight).withHeight (blockHeight);
        const auto captionArea = block.removeFromTop (std::min (blockHeight, 14.0f));
        const auto figureArea = block.removeFromTop (std::min (block.getHeight(), 20.0f));
        g.setFont (captionFont);
        g.setColour (ui::colours::dim);
        g.drawText (figures[i].caption, captionArea, juce::Justification::centredLeft, true);
        g.setFont (figureFont);
        g.setColour (figures[i].colour);
        g.drawText (figures[i].figure, figureArea, juce::Justification::centredLeft, true);
    }
}
