// Speed beside the peers. Our built VST3 and LV2 with every stage working, and the chain of LV2
// plug-ins from the LSP collection that a Linux user would assemble for the same jobs, are all
// loaded through the framework's plug-in hosting the way a host loads them. Each processes the
// same looped voice-like stereo signal at 48 kHz in blocks of 32, 64 and 512; the repetitions of
// all cases run interleaved in random order, and the program ends with a table of nanoseconds
// per stereo frame (the minimum over the repetitions, the median beside it) and each of ours as
// a ratio of the peer chain, whose cost is its plug-ins run in series on the same buffer.
// Paired cases then give the ratios again, each measured within one case (see measurePair).
#include "VoiceSignal.h"
#include "../support/PairedBursts.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using benchsupport::minimumOf;

constexpr double kRate = 48000.0;
constexpr int kBlocks[] = {32, 64, 512};
constexpr int kLongestBlock = 512;

// Defaults a command line can override: enough repetitions for a stable minimum, interleaved so
// that a slow phase of the machine does not fall on one case only, and only the summaries shown.
const char* const kDefaultFlags[] = {"--benchmark_repetitions=7", "--benchmark_enable_random_interleaving=true",
                                     "--benchmark_display_aggregates_only=true"};

// Each case first runs a while unmeasured: the instruments' detectors settle, and caches,
// predictors and the clock come up to speed.
constexpr double kWarmUpSeconds = 0.3;

// The signal is cut to whole blocks of every size, so every block is full.
const voxtest::VoiceSignal& signal()
{
    static const voxtest::VoiceSignal s = []
    {
        auto v = voxtest::voiceSignal (kRate);
        const size_t frames = v.size() / kLongestBlock * kLongestBlock;
        v.l.resize (frames);
        v.r.resize (frames);
        return v;
    }();
    return s;
}

// A parameter and the text a user would type into it: a number in the parameter's own unit or
// the name of a choice. `key` is the parameter's name, or for an LV2 peer its port symbol.
struct Setting
{
    juce::String key, text;
};

struct PlugIn
{
    juce::String format, identifier, role;
    std::vector<Setting> settings;
};

struct Subject
{
    std::string id;     // in the benchmark names
    juce::String label; // in the table
    bool peer;
    std::vector<PlugIn> chain; // run in series on one buffer
};

juce::String gainOf (float decibels) { return juce::String (juce::Decibels::decibelsToGain (decibels), 7); }

// Filters of the LSP parametric EQ, each a type, a frequency, a gain and a quality factor (0,
// the plug-in's default, for the low cut and the shelves).
struct Band
{
    const char *type, *hz;
    float decibels;
    const char* q;
};

std::vector<Setting> bands (std::initializer_list<Band> list)
{
    std::vector<Setting> settings;
    int index = 0;
    for (const auto& b : list)
    {
        const auto n = juce::String (index++);
        settings.insert (settings.end(),
                         {{"ft_" + n, b.type}, {"f_" + n, b.hz}, {"g_" + n, gainOf (b.decibels)}, {"q_" + n, b.q}});
    }
    return settings;
}

// Parametric EQ as the low cut, gate as breath reducer, compressor keyed from its own side chain
// high-passed at 5 kHz as de-esser, compressor, parametric EQ with the four tone sections. The
// compressor's side-chain filter does what an external key through a 5 kHz high-pass would.
Subject lspChain()
{
    const juce::String lsp = "http://lsp-plug.in/plugins/lv2/";
    auto lowCut = bands ({{"Hi-pass", "90", 0.0f, "0"}});
    lowCut.push_back ({"s_0", "x2"}); // 24 dB/oct
    const std::vector<Setting> gate{
        {"gt", gainOf (-40.0f)}, {"gz", gainOf (-6.0f)}, {"gr", gainOf (-12.0f)}, {"at", "5"}, {"rt", "40"}};
    const std::vector<Setting> deEsser{{"scm", "Peak"},         {"scr", "5"}, {"shpm", "24 dB/oct"}, {"shpf", "5000"},
                                       {"al", gainOf (-30.0f)}, {"cr", "4"},  {"at", "1"},           {"rt", "60"}};
    const std::vector<Setting> compressor{
        {"al", gainOf (-22.0f)}, {"cr", "3"}, {"at", "10"}, {"rt", "120"}, {"mk", gainOf (4.0f)}};
    const auto tone = bands ({{"Lo-shelf", "120", 2.5f, "0"},
                              {"Bell", "300", -3.0f, "1.2"},
                              {"Bell", "3500", 2.0f, "1"},
                              {"Hi-shelf", "10000", 3.5f, "0"}});
    return {
        "peers/lsp_chain",
        "LSP chain (LV2)",
        true,
        {{"LV2", lsp + "para_equalizer_x16_stereo", "high-pass 90 Hz, 24 dB/oct", lowCut},
         {"LV2", lsp + "gate_stereo", "breath reducer: -12 dB below -40 dBFS", gate},
         {"LV2", lsp + "compressor_stereo", "de-esser: 4:1 above -30 dBFS, side chain high-passed at 5 kHz", deEsser},
         {"LV2", lsp + "compressor_stereo", "compressor: 3:1 above -22 dBFS, +4 dB makeup", compressor},
         {"LV2", lsp + "para_equalizer_x16_stereo", "tone: low shelf, two bells, high shelf", tone}}};
}

// Every stage working, with the settings the DSP tests and dsp_bench judge the chain on, and
// Gain Match on.
Subject ours (const juce::String& format, bool opto)
{
    const vox::Params p = voxtest::everyStageSettings (opto);
    const auto number = [] (float v) { return juce::String (v, 2); };
    const auto percent = [] (float fraction) { return juce::String (fraction * 100.0f, 2); };
    const auto onOff = [] (bool on) { return juce::String (on ? "On" : "Off"); };
    std::vector<Setting> settings{{"Low Cut", number (p.lowCut)},
                                  {"Low Cut Slope", p.steep ? "24 dB" : "12 dB"},
                                  {"De-Breath", percent (p.breath)},
                                  {"Leveler", onOff (p.levelOn)},
                                  {"Target Level", number (p.target)},
                                  {"Ride Range", number (p.range)},
                                  {"Ride Speed", percent (p.speed)},
                                  {"De-Ess Freq", number (p.essFreq)},
                                  {"De-Ess", percent (p.ess)},
                                  {"Compression", percent (p.comp)},
                                  {"Comp Style", p.opto ? "Opto" : "FET"},
                                  {"Body", number (p.body)},
                                  {"Mud Cut", number (p.mud)},
                                  {"Presence", number (p.presence)},
                                  {"Air", number (p.air)},
                                  {"Warmth", percent (p.warmth)},
                                  {"Gain Match", onOff (true)}};
    const juce::String identifier =
        format == "VST3" ? juce::File (KOBAR_VST3_BUNDLE).getFullPathName() : juce::String (KOBAR_LV2_URI);
    const juce::String style = opto ? "Opto" : "FET";
    return {("ours/" + format.toLowerCase() + "_" + style.toLowerCase()).toStdString(),
            "ours " + format + " " + style,
            false,
            {{format, identifier, "every stage working", std::move (settings)}}};
}

// ---- Hosting ---------------------------------------------------------------------------------

juce::AudioPluginFormat* formatNamed (juce::AudioPluginFormatManager& formats, const juce::String& name)
{
    for (int i = 0; i < formats.getNumFormats(); ++i)
        if (formats.getFormat (i)->getName() == name)
            return formats.getFormat (i);
    return nullptr;
}

juce::AudioProcessorParameter* parameterFor (juce::AudioPluginInstance& plugIn, const juce::String& key)
{
    for (int i = 0; i < plugIn.getParameters().size(); ++i)
    {
        auto* param = plugIn.getHostedParameter (i);
        if (param->getName (100) == key || param->getParameterID() == "sym:" + key)
            return param;
    }
    return nullptr;
}

// Sets the parameters as a host's generic editor would; fails on a name the plug-in lacks or a
// choice it does not offer, either of which would leave a stage at its default.
bool apply (juce::AudioPluginInstance& plugIn, const std::vector<Setting>& settings, juce::String& error)
{
    for (const auto& s : settings)
    {
        auto* param = parameterFor (plugIn, s.key);
        if (param == nullptr)
        {
            error = "no parameter " + s.key;
            return false;
        }
        param->setValueNotifyingHost (param->getValueForText (s.text));
        if (!s.text.containsOnly ("0123456789.-") && param->getCurrentValueAsText() != s.text)
        {
            error = s.key + " has no choice \"" + s.text + "\"";
            return false;
        }
    }
    return true;
}

// One subject at one block size: its instances, prepared as a host prepares them, and where it
// is in the signal. Each case keeps its own instances, so that interleaved repetitions find them
// in the state they left.
struct Lane
{
    int block = 0;
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugIns;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int position = 0;

    void processNextBlock()
    {
        const auto& sig = signal();
        buffer.copyFrom (0, 0, sig.l.data() + position, block);
        buffer.copyFrom (1, 0, sig.r.data() + position, block);
        midi.clear();
        for (auto& p : plugIns)
            p->processBlock (buffer, midi);
        position = (position + block) % static_cast<int> (sig.size());
    }
};

std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormatManager& formats, const PlugIn& plugIn, int block,
                                                 juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> types;
    if (auto* format = formatNamed (formats, plugIn.format))
        format->findAllTypesForFile (types, plugIn.identifier);
    if (types.isEmpty())
    {
        error = plugIn.format + " " + plugIn.identifier + " not found";
        return nullptr;
    }
    auto instance = formats.createPluginInstance (*types[0], kRate, block, error);
    if (instance == nullptr)
        return nullptr;
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    if (!instance->setBusesLayout (stereo))
    {
        error = plugIn.identifier + " takes no stereo in and out";
        return nullptr;
    }
    instance->prepareToPlay (kRate, block);
    if (!apply (*instance, plugIn.settings, error))
    {
        error = plugIn.identifier + ": " + error;
        return nullptr;
    }
    return instance;
}

// Loads and prepares a subject's chain at one block size, and lets the settings arrive as in a
// running host: parameter changes cross with the audio blocks, and a plug-in may apply some on
// its message thread.
bool open (juce::AudioPluginFormatManager& formats, const Subject& subject, Lane& lane, juce::String& error)
{
    for (const auto& plugIn : subject.chain)
    {
        auto instance = load (formats, plugIn, lane.block, error);
        if (instance == nullptr)
            return false;
        lane.plugIns.push_back (std::move (instance));
    }
    lane.buffer.setSize (2, lane.block);
    juce::ScopedNoDenormals noDenormals;
    for (int round = 0; round < 3; ++round)
    {
        for (int b = 0; b < 4; ++b)
            lane.processNextBlock();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
    return true;
}

void measure (benchmark::State& state, Lane& lane)
{
    // A host's audio thread flushes denormals to zero.
    juce::ScopedNoDenormals noDenormals;
    for (auto _ : state)
    {
        lane.processNextBlock();
        benchmark::DoNotOptimize (lane.buffer.getReadPointer (0));
    }
    // Seconds per frame; the report shows it with an SI prefix ("61n" is 61 ns per frame).
    state.counters["per_frame"] = benchmark::Counter (static_cast<double> (state.iterations()) * lane.block,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// ---- Paired ratios ------------------------------------------------------------------------------

// A paired case runs within one host callback's conditions: denormals flushed.
void measurePair (benchmark::State& state, Lane& first, Lane& second)
{
    juce::ScopedNoDenormals noDenormals;
    benchsupport::measurePair (state, first, second);
}

// The name of the paired case of `subject` at `block` against the peer chain, and of its block
// 32 against its block 512.
std::string pairedName (const std::string& subject, int block) { return "pair/" + subject + "/" + std::to_string (block); }
std::string pairedSmallOverLarge (const std::string& subject) { return "pair/" + subject + "/32_over_512"; }

// ---- The table ---------------------------------------------------------------------------------

// Shows Google Benchmark's usual report and collects each case's minimum and median per frame,
// then prints them side by side.
class PeerTable : public benchmark::ConsoleReporter
{
public:
    PeerTable (const std::vector<Subject>& s, const std::map<std::string, juce::String>& e) : subjects (s), errors (e)
    {
    }

    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            if (const auto ratio = run.counters.find ("ratio"); ratio != run.counters.end() && !run.error_occurred)
            {
                auto& p = pairs[run.run_name.function_name];
                if (run.run_type == Run::RT_Iteration)
                    p.each.push_back (ratio->second.value);
                else if (run.aggregate_name == "median")
                    p.median = ratio->second.value;
                else if (run.aggregate_name == "min")
                    p.low = ratio->second.value;
                else if (run.aggregate_name == "max")
                    p.high = ratio->second.value;
                continue;
            }
            const auto counter = run.counters.find ("per_frame");
            if (run.error_occurred || counter == run.counters.end())
                continue;
            auto& c = cases[run.run_name.function_name];
            const double ns = counter->second.value * 1e9;
            if (run.run_type == Run::RT_Iteration)
                c.each.push_back (ns);
            else if (run.aggregate_name == "min")
                c.min = ns;
            else if (run.aggregate_name == "median")
                c.median = ns;
            repetitions = std::max (repetitions, run.repetitions);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        print();
    }

private:
    struct Case
    {
        std::vector<double> each;
        double min = 0.0, median = 0.0;

        // With one repetition there are no summaries; with several, the summaries arrive even
        // when the single runs are not shown.
        bool measured() const { return min > 0.0 || !each.empty(); }
        double best() const { return min > 0.0 ? min : minimumOf (each); }
        double middle() const
        {
            if (median > 0.0)
                return median;
            auto v = each;
            std::sort (v.begin(), v.end());
            return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
        }
    };

    // A paired ratio: the median over the repetitions and its range.
    struct Pair
    {
        std::vector<double> each;
        double median = 0.0, low = 0.0, high = 0.0;

        bool measured() const { return median > 0.0 || !each.empty(); }
        std::string cell() const
        {
            char text[64];
            if (median > 0.0)
                std::snprintf (text, sizeof text, "%5.2f [%4.2f-%4.2f]", median, low, high);
            else
                std::snprintf (text, sizeof text, "%5.2f", each.front());
            return text;
        }
    };

    const Case* find (const Subject& s, int block) const
    {
        const auto it = cases.find (s.id + "/" + std::to_string (block));
        return it != cases.end() && it->second.measured() ? &it->second : nullptr;
    }

    void print() const
    {
        std::printf ("\nSpeed beside the peers on %s: 48 kHz stereo, voice-like signal, %lld repetitions "
                     "interleaved at random; CPU time of the audio thread.\n",
                     juce::SystemStats::getCpuModel().toRawUTF8(), static_cast<long long> (repetitions));
        std::printf ("ns per stereo frame, minimum over the repetitions (median in brackets); ours also as a ratio "
                     "of the peer chain's minimum.\n\n");
        std::printf ("%-20s", "");
        for (int block : kBlocks)
            std::printf ("  %-26s", ("block " + std::to_string (block)).c_str());
        std::printf ("  32/512\n");

        const Subject* peer = nullptr;
        for (const auto& s : subjects)
            if (s.peer)
                peer = &s;
        for (const auto& s : subjects)
        {
            std::printf ("%-20s", s.label.toRawUTF8());
            if (const auto e = errors.find (s.id); e != errors.end())
            {
                std::printf ("  missing: %s\n", e->second.toRawUTF8());
                continue;
            }
            for (int block : kBlocks)
            {
                const Case* c = find (s, block);
                const Case* p = peer != nullptr ? find (*peer, block) : nullptr;
                char cell[64] = "not measured";
                if (c != nullptr && (s.peer || p == nullptr))
                    std::snprintf (cell, sizeof cell, "%7.1f (%7.1f)", c->best(), c->middle());
                else if (c != nullptr)
                    std::snprintf (cell, sizeof cell, "%7.1f (%7.1f) %5.2fx", c->best(), c->middle(),
                                   c->best() / p->best());
                std::printf ("  %-26s", cell);
            }
            const Case* small = find (s, kBlocks[0]);
            const Case* large = find (s, kLongestBlock);
            if (small != nullptr && large != nullptr)
                std::printf ("  %5.2f", small->best() / large->best());
            std::printf ("\n");
        }
        printPairs();
        if (peer != nullptr && errors.count (peer->id) == 0)
        {
            std::printf ("\n%s, in series on one buffer:\n", peer->label.toRawUTF8());
            for (const auto& p : peer->chain)
                std::printf ("  %-56s %s\n", p.identifier.toRawUTF8(), p.role.toRawUTF8());
        }
        else if (peer != nullptr)
            std::printf ("\nThe peer chain needs Debian's lsp-plugins-lv2; bench/peers/run.sh installs it.\n");
        std::fflush (stdout);
    }

    void printPairs() const
    {
        if (pairs.empty())
            return;
        std::printf ("\nPaired: each of ours and the peer chain (or its own block 512) in alternating bursts of %d "
                     "frames, CPU time;\nratio of ours, median over the repetitions [lowest-highest].\n\n",
                     benchsupport::kBurstFrames);
        std::printf ("%-20s", "");
        for (int block : kBlocks)
            std::printf ("  %-20s", ("block " + std::to_string (block)).c_str());
        std::printf ("  %-20s\n", "32/512");
        for (const auto& s : subjects)
        {
            if (s.peer || errors.count (s.id) != 0)
                continue;
            std::printf ("%-20s", s.label.toRawUTF8());
            auto show = [this] (const std::string& name)
            {
                const auto it = pairs.find (name);
                std::printf ("  %-20s", it != pairs.end() && it->second.measured() ? it->second.cell().c_str()
                                                                                     : "not measured");
            };
            for (int block : kBlocks)
                show (pairedName (s.id, block));
            show (pairedSmallOverLarge (s.id));
            std::printf ("\n");
        }
    }

    const std::vector<Subject>& subjects;
    const std::map<std::string, juce::String>& errors;
    std::map<std::string, Case> cases;
    std::map<std::string, Pair> pairs;
    int64_t repetitions = 1;
};

int runAll (int argc, char** argv)
{
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    if (auto* lv2 = formatNamed (formats, "LV2"))
        lv2->searchPathsForPlugins (juce::File (KOBAR_LV2_BUNDLE).getParentDirectory().getFullPathName(), true, false);

    const std::vector<Subject> subjects{lspChain(), ours ("VST3", true), ours ("VST3", false), ours ("LV2", true),
                                        ours ("LV2", false)};
    std::map<std::string, juce::String> errors;
    std::vector<std::unique_ptr<Lane>> lanes;
    std::map<std::pair<std::string, int>, Lane*> laneOf; // by subject and block
    for (const auto& subject : subjects)
        for (int block : kBlocks)
        {
            if (errors.count (subject.id) != 0)
                break;
            auto lane = std::make_unique<Lane>();
            lane->block = block;
            juce::String error;
            if (!open (formats, subject, *lane, error))
            {
                errors[subject.id] = error;
                std::fprintf (stderr, "%s: %s\n", subject.label.toRawUTF8(), error.toRawUTF8());
                break;
            }
            benchmark::RegisterBenchmark ((subject.id + "/" + std::to_string (block)).c_str(),
                                          [l = lane.get()] (benchmark::State& state) { measure (state, *l); })
                ->ComputeStatistics ("min", minimumOf)
                ->MinWarmUpTime (kWarmUpSeconds);
            laneOf[{subject.id, block}] = lane.get();
            lanes.push_back (std::move (lane));
        }

    auto registerPair = [] (const std::string& name, Lane* first, Lane* second)
    {
        if (first == nullptr || second == nullptr)
            return;
        benchmark::RegisterBenchmark (name.c_str(),
                                      [first, second] (benchmark::State& state) { measurePair (state, *first, *second); })
            ->Apply (benchsupport::pairedStatistics)
            ->MinWarmUpTime (kWarmUpSeconds);
    };
    auto lane = [&laneOf] (const std::string& id, int block)
    {
        const auto it = laneOf.find ({id, block});
        return it != laneOf.end() ? it->second : nullptr;
    };
    for (const auto& subject : subjects)
        if (!subject.peer)
        {
            for (const auto& peer : subjects)
                if (peer.peer)
                    for (int block : kBlocks)
                        registerPair (pairedName (subject.id, block), lane (subject.id, block), lane (peer.id, block));
            registerPair (pairedSmallOverLarge (subject.id), lane (subject.id, kBlocks[0]), lane (subject.id, kLongestBlock));
        }

    std::vector<std::string> args{argv[0]};
    args.insert (args.end(), std::begin (kDefaultFlags), std::end (kDefaultFlags));
    args.insert (args.end(), argv + 1, argv + argc);
    std::vector<char*> pointers;
    for (auto& a : args)
        pointers.push_back (a.data());
    int count = static_cast<int> (pointers.size());
    benchmark::Initialize (&count, pointers.data());
    if (benchmark::ReportUnrecognizedArguments (count, pointers.data()))
        return 1;
    PeerTable table (subjects, errors);
    benchmark::RunSpecifiedBenchmarks (&table);
    benchmark::Shutdown();

    // Ours must always load; the peers may be missing when their package is not installed.
    for (const auto& subject : subjects)
        if (!subject.peer && errors.count (subject.id) != 0)
            return 1;
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // Only this build's bundles of ours may be found: a copy installed in the user's plug-in
    // folders must not stand in for them. The peers live in the system's folders.
    const auto home = juce::File::createTempFile ("peer-bench-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = runAll (argc, argv);
    }
    home.deleteRecursively();
    return result;
}
