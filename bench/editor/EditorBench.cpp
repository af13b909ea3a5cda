// Paint cost of the editor in the software renderer: one full paint, the repaint work of one 33 ms
// tick (the scope and the three meters with the panel behind them, painted whole), a running
// tick as the editor repaints it (the scope's kept picture moving on), both at 100 % and 200 %
// zoom, and each step of the panel's own painting, whole and clipped to the scope.
#include "editor/PluginEditor.h"
#include "ui/UiKit.h"

#include "../support/BenchSupport.h"

#include <cmath>

namespace
{
// An editor over a processor whose histories and readouts look like a running vocal.
struct Running
{
    VoxProcessor processor;
    std::unique_ptr<VoxEditor> editor;
    juce::Image image;

    explicit Running (int zoom)
    {
        benchsupport::fillHistories (processor);
        processor.inputPeak = juce::Decibels::decibelsToGain (-12.0f);
        processor.outputPeak = juce::Decibels::decibelsToGain (-9.0f);
        processor.rorad.compGrDb = 5.0f;
        editor.reset (dynamic_cast<VoxEditor*> (processor.createEditor()));
        editor->setZoom (zoom);
        editor->timerCallback();
        image =
            juce::Image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
    }

    // Paints the editor and its children into `image`, limited to `area`, as a repaint of that
    // region does.
    void paint (juce::Rectangle<int> area)
    {
        juce::Graphics g (image);
        g.reduceClipRegion (area);
        editor->paintEntireComponent (g, false);
    }

    // The window areas of the scope and the meters, wherever they sit in the editor.
    void collectTickRegions (juce::Component& parent, juce::Array<juce::Rectangle<int>>& regions)
    {
        for (auto* c : parent.getChildren())
        {
            if (dynamic_cast<VoxScope*> (c) != nullptr || dynamic_cast<ui::GrMeter*> (c) != nullptr ||
                dynamic_cast<ui::LevelMeter*> (c) != nullptr)
                regions.add (editor->getLocalArea (c, c->getLocalBounds()));
            collectTickRegions (*c, regions);
        }
    }
};

// Arg: the zoom in percent.
void fullPaint (benchmark::State& state)
{
    Running r ((int)state.range (0));
    for (auto _ : state)
        r.paint (r.editor->getLocalBounds());
    benchmark::DoNotOptimize (r.image.getPixelAt (1, 1));
}
BENCHMARK (fullPaint)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);

// What one tick invalidates: the scope and the three meters, each painted with the panel behind.
// Arg: the zoom in percent.
void tickRepaint (benchmark::State& state)
{
    Running r ((int)state.range (0));
    juce::Array<juce::Rectangle<int>> regions;
    r.collectTickRegions (*r.editor, regions);
    for (auto _ : state)
    {
        r.editor->timerCallback();
        for (auto area : regions)
            r.paint (area);
    }
    state.counters["regions"] = (double)regions.size();
}
BENCHMARK (tickRepaint)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);

// What a running voice publishes between two ticks: one or two new history points (alternately,
// 50 points a second at 30 ticks a second), peaks and reductions.
void publishVoice (VoxProcessor& p, int& written)
{
    for (int n = 0; n < 1 + written % 2; ++n, ++written)
    {
        const auto slot = (size_t)p.historyWrite.load();
        const float t = (float)written / 50.0f;
        p.historyIn[slot] = -24.0f + 12.0f * std::sin (t * 7.0f);
        p.historyOut[slot] = -18.0f + 6.0f * std::sin (t * 7.0f + 0.4f);
        p.historyLeveler[slot] = 5.0f * std::sin (t * 1.3f);
        p.historyComp[slot] = 6.0f + 5.0f * std::sin (t * 3.0f);
        p.historyWrite = (p.historyWrite.load() + 1) % (int)p.historyIn.size();
    }
    const float t = (float)written / 50.0f;
    p.inputPeak = juce::Decibels::decibelsToGain (-18.0f + 12.0f * std::sin (t * 7.0f));
    p.outputPeak = juce::Decibels::decibelsToGain (-14.0f + 6.0f * std::sin (t * 7.0f + 0.4f));
    p.rorad.compGrDb = 6.0f + 5.0f * std::sin (t * 3.0f);
    p.rorad.levelerGainDb = 5.0f * std::sin (t * 1.3f);
}

// One tick of a running voice as the editor repaints it now: the tick, then the scope's area
// painted as a repaint of that region paints it, the kept picture moving on.
// Arg: the zoom in percent.
void tickWithNewPoints (benchmark::State& state)
{
    Running r ((int)state.range (0));
    juce::Array<juce::Rectangle<int>> regions; // the scope comes first
    r.collectTickRegions (*r.editor, regions);
    const auto scope = regions.getFirst();
    int written = 0;
    for (auto _ : state)
    {
        publishVoice (r.processor, written);
        r.editor->timerCallback();
        r.paint (scope);
    }
}
BENCHMARK (tickWithNewPoints)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);

// The panel's painting steps, over the whole window (arg 0) or clipped to the scope (arg 1).
const juce::Rectangle<int> kScope{70, 118, 1112, 170};

template <typename Step> void panelStep (benchmark::State& state, Step step)
{
    ui::installRackSkin();
    juce::Image image (juce::Image::ARGB, VoxEditor::kWidth, VoxEditor::kHeight, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        if (state.range (0) == 1)
            g.reduceClipRegion (kScope);
        step (g);
    }
}

void plateTile (benchmark::State& state)
{
    panelStep (state,
               [] (juce::Graphics& g)
               {
                   auto plate = ui::artImage ("rack_plate_png");
                   art::tile (g, plate, {0.0f, 0.0f, 1252.0f, 660.0f}, {-137.0f, -61.0f});
               });
}
BENCHMARK (plateTile)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

void sheenAndEdges (benchmark::State& state)
{
    panelStep (state,
               [] (juce::Graphics& g)
               {
                   g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8)0x1A), 0, 0,
                                                            juce::Colours::black.withAlpha ((juce::uint8)0x29), 375.6f,
                                                            660, false));
                   g.fillRect (juce::Rectangle<float> (0, 0, 1252, 660));
                   g.setColour (juce::Colours::black.withAlpha ((juce::uint8)0x59));
                   g.fillRect (juce::Rectangle<float> (0, 0, 1, 660));
               });
}
BENCHMARK (sheenAndEdges)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

void rackSlots (benchmark::State& state)
{
    panelStep (state,
               [] (juce::Graphics& g)
               {
                   for (float x : {18.0f, 1234.0f})
                       for (float y : {30.0f, 330.0f, 630.0f})
                           ui::rackSlot (g, {x, y});
               });
}
BENCHMARK (rackSlots)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

void productName (benchmark::State& state)
{
    panelStep (state,
               [] (juce::Graphics& g)
               {
                   ui::plateText (g, "KOBAR", {66, 10, 1120, 32}, juce::Justification::bottomLeft,
                                  ui::engraved (28, true, 0.14f), ui::plateInk());
                   ui::plateText (g, "DAZOV RORAD", {180, 10, 1000, 30}, juce::Justification::bottomLeft,
                                  ui::engraved (17, true, 0.42f), ui::skinStore().inkAccent);
                   ui::plateText (g, "LEAD VOCAL CHAIN", {66, 46, 1120, 14}, juce::Justification::centredLeft,
                                  ui::engraved (9.5f, true, 0.3f), ui::plateInkDim());
               });
}
BENCHMARK (productName)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

void sectionPlates (benchmark::State& state)
{
    panelStep (state,
               [] (juce::Graphics& g)
               {
                   ui::paintSection (g, {56, 74, 1140, 226}, "VOICE", "the last 7 seconds", juce::Colours::pink);
                   for (auto area : {juce::Rectangle<int>{56, 312, 166, 330},
                                     {232, 312, 238, 330},
                                     {480, 312, 166, 330},
                                     {656, 312, 150, 330},
                                     {816, 312, 194, 330},
                                     {1020, 312, 176, 330}})
                       ui::paintSection (g, area, "TITLE", {}, juce::Colours::pink);
               });
}
BENCHMARK (sectionPlates)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv) { return benchsupport::runBenchmarks (argc, argv); }
