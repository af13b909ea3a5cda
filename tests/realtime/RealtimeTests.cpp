// Counts heap allocations and mutex acquisitions made inside processBlock while every
// parameter, the presets and the host layout change around it: there must be none.
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>

namespace
{
// Only the thread inside a counted region counts, so the rest of the test runs normally.
thread_local bool counting = false;
std::atomic<long> allocations { 0 }, locks { 0 };

void* allocate (std::size_t size)
{
    if (counting)
        ++allocations;
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t align)
{
    if (counting)
        ++allocations;
    const auto a = static_cast<std::size_t> (align);
    if (void* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}

struct Counted
{
    Counted() { counting = true; }
    ~Counted() { counting = false; }
};
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

// Every mutex the framework or the standard library takes goes through here.
extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    using Lock = int (*) (pthread_mutex_t*);
    static const auto real = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    if (counting)
        ++locks;
    return real (m);
}

TEST (Realtime, CountersSeeAllocationsAndLocks)
{
    // The counters themselves must work, or the test below proves nothing.
    allocations = 0;
    locks = 0;
    {
        Counted region;
        auto* v = new std::vector<int> (100);
        delete v;
        std::mutex m;
        m.lock();
        m.unlock();
    }
    EXPECT_GE (allocations.load(), 2);
    EXPECT_GE (locks.load(), 1);
}

TEST (Realtime, ProcessBlockNeitherAllocatesNorLocks)
{
    constexpr int kMaxBlock = 512;
    std::mt19937 rng (11);
    long blocks = 0, changes = 0;

    for (const auto& [in, out] : { std::pair { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo() },
                                   std::pair { juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono() },
                                   std::pair { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() } })
    {
        for (double rate : { 44100.0, 48000.0, 96000.0 })
        {
            VoxProcessor p;
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (in);
            layout.outputBuses.add (out);
            ASSERT_TRUE (p.setBusesLayout (layout));
            p.prepareToPlay (rate, kMaxBlock);

            juce::AudioBuffer<float> buffer (2, kMaxBlock);
            juce::MidiBuffer midi;
            std::uniform_int_distribution<int> blockSize (0, kMaxBlock);
            std::uniform_real_distribution<float> unit (0.0f, 1.0f);
            std::normal_distribution<float> noise (0.0f, 0.2f);
            const auto& params = p.getParameters();

            allocations = 0;
            locks = 0;
            for (int b = 0; b < 600; ++b, ++blocks)
            {
                // A learn listens most of the time: started, and now and then cancelled and
                // started again, so the blocks copy the input for it.
                if (b % 150 == 0)
                {
                    p.learning.cancel();
                    ASSERT_TRUE (p.learning.start());
                }
                // Between blocks, as a host or the editor would: move every parameter now and
                // then, a few at random otherwise, and apply a preset from time to time.
                if (b % 97 == 0)
                    p.setCurrentProgram ((b / 97) % p.getNumPrograms());
                for (auto* param : params)
                    if (b % 50 == 0 || unit (rng) < 0.05f)
                    {
                        param->setValueNotifyingHost (unit (rng));
                        ++changes;
                    }

                const int n = blockSize (rng);
                buffer.setSize (2, n, false, false, true);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                        buffer.setSample (ch, i, (b / 40) % 3 == 0 ? 0.0f : noise (rng));

                Counted region;
                p.processBlock (buffer, midi);
            }
            EXPECT_EQ (allocations.load(), 0) << in.getDescription() << " -> " << out.getDescription() << " at " << rate;
            EXPECT_EQ (locks.load(), 0) << in.getDescription() << " -> " << out.getDescription() << " at " << rate;
        }
    }
    std::cout << "[ realtime ] " << blocks << " blocks, " << changes << " parameter changes, 0 allowed allocations or locks\n";
}
