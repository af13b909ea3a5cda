// The scope's history: per-sample accumulation of one point (input and output peaks, mean
// Leveler gain, largest reductions) and its publication into the six ring buffers.
#pragma once

#include "dsp/FastMath.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi" // vector helpers, always inlined

namespace vox
{
inline constexpr int kHistoryPoints = 360;
using History = std::array<std::atomic<float>, kHistoryPoints>;

// Where finished history points are published; the arrays belong to the processor.
struct HistoryFeed
{
    History* in = nullptr;
    History* out = nullptr;
    History* leveler = nullptr;
    History* deEss = nullptr;
    History* comp = nullptr;
    History* breath = nullptr;
    std::atomic<int>* write = nullptr;
};

struct HistoryPoints
{
    static constexpr double kPointSeconds = 0.02;
    static constexpr int kInitialPointLength = 960;
    static constexpr float kAmplitudeFloor = 1e-9f;

    int pointCount = 0, pointLength = kInitialPointLength;
    double pointInPeak = 0.0, pointOutPeak = 0.0;
    float pointLevelerSum = 0.0f, pointEssMax = 0.0f, pointCompMax = 0.0f, pointBreathMax = 0.0f;

    void prepare (double fs) noexcept
    {
        pointLength = static_cast<int> (kPointSeconds * fs);
        clearPoint();
    }

    void clearPoint() noexcept
    {
        pointCount = 0;
        pointInPeak = pointOutPeak = 0.0;
        pointLevelerSum = pointEssMax = pointCompMax = pointBreathMax = 0.0f;
    }

    // Takes the first `n` samples of a chunk: the chain's input and output pairs and the four
    // stage gains, in arrays of whole vectors. The peaks and largest reductions of each run of
    // samples within one point are found a vector at a time (a maximum does not depend on the
    // order it is taken in); the Leveler sum is added up sample by sample, as it always was.
    inline void add (const float* inL, const float* inR, const float* outL, const float* outR, const float* levelerDb,
                     const float* essDb, const float* compDb, const float* breathDb, int n,
                     const HistoryFeed& feed) noexcept
    {
        const MaskV lane = laneNumbers();
        for (int start = 0; start < n;)
        {
            const int end = std::min (n, start + std::max (1, pointLength - pointCount));
            // Lanes outside the run count as 0, which no maximum here falls below; a NaN loses to
            // any number, as it does in std::max with the running value first.
            FloatV in{}, out{}, ess{}, comp{}, breath{};
            for (int i = start / kVectorLanes * kVectorLanes; i < end; i += kVectorLanes)
            {
                const MaskV within = (lane + i >= start) & (lane + i < end);
                auto take = [within] (FloatV v) { return select (within, v, FloatV{}); };
                in = maxOf (in, take (absOf (loadFloats (inL + i)) + absOf (loadFloats (inR + i))));
                out = maxOf (out, take (maxOf (absOf (loadFloats (outL + i)), absOf (loadFloats (outR + i)))));
                ess = maxOf (ess, take (loadFloats (essDb + i)));
                comp = maxOf (comp, take (loadFloats (compDb + i)));
                breath = maxOf (breath, take (loadFloats (breathDb + i)));
            }
            float sum = pointLevelerSum;
            for (int i = start; i < end; ++i)
                sum += levelerDb[i];
            pointLevelerSum = sum;
            for (int k = 0; k < kVectorLanes; ++k)
            {
                pointInPeak = std::max (pointInPeak, 0.5 * static_cast<double> (in[k]));
                pointOutPeak = std::max (pointOutPeak, static_cast<double> (out[k]));
                pointEssMax = std::max (pointEssMax, ess[k]);
                pointCompMax = std::max (pointCompMax, comp[k]);
                pointBreathMax = std::max (pointBreathMax, breath[k]);
            }
            pointCount += end - start;
            if (pointCount >= pointLength)
                publish (feed);
            start = end;
        }
    }

    void publish (const HistoryFeed& feed) noexcept
    {
        if (feed.write != nullptr)
        {
            const int written = feed.write->load();
            const auto idx = static_cast<size_t> (written >= 0 && written < kHistoryPoints ? written : 0);
            (*feed.in)[idx] = 20.0f * std::log10 (std::max (kAmplitudeFloor, static_cast<float> (pointInPeak)));
            (*feed.out)[idx] = 20.0f * std::log10 (std::max (kAmplitudeFloor, static_cast<float> (pointOutPeak)));
            (*feed.leveler)[idx] = pointLevelerSum / static_cast<float> (pointCount);
            (*feed.deEss)[idx] = pointEssMax;
            (*feed.comp)[idx] = pointCompMax;
            (*feed.breath)[idx] = pointBreathMax;
            feed.write->store ((static_cast<int> (idx) + 1) % kHistoryPoints);
        }
        clearPoint();
    }
};
} // namespace vox

#pragma GCC diagnostic pop
