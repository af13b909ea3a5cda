// Loads this build's VST3 and LV2 bundles the way a host does, for the suites that test the
// plug-in from the host's side; and their entry point, which hides every other installed copy.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>

namespace bundlehost
{
inline juce::AudioPluginFormatManager& formats()
{
    static juce::AudioPluginFormatManager manager;
    if (manager.getNumFormats() == 0)
        manager.addDefaultFormats();
    return manager;
}

inline juce::AudioPluginFormat* formatNamed (const juce::String& name)
{
    for (int i = 0; i < formats().getNumFormats(); ++i)
        if (formats().getFormat (i)->getName() == name)
            return formats().getFormat (i);
    return nullptr;
}

// Finds the plug-in in the built bundle of one format ("VST3" or "LV2") as a host's scan would;
// scans once per format.
inline juce::PluginDescription describe (const juce::String& formatName)
{
    static std::map<juce::String, juce::PluginDescription> found;
    if (auto it = found.find (formatName); it != found.end())
        return it->second;
    auto* format = formatNamed (formatName);
    if (format == nullptr)
        return {};
    juce::OwnedArray<juce::PluginDescription> types;
    if (formatName == "VST3")
    {
        format->findAllTypesForFile (types, juce::File (KOBAR_VST3_BUNDLE).getFullPathName());
    }
    else
    {
        const auto bundle = juce::File (KOBAR_LV2_BUNDLE);
        format->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), true, false);
        format->findAllTypesForFile (types, KOBAR_LV2_URI);
    }
    if (types.isEmpty())
        return {};
    return found[formatName] = *types[0];
}

inline std::unique_ptr<juce::AudioPluginInstance> instantiate (const juce::String& formatName, double rate = 48000.0,
                                                               int block = 512)
{
    juce::String error;
    auto instance = formats().createPluginInstance (describe (formatName), rate, block, error);
    EXPECT_NE (instance, nullptr) << formatName << ": " << error;
    return instance;
}

// Runs every test with HOME pointing at an empty folder, so that only this build's bundles are
// found: an older copy installed in the user's plug-in folders must not stand in for them.
inline int runAllTests (int argc, char** argv)
{
    const auto home = juce::File::createTempFile ("plugin-host-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    ::testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    home.deleteRecursively();
    return result;
}
} // namespace bundlehost
