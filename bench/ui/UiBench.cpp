// Paint cost of the scope at its editor size with full histories, and of each meter, rendered in
// software into an image as the editor's timer repaints them.
#include "editor/VoxScope.h"
#include "processor/PluginProcessor.h"
#include "ui/UiKit.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
juce::Image canvas (int w, int h) { return juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType()); }

void paintRepeatedly (benchmark::State& state, juce::Component& component)
{
    auto image = canvas (component.getWidth(), component.getHeight());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        component.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}

void scopePaint (benchmark::State& state)
{
    VoxProcessor processor;
    for (size_t k = 0; k < processor.historyIn.size(); ++k)
    {
        const float t = (float)k / 50.0f;
        processor.historyIn[k] = -24.0f + 12.0f * std::sin (t * 7.0f);
        processor.historyOut[k] = -18.0f + 6.0f * std::sin (t * 7.0f + 0.4f);
        processor.historyLeveler[k] = 5.0f * std::sin (t * 1.3f);
        processor.historyDeEss[k] = 4.0f + 4.0f * std::sin (t * 11.0f);
        processor.historyComp[k] = 6.0f + 5.0f * std::sin (t * 3.0f);
        processor.historyBreath[k] = std::max (0.0f, 8.0f * std::sin (t * 0.8f));
    }
    processor.historyWrite = 123;
    VoxScope scope (processor);
    scope.setSize (1112, 170);
    paintRepeatedly (state, scope);
}

void grMeterPaint (benchmark::State& state)
{
    ui::GrMeter meter (ui::colours::opto);
    meter.setSize (118, 34);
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

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ui::installRackSkin();
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
