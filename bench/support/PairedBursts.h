// Ratios of two costs measured in pairs.
//
// The machine's speed drifts over seconds (a virtual machine's neighbours, the clock), so cases
// measured seconds apart are compared across different phases of it. A paired case alternates
// two lanes in short bursts within every iteration and times each burst, so both see the same
// phases, and both process the same stretch of the signal, whose cost varies along it; its
// `ratio` is the first lane's CPU time per frame over the second's.
//
// A lane has an `int block`, an `int position` in the signal (in frames), and
// `processNextBlock()`, which processes one block from `position` and moves it on.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace benchsupport
{
inline constexpr int kBurstFrames = 16384; // whole blocks of every size used

inline double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1e-9 * static_cast<double> (t.tv_nsec);
}

template <typename Lane> double burst (Lane& lane)
{
    const double start = threadSeconds();
    for (int done = 0; done < kBurstFrames; done += lane.block)
        lane.processNextBlock();
    return threadSeconds() - start;
}

// Runs the pair; the caller flushes denormals as a host's audio thread does.
template <typename Lane> void measurePair (benchmark::State& state, Lane& first, Lane& second)
{
    double a = 0.0, b = 0.0;
    bool firstLeads = true; // each lane leads every other iteration
    for (auto _ : state)
    {
        second.position = first.position;
        if (firstLeads)
            a += burst (first), b += burst (second);
        else
            b += burst (second), a += burst (first);
        firstLeads = !firstLeads;
    }
    state.counters["ratio"] = a / b;
}

inline double minimumOf (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); }
inline double maximumOf (const std::vector<double>& v) { return *std::max_element (v.begin(), v.end()); }

// A paired case's summaries: the ratio's range over the repetitions beside its median.
inline void pairedStatistics (benchmark::internal::Benchmark* b)
{
    b->ComputeStatistics ("min", minimumOf)->ComputeStatistics ("max", maximumOf);
}
} // namespace benchsupport
