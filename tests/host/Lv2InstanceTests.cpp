// Both LV2 plug-ins driven through the LV2 interface itself (lilv), for what a host does with one
// instance over its life and the framework's hosting never does: deactivate and activate again,
// and the parameters as control ports as hosts drive them: descriptions in plain units,
// defaults, presets that carry their values, port writes that act as the same settings in a
// saved state, and states saved before the ports existed.
#include <gtest/gtest.h>

#include "../dsp/VoiceSignal.h"
#include "Lv2DirectHost.h"

#include <lv2/presets/presets.h>

#include <cmath>
#include <iostream>
#include <set>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;

using Channels = std::vector<std::vector<float>>;

struct Bundle
{
    const char* folder;
    const char* uri;
};
const Bundle kBundles[] = {{KOBAR_LV2_BUNDLE, KOBAR_LV2_URI}, {KOBAR_LV2_MONO_BUNDLE, KOBAR_LV2_MONO_URI}};

const Channels& voice()
{
    static const Channels signal = []
    {
        auto v = voxtest::voiceSignal (kRate);
        return Channels{v.l, v.r};
    }();
    return signal;
}

float largestDifference (const Channels& a, const Channels& b)
{
    if (a.size() != b.size())
        return INFINITY;
    float largest = 0.0f;
    for (size_t ch = 0; ch < a.size(); ++ch)
    {
        if (a[ch].size() != b[ch].size())
            return INFINITY;
        for (size_t i = 0; i < a[ch].size(); ++i)
            largest = std::max (largest, std::abs (a[ch][i] - b[ch][i]));
    }
    return largest;
}
// One second of the voice: enough for every stage to act on it.
const Channels& secondOfVoice()
{
    static const Channels signal = []
    {
        auto v = voxtest::voiceSignal (kRate);
        const auto n = (long)kRate;
        return Channels{{v.l.begin(), v.l.begin() + n}, {v.r.begin(), v.r.begin() + n}};
    }();
    return signal;
}

Channels render (lv2host::Instance& instance)
{
    instance.activate();
    auto out = instance.render (secondOfVoice());
    instance.deactivate();
    return out;
}

bool same (const Channels& a, const Channels& b) { return a == b && !a.empty(); }

struct StateFree
{
    void operator() (LilvState* s) const { lilv_state_free (s); }
};
using State = std::unique_ptr<LilvState, StateFree>;

// The parameters' control ports: input control ports without a designation.
std::vector<const LilvPort*> parameterPorts (lv2host::World& w)
{
    std::vector<const LilvPort*> ports;
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (w.plugin); ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (w.plugin, i);
        auto* designation = lilv_port_get (w.plugin, port, w.node (LV2_CORE__designation));
        if (designation == nullptr && lilv_port_is_a (w.plugin, port, w.node (LV2_CORE__ControlPort)) &&
            lilv_port_is_a (w.plugin, port, w.node (LV2_CORE__InputPort)))
            ports.push_back (port);
        lilv_node_free (designation);
    }
    return ports;
}
} // namespace

// A host that deactivates and activates an instance (Ardour after every export) hears the voice
// as a fresh instance does: nothing of the take before remains in filters, detectors or ramps.
TEST (Lv2Instance, ActivateAfterDeactivateStartsOverAsAFreshInstance)
{
    for (const auto& bundle : kBundles)
    {
        SCOPED_TRACE (bundle.uri);
        lv2host::World world (bundle.folder, bundle.uri);
        ASSERT_NE (world.plugin, nullptr);
        lv2host::Instance fresh (world, kRate), reused (world, kRate);
        ASSERT_TRUE (fresh.valid() && reused.valid());

        fresh.activate();
        const auto first = fresh.render (voice());
        reused.activate();
        const auto before = reused.render (voice());
        reused.deactivate();
        reused.activate();
        const auto again = reused.render (voice());
        reused.deactivate();
        fresh.deactivate();

        ASSERT_EQ (first.size(), fresh.outputs());
        EXPECT_EQ (largestDifference (before, first), 0.0f);
        const float difference = largestDifference (again, first);
        std::cout << "[ figures  ] " << bundle.uri << ": second take after activate differs by " << difference << '\n';
        EXPECT_EQ (difference, 0.0f);
    }
}

// Every parameter is a control input port a host can show as it is: a valid, unique symbol, a
// name, a range in plain units around its default, switches as toggles and choices as lists.
TEST (Lv2Ports, EveryParameterIsAControlPortInPlainUnits)
{
    for (const auto& bundle : kBundles)
    {
        SCOPED_TRACE (bundle.uri);
        lv2host::World w (bundle.folder, bundle.uri);
        ASSERT_NE (w.plugin, nullptr);
        const auto ports = parameterPorts (w);
        EXPECT_EQ (ports.size(), 21u);

        std::set<juce::String> symbols;
        int toggles = 0, lists = 0, wideRanges = 0;
        for (const auto* port : ports)
        {
            const juce::String symbol (lilv_node_as_string (lilv_port_get_symbol (w.plugin, port)));
            SCOPED_TRACE (symbol.toStdString());
            EXPECT_TRUE (symbols.insert (symbol).second);
            EXPECT_TRUE (symbol.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789") &&
                         !juce::CharacterFunctions::isDigit (symbol[0]));
            EXPECT_TRUE (lilv_port_has_property (w.plugin, port, w.node (LV2_CORE__connectionOptional)));

            LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
            lilv_port_get_range (w.plugin, port, &def, &min, &max);
            ASSERT_TRUE (def != nullptr && min != nullptr && max != nullptr);
            const float lo = lilv_node_as_float (min), hi = lilv_node_as_float (max), d = lilv_node_as_float (def);
            lilv_node_free (def);
            lilv_node_free (min);
            lilv_node_free (max);
            EXPECT_LT (lo, hi);
            EXPECT_TRUE (lo <= d && d <= hi) << lo << " " << d << " " << hi;
            wideRanges += hi - lo > 1.0f;

            auto* points = lilv_port_get_scale_points (w.plugin, port);
            if (lilv_port_has_property (w.plugin, port, w.node (LV2_CORE__toggled)))
            {
                ++toggles;
                EXPECT_EQ (lo, 0.0f);
                EXPECT_EQ (hi, 1.0f);
            }
            else if (lilv_port_has_property (w.plugin, port, w.node (LV2_CORE__enumeration)))
            {
                // One labelled point per item, at the item's number.
                ++lists;
                ASSERT_NE (points, nullptr);
                std::set<float> values;
                LILV_FOREACH (scale_points, i, points)
                {
                    const auto* point = lilv_scale_points_get (points, i);
                    values.insert (lilv_node_as_float (lilv_scale_point_get_value (point)));
                    EXPECT_STRNE (lilv_node_as_string (lilv_scale_point_get_label (point)), "");
                }
                std::set<float> items;
                for (float v = lo; v <= hi; v += 1.0f)
                    items.insert (v);
                EXPECT_EQ (values, items);
                EXPECT_TRUE (lilv_port_has_property (w.plugin, port, w.node (LV2_CORE__integer)));
            }
            if (points != nullptr)
                lilv_scale_points_free (points);
        }
        EXPECT_EQ (toggles, 4);
        EXPECT_EQ (lists, 2);
        EXPECT_EQ (wideRanges, 15) << "every level, frequency and percentage in its own units";
    }
}

// Ports at the defaults the description gives sound as the plug-in does with no port connected.
TEST (Lv2Ports, DefaultsAreThePlugInsOwn)
{
    for (const auto& bundle : kBundles)
    {
        SCOPED_TRACE (bundle.uri);
        lv2host::World w (bundle.folder, bundle.uri);
        lv2host::Instance withPorts (w, kRate), without (w, kRate, false);
        ASSERT_TRUE (withPorts.valid() && without.valid());
        EXPECT_TRUE (same (render (withPorts), render (without)));
    }
}

// A factory preset restored as hosts restore it, its state and then its port values, sounds as
// its state alone: the port values are the program's own. (A wrong value would override it.)
TEST (Lv2Ports, PresetsCarryTheirProgramsValues)
{
    for (const auto& bundle : kBundles)
    {
        SCOPED_TRACE (bundle.uri);
        lv2host::World w (bundle.folder, bundle.uri);
        auto* presets = lilv_plugin_get_related (w.plugin, w.node (LV2_PRESETS__Preset));
        ASSERT_NE (presets, nullptr);
        EXPECT_EQ (lilv_nodes_size (presets), 13u);
        std::set<Channels> sounds;
        int portsAwayFromDefault = 0; // the presets' port values, which hosts show
        LILV_FOREACH (nodes, i, presets)
        {
            const auto* preset = lilv_nodes_get (presets, i);
            SCOPED_TRACE (lilv_node_as_uri (preset));
            lilv_world_load_resource (w.world, preset);
            State state (lilv_state_new_from_world (w.world, &lv2host::UridMap::shared().mapFeature, preset));
            ASSERT_NE (state, nullptr);
            EXPECT_EQ (lilv_state_get_num_properties (state.get()), 1u);

            lv2host::Instance hosted (w, kRate), stateOnly (w, kRate, false);
            hosted.restore (state.get(), true);
            stateOnly.restore (state.get(), false);
            for (const auto* port : parameterPorts (w))
            {
                const auto* symbol = lilv_node_as_string (lilv_port_get_symbol (w.plugin, port));
                portsAwayFromDefault += hosted.control (symbol) != hosted.controlDefault (symbol);
            }
            const auto sound = render (hosted);
            EXPECT_TRUE (same (sound, render (stateOnly)));
            sounds.insert (sound);
        }
        lilv_nodes_free (presets);
        EXPECT_GE (sounds.size(), 12u) << "the presets sound different";
        EXPECT_GE (portsAwayFromDefault, 12 * 5) << "the presets set their values on the ports";
    }
}

// Values a host writes to the ports act as the same settings restored from a state: the state
// the host saves after the writes sounds the same in an instance whose ports are unconnected,
// and in one whose ports still hold their defaults, as in a session saved before the plug-in
// had ports.
TEST (Lv2Ports, PortWritesActAsTheSettingsTheyName)
{
    struct Write
    {
        const char* symbol;
        float value;
    };
    const Write writes[] = {{"comp", 75.0f}, {"output", -6.0f}, {"style", 1.0f}, {"low_cut", 150.0f}, {"body", 3.0f}};
    for (const auto& bundle : kBundles)
    {
        SCOPED_TRACE (bundle.uri);
        lv2host::World w (bundle.folder, bundle.uri);
        lv2host::Instance host (w, kRate);
        ASSERT_TRUE (host.valid());
        const auto untouched = render (host);
        for (const auto& [symbol, value] : writes)
            host.control (symbol) = value;
        // Written as automation, the values take effect at the next block, through the output's
        // ramps; the next take starts with them.
        const auto ramped = render (host);
        EXPECT_FALSE (same (ramped, untouched));
        const auto written = render (host);
        EXPECT_FALSE (same (written, untouched)) << "the writes changed nothing";

        State saved (host.save());
        ASSERT_NE (saved, nullptr);
        lv2host::Instance portless (w, kRate, false), oldSession (w, kRate);
        portless.restore (saved.get(), false);
        oldSession.restore (saved.get(), false);
        EXPECT_TRUE (same (render (portless), written));
        EXPECT_TRUE (same (render (oldSession), written));
    }
}
