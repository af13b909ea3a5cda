// A hundred seeded runs of what a plug-in validator does at its strictest level, through the VST3
// and LV2 host interfaces: two worker threads set every parameter, the program parameter
// included, to random values while audio runs; the state read then must come back after every
// parameter was moved again; and once the instance is released, nothing from it may reach the
// host any more while the host's message loop runs on.
#include "Harness.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

using namespace validation;

namespace
{
constexpr int kSeeds = 100;
constexpr int kBlock = 256;
constexpr double kRate = 48000.0;
constexpr int kRoundsPerWorker = 3;         // passes over every parameter per worker thread
constexpr float kValidatorTolerance = 0.1f; // what the validator allows a restored value to differ
constexpr int kFinalLoopMs = 1000;          // the message loop runs this long after the last release

// The first seed; a longer soak run sets KOBAR_FIRST_SEED to go through other seeds.
uint32_t firstSeed()
{
    const char* text = std::getenv ("KOBAR_FIRST_SEED");
    return text != nullptr ? (uint32_t) std::strtoul (text, nullptr, 10) : 1u;
}

float randomNormalised (std::mt19937& rng) { return std::uniform_real_distribution<float> (0.0f, 1.0f) (rng); }

void setAllRandom (const juce::Array<juce::AudioProcessorParameter*>& params, std::mt19937& rng)
{
    for (auto* p : params)
        p->setValue (randomNormalised (rng));
}

// A switch or a choice as the host lists it, with the positions its items sit at.
bool isStepped (const juce::AudioProcessorParameter& p)
{
    return p.isDiscrete() && p.getNumSteps() >= 2 && p.getNumSteps() < juce::AudioProcessor::getDefaultNumParameterSteps();
}

// A switch reads exactly 0 or 1; the host's program parameter, with thirteen items, may be a
// float rounding away from k / 12.
bool onAnItem (const juce::AudioProcessorParameter& p, float v)
{
    const float position = v * (float) (p.getNumSteps() - 1);
    return std::abs (position - std::round (position)) <= 1.0e-4f;
}

class SeededHost : public FormatTest
{
protected:
    // Runs one seed; every fault found goes to `faults` with the seed in its text.
    void runSeed (uint32_t seed, Faults& faults, long& blocks)
    {
        // The bypass switch is among the parameters, and a bypassed instance passes each input
        // channel to its own output: mono->stereo is left out, where a bypassed instance leaves
        // the second output silent.
        const auto& layout = kLayouts[seed % 2];
        auto plugin = instantiate (format(), kRate, kBlock);
        ASSERT_NE (plugin, nullptr);
        Track track (*plugin, isLv2(), layout, faults);
        ASSERT_TRUE (track.configure());
        track.prepare (kRate, kBlock);
        const auto params = plugin->getParameters();
        const auto where = [&] (int index) {
            return "seed " + std::to_string (seed) + " (" + layout.name + "), '" + params[index]->getName (100).toStdString() + "'";
        };

        std::atomic<bool> stop { false };
        std::thread audio ([&] {
            std::mt19937 rng (seed);
            Signal signal (seed);
            Channels in (2, kBlock), out (2, kBlock);
            while (! stop)
            {
                const int n = std::uniform_int_distribution<int> (1, kBlock) (rng);
                signal.fill (in.get(), 2, n, kRate);
                track.process (in.get(), out.get(), n);
            }
        });
        const auto waitForBlocks = [&] (long count) {
            const long target = track.blocks() + count;
            while (track.blocks() < target)
                std::this_thread::yield();
        };
        // Lets the changes made so far cross with the next blocks: the host's to the plug-in, and
        // the plug-in's restored values to an LV2 host. (A VST3 host hands a program change made
        // off its message thread to the plug-in from a timer there, or when it saves or restores.)
        const auto settle = [&] { waitForBlocks (2); };

        const auto fromTwoWorkers = [&] (uint32_t round) {
            std::atomic<int> finished { 0 };
            const auto worker = [&] (uint32_t which) {
                std::mt19937 rng (seed * 4 + round * 2 + which);
                for (int pass = 0; pass < kRoundsPerWorker; ++pass)
                {
                    setAllRandom (params, rng);
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }
                ++finished;
            };
            std::thread a (worker, 0u), b (worker, 1u);
            while (finished < 2)
                pump (2);
            a.join();
            b.join();
        };

        fromTwoWorkers (0);
        settle();

        // The validator's state check: read the state, move every parameter, restore the state,
        // and expect every value back. The reference is read after one restore of that state,
        // where every switch and choice must already sit exactly on its item.
        juce::MemoryBlock state;
        saveState (*plugin, state);
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        settle();
        const auto reference = hostValues (*plugin);
        // An LV2 host's values are its control ports, which hold what it wrote: there the plug-in's
        // own values (the indices of its switches and choices) must sit on their items.
        const auto own = format() == "LV2" ? pluginValues (format(), *plugin) : std::map<juce::String, float>();
        for (int i = 0; i < params.size(); ++i)
        {
            if (!isStepped (*params[i]))
                continue;
            if (format() != "LV2" && !onAnItem (*params[i], reference[(size_t)i]))
                faults.add (where (i) + " reads " + std::to_string (reference[(size_t) i]) + " after a restore, between its items");
            // The framework's LV2 host names a port's parameter "sym:<port symbol>", the plug-in's
            // parameter ID; the bypass is the host's own enabled port, which the plug-in has no value of.
            const auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[i]);
            const auto id = hosted != nullptr ? hosted->getParameterID() : juce::String();
            if (format() == "LV2" && (!id.startsWith ("sym:") || params[i] == plugin->getBypassParameter()))
                continue;
            const auto value = own.find (id.fromFirstOccurrenceOf ("sym:", false, false));
            if (format() == "LV2" && (value == own.end() || value->second != std::round (value->second)))
                faults.add (where (i) + " holds " +
                            (value == own.end() ? std::string ("no value") : std::to_string (value->second)) +
                            " after a restore, between its items");
        }

        std::mt19937 rng (seed + 1000003u);
        setAllRandom (params, rng);
        settle();
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        settle();
        const auto restored = hostValues (*plugin);
        for (int i = 0; i < params.size(); ++i)
        {
            const float expected = reference[(size_t) i], actual = restored[(size_t) i];
            const bool stepped = isStepped (*params[i]);
            if (stepped ? actual != expected : std::abs (actual - expected) > kValidatorTolerance)
                faults.add (where (i) + " came back as " + std::to_string (actual) + " instead of " + std::to_string (expected));
        }

        // Program changes and parameters from two threads again, then a program chosen on the
        // host's message thread just before the host releases the instance: nothing the plug-in
        // sends about it may reach the host after the instance is gone.
        fromTwoWorkers (1);
        for (auto* p : params)
            if (p->getName (100).containsIgnoreCase ("program"))
                p->setValueNotifyingHost (randomNormalised (rng));
        stop = true;
        audio.join();
        blocks += track.blocks();
        track.release();
        plugin.reset();
        pump (5);
    }
};
} // namespace

TEST_P (SeededHost, ParametersFromTwoThreadsThenStateThenRelease)
{
    Faults faults;
    long blocks = 0;
    const auto first = firstSeed();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (uint32_t seed = first; seed < first + (uint32_t) kSeeds; ++seed)
    {
        runSeed (seed, faults, blocks);
        if (HasFatalFailure())
            return;
    }
    pump (kFinalLoopMs);
    faults.expectNone ("seeded validator runs");
    summary (testName(), { { "first_seed", (long) first }, { "seeds", kSeeds }, { "blocks", blocks },
                           { "milliseconds", (long) (juce::Time::getMillisecondCounterHiRes() - start) },
                           { "failures", faults.count.load() } });
}

INSTANTIATE_TEST_SUITE_P (Formats, SeededHost, ::testing::Values ("VST3", "LV2"), formatName);
