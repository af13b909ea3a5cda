// Learning in the plug-in: the next ten seconds of the input are copied on the audio thread into
// a buffer made beforehand, a worker thread runs voice learn on them, and the message thread
// applies the result as one undo step.
#pragma once

#include "learn/Learn.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <thread>
#include <vector>

class VoxProcessor;

class VoxLearning
{
public:
    static constexpr double kSeconds = 10.0;

    enum class Phase
    {
        idle,      // nothing asked, or cancelled
        armed,     // asked for; the audio thread starts listening at its next block
        listening, // the audio thread is copying the input
        heard,     // ten seconds are in; the worker takes them
        analysing, // the worker is running the analysis
        done,      // the worker's result waits for the message thread
        learned,   // applied
        refused    // the analysis found no settings (see message())
    };

    explicit VoxLearning (VoxProcessor& processor);
    ~VoxLearning(); // stops listening or analysing and joins the worker: no result is applied

    // Audio thread, or a thread that runs no block at the same time: makes the buffers for ten
    // seconds at `sampleRate`. Learning in progress is cancelled.
    void prepare (double sampleRate);

    // Audio thread: copies the block's input while listening. No allocation, no lock.
    void capture (const float* const* channels, int numChannels, int numSamples) noexcept;

    // Message thread. start() begins listening (false before the first prepare or while a learn
    // is in progress); cancel() drops what was heard and any result not applied.
    bool start();
    void cancel();
    // Applies a result that is ready, as one undo step; true when it did (learned or refused).
    bool applyIfReady();

    Phase phase() const noexcept { return phaseNow.load (std::memory_order_acquire); }
    bool busy() const noexcept;
    // Whole seconds still to listen to, rounded up.
    int secondsLeft() const noexcept;
    // After learned: one line per setting; after refused: why.
    juce::String message() const { return lastMessage; }

private:
    void work();
    bool advance (Phase from, Phase to) noexcept;

    VoxProcessor& processor;
    std::atomic<Phase> phaseNow{Phase::idle};
    std::atomic<int> framesHeard{0};
    std::atomic<int> capacity{0}; // frames in ten seconds; 0 before the first prepare
    std::atomic<double> rate{0.0};
    int channelsHeard = 1; // written by the audio thread before `heard`
    std::vector<float> left, right;
    std::thread worker;
    std::atomic<bool> workerAnalysing{false};
    vox::learn::Proposal result; // written by the worker before `done`
    juce::String lastMessage;
};
