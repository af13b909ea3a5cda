// The host side of the validation suite: loads the built bundles, runs an instance as a track of
// a given layout with checked output, and unwraps and rewraps the plug-in's state block.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace validation
{
// ---------------------------------------------------------------------------------------------
// Loading

std::unique_ptr<juce::AudioPluginInstance> instantiate (const juce::String& format, double rate = 48000.0, int block = 512);

// The plug-in's own parameters as the host lists them: neither the host's program parameter nor
// the bypass switch the format adds.
std::vector<juce::AudioProcessorParameter*> pluginParameters (juce::AudioPluginInstance&);

// Every normalised value the host sees, program and bypass included.
std::vector<float> hostValues (juce::AudioPluginInstance&);

// The values the plug-in itself holds, by parameter ID, in their own units: the PARAMs of the
// block it saves. The host's values of an LV2 plug-in are its control ports, which the host
// owns: it keeps what it wrote there (between a switch's items, say) and restores the port
// values its own saved states carry, whatever the plug-in's block holds.
std::map<juce::String, float> pluginValues (const juce::String& format, juce::AudioPluginInstance&);

void pump (int milliseconds);

// Saves the instance's state as a host does while audio may run. The framework's LV2 host
// builds the state from the control-port buffers its audio callback writes, so a host keeps
// the two apart with the instance's callback lock (VST3 states need no such care).
void saveState (juce::AudioPluginInstance&, juce::MemoryBlock&);

// ---------------------------------------------------------------------------------------------
// Tracks

struct LayoutCase
{
    const char* name;
    int ins, outs; // channels of the track
};

inline constexpr LayoutCase kLayouts[] = { { "mono->mono", 1, 1 }, { "stereo->stereo", 2, 2 }, { "mono->stereo", 1, 2 } };

// Collects failed checks without flooding the log: counts them all, keeps the first few.
struct Faults
{
    std::atomic<long> count { 0 };
    std::vector<std::string> first;
    std::mutex lock;

    void add (const std::string& what);
    void expectNone (const char* scope);
};

// Runs an instance as a host's track does. VST3 buses take the track's layout; LV2 ports are
// fixed stereo, so a mono track feeds its signal to both inputs and takes the first output.
// Every block is checked: output finite and sane, no output channel left with the sentinel the
// host wrote before the call, nothing written past the block, and a mono track's two outputs
// identical.
class Track
{
public:
    Track (juce::AudioPluginInstance&, bool lv2, const LayoutCase&, Faults&);

    bool configure(); // sets the buses; call while the instance is not prepared
    void prepare (double rate, int maxBlock);
    void release();

    // Processes one block of `n` samples. `in` has the track's input channels, `out` receives
    // the track's output channels (either may be null). Returns the peak of the output.
    float process (const float* const* in, float* const* out, int n);

    const LayoutCase& layout() const { return layoutCase; }
    int preparedBlock() const { return maxBlock; }
    long blocks() const { return blockCount.load(); }
    juce::AudioPluginInstance& instance() { return plugin; }

    static constexpr float kSentinel = 12345.678f;
    static constexpr int kGuard = 16;
    static constexpr float kSaneLimit = 1000.0f; // +60 dBFS

private:
    juce::AudioPluginInstance& plugin;
    bool lv2;
    LayoutCase layoutCase;
    Faults& faults;
    int hostChannels = 2;
    int maxBlock = 512;
    juce::AudioBuffer<float> storage;
    juce::MidiBuffer midi;
    std::atomic<long> blockCount { 0 };
};

// A test signal: tones and noise at a random level, always finite.
struct Signal
{
    explicit Signal (uint32_t seed, float level = 0.5f) : rng (seed), gain (level) {}
    void fill (float* const* channels, int numChannels, int n, double rate);
    void silence (float* const* channels, int numChannels, int n);

    std::mt19937 rng;
    float gain;
    double phase = 0.0;
};

// Owns the channel memory for a track's input and output.
struct Channels
{
    Channels (int numChannels, int size) : data ((size_t) numChannels, std::vector<float> ((size_t) size))
    {
        for (auto& c : data)
            pointers.push_back (c.data());
    }
    float* const* get() { return pointers.data(); }
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

// ---------------------------------------------------------------------------------------------
// State

// The host's saved state split around the plug-in's own block: the VST3 host saves an XML of
// base64 component and controller streams (the component stream being the plug-in's block and
// the framework's private trailer); the LV2 host saves Turtle carrying the block as a string.
struct HostState
{
    juce::String format;
    juce::MemoryBlock outer;
    juce::MemoryBlock block;   // the plug-in's block: "VC2!", length, XML, zero
    juce::MemoryBlock trailer; // VST3 only: what follows the block in the component stream

    static HostState save (const juce::String& format, juce::AudioPluginInstance&);
    juce::MemoryBlock wrap (const juce::MemoryBlock& pluginBlock) const; // host state carrying another block
};

// What a restore of this block must do, read the way the plug-in's framework reads it.
enum class BlockKind
{
    tooShort,     // 8 bytes or fewer
    badMagic,     // first four bytes are not "VC2!"
    badLength,    // stored length zero or negative
    unparsable,   // the XML text does not parse
    otherRoot,    // parses, with a root of another type
    accepted      // a state the plug-in takes
};
BlockKind classify (const juce::MemoryBlock&);
const char* nameOf (BlockKind);
inline bool mustChangeNothing (BlockKind k) { return k != BlockKind::accepted; }

juce::MemoryBlock makeBlock (const juce::String& xmlText); // "VC2!", length, text, zero

// ---------------------------------------------------------------------------------------------
// Reporting

// One summary line per test, for the lead's figures.
void summary (const std::string& test, const std::vector<std::pair<std::string, long>>& figures);

class FormatTest : public ::testing::TestWithParam<const char*>
{
protected:
    juce::String format() const { return GetParam(); }
    bool isLv2() const { return format() == "LV2"; }
    std::string testName() const
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return std::string (info->test_suite_name()) + "." + info->name();
    }
};

inline std::string formatName (const ::testing::TestParamInfo<const char*>& info) { return info.param; }
} // namespace validation
