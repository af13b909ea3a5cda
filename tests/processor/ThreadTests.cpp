// The preset bank and the processor's lifetime under the threads hosts use: programs set and
// states saved and restored on host threads while the message thread loads presets and reads
// the edit mark, and instances built and destroyed on a worker while the message thread waits.
#include "processor/PluginProcessor.h"

#include "../support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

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
