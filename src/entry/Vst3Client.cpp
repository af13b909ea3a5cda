// The framework's VST3 client, compiled from the patched copy of its wrapper
// (patches/juce-vst3-restored-values.patch), which is found first on the VST3 target's include
// path. The framework's own client file is not compiled.
#include <juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp>
