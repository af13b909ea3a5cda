// The framework's LV2 client for the plug-in's own LV2 target, compiled from the patched copy
// (patches/juce-lv2-*.patch), which is found first on that target's include path. The
// framework's own client file is not compiled.
#include <juce_audio_plugin_client/LV2/juce_LV2_Client.cpp>
