// Test entry point for suites that use JUCE: starts the framework's message system once for
// the whole run, then runs every test.
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;

    // User presets go to a folder of the run's own, never the user's (also for the tools the
    // tests start, which inherit it).
    std::unique_ptr<juce::TemporaryFile> presetFolder;
    if (std::getenv ("KOBAR_PRESETS_FOLDER") == nullptr)
    {
        presetFolder = std::make_unique<juce::TemporaryFile> ("kobar-presets");
        setenv ("KOBAR_PRESETS_FOLDER", presetFolder->getFile().getFullPathName().toRawUTF8(), 1);
    }
    const int result = RUN_ALL_TESTS();
    if (presetFolder != nullptr)
        presetFolder->getFile().deleteRecursively();
    return result;
}
