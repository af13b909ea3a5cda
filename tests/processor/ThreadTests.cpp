// The preset bank and the processor's lifetime under the threads hosts use: programs set and
// states saved and restored on host threads while the message thread loads presets and reads
// the edit mark, and instances built and destroyed on a worker while the message thread waits.
#include "processor/PluginProcessor.h"

#include "../support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <utility>

namespace
{
// Runs `work` on a second thread until `body` on this (the message) thread returns.
template <typename Work, typename Body>
void whileOnAnotherThread (Work work, Body body)
{
    std::atomic<bool> stop { false };
    std::thread other ([&] {
        while (! stop)
            work();
    });
    body();
    stop = true;
    other.join();
}

constexpr int kRounds = 400;
} // namespace

TEST (ProcessorThreads, ProgramsSetOnAHostThreadWhileTheEditMarkIsRead)
{
    VoxProcessor p;
    std::atomic<int> programs { 0 };
    whileOnAnotherThread ([&] { p.setCurrentProgram (programs++ % p.getNumPrograms()); },
                          [&] {
                              while (programs < kRounds)
                                  p.bank.isEdited();
                          });
    EXPECT_GE (p.bank.current(), 0);
    EXPECT_EQ (p.bank.loadedValues().size(), p.bank.values().size());
    EXPECT_FALSE (p.bank.isEdited()) << "nothing moved after the last program";
}

TEST (ProcessorThreads, StatesSavedAndRestoredOnAHostThreadWhilePresetsLoad)
{
    VoxProcessor p;
    p.setCurrentProgram (5);
    juce::MemoryBlock saved;
    p.getStateInformation (saved);

    std::atomic<int> saves { 0 };
    whileOnAnotherThread (
        [&] {
            juce::MemoryBlock block;
            p.getStateInformation (block);
            p.setStateInformation (saved.getData(), (int) saved.getSize());
            ++saves;
        },
        [&] {
            for (int i = 0; i < kRounds || saves < kRounds / 10; ++i)
                p.bank.load (i % (int) p.bank.presets.size());
        });
    EXPECT_GT (saves.load(), 0);

    // Whatever interleaving happened, the instance still saves what it holds and restores it.
    p.setCurrentProgram (9);
    juce::MemoryBlock block;
    p.getStateInformation (block);
    VoxProcessor fresh;
    fresh.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (fresh.getCurrentProgram(), 9);
    EXPECT_FALSE (fresh.bank.isEdited());
}

TEST (ProcessorThreads, BuiltAndDestroyedOnAWorkerWhileTheMessageThreadWaits)
{
    // A host may create and delete instances on a worker thread while its message thread waits
    // for that worker, dispatching nothing.
    auto worker = std::async (std::launch::async, [] {
        for (int i = 0; i < 3; ++i)
        {
            auto p = std::make_unique<VoxProcessor>();
            p->setCurrentProgram (i + 1);
            p.reset();
        }
    });
    const bool finished = worker.wait_for (std::chrono::seconds (8)) == std::future_status::ready;
    EXPECT_TRUE (finished) << "the worker waited for the message thread";
    while (worker.wait_for (std::chrono::milliseconds (0)) != std::future_status::ready)
        testsupport::pumpMessages (10); // lets a stuck worker finish before the test ends
}

namespace
{
int threadsInThisProcess()
{
    int count = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*",
                                                            juce::File::findDirectories))
    {
        juce::ignoreUnused (entry);
        ++count;
    }
    return count;
}

// Calls `once` from the first change of a property anywhere in the tree it listens to.
struct StallOnce : juce::ValueTree::Listener
{
    std::function<void()> once;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override
    {
        if (auto call = std::exchange (once, nullptr))
            call();
    }
};
} // namespace

TEST (ProcessorThreads, DestroyedOnAWorkerWhileTheMessageThreadIsStuckInTheStateTimerForLongerThanTheWait)
{
    // The parameter state's timer writes two changed values into the state tree; the host's
    // message thread stalls in a listener of that tree after the first, for longer than the
    // destructor waits for it, while a worker destroys the processor. The destructor must give
    // up waiting without a thread of its own, and what the timer callback goes on to use (the
    // state, its adapters, the tree, the parameters) must still be there when it does.
    constexpr auto kStall = std::chrono::milliseconds (1600);
    auto p = std::make_unique<VoxProcessor>();
    juce::ValueTree watched = p->parameters.state; // our own handle on the tree: valid throughout
    StallOnce stall;
    watched.addListener (&stall);

    std::future<void> deletion;
    int threadsAdded = -1;
    bool deletedWhileStuck = false;
    stall.once = [&] {
        const int before = threadsInThisProcess();
        deletion = std::async (std::launch::async, [&] { p.reset(); });
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        threadsAdded = threadsInThisProcess() - before; // the worker, and nothing it started
        deletedWhileStuck = deletion.wait_for (kStall - std::chrono::milliseconds (300)) == std::future_status::ready;
    };
    p->parameters.getParameter ("comp")->setValueNotifyingHost (0.3f);
    p->parameters.getParameter ("mix")->setValueNotifyingHost (0.3f);

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (! deletion.valid() || deletion.wait_for (std::chrono::milliseconds (0)) != std::future_status::ready)
    {
        ASSERT_LT (std::chrono::steady_clock::now(), end) << "the processor was never destroyed";
        testsupport::pumpMessages (10);
    }
    testsupport::pumpMessages (1200); // further ticks of the parked state's timer
    watched.removeListener (&stall);

    EXPECT_EQ (threadsAdded, 1);
    EXPECT_TRUE (deletedWhileStuck) << "the destructor waited for the message thread without a bound";
    EXPECT_FLOAT_EQ ((float) watched.getChildWithProperty ("id", "mix").getProperty ("value"), 30.0f);
}

namespace
{
// A parameter whose first reading of its default stalls the thread that reads it, the way a
// host thread that builds an instance may be preempted.
struct StallingParameter : juce::AudioParameterFloat
{
    // Ranges over 0..1, so its default is its own normalised default.
    StallingParameter (const juce::ParameterID& id, float defaultValue)
        : juce::AudioParameterFloat (id, "Stalling", 0.0f, 1.0f, defaultValue), normalisedDefault (defaultValue)
    {
    }

    float getDefaultValue() const override
    {
        if (! stalled.exchange (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (300));
        return normalisedDefault;
    }

    const float normalisedDefault;
    mutable std::atomic<bool> stalled { false };
};
} // namespace

TEST (ProcessorThreads, ParameterStateBuiltOnAHostThreadThatStallsHasEveryValueInItsTree)
{
    // The state is built on a worker that stalls after its first parameter, for longer than the
    // state's timer period, while the message thread runs timers. The timer must not run before
    // the state is complete: a callback that came early would read the adapters while they are
    // added, and flush the first one into a tree that does not exist yet, so that its value
    // never reached the tree and a saved state lacked it.
    VoxProcessor owner;
    auto build = std::async (std::launch::async, [&owner] {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "first", 1 }, "First", 0.0f, 1.0f, 0.25f),
                    std::make_unique<StallingParameter> (juce::ParameterID { "second", 1 }, 0.5f));
        return std::make_unique<juce::AudioProcessorValueTreeState> (owner, nullptr, "STALLED", std::move (layout));
    });
    while (build.wait_for (std::chrono::milliseconds (0)) != std::future_status::ready)
        testsupport::pumpMessages (10);
    const auto state = build.get();

    const auto saved = state->copyState();
    ASSERT_EQ (saved.getNumChildren(), 2);
    for (const auto& child : saved)
        EXPECT_TRUE (child.hasProperty ("value")) << child.getProperty ("id").toString().toStdString();
}
