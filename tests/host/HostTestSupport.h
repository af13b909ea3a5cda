// Small steps the host-boundary suites share: finding a parameter by name, building a layout,
// and letting changes settle the way they do in a running host.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

namespace hosttest
{
inline juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& p, const juce::String& name)
{
    for (auto* param : p.getParameters())
        if (param->getName (100) == name)
            return param;
    return nullptr;
}

inline juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}

// Lets changes travel between host and plug-in as in a running host: parameter changes cross
// with the audio blocks, and the plug-in applies some on its own message thread. Without
// `prepare`, the instance runs as it was last prepared: the framework's LV2 host makes a new
// instance in prepareToPlay from its control ports' values, and a parameter set since the last
// block has not reached its port yet.
inline void settle (juce::AudioPluginInstance& p, double rate, int block, bool prepare = true)
{
    if (prepare)
        p.prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), block);
    juce::MidiBuffer midi;
    for (int round = 0; round < 3; ++round)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }
}
} // namespace hosttest
