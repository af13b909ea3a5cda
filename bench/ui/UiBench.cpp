// Paint cost of the scope at its editor size with full histories, and of each meter, rendered in
// software into an image as the editor's timer repaints them.
#include "editor/VoxScope.h"
#include "processor/PluginProcessor.h"
#include "ui/UiKit.h"

#include "../support/BenchSupport.h"

#include <cmath>

namespace
{
// Uses JUCE's software image type, so painting runs on the CPU renderer whatever the platform's
// native image type is; `true` clears it to transparent.
juce::Image canvas (int w, int h) { return juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType()); }

// The component must already have its size, since the canvas takes its dimensions from it. One
// image serves all iterations, so each paint lands on the previous one and allocation stays
// outside the timed loop.
void paintRepeatedly (benchmark::State& state, juce::Component& component)
{
    auto image = canvas (component.getWidth(), component.getHeight());
    for (auto _ : state)
    {
        // Made anew for each paint, so its set-up cost is part of the measured time.
        juce::Graphics g (image);
        component.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}

void scopePaint (benchmark::State& state)
{
    // Declared before the scope, so it is destroyed after it.
    VoxProcessor processor;
    benchsupport::fillHistories (processor);
    VoxScope scope (processor);
    scope.setSize (1112, 170);
    paintRepeatedly (state, scope);
}

void grMeterPaint (benchmark::State& state)
{
    ui::GrMeter meter (ui::colours::opto);
    meter.setSize (118, 34);
    // Set once before the loop, which only repaints.
    meter.setGainReduction (8.0f);
    paintRepeatedly (state, meter);
}

void levelMeterPaint (benchmark::State& state)
{
    ui::LevelMeter meter ("OUT");
    meter.setSize (152, 16);
    meter.setLevel (-9.0f);
    paintRepeatedly (state, meter);
}

BENCHMARK (scopePaint)->Unit (benchmark::kMillisecond);
BENCHMARK (grMeterPaint)->Unit (benchmark::kMicrosecond);
BENCHMARK (levelMeterPaint)->Unit (benchmark::kMicrosecond);
} // namespace

// The skin is installed once JUCE is initialised and before any benchmark builds a component.
int main (int argc, char** argv) { return benchsupport::runBenchmarks (argc, argv, [] { ui::installRackSkin(); }); }
