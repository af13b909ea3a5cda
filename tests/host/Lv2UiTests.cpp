// The LV2 plug-in's editor as an LV2 host opens it (ui:parent, instance-access, the host's idle
// calls on its UI thread): what changes there reaches the host as port writes, with the values
// each control port must show. Needs an X display (ctest runs it under xvfb-run).
#include <gtest/gtest.h>

#include "Lv2DirectHost.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/presets/presets.h>
#include <lv2/ui/ui.h>

#include <map>
#include <memory>

namespace
{
constexpr double kRate = 48000.0;

struct StateFree
{
    void operator() (LilvState* s) const { lilv_state_free (s); }
};
using State = std::unique_ptr<LilvState, StateFree>;

// What the host received from the UI: the last value written to each port, and the touches.
struct HostSide
{
    std::map<uint32_t, float> written;
    int touchesBegun = 0, touchesEnded = 0;
};

State presetNamed (lv2host::World& w, const juce::String& label)
{
    auto* presets = lilv_plugin_get_related (w.plugin, w.node (LV2_PRESETS__Preset));
    State found;
    LILV_FOREACH (nodes, i, presets)
    {
        const auto* preset = lilv_nodes_get (presets, i);
        lilv_world_load_resource (w.world, preset);
        State state (lilv_state_new_from_world (w.world, &lv2host::UridMap::shared().mapFeature, preset));
        if (state != nullptr && label == lilv_state_get_label (state.get()))
            found = std::move (state);
    }
    lilv_nodes_free (presets);
    return found;
}

const char* symbolOf (lv2host::World& w, uint32_t port)
{
    return lilv_node_as_string (lilv_port_get_symbol (w.plugin, lilv_plugin_get_port_by_index (w.plugin, port)));
}

// The value of every parameter port after a preset (or the defaults, without one), by index.
std::map<uint32_t, float> portValuesOf (lv2host::World& w, const LilvState* preset)
{
    lv2host::Instance reference (w, kRate);
    if (preset != nullptr)
        reference.restore (preset, true);
    std::map<uint32_t, float> values;
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (w.plugin); ++i)
    {
        auto* designation =
            lilv_port_get (w.plugin, lilv_plugin_get_port_by_index (w.plugin, i), w.node (LV2_CORE__designation));
        const auto* port = lilv_plugin_get_port_by_index (w.plugin, i);
        if (designation == nullptr && lilv_port_is_a (w.plugin, port, w.node (LV2_CORE__ControlPort)) &&
            lilv_port_is_a (w.plugin, port, w.node (LV2_CORE__InputPort)))
            values[i] = reference.control (symbolOf (w, i));
        lilv_node_free (designation);
    }
    return values;
}

// The ports whose values differ between two sets, with the values of the second.
std::map<uint32_t, float> changedPorts (const std::map<uint32_t, float>& from, const std::map<uint32_t, float>& to)
{
    std::map<uint32_t, float> changed;
    for (const auto& [port, value] : to)
        if (from.at (port) != value)
            changed[port] = value;
    return changed;
}

// The framework's windows look up some window-manager atoms only if they exist (when its X
// connection opens, with the plug-in's first instance), and use them unchecked: a virtual X
// server without a window manager must have them before. The connection that makes them stays
// open, or the server, left without clients, would start over without them.
struct WindowManagerAtoms
{
    Display* display = XOpenDisplay (nullptr);
    WindowManagerAtoms()
    {
        if (display != nullptr)
            for (const auto* atom :
                 {"KWM_WIN_DECORATION", "WM_CHANGE_STATE", "WM_DELETE_WINDOW", "WM_PROTOCOLS", "WM_STATE",
                  "WM_TAKE_FOCUS", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_MOTIF_WM_HINTS", "_NET_FRAME_EXTENTS",
                  "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN",
                  "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_COMBO",
                  "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WORKAREA", "_WIN_HINTS"})
                XInternAtom (display, atom, False);
    }
    ~WindowManagerAtoms()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
};

// The plug-in's UI, opened in an X window of the test's own on this (the host's UI) thread.
class OpenUi
{
public:
    OpenUi (lv2host::World& w, lv2host::Instance& instance, HostSide& host) : hostSide (host)
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;
        parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 800, 600, 0, 0, 0);
        XSync (display, False); // the plug-in's own connection must find the window

        uis = lilv_plugin_get_uis (w.plugin);
        const auto* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
        auto* path = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
        library = dlopen (path, RTLD_NOW);
        lilv_free (path);
        auto* entry = library != nullptr ? (LV2UI_DescriptorFunction)dlsym (library, "lv2ui_descriptor") : nullptr;
        descriptor = entry != nullptr ? entry (0) : nullptr;
        if (descriptor == nullptr)
            return;
        idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));

        touch = {this, [] (LV2UI_Feature_Handle self, uint32_t, bool grabbed)
                 {
                     auto& me = *static_cast<OpenUi*> (self);
                     (grabbed ? me.hostSide.touchesBegun : me.hostSide.touchesEnded)++;
                 }};
        features = {{LV2_URID__map, &lv2host::UridMap::shared().mapFeature},
                    {LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (instance.handle())},
                    {LV2_UI__parent, (void*)parent},
                    {LV2_UI__touch, &touch}};
        for (auto& f : features)
            featureList.push_back (&f);
        featureList.push_back (nullptr);

        LV2UI_Widget widget = nullptr;
        handle = descriptor->instantiate (
            descriptor, lilv_node_as_uri (lilv_plugin_get_uri (w.plugin)),
            lilv_node_as_string (lilv_plugin_get_bundle_uri (w.plugin)),
            [] (LV2UI_Controller self, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
            {
                if (protocol == 0 && size == sizeof (float))
                    std::memcpy (&static_cast<OpenUi*> (self)->hostSide.written[port], buffer, sizeof (float));
            },
            this, &widget, featureList.data());
    }
    ~OpenUi()
    {
        if (handle != nullptr)
            descriptor->cleanup (handle);
        lilv_uis_free (uis);
        if (display != nullptr)
        {
            XDestroyWindow (display, parent);
            XCloseDisplay (display);
        }
    }
    bool valid() const { return handle != nullptr && idle != nullptr; }
    void idleCalls (int n)
    {
        for (int i = 0; i < n; ++i)
            idle->idle (handle);
    }

private:
    HostSide& hostSide;
    Display* display = nullptr;
    Window parent = 0;
    LilvUIs* uis = nullptr;
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    LV2UI_Touch touch{};
    std::vector<LV2_Feature> features;
    std::vector<const LV2_Feature*> featureList;
    LV2UI_Handle handle = nullptr;
};
} // namespace

// A state restored before the editor opens (a session from before the ports, whose ports hold
// the defaults) reaches the host's ports when it opens; a preset loaded while it is open (on the
// host's UI thread, where the editor makes its changes) reaches them at the next idle call.
TEST (Lv2Ui, ChangesMadeWhileTheEditorIsOpenReachTheHostsPorts)
{
    static WindowManagerAtoms atoms;
    lv2host::World w (KOBAR_LV2_BUNDLE, KOBAR_LV2_URI);
    ASSERT_NE (w.plugin, nullptr);
    const auto first = presetNamed (w, "Rap: Upfront Rap"), second = presetNamed (w, "BGV: Airy Stack");
    ASSERT_TRUE (first != nullptr && second != nullptr);
    const auto defaults = portValuesOf (w, nullptr), firstValues = portValuesOf (w, first.get()),
               secondValues = portValuesOf (w, second.get());
    ASSERT_EQ (defaults.size(), 21u);
    ASSERT_GE (changedPorts (defaults, firstValues).size(), 5u);
    ASSERT_GE (changedPorts (firstValues, secondValues).size(), 5u);

    lv2host::Instance instance (w, kRate);
    ASSERT_TRUE (instance.valid());
    instance.restore (first.get(), false);

    HostSide host;
    OpenUi ui (w, instance, host);
    ASSERT_TRUE (ui.valid()) << "no X display, or the UI did not open";
    ui.idleCalls (3);
    EXPECT_EQ (host.written, changedPorts (defaults, firstValues)) << "the restored values the ports lacked";

    for (const auto& [port, value] : host.written) // the host's ports take what the UI wrote
        instance.control (symbolOf (w, port)) = value;
    instance.runOnce (64);
    host.written.clear();
    ui.idleCalls (3);
    EXPECT_TRUE (host.written.empty()) << "nothing changed";

    instance.restore (second.get(), false);
    ui.idleCalls (3);
    // Every port the preset changes is written, and every write is the preset's value (the
    // preset sets every parameter; those it leaves as they were may be written again).
    for (const auto& [port, value] : changedPorts (firstValues, secondValues))
        EXPECT_EQ (host.written.count (port), 1u) << "port " << port << " not written";
    for (const auto& [port, value] : host.written)
        EXPECT_EQ (value, secondValues.at (port)) << "port " << port;
}
