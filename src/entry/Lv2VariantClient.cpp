// The framework's LV2 client, compiled for a variant of the plug-in under its own name and URI
// (KOBAR_LV2_NAME, KOBAR_LV2_URI). The saved state is keyed by the main plug-in's URI
// (KOBAR_LV2_STATE_URI), so either variant restores a state the other saved; the client file is
// the patched copy (patches/juce-lv2-*.patch, the same as the main LV2 target's), found first on
// this target's include path.
#undef JucePlugin_Name
#define JucePlugin_Name KOBAR_LV2_NAME
#undef JucePlugin_LV2URI
#define JucePlugin_LV2URI KOBAR_LV2_URI
#define JucePlugin_LV2StateURI KOBAR_LV2_STATE_URI

#include <juce_audio_plugin_client/LV2/juce_LV2_Client.cpp>
