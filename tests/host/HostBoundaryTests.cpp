// Loads the built VST3 and LV2 bundles through the framework's own plug-in hosting and checks
// what a host sees: identity, parameters, programs, state and audio in every layout.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include "../support/BundleHost.h"
#include "HostTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

const char* const kParameterNames[] = { "Low Cut",     "Low Cut Slope", "De-Breath", "Leveler",     "Target Level", "Ride Range",
                                        "Ride Speed",  "De-Ess Freq",   "De-Ess",    "De-Ess Listen", "Compression", "Comp Style",
                                        "Body",        "Mud Cut",       "Presence",  "Air",         "Warmth",       "Mix",
                                        "Output",      "Gain Match",    "Compare (Dry)" };

const char* const kProgramNames[] = { "Start: Default",         "Lead Vocals: Pop Lead", "Lead Vocals: R&B Silk",
                                      "Lead Vocals: Rock Grit", "Lead Vocals: Intimate", "Lead Vocals: Country / Folk",
                                      "BGV: Tucked Back",       "BGV: Airy Stack",       "BGV: Gang Vocals",
                                      "Rap: Upfront Rap",       "Rap: Ad-Libs",          "Spoken: Podcast Voice",
                                      "Spoken: Voice-Over" };

using bundlehost::describe;

std::unique_ptr<juce::AudioPluginInstance> instantiate (const juce::String& formatName)
{
    return bundlehost::instantiate (formatName, kRate, kBlock);
}

using hosttest::layoutOf;
using hosttest::parameterNamed;

void settle (juce::AudioPluginInstance& p) { hosttest::settle (p, kRate, kBlock); }

class HostBoundary : public ::testing::TestWithParam<const char*>
{
protected:
    bool isLv2() const { return juce::String (GetParam()) == "LV2"; }
};
} // namespace

TEST_P (HostBoundary, ScanFindsThePlugInByItsName)
{
    const auto description = describe (GetParam());
    EXPECT_EQ (description.name, KOBAR_PRODUCT_NAME);
    EXPECT_EQ (description.manufacturerName, "KOBAR");
    EXPECT_FALSE (description.isInstrument);
    if (juce::String (GetParam()) == "LV2")
        EXPECT_EQ (description.fileOrIdentifier, KOBAR_LV2_URI);
}

TEST_P (HostBoundary, ParametersWithNamesAndValueTexts)
{
    auto plugin = instantiate (GetParam());
    ASSERT_NE (plugin, nullptr);
    const auto& params = plugin->getParameters();

    // VST3 hosts see our order; LV2 names parameters by symbol and hosts list them as they like.
    juce::StringArray names;
    for (auto* param : params)
        if (param != plugin->getBypassParameter() && ! param->getName (100).containsIgnoreCase ("program"))
            names.add (param->getName (100));
    ASSERT_EQ (names.size(), 21) << names.joinIntoString (", ");
    for (int i = 0; i < 21; ++i)
        if (isLv2())
            EXPECT_TRUE (names.contains (kParameterNames[i])) << kParameterNames[i];
        else
            EXPECT_EQ (names[i], juce::String (kParameterNames[i])) << i;

    // LV2 carries no value texts except the names of choices and switches; hosts show numbers.
    struct Case
    {
        const char* name;
        const char* text;
        const char* lv2Text;
    };
    for (const auto& c : { Case { "Low Cut", "80 Hz", "80" }, Case { "Ride Range", "\xc2\xb1" "9.0 dB", "9" },
                           Case { "Ride Speed", "447 ms", "50" }, Case { "De-Ess Freq", "5.5 kHz", "5500" },
                           Case { "Comp Style", "Opto", "Opto" }, Case { "Mud Cut", "Off", "0" },
                           Case { "Target Level", "-18.0 dB", "-18" }, Case { "Warmth", "15%", "15" },
                           Case { "Leveler", "On", "On" } })
    {
        auto* param = parameterNamed (*plugin, c.name);
        ASSERT_NE (param, nullptr) << c.name;
        EXPECT_EQ (param->getCurrentValueAsText(), juce::String (juce::CharPointer_UTF8 (isLv2() ? c.lv2Text : c.text))) << c.name;
    }
}

TEST_P (HostBoundary, ProgramsAreTheFactoryPresets)
{
    auto plugin = instantiate (GetParam());
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->getNumPrograms(), 13);

    // LV2 presets are a set that hosts sort themselves; VST3 keeps our order.
    juce::StringArray names;
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        names.add (plugin->getProgramName (i));
    for (int i = 0; i < 13; ++i)
    {
        const auto expected = kProgramNames[i];
        if (isLv2())
            EXPECT_TRUE (names.contains (expected)) << expected;
        else
            EXPECT_EQ (names[i], expected);
    }

    const int rockGrit = names.indexOf ("Lead Vocals: Rock Grit");
    ASSERT_GE (rockGrit, 0);
    plugin->setCurrentProgram (rockGrit);
    settle (*plugin);
    EXPECT_EQ (plugin->getCurrentProgram(), rockGrit);

    // The program arrives on the host's thread, which on Linux without an open editor is not the
    // plug-in's message thread: no notice may reach a VST3 host from there, so this host's view
    // of the values is brought up to date the way a host re-reads them, from the saved state.
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    settle (*plugin);
    EXPECT_EQ (parameterNamed (*plugin, "Comp Style")->getCurrentValueAsText(), "FET");
    EXPECT_EQ (parameterNamed (*plugin, "Compression")->getCurrentValueAsText(), isLv2() ? "70" : "70%");
    EXPECT_EQ (parameterNamed (*plugin, "Low Cut")->getCurrentValueAsText(), isLv2() ? "100" : "100 Hz");
}

TEST_P (HostBoundary, StateRoundTripThroughTheHostInterface)
{
    auto a = instantiate (GetParam());
    ASSERT_NE (a, nullptr);
    a->setCurrentProgram (6);
    settle (*a);
    parameterNamed (*a, "Body")->setValueNotifyingHost (0.8f);
    parameterNamed (*a, "Compare (Dry)")->setValueNotifyingHost (1.0f);
    settle (*a);
    juce::MemoryBlock state;
    a->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);
    a->setStateInformation (state.getData(), (int) state.getSize()); // the host's view follows the program
    settle (*a);

    auto b = instantiate (GetParam());
    ASSERT_NE (b, nullptr);
    b->setStateInformation (state.getData(), (int) state.getSize());
    settle (*b);
    for (auto* name : kParameterNames)
        EXPECT_EQ (parameterNamed (*b, name)->getCurrentValueAsText(), parameterNamed (*a, name)->getCurrentValueAsText()) << name;
    EXPECT_NE (parameterNamed (*b, "Body")->getCurrentValueAsText(), parameterNamed (*b, "Presence")->getCurrentValueAsText());
}

// A host reopening a session may first set the program the instance was last given and then
// restore the saved state (Ardour 7.3 does with a VST3 plug-in): the program's values must not
// reach the host after the restore, or the host hands them back and the edits made after the
// program are lost.
TEST_P (HostBoundary, EditsAfterAProgramSurviveTheProgramBeingSetAgainBeforeTheRestore)
{
    auto edited = instantiate (GetParam());
    ASSERT_NE (edited, nullptr);
    juce::StringArray programs;
    for (int i = 0; i < edited->getNumPrograms(); ++i)
        programs.add (edited->getProgramName (i));
    const int program = programs.indexOf ("Rap: Upfront Rap");
    ASSERT_GE (program, 0);
    edited->setCurrentProgram (program);
    settle (*edited);
    for (auto [name, value] : { std::pair { "Compression", 0.8f }, std::pair { "Low Cut Slope", 1.0f }, std::pair { "Air", 0.7f },
                                std::pair { "Comp Style", 0.0f } })
        parameterNamed (*edited, name)->setValueNotifyingHost (value);
    hosttest::settle (*edited, kRate, kBlock, false);
    juce::MemoryBlock state;
    edited->getStateInformation (state);

    auto restoredInto = [&state, program, this] (bool programFirst)
    {
        auto p = instantiate (GetParam());
        if (p != nullptr)
        {
            if (programFirst)
                p->setCurrentProgram (program);
            p->setStateInformation (state.getData(), (int) state.getSize());
            settle (*p);
        }
        return p;
    };
    auto reference = restoredInto (false), reopened = restoredInto (true);
    ASSERT_NE (reference, nullptr);
    ASSERT_NE (reopened, nullptr);
    EXPECT_EQ (parameterNamed (*reference, "Compression")->getCurrentValueAsText(), isLv2() ? "80" : "80%");
    EXPECT_EQ (parameterNamed (*reference, "Air")->getCurrentValueAsText(), isLv2() ? "3.8" : "+3.8 dB");

    // What the host shows, and what the plug-in holds (its state, read by a fresh instance).
    juce::MemoryBlock reopenedState;
    reopened->getStateInformation (reopenedState);
    auto reread = instantiate (GetParam());
    ASSERT_NE (reread, nullptr);
    reread->setStateInformation (reopenedState.getData(), (int) reopenedState.getSize());
    settle (*reread);
    for (auto* name : kParameterNames)
    {
        const auto expected = parameterNamed (*reference, name)->getCurrentValueAsText();
        EXPECT_EQ (parameterNamed (*reopened, name)->getCurrentValueAsText(), expected) << name << " as the host shows it";
        EXPECT_EQ (parameterNamed (*reread, name)->getCurrentValueAsText(), expected) << name << " in the plug-in";
    }
}

namespace
{
struct LayoutCase
{
    const char* what;
    juce::AudioChannelSet in, out;
};

const LayoutCase kLayoutCases[] = { { "mono -> mono", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono() },
                                    { "stereo -> stereo", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo() },
                                    { "mono -> stereo", juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() } };

// Sets the buses up as a host with a track of the case's layout does and returns the number of
// input channels the host then fills. VST3 hosts switch the buses to the track's layout. An LV2
// plug-in has a fixed set of stereo ports, so a host with a mono track feeds its signal to both
// inputs and takes what it needs from the outputs.
int setUpTrack (juce::AudioPluginInstance& plugin, const LayoutCase& c, bool lv2)
{
    using S = juce::AudioChannelSet;
    EXPECT_TRUE (plugin.setBusesLayout (lv2 ? layoutOf (S::stereo(), S::stereo()) : layoutOf (c.in, c.out)));
    if (! lv2)
    {
        EXPECT_EQ (plugin.getTotalNumInputChannels(), c.in.size());
        EXPECT_EQ (plugin.getTotalNumOutputChannels(), c.out.size());
    }
    plugin.prepareToPlay (kRate, kBlock);
    return plugin.getTotalNumInputChannels();
}

// One block of a 440 Hz sine at a quarter of full scale on the first `ins` channels, the rest silent.
void fillSine (juce::AudioBuffer<float>& buffer, int ins, int phase)
{
    buffer.clear();
    for (int ch = 0; ch < ins; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, 0.25f * (float) std::sin (2.0 * M_PI * 440.0 * (phase + i) / kRate));
}
} // namespace

TEST_P (HostBoundary, ProcessesAudioInEveryLayoutAHostSetsUp)
{
    for (const auto& c : kLayoutCases)
    {
        SCOPED_TRACE (c.what);
        auto plugin = instantiate (GetParam());
        ASSERT_NE (plugin, nullptr);
        const int ins = setUpTrack (*plugin, c, isLv2()), outs = c.out.size();

        juce::AudioBuffer<float> buffer (std::max (ins, outs), kBlock);
        juce::MidiBuffer midi;
        float peak = 0.0f;
        bool finite = true;
        for (int block = 0; block < 100; ++block)
        {
            fillSine (buffer, ins, block * kBlock);
            plugin->processBlock (buffer, midi);
            if (block < 50)
                continue; // past the ramps and the detectors' attack
            for (int ch = 0; ch < outs; ++ch)
            {
                peak = std::max (peak, buffer.getMagnitude (ch, 0, kBlock));
                for (int i = 0; i < kBlock; ++i)
                    finite = finite && std::isfinite (buffer.getSample (ch, i));
            }
            if (outs == 2)
                for (int i = 0; i < kBlock; ++i)
                    ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i));
        }
        plugin->releaseResources();
        EXPECT_TRUE (finite);
        EXPECT_GT (peak, 0.01f) << "a " << c.what << " instance must output the signal, not silence";
        EXPECT_LT (peak, 4.0f);
    }
}

TEST_P (HostBoundary, HostBypassPassesTheVoiceThroughOnEveryOutputChannel)
{
    for (const auto& c : kLayoutCases)
    {
        SCOPED_TRACE (c.what);
        auto plugin = instantiate (GetParam());
        ASSERT_NE (plugin, nullptr);
        auto* bypass = plugin->getBypassParameter();
        ASSERT_NE (bypass, nullptr) << "the host's bypass switch";
        const int ins = setUpTrack (*plugin, c, isLv2()), outs = c.out.size();
        parameterNamed (*plugin, "Compression")->setValueNotifyingHost (1.0f); // far from a pass-through
        bypass->setValueNotifyingHost (1.0f);

        juce::AudioBuffer<float> buffer (std::max (ins, outs), kBlock), input (1, kBlock);
        juce::MidiBuffer midi;
        for (int block = 0; block < 4; ++block)
        {
            fillSine (buffer, ins, block * kBlock);
            input.copyFrom (0, 0, buffer, 0, 0, kBlock);
            plugin->processBlock (buffer, midi);
        }
        for (int ch = 0; ch < outs; ++ch)
            for (int i = 0; i < kBlock; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), input.getSample (0, i)) << "channel " << ch << ", sample " << i;
        plugin->releaseResources();
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostBoundary, ::testing::Values ("VST3", "LV2"),
                          [] (const auto& info) { return std::string (info.param); });

int main (int argc, char** argv) { return bundlehost::runAllTests (argc, argv); }
