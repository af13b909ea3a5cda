// A bare LV2 host over lilv, for what the framework's hosting never does with an instance: it
// calls deactivate and activate again on one instance (the framework's host makes a new instance
// instead), writes control ports, and applies presets as lilv restores them. Every port is
// connected; control inputs start at their defaults.
#pragma once

#include <juce_core/juce_core.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lv2host
{
// The URI map every instance of the process shares.
class UridMap
{
public:
    // A single map for the process keeps every number stable, so a state saved from one instance
    // can be restored into another and the types still compare equal.
    static UridMap& shared()
    {
        static UridMap map;
        return map;
    }
    LV2_URID map (const char* uri)
    {
        // The size is read before the insertion, so the first URI gets 1, the second 2, and 0
        // stays free, which LV2 reserves for no URI. A URI already present keeps its number, and
        // the one computed here is dropped.
        const auto [it, added] = ids.emplace (uri, (LV2_URID)ids.size() + 1);
        if (added)
            uris.push_back (it->first.c_str());
        // Map nodes never move, so the key's characters stay valid for as long as the entry
        // exists, and id n is found at uris[n - 1].
        return it->second;
    }
    const char* unmap (LV2_URID id) const { return id >= 1 && id <= uris.size() ? uris[id - 1] : nullptr; }

    // The lambdas capture nothing, so they convert to the C function pointers LV2 expects. The
    // object travels as the handle, which ties both features to this object's address.
    LV2_URID_Map mapFeature{this, [] (LV2_URID_Map_Handle h, const char* uri)
                            { return static_cast<UridMap*> (h)->map (uri); }};
    LV2_URID_Unmap unmapFeature{this, [] (LV2_URID_Unmap_Handle h, LV2_URID id)
                                { return static_cast<UridMap*> (h)->unmap (id); }};

private:
    std::map<std::string, LV2_URID> ids;
    std::vector<const char*> uris;
};

// One bundle loaded as an LV2 host reads it.
class World
{
public:
    World (const char* bundle, const char* uri)
    {
        // A bundle URI must end in a slash, or the relative paths in its description would resolve
        // against the parent folder. The full path is needed because a file URI is absolute.
        const auto folder = juce::File (bundle).getFullPathName() + "/";
        lilv_world_load_bundle (world, keep (lilv_new_file_uri (world, nullptr, folder.toRawUTF8())));
        lilv_world_load_resource (world, node (uri));
        // Null when the bundle does not describe this URI, so callers check it before making an
        // instance.
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node (uri));
    }
    ~World()
    {
        // Nodes belong to the world they were made in and must go before it.
        for (auto* n : nodes)
            lilv_node_free (n);
        lilv_world_free (world);
    }
    World (const World&) = delete;
    World& operator= (const World&) = delete;

    // Takes ownership until the World is destroyed, so callers must not free what they get back. A
    // null node passes through without being stored.
    LilvNode* keep (LilvNode* n) { return n == nullptr ? n : nodes.emplace_back (n); }
    const LilvNode* node (const char* uri) { return keep (lilv_new_uri (world, uri)); }

    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;

private:
    std::vector<LilvNode*> nodes;
};

class Instance
{
public:
    // Both the length of each audio buffer and the limit announced to the plug-in, so no run may
    // ask for more frames than this.
    static constexpr int kMaxBlock = 512;

    // With `parameterPorts` false, the parameters' control ports stay unconnected, as a host
    // that knows nothing of them would leave them.
    Instance (World& w, double rate, bool parameterPorts = true) : world (w)
    {
        auto& urids = UridMap::shared();
        maxBlock = kMaxBlock;
        // The option holds the address of maxBlock, not its value, which is why that is a member.
        // The zeroed entry ends the array.
        options = {{LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
                    urids.map (LV2_ATOM__Int), &maxBlock},
                   {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        features = {{LV2_URID__map, &urids.mapFeature},
                    {LV2_URID__unmap, &urids.unmapFeature},
                    {LV2_OPTIONS__options, options.data()},
                    {LV2_BUF_SIZE__boundedBlockLength, nullptr}};
        // These point into the features vector, which must not grow from here on. LV2 finds the
        // end of the list by the null pointer added after them.
        for (auto& f : features)
            featureList.push_back (&f);
        featureList.push_back (nullptr);

        // On failure the constructor leaves early: valid() is false, there are no buffers, and
        // inputs() and outputs() give 0.
        instance = lilv_plugin_instantiate (world.plugin, rate, featureList.data());
        if (instance == nullptr)
            return;

        const auto* audioClass = world.node (LV2_CORE__AudioPort);
        const auto* controlClass = world.node (LV2_CORE__ControlPort);
        const auto* inputClass = world.node (LV2_CORE__InputPort);
        const auto* atomClass = world.node (LV2_ATOM__AtomPort);
        const auto numPorts = lilv_plugin_get_num_ports (world.plugin);
        // Sized once and never resized, because the plug-in keeps pointers to the elements.
        controls.assign (numPorts, 0.0f);
        defaults.assign (numPorts, 0.0f);
        audioIn.reserve (numPorts); // connected buffers never move
        audioOut.reserve (numPorts);
        lilv_plugin_get_port_ranges_float (world.plugin, nullptr, nullptr, defaults.data());
        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (world.plugin, i);
            const bool input = lilv_port_is_a (world.plugin, port, inputClass);
            // Stays null for a port left unconnected or of a type not handled below, and the
            // plug-in is then told so explicitly.
            void* data = nullptr;
            if (lilv_port_is_a (world.plugin, port, audioClass))
            {
                (input ? audioIn : audioOut).push_back (std::vector<float> (kMaxBlock));
                data = (input ? audioIn : audioOut).back().data();
            }
            else if (lilv_port_is_a (world.plugin, port, controlClass))
            {
                // lilv reports NaN for a port without a default. The port then starts at 0, while
                // defaults keeps the NaN.
                controls[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
                auto* designation = lilv_port_get (world.plugin, port, world.node (LV2_CORE__designation));
                const bool designated = designation != nullptr;
                lilv_node_free (designation);
                // Designated inputs have a role the host itself fills, so they are connected even
                // when the parameters are not, as are control outputs.
                if (parameterPorts || designated || !input)
                    data = &controls[i];
            }
            else if (lilv_port_is_a (world.plugin, port, atomClass))
            {
                data = input ? (void*)&atomIn : (void*)atomOut.data();
            }
            lilv_instance_connect_port (instance, i, data);
        }
    }
    // Runs before the members are destroyed, so the connected buffers and the features outlive the
    // plug-in that points to them.
    ~Instance()
    {
        if (instance != nullptr)
            lilv_instance_free (instance);
    }
    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    bool valid() const { return instance != nullptr; }
    void activate() { lilv_instance_activate (instance); }
    void deactivate() { lilv_instance_deactivate (instance); }
    size_t inputs() const { return audioIn.size(); }
    size_t outputs() const { return audioOut.size(); }

    // An unknown symbol gives UINT32_MAX, which makes the at() calls below throw instead of
    // touching another port.
    uint32_t indexOf (const char* symbol)
    {
        auto* sym = lilv_new_string (world.world, symbol);
        const auto* port = lilv_plugin_get_port_by_symbol (world.plugin, sym);
        lilv_node_free (sym);
        return port == nullptr ? UINT32_MAX : lilv_port_get_index (world.plugin, port);
    }
    // The reference is the very memory a connected port reads, so a write reaches the plug-in at
    // its next run.
    float& control (const char* symbol) { return controls.at (indexOf (symbol)); }
    float controlDefault (const char* symbol) { return defaults.at (indexOf (symbol)); }
    LilvInstance* handle() { return instance; }

    // The plug-in's state with the control ports' values, as a host saves it.
    LilvState* save()
    {
        auto& urids = UridMap::shared();
        return lilv_state_new_from_instance (
            world.plugin, instance, &urids.mapFeature, nullptr, nullptr, nullptr, nullptr,
            [] (const char* symbol, void* self, uint32_t* size, uint32_t* type) -> const void*
            {
                auto& me = *static_cast<Instance*> (self);
                *size = sizeof (float);
                *type = UridMap::shared().map (LV2_ATOM__Float);
                // Read from controls whether or not the port is connected, so an instance without
                // parameter ports still reports its starting values here.
                return &me.control (symbol);
            },
            this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, featureList.data());
    }

    // Restores a state (a preset's, or one save() made); with `ports`, also the control port
    // values it holds, after the state, as lilv and hosts do.
    void restore (const LilvState* state, bool ports)
    {
        lilv_state_restore (
            state, instance,
            ports ? [] (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type) {
                // Values of another type or size are skipped, and that port keeps what it had.
                if (size == sizeof (float) && type == UridMap::shared().map (LV2_ATOM__Float))
                    std::memcpy (&static_cast<Instance*> (self)->control (symbol), value, sizeof (float));
            }
                  : LilvSetPortValueFunc (nullptr),
            this, 0, featureList.data());
    }

    // Runs `input` (one vector per input port; the first is used for every port) through the
    // plug-in in blocks of `block`; returns one vector per output port.
    std::vector<std::vector<float>> render (const std::vector<std::vector<float>>& input, int block = kMaxBlock)
    {
        // Needs at least one input vector, the others no shorter than the first, and a block from
        // 1 to kMaxBlock. The caller activates the instance beforehand.
        const auto length = input.front().size();
        std::vector<std::vector<float>> out (audioOut.size(), std::vector<float> (length));
        for (size_t start = 0; start < length; start += (size_t)block)
        {
            // The last block may be short: 48000 samples in blocks of 512 make 93 full blocks,
            // then one of 384.
            const auto n = std::min ((size_t)block, length - start);
            for (size_t ch = 0; ch < audioIn.size(); ++ch)
            {
                // Ports beyond the given vectors take the last one, so a single vector feeds both
                // sides of a stereo plug-in.
                const auto& src = input[std::min (ch, input.size() - 1)];
                std::copy_n (src.begin() + (long)start, n, audioIn[ch].begin());
            }
            runOnce ((uint32_t)n);
            for (size_t ch = 0; ch < audioOut.size(); ++ch)
                std::copy_n (audioOut[ch].begin(), n, out[ch].begin() + (long)start);
        }
        return out;
    }

    // One run() with empty event input.
    void runOnce (uint32_t n)
    {
        auto& urids = UridMap::shared();
        // The size counts only the sequence body, without events, so the plug-in sees an empty
        // list.
        atomIn.atom = {sizeof (LV2_Atom_Sequence_Body), urids.map (LV2_ATOM__Sequence)};
        atomIn.body = {0, 0};
        auto* outSeq = reinterpret_cast<LV2_Atom_Sequence*> (atomOut.data());
        // The plug-in may overwrite this header with what it produced, so the capacity is
        // announced afresh before each run: 65536 bytes less the 8 of the header, 65528.
        outSeq->atom = {(uint32_t)(atomOut.size() - sizeof (LV2_Atom)), urids.map (LV2_ATOM__Chunk)};
        lilv_instance_run (instance, n);
    }

private:
    // Held by reference, so the World must outlive the instance.
    World& world;
    int32_t maxBlock = 0;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> features;
    std::vector<const LV2_Feature*> featureList;
    LilvInstance* instance = nullptr;
    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<float> controls, defaults;
    LV2_Atom_Sequence atomIn{};
    std::vector<uint8_t> atomOut = std::vector<uint8_t> (1 << 16);
};
} // namespace lv2host
