// The plug-in client's factory: a stereo processor. It sits alone in its file, inside the
// shared-code library, so that a variant whose own entry file defines the factory (the LV2 mono
// plug-in) links without this one: the linker only takes this file from the library when no
// other definition is there.
#include "processor/PluginProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new VoxProcessor(); }
