// A voice on a mono track, the way real hosts run it: the VST3 in a host that negotiates a mono
// layout but passes each bus with two channels (as Ardour 7.3 does), and the LV2 mono plug-in.
// The reference is the plug-in on a mono layout under the framework's own host.
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/units/units.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include "../dsp/VoiceSignal.h"
#include "../support/BundleHost.h"
#include "HostTestSupport.h"

#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr float kFloatRounding = 1.0e-6f;
const char* const kPreset = "Spoken: Podcast Voice";

using Channels = std::vector<std::vector<float>>;
using S = juce::AudioChannelSet;

const std::vector<float>& voice()
{
    static const auto signal = voxtest::voiceSignal (kRate).l;
    return signal;
}

float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return INFINITY;
    float largest = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max (largest, std::abs (a[i] - b[i]));
    return largest;
}

float peakOf (const std::vector<float>& x)
{
    float peak = 0.0f;
    for (float v : x)
        peak = std::max (peak, std::abs (v));
    return peak;
}

// Finds an LV2 plug-in of this build by its URI, as a host's scan would. The scan of the main
// bundle's folder has loaded every bundle in it, the mono one too.
juce::PluginDescription describeLv2 (const juce::String& uri)
{
    if (bundlehost::describe ("LV2").fileOrIdentifier == uri)
        return bundlehost::describe ("LV2");
    juce::OwnedArray<juce::PluginDescription> types;
    bundlehost::formatNamed ("LV2")->findAllTypesForFile (types, uri);
    return types.isEmpty() ? juce::PluginDescription() : *types[0];
}

std::unique_ptr<juce::AudioPluginInstance> instantiateLv2 (const juce::String& uri)
{
    juce::String error;
    auto instance = bundlehost::formats().createPluginInstance (describeLv2 (uri), kRate, kBlock, error);
    EXPECT_NE (instance, nullptr) << uri << ": " << error;
    return instance;
}

// Sets the layout, loads the preset through the host's program list and lets it arrive, then
// prepares the instance afresh, so that every instance starts the voice from the same state.
bool prepareWithPreset (juce::AudioPluginInstance& p, const juce::AudioChannelSet& layout)
{
    if (! p.setBusesLayout (hosttest::layoutOf (layout, layout)))
        return false;
    int program = -1;
    for (int i = 0; i < p.getNumPrograms(); ++i)
        if (p.getProgramName (i) == kPreset)
            program = i;
    if (program < 0)
        return false;
    p.setCurrentProgram (program);
    hosttest::settle (p, kRate, kBlock);
    p.releaseResources();
    p.prepareToPlay (kRate, kBlock);
    return true;
}

// The voice through the framework's host, whose buffers always match the layout: the voice on
// every input channel; returns every output channel.
Channels renderThroughHost (juce::AudioPluginInstance& p)
{
    const int channels = p.getTotalNumOutputChannels();
    const auto& x = voice();
    Channels out ((size_t) channels);
    juce::AudioBuffer<float> buffer (std::max (channels, p.getTotalNumInputChannels()), kBlock);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < x.size(); start += kBlock)
    {
        const int n = (int) std::min<size_t> (kBlock, x.size() - start);
        buffer.setSize (buffer.getNumChannels(), n, false, false, true);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.copyFrom (ch, 0, x.data() + start, n);
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* y = buffer.getReadPointer (ch);
            out[(size_t) ch].insert (out[(size_t) ch].end(), y, y + n);
        }
    }
    return out;
}

// The voice through the VST3 processor's own process call, with `hostChannels` buffers on each
// bus whatever the negotiated layout: the voice on the layout's input channels, silence on the
// rest; the output buffers start each block filled with a value the plug-in never writes.
// Returns all of the host's output channels.
constexpr float kUnwritten = 1234.5f;

Channels renderThroughVst3Process (juce::AudioPluginInstance& p, int layoutChannels, int hostChannels)
{
    using namespace Steinberg;
    auto* component = static_cast<Vst::IComponent*> (p.getPlatformSpecificData());
    Vst::IAudioProcessor* processor = nullptr;
    if (component == nullptr || component->queryInterface (Vst::IAudioProcessor_iid, (void**) &processor) != kResultOk)
    {
        ADD_FAILURE() << "no IAudioProcessor";
        return {};
    }

    Channels in ((size_t) hostChannels, std::vector<float> (kBlock)), out = in, result ((size_t) hostChannels);
    std::vector<float*> inPointers, outPointers;
    for (int ch = 0; ch < hostChannels; ++ch)
    {
        inPointers.push_back (in[(size_t) ch].data());
        outPointers.push_back (out[(size_t) ch].data());
    }
    Vst::AudioBusBuffers inBus, outBus;
    inBus.numChannels = outBus.numChannels = hostChannels;
    inBus.channelBuffers32 = inPointers.data();
    outBus.channelBuffers32 = outPointers.data();
    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;

    const auto& x = voice();
    for (size_t start = 0; start < x.size(); start += kBlock)
    {
        const auto n = std::min<size_t> (kBlock, x.size() - start);
        for (int ch = 0; ch < hostChannels; ++ch)
        {
            auto& channel = in[(size_t) ch];
            std::fill (channel.begin(), channel.end(), 0.0f);
            if (ch < layoutChannels)
                std::copy (x.begin() + (long) start, x.begin() + (long) (start + n), channel.begin());
            std::fill (out[(size_t) ch].begin(), out[(size_t) ch].end(), kUnwritten);
        }
        data.numSamples = (int32) n;
        if (processor->process (data) != kResultOk)
        {
            ADD_FAILURE() << "process failed";
            break;
        }
        for (int ch = 0; ch < hostChannels; ++ch)
        {
            const auto& y = out[(size_t) ch];
            result[(size_t) ch].insert (result[(size_t) ch].end(), y.begin(), y.begin() + (long) n);
        }
    }
    processor->release();
    return result;
}

// The plug-in on a mono layout under the framework's own host: the output every other way of
// running it on a mono track must match.
const std::vector<float>& monoReference()
{
    static const auto reference = [] {
        auto p = bundlehost::instantiate ("VST3", kRate, kBlock);
        if (p == nullptr || ! prepareWithPreset (*p, S::mono()))
            return std::vector<float>();
        return renderThroughHost (*p)[0];
    }();
    return reference;
}
} // namespace

TEST (MonoTrack, Vst3OutputMatchesAMonoInstanceWhateverChannelCountTheHostPasses)
{
    const auto& reference = monoReference();
    ASSERT_FALSE (reference.empty());
    ASSERT_GT (peakOf (reference), 0.01f) << "the reference must carry the voice";

    struct Case
    {
        const char* what;
        S layout;
        int hostChannels;
    };
    const Case cases[] = { { "mono layout, one channel per bus (a host that passes the used count)", S::mono(), 1 },
                           { "mono layout, two channels per bus, the second silent (Ardour 7.3)", S::mono(), 2 },
                           { "stereo layout, the voice on both channels", S::stereo(), 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto plugin = bundlehost::instantiate ("VST3", kRate, kBlock);
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (prepareWithPreset (*plugin, c.layout));
        const auto out = renderThroughVst3Process (*plugin, c.layout.size(), c.hostChannels);
        ASSERT_EQ (out.size(), (size_t) c.hostChannels);
        for (int ch = 0; ch < c.hostChannels; ++ch)
        {
            const auto& channel = out[(size_t) ch];
            if (ch < c.layout.size())
            {
                const float difference = largestDifference (channel, reference);
                std::cout << "[ figures  ] " << c.what << ", channel " << ch
                          << ": largest difference from the mono instance " << difference << '\n';
                EXPECT_LE (difference, kFloatRounding) << "channel " << ch;
            }
            else
            {
                EXPECT_EQ (peakOf (channel), 0.0f) << "the host's channel " << ch << " beyond the layout";
            }
        }
        plugin->releaseResources();
    }
}

TEST (MonoTrack, Lv2MonoPlugInIsFoundByItsUriWithOneInputAndOneOutput)
{
    const auto description = describeLv2 (KOBAR_LV2_MONO_URI);
    EXPECT_EQ (description.name, KOBAR_MONO_PRODUCT_NAME);
    EXPECT_EQ (description.fileOrIdentifier, KOBAR_LV2_MONO_URI);
    EXPECT_EQ (description.numInputChannels, 1);
    EXPECT_EQ (description.numOutputChannels, 1);

    auto plugin = instantiateLv2 (KOBAR_LV2_MONO_URI);
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 1);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 1);
    EXPECT_EQ (plugin->getNumPrograms(), 13);
    EXPECT_EQ (plugin->getParameters().size(), bundlehost::instantiate ("LV2", kRate, kBlock)->getParameters().size());
}

TEST (MonoTrack, Lv2MonoOutputMatchesAMonoInstance)
{
    const auto& reference = monoReference();
    ASSERT_GT (peakOf (reference), 0.01f);
    auto plugin = instantiateLv2 (KOBAR_LV2_MONO_URI);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (prepareWithPreset (*plugin, S::mono()));
    const auto out = renderThroughHost (*plugin);
    ASSERT_EQ (out.size(), 1u);
    const float difference = largestDifference (out[0], reference);
    std::cout << "[ figures  ] LV2 mono: largest difference from the mono instance " << difference << '\n';
    EXPECT_LE (difference, kFloatRounding);
}

TEST (MonoTrack, StateSavedByOneLv2VariantRestoresInTheOther)
{
    struct Case
    {
        const char* what;
        const char* from;
        const char* to;
    };
    for (const auto& c : { Case { "stereo to mono", KOBAR_LV2_URI, KOBAR_LV2_MONO_URI },
                           Case { "mono to stereo", KOBAR_LV2_MONO_URI, KOBAR_LV2_URI } })
    {
        SCOPED_TRACE (c.what);
        auto a = instantiateLv2 (c.from);
        auto b = instantiateLv2 (c.to);
        ASSERT_TRUE (a != nullptr && b != nullptr);
        ASSERT_TRUE (prepareWithPreset (*a, a->getBusesLayout().getMainInputChannelSet()));
        const std::pair<const char*, float> changes[] = { { "Body", 0.8f }, { "Compare (Dry)", 1.0f },
                                                          { "Low Cut", 0.3f } };
        for (const auto& [name, value] : changes)
            hosttest::parameterNamed (*a, name)->setValueNotifyingHost (value);
        hosttest::settle (*a, kRate, kBlock);

        juce::MemoryBlock state;
        a->getStateInformation (state);
        ASSERT_GT (state.getSize(), 0u);
        b->setStateInformation (state.getData(), (int) state.getSize());
        hosttest::settle (*b, kRate, kBlock);

        int compared = 0;
        for (auto* param : a->getParameters())
        {
            auto* other = hosttest::parameterNamed (*b, param->getName (100));
            if (other != nullptr && other != b->getBypassParameter())
            {
                EXPECT_EQ (other->getCurrentValueAsText(), param->getCurrentValueAsText()) << param->getName (100);
                ++compared;
            }
        }
        EXPECT_GE (compared, 21);
        EXPECT_NE (hosttest::parameterNamed (*b, "Body")->getValue(), 0.5f) << "the restored state, not the defaults";
    }
}

namespace
{
// One LV2 bundle of this build loaded the way an LV2 host reads descriptions, with every file
// the plug-in's description points to.
struct Lv2Description
{
    LilvWorld* world = lilv_world_new();
    std::vector<LilvNode*> nodes;
    const LilvPlugin* plugin = nullptr;

    Lv2Description (const juce::File& bundle, const char* uri)
    {
        const auto folder = bundle.getFullPathName() + "/";
        lilv_world_load_bundle (world, node (lilv_new_file_uri (world, nullptr, folder.toRawUTF8())));
        lilv_world_load_resource (world, named (uri));
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), named (uri));
    }
    ~Lv2Description()
    {
        for (auto* n : nodes)
            lilv_node_free (n);
        lilv_world_free (world);
    }
    LilvNode* node (LilvNode* n) { return nodes.emplace_back (n); }
    const LilvNode* named (const char* uri) { return node (lilv_new_uri (world, uri)); }

    // Object of `subject predicate ?` as text: the URI's fragment for a URI, "" when there is none.
    juce::String get (const LilvNode* subject, const char* predicate)
    {
        auto* object = lilv_world_get (world, subject, named (predicate), nullptr);
        if (object == nullptr)
            return {};
        node (object);
        if (lilv_node_is_uri (object))
            return juce::String (lilv_node_as_uri (object)).fromLastOccurrenceOf ("#", false, false);
        return juce::String::fromUTF8 (lilv_node_as_string (object));
    }
    JUCE_DECLARE_NON_COPYABLE (Lv2Description)
};
} // namespace

// The units the LV2 descriptions declare on the parameters' control ports, read as an LV2 host
// reads them, against the unit each parameter carries in the processor (which the VST3 reports
// as its label).
TEST (MonoTrack, BothLv2DescriptionsDeclareEachParametersUnit)
{
    auto vst3 = bundlehost::instantiate ("VST3", kRate, kBlock);
    ASSERT_NE (vst3, nullptr);
    const std::map<juce::String, juce::String> unitOfLabel { { "Hz", "hz" }, { "dB", "db" }, { "%", "pc" },
                                                             { "", "" } };
    std::map<juce::String, juce::String> expected; // parameter name -> unit
    for (auto* param : vst3->getParameters())
        if (param != vst3->getBypassParameter() && ! param->getName (100).containsIgnoreCase ("program"))
        {
            const auto unit = unitOfLabel.find (param->getLabel());
            expected[param->getName (100)] = unit != unitOfLabel.end() ? unit->second : "?";
        }
    ASSERT_EQ (expected.size(), 21u);

    const std::pair<const char*, const char*> bundles[] = { { KOBAR_LV2_BUNDLE, KOBAR_LV2_URI },
                                                            { KOBAR_LV2_MONO_BUNDLE, KOBAR_LV2_MONO_URI } };
    for (const auto& [bundle, uri] : bundles)
    {
        SCOPED_TRACE (uri);
        Lv2Description d (juce::File (bundle), uri);
        std::map<juce::String, juce::String> declared; // control input ports without a designation
        for (uint32_t i = 0; i < lilv_plugin_get_num_ports (d.plugin); ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (d.plugin, i);
            auto* designation = lilv_port_get (d.plugin, port, d.named (LV2_CORE__designation));
            if (designation == nullptr && lilv_port_is_a (d.plugin, port, d.named (LV2_CORE__ControlPort)) &&
                lilv_port_is_a (d.plugin, port, d.named (LV2_CORE__InputPort)))
            {
                auto* unit = lilv_port_get (d.plugin, port, d.named (LV2_UNITS__unit));
                auto* name = lilv_port_get_name (d.plugin, port);
                declared[lilv_node_as_string (name)] =
                    unit != nullptr ? juce::String (lilv_node_as_uri (unit)).fromLastOccurrenceOf ("#", false, false)
                                    : "";
                lilv_node_free (unit);
                lilv_node_free (name);
            }
            lilv_node_free (designation);
        }
        EXPECT_EQ (declared, expected);
    }
}

// The mono bundle's description as an LV2 host reads it: URI, name, one audio port each way.
TEST (MonoTrack, Lv2MonoDescriptionHasOneAudioPortEachWay)
{
    Lv2Description d (juce::File (KOBAR_LV2_MONO_BUNDLE), KOBAR_LV2_MONO_URI);
    ASSERT_NE (d.plugin, nullptr);
    EXPECT_EQ (d.get (lilv_plugin_get_uri (d.plugin), "http://usefulinc.com/ns/doap#name"), KOBAR_MONO_PRODUCT_NAME);
    const auto* audio = d.named (LV2_CORE__AudioPort);
    for (const auto* direction : { LV2_CORE__InputPort, LV2_CORE__OutputPort })
        EXPECT_EQ (lilv_plugin_get_num_ports_of_class (d.plugin, audio, d.named (direction), nullptr), 1u) << direction;
}
