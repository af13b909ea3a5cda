// Runs the built VST3 and LV2 bundles the way validators and hosts do: every rate and block size,
// every layout, automation from two threads, presets and state while audio runs, and several
// instances at once, checking every block the plug-in returns.
#include "Harness.h"

#include <chrono>
#include <cmath>
#include <thread>

using namespace validation;

namespace
{
constexpr double kRates[] = { 8000, 22050, 44100, 48000, 88200, 96000, 192000, 384000 };
constexpr int kMaxBlocks[] = { 1, 17, 64, 512, 4096, 8192 };
constexpr double kSecondsPerCombination = 0.25;

float randomNormalised (std::mt19937& rng)
{
    switch (rng() % 8)
    {
        case 0: return 0.0f;
        case 1: return 1.0f;
        case 2: return 0.5f;
        default: return std::uniform_real_distribution<float> (0.0f, 1.0f) (rng);
    }
}

// Every value the host sees must be finite and normalised.
void expectNormalised (juce::AudioPluginInstance& p, Faults& faults, const std::string& when)
{
    const auto values = hostValues (p);
    for (size_t i = 0; i < values.size(); ++i)
        if (! std::isfinite (values[i]) || values[i] < 0.0f || values[i] > 1.0f)
            faults.add ("parameter '" + p.getParameters()[(int) i]->getName (100).toStdString() + "' reads " +
                        std::to_string (values[i]) + " " + when);
}

// Processes a few blocks of silence with the message loop running in between, so that changes
// made on either side reach the other.
void settle (Track& track, int blocks = 4)
{
    const int n = track.preparedBlock();
    Channels silent (2, n);
    for (int i = 0; i < blocks; ++i)
    {
        track.process (silent.get(), nullptr, n);
        pump (5);
    }
}

// Runs a rate × maximum block size matrix on one track, each combination with the next factory
// preset. Blocks have random sizes up to the maximum, one in ten is empty, and with `oversized`
// one in eight exceeds the prepared maximum. Halfway through each run the host prepares again at
// another rate.
long runMatrix (Track& track, bool oversized, uint32_t seed, long& combinations)
{
    std::mt19937 rng (seed);
    Signal signal (seed);
    long oversizedBlocks = 0;
    for (size_t r = 0; r < std::size (kRates); ++r)
        for (const int maxBlock : kMaxBlocks)
        {
            SCOPED_TRACE (testing::Message() << kRates[r] << " Hz, max block " << maxBlock);
            double rate = kRates[r];
            auto& plugin = track.instance();
            plugin.setCurrentProgram ((int) (combinations % plugin.getNumPrograms()));
            track.prepare (rate, maxBlock);
            const int total = (int) (kSecondsPerCombination * rate);
            Channels in (2, 2 * maxBlock + 1), out (2, 2 * maxBlock + 1);
            bool switched = false;
            for (int done = 0; done < total;)
            {
                if (! switched && done >= total / 2)
                {
                    rate = kRates[(r + 3) % std::size (kRates)];
                    track.prepare (rate, maxBlock);
                    switched = true;
                }
                int n = std::uniform_int_distribution<int> (1, maxBlock) (rng);
                if (rng() % 10 == 0)
                    n = 0;
                else if (oversized && rng() % 8 == 0)
                {
                    n = maxBlock + std::uniform_int_distribution<int> (1, maxBlock + 1) (rng);
                    ++oversizedBlocks;
                }
                signal.fill (in.get(), 2, n, rate);
                track.process (in.get(), out.get(), n);
                if (track.blocks() % 256 == 1)
                    pump (1); // a program change may complete on the message thread
                done += n;
            }
            track.release();
            ++combinations;
        }
    return oversizedBlocks;
}

class Validation : public FormatTest
{
};
} // namespace

// Every rate from 8 to 384 kHz with every maximum block size from 1 to 8192, in every layout.
TEST_P (Validation, EveryRateAndBlockSizeInEveryLayout)
{
    Faults faults;
    long blocks = 0, combinations = 0;
    for (const auto& layout : kLayouts)
    {
        SCOPED_TRACE (layout.name);
        auto plugin = instantiate (format());
        ASSERT_NE (plugin, nullptr);
        Track track (*plugin, isLv2(), layout, faults);
        ASSERT_TRUE (track.configure()) << layout.name;
        runMatrix (track, false, 1234, combinations);
        blocks += track.blocks();
    }
    faults.expectNone ("rate and block size matrix");
    summary (testName(), { { "blocks", blocks }, { "combinations", combinations }, { "failures", faults.count.load() } });
}

// Now and then a block longer than the maximum the host announced: the plug-in must still
// process it, whatever the host promised.
TEST_P (Validation, BlocksLongerThanThePreparedMaximum)
{
    // The VST3 format forbids a host to exceed the maximum it announced, and the framework's
    // VST3 wrapper copies the host's input into scratch memory of exactly that size before the
    // plug-in sees the block; only LV2 hosts can hand the plug-in a longer block.
    if (! isLv2())
        GTEST_SKIP() << "VST3 hosts must not exceed the announced maximum block size";
    Faults faults;
    long blocks = 0, combinations = 0, oversized = 0;
    for (const auto& layout : kLayouts)
    {
        SCOPED_TRACE (layout.name);
        auto plugin = instantiate (format());
        ASSERT_NE (plugin, nullptr);
        Track track (*plugin, isLv2(), layout, faults);
        ASSERT_TRUE (track.configure()) << layout.name;
        oversized += runMatrix (track, true, 99, combinations);
        blocks += track.blocks();
    }
    faults.expectNone ("blocks longer than prepared");
    summary (testName(), { { "blocks", blocks }, { "oversized_blocks", oversized }, { "combinations", combinations },
                           { "failures", faults.count.load() } });
}

// With every preset in every layout: after a loud signal, silence must bring the output below
// -120 dBFS within one second.
TEST_P (Validation, SilenceFallsBelowMinus120DbWithinOneSecondWithEveryPreset)
{
    constexpr double rate = 48000.0;
    constexpr int block = 480;
    constexpr float kFloor = 1.0e-6f; // -120 dBFS
    Faults faults;
    long blocks = 0, runs = 0;
    for (const auto& layout : kLayouts)
    {
        auto plugin = instantiate (format(), rate, block);
        ASSERT_NE (plugin, nullptr);
        Track track (*plugin, isLv2(), layout, faults);
        ASSERT_TRUE (track.configure()) << layout.name;
        track.prepare (rate, block);
        Signal loud (7, 0.9f);
        Channels in (2, block);
        for (int program = 0; program < plugin->getNumPrograms(); ++program)
        {
            plugin->setCurrentProgram (program);
            settle (track);
            for (int i = 0; i < (int) (0.5 * rate) / block; ++i)
            {
                loud.fill (in.get(), 2, block, rate);
                track.process (in.get(), nullptr, block);
            }
            loud.silence (in.get(), 2, block);
            float late = 0.0f;
            for (int i = 0; i < (int) (1.25 * rate) / block; ++i)
            {
                const float peak = track.process (in.get(), nullptr, block);
                if (i >= (int) rate / block)
                    late = std::max (late, peak);
            }
            if (late >= kFloor)
                faults.add (std::string (layout.name) + ", program '" + plugin->getProgramName (program).toStdString() +
                            "': output after 1 s of silence peaks at " +
                            std::to_string (20.0 * std::log10 (late)) + " dBFS");
            ++runs;
        }
        blocks += track.blocks();
    }
    faults.expectNone ("silence");
    summary (testName(), { { "blocks", blocks }, { "preset_runs", runs }, { "failures", faults.count.load() } });
}

// Automation fuzz: every block the audio thread sets random values on random parameters
// (switches and choices included), while a second thread does the same all the time.
TEST_P (Validation, AutomationFromTheAudioThreadAndASecondThread)
{
    constexpr int kBlocksPerLayout = 3000;
    Faults faults;
    long blocks = 0;
    std::atomic<long> events { 0 };
    for (const auto& layout : kLayouts)
    {
        auto plugin = instantiate (format());
        ASSERT_NE (plugin, nullptr);
        Track track (*plugin, isLv2(), layout, faults);
        ASSERT_TRUE (track.configure()) << layout.name;
        track.prepare (48000.0, 512);
        const auto params = pluginParameters (*plugin);
        ASSERT_EQ (params.size(), 21u);

        std::atomic<bool> done { false };
        std::thread audio ([&] {
            std::mt19937 rng (42);
            Signal signal (3);
            Channels in (2, 512), out (2, 512);
            for (int b = 0; b < kBlocksPerLayout; ++b)
            {
                const int changes = 1 + (int) (rng() % 4);
                for (int c = 0; c < changes; ++c)
                    params[rng() % params.size()]->setValue (randomNormalised (rng));
                events += changes;
                const int n = rng() % 10 == 0 ? 0 : std::uniform_int_distribution<int> (1, 512) (rng);
                signal.fill (in.get(), 2, n, 48000.0);
                track.process (in.get(), out.get(), n);
            }
            done = true;
        });
        std::thread automation ([&] {
            std::mt19937 rng (43);
            for (long i = 0; ! done; ++i)
            {
                params[rng() % params.size()]->setValue (randomNormalised (rng));
                ++events;
                if (i % 8 == 0)
                    std::this_thread::sleep_for (std::chrono::microseconds (50));
            }
        });
        while (! done)
            pump (5);
        audio.join();
        automation.join();
        settle (track);
        expectNormalised (*plugin, faults, std::string ("after automation fuzz, ") + layout.name);
        blocks += track.blocks();
    }
    faults.expectNone ("automation fuzz");
    summary (testName(), { { "blocks", blocks }, { "automation_events", events.load() }, { "failures", faults.count.load() } });
}

// The host switches presets and saves and restores state on the message thread while audio runs
// on another; afterwards a restored state must be back exactly.
TEST_P (Validation, PresetsAndStateWhileAudioRuns)
{
    constexpr int kActionsPerLayout = 400;
    Faults faults;
    long blocks = 0, switches = 0, saves = 0, restores = 0;
    for (const auto& layout : kLayouts)
    {
        SCOPED_TRACE (layout.name);
        auto plugin = instantiate (format());
        ASSERT_NE (plugin, nullptr);
        Track track (*plugin, isLv2(), layout, faults);
        ASSERT_TRUE (track.configure());
        track.prepare (48000.0, 256);
        std::mt19937 rng (11);

        // A state of its own: a preset, then some parameters moved off it to an end of their
        // range, where the host's view and the plug-in's stepped value agree.
        plugin->setCurrentProgram (3);
        settle (track);
        const auto params = pluginParameters (*plugin);
        for (int i = 0; i < 6; ++i)
            params[rng() % params.size()]->setValueNotifyingHost (rng() % 2 == 0 ? 0.0f : 1.0f);
        settle (track);
        juce::MemoryBlock reference;
        saveState (*plugin, reference);
        // A program chosen on the host's message thread reaches a VST3 host as parameter changes
        // of the next audio callbacks, which this host passes to the plug-in's controller but not
        // to its own parameter list; that list takes every value from the plug-in when it
        // restores a state.
        plugin->setStateInformation (reference.getData(), (int) reference.getSize());
        settle (track);
        const auto expected = hostValues (*plugin);
        std::vector<juce::MemoryBlock> saved { reference };

        std::atomic<bool> stop { false };
        std::thread audio ([&] {
            std::mt19937 audioRng (12);
            Signal signal (5);
            Channels in (2, 256), out (2, 256);
            while (! stop)
            {
                const int n = std::uniform_int_distribution<int> (0, 256) (audioRng);
                signal.fill (in.get(), 2, n, 48000.0);
                track.process (in.get(), out.get(), n);
            }
        });
        for (int action = 0; action < kActionsPerLayout; ++action)
        {
            switch (rng() % 3)
            {
                case 0:
                    plugin->setCurrentProgram ((int) (rng() % (unsigned) plugin->getNumPrograms()));
                    ++switches;
                    break;
                case 1:
                    saved.emplace_back();
                    saveState (*plugin, saved.back());
                    ++saves;
                    break;
                default:
                {
                    const auto& block = saved[rng() % saved.size()];
                    plugin->setStateInformation (block.getData(), (int) block.getSize());
                    ++restores;
                }
            }
            pump (1);
        }
        // The framework's host hands a program change to the plug-in's controller from a timer on
        // the message thread, so one can arrive well after the call; give those time to land
        // before the last restore, or a late one would rightly override it.
        pump (500);
        plugin->setStateInformation (reference.getData(), (int) reference.getSize());
        ++restores;
        pump (100);
        stop = true;
        audio.join();
        settle (track);

        expectNormalised (*plugin, faults, std::string ("after presets and state under audio, ") + layout.name);
        const auto actual = hostValues (*plugin);
        for (size_t i = 0; i < actual.size(); ++i)
            if (std::abs (actual[i] - expected[i]) > 1.0e-6f)
                faults.add (std::string (layout.name) + ": after restoring the saved state under audio, '" +
                            plugin->getParameters()[(int) i]->getName (100).toStdString() + "' reads " +
                            std::to_string (actual[i]) + " instead of " + std::to_string (expected[i]));
        blocks += track.blocks();
    }
    faults.expectNone ("presets and state while audio runs");
    summary (testName(), { { "blocks", blocks }, { "preset_switches", switches }, { "states_saved", saves },
                           { "states_restored", restores }, { "failures", faults.count.load() } });
}

// Eight instances with their own settings processed on two threads at once must each give
// exactly what the same instance gives processed alone.
TEST_P (Validation, EightInstancesOnTwoThreadsMatchEachAlone)
{
    constexpr int kInstances = 8;
    constexpr double rates[] = { 44100, 48000, 96000, 22050, 88200, 48000, 16000, 192000 };
    constexpr int maxBlocks[] = { 512, 64, 1024, 17, 256, 4096, 128, 333 };
    Faults faults;

    struct Setup
    {
        juce::MemoryBlock state;
        const LayoutCase* layout;
        double rate;
        int maxBlock;
        std::vector<int> sizes;
        std::vector<std::vector<float>> output;
    };
    std::vector<Setup> setups (kInstances);
    std::mt19937 rng (2024);
    for (int i = 0; i < kInstances; ++i)
    {
        auto& s = setups[(size_t) i];
        s.layout = &kLayouts[i % 3];
        s.rate = rates[i];
        s.maxBlock = maxBlocks[i];
        auto plugin = instantiate (format(), s.rate, s.maxBlock);
        ASSERT_NE (plugin, nullptr);
        Track track (*plugin, isLv2(), *s.layout, faults);
        ASSERT_TRUE (track.configure());
        track.prepare (s.rate, 512);
        plugin->setCurrentProgram (i + 1);
        settle (track);
        const auto params = pluginParameters (*plugin);
        for (int k = 0; k < 8; ++k)
            params[rng() % params.size()]->setValueNotifyingHost (randomNormalised (rng));
        settle (track);
        saveState (*plugin, s.state);
        for (int done = 0; done < (int) (0.4 * s.rate);)
        {
            s.sizes.push_back (std::uniform_int_distribution<int> (0, s.maxBlock) (rng));
            done += s.sizes.back();
        }
    }

    // Brings up an instance from a setup the same way each time.
    struct Running
    {
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        std::unique_ptr<Track> track;
        Signal signal;
        size_t next = 0;
        std::vector<std::vector<float>> output;
    };
    const auto bringUp = [&] (int i) {
        const auto& s = setups[(size_t) i];
        auto r = std::make_unique<Running> (Running { instantiate (format(), s.rate, s.maxBlock), nullptr, Signal (100u + (uint32_t) i) });
        r->plugin->setStateInformation (s.state.getData(), (int) s.state.getSize());
        pump (20);
        r->track = std::make_unique<Track> (*r->plugin, isLv2(), *s.layout, faults);
        EXPECT_TRUE (r->track->configure());
        r->track->prepare (s.rate, s.maxBlock);
        r->output.assign ((size_t) s.layout->outs, {});
        return r;
    };
    const auto step = [&] (Running& r, const Setup& s) {
        const int n = s.sizes[r.next++];
        Channels in (2, n), out (2, n);
        r.signal.fill (in.get(), 2, n, s.rate);
        r.track->process (in.get(), out.get(), n);
        for (int ch = 0; ch < s.layout->outs; ++ch)
            r.output[(size_t) ch].insert (r.output[(size_t) ch].end(), out.data[(size_t) ch].begin(), out.data[(size_t) ch].end());
    };

    long blocks = 0;
    std::vector<std::vector<std::vector<float>>> alone (kInstances);
    for (int i = 0; i < kInstances; ++i)
    {
        auto r = bringUp (i);
        while (r->next < setups[(size_t) i].sizes.size())
            step (*r, setups[(size_t) i]);
        alone[(size_t) i] = r->output;
        blocks += r->track->blocks();
    }

    std::vector<std::unique_ptr<Running>> together;
    for (int i = 0; i < kInstances; ++i)
        together.push_back (bringUp (i));
    std::atomic<int> finished { 0 };
    const auto worker = [&] (int first) {
        for (bool any = true; any;)
        {
            any = false;
            for (int i = first; i < kInstances; i += 2)
                if (together[(size_t) i]->next < setups[(size_t) i].sizes.size())
                {
                    step (*together[(size_t) i], setups[(size_t) i]);
                    any = true;
                }
        }
        ++finished;
    };
    std::thread a (worker, 0), b (worker, 1);
    while (finished < 2)
        pump (2);
    a.join();
    b.join();

    long differing = 0;
    for (int i = 0; i < kInstances; ++i)
    {
        blocks += together[(size_t) i]->track->blocks();
        const auto& mine = together[(size_t) i]->output;
        for (size_t ch = 0; ch < mine.size(); ++ch)
        {
            long count = 0;
            for (size_t k = 0; k < mine[ch].size(); ++k)
                count += std::memcmp (&mine[ch][k], &alone[(size_t) i][ch][k], sizeof (float)) != 0 ? 1 : 0;
            if (count > 0 || mine[ch].size() != alone[(size_t) i][ch].size())
                faults.add ("instance " + std::to_string (i) + " (" + setups[(size_t) i].layout->name + ", " +
                            std::to_string ((int) setups[(size_t) i].rate) + " Hz), channel " + std::to_string (ch) + ": " +
                            std::to_string (count) + " of " + std::to_string (mine[ch].size()) +
                            " samples differ from the instance processed alone");
            differing += count;
        }
    }
    faults.expectNone ("eight instances");
    summary (testName(), { { "blocks", blocks }, { "instances", 2 * kInstances }, { "differing_samples", differing },
                           { "failures", faults.count.load() } });
}

INSTANTIATE_TEST_SUITE_P (Formats, Validation, ::testing::Values ("VST3", "LV2"), formatName);
