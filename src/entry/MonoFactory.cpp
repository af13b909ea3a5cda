// The LV2 mono variant's factory: the same processor, with mono buses from the start, so that
// the client declares one audio input port and one output port.
#include "processor/PluginProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new VoxProcessor (juce::AudioChannelSet::mono()); }
