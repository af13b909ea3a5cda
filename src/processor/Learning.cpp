// Learning in the plug-in. The phase is the only thing the threads share besides the buffers and
// the result, and each of those has one writer at a time, handed over by the phase:
// the audio thread writes the buffers between `armed` and `heard`, the worker reads them and
// writes the result between `heard` and `done`, the message thread reads it after `done`.
#include "processor/Learning.h"

#include "processor/EditHistory.h"
#include "processor/Learned.h"
#include "processor/PluginProcessor.h"

#include <chrono>
#include <cmath>

static_assert (std::atomic<VoxLearning::Phase>::is_always_lock_free && std::atomic<double>::is_always_lock_free);

VoxLearning::VoxLearning (VoxProcessor& p) : processor (p) {}

VoxLearning::~VoxLearning()
{
    phaseNow.store (Phase::idle, std::memory_order_release);
    if (worker.joinable())
        worker.join();
}

bool VoxLearning::advance (Phase from, Phase to) noexcept { return phaseNow.compare_exchange_strong (from, to); }

void VoxLearning::prepare (double sampleRate)
{
    // A prepare never runs beside a block, but a worker may still be reading the buffers: it is
    // cancelled and, when it is analysing, waited for (it stops between two frames). The thread itself
    // is the message thread's to join. The phase and the worker's flag are sequentially
    // consistent, so the worker either sees the cancel before it takes the buffers or is seen
    // analysing here.
    phaseNow.store (Phase::idle);
    while (workerAnalysing.load())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    const int frames = (int)std::lround (kSeconds * sampleRate);
    left.assign ((size_t)frames, 0.0f);
    right.assign ((size_t)frames, 0.0f);
    rate.store (sampleRate, std::memory_order_relaxed);
    capacity.store (frames, std::memory_order_release);
}

void VoxLearning::capture (const float* const* channels, int numChannels, int numSamples) noexcept
{
    Phase now = phaseNow.load (std::memory_order_acquire);
    if (now == Phase::armed)
    {
        framesHeard.store (0, std::memory_order_relaxed);
        if (!advance (Phase::armed, Phase::listening))
            return;
        now = Phase::listening;
    }
    const int frames = capacity.load (std::memory_order_relaxed);
    if (now != Phase::listening || numChannels < 1 || frames == 0)
        return;
    const int from = framesHeard.load (std::memory_order_relaxed);
    const int n = std::min (numSamples, frames - from);
    channelsHeard = std::min (numChannels, 2);
    std::copy (channels[0], channels[0] + n, left.data() + from);
    if (numChannels > 1)
        std::copy (channels[1], channels[1] + n, right.data() + from);
    framesHeard.store (from + n, std::memory_order_relaxed);
    if (from + n == frames)
        advance (Phase::listening, Phase::heard);
}

bool VoxLearning::busy() const noexcept
{
    const auto p = phase();
    return p == Phase::armed || p == Phase::listening || p == Phase::heard || p == Phase::analysing || p == Phase::done;
}

int VoxLearning::secondsLeft() const noexcept
{
    const double r = rate.load (std::memory_order_relaxed);
    if (r <= 0.0)
        return 0;
    const int framesLeft = capacity.load (std::memory_order_relaxed) - framesHeard.load (std::memory_order_relaxed);
    return (int)std::ceil (std::max (framesLeft, 0) / r);
}

bool VoxLearning::start()
{
    if (capacity.load (std::memory_order_acquire) == 0 || busy())
        return false;
    // The worker of a cancelled learn ends at its next look at the phase (between two frames of
    // an analysis, or 20 ms of waiting); the buffers are its until then.
    if (worker.joinable())
        worker.join();
    lastMessage.clear();
    framesHeard.store (0, std::memory_order_relaxed);
    phaseNow.store (Phase::armed, std::memory_order_release);
    worker = std::thread ([this] { work(); });
    return true;
}

void VoxLearning::cancel()
{
    const auto p = phase();
    if (p == Phase::learned || p == Phase::refused || p == Phase::idle)
        return;
    phaseNow.store (Phase::idle, std::memory_order_release);
}

void VoxLearning::work()
{
    // Waits for the ten seconds (or a cancel), then analyses them unless cancelled meanwhile.
    using namespace std::chrono_literals;
    while (true)
    {
        const auto p = phase();
        if (p == Phase::heard)
            break;
        if (p != Phase::armed && p != Phase::listening)
            return;
        std::this_thread::sleep_for (20ms);
    }
    workerAnalysing.store (true);
    if (advance (Phase::heard, Phase::analysing))
    {
        vox::learn::Take take;
        take.channels.push_back (left.data());
        if (channelsHeard > 1)
            take.channels.push_back (right.data());
        take.frames = (size_t)capacity.load (std::memory_order_relaxed);
        take.sampleRate = rate.load (std::memory_order_relaxed);
        // A cancel, a prepare or the processor's end stops the analysis between two frames.
        result = vox::learn::propose ({take}, [this] { return phase() == Phase::analysing; });
        advance (Phase::analysing, Phase::done);
    }
    workerAnalysing.store (false, std::memory_order_release);
}

bool VoxLearning::applyIfReady()
{
    if (phase() != Phase::done)
        return false;
    if (worker.joinable())
        worker.join(); // it has ended, or ends at once: `done` is its last step
    auto& history = processor.editHistory;
    history.beginStep ("Learned Settings");
    const auto error = vox::learned::apply (processor, result);
    history.endStep();
    if (error.isEmpty())
    {
        lastMessage = vox::learned::describe (processor, result).joinIntoString ("\n");
        phaseNow.store (Phase::learned, std::memory_order_release);
    }
    else
    {
        lastMessage = error;
        phaseNow.store (Phase::refused, std::memory_order_release);
    }
    return true;
}
