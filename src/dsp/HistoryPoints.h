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
    float pointLevelerSum = 0.0f;
    // The largest values of the point so far, lane by lane, folded into one value each when the
    // point is published: |in L| + |in R|, the larger of |out L| and |out R|, and the de-esser,
    // compressor and De-Breath reductions.
    FloatV inPeaks{}, outPeaks{}, essPeaks{}, compPeaks{}, breathPeaks{};

    void prepare (double fs) noexcept
    {
        pointLength = static_cast<int> (kPointSeconds * fs);
        clearPoint();
    }

    void clearPoint() noexcept
    {
        pointCount = 0;
        pointLevelerSum = 0.0f;
        inPeaks = outPeaks = essPeaks = compPeaks = breathPeaks = FloatV{};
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
            FloatV in = inPeaks, out = outPeaks, ess = essPeaks, comp = compPeaks, breath = breathPeaks;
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
            inPeaks = in, outPeaks = out, essPeaks = ess, compPeaks = comp, breathPeaks = breath;
            float sum = pointLevelerSum;
            for (int i = start; i < end; ++i)
                sum += levelerDb[i];
            pointLevelerSum = sum;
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
            double inPeak = 0.0, outPeak = 0.0;
            float essMax = 0.0f, compMax = 0.0f, breathMax = 0.0f;
            for (int k = 0; k < kVectorLanes; ++k)
            {
                inPeak = std::max (inPeak, 0.5 * static_cast<double> (inPeaks[k]));
                outPeak = std::max (outPeak, static_cast<double> (outPeaks[k]));
                essMax = std::max (essMax, essPeaks[k]);
                compMax = std::max (compMax, compPeaks[k]);
                breathMax = std::max (breathMax, breathPeaks[k]);
            }
            const int written = feed.write->load();
            const auto idx = static_cast<size_t> (written >= 0 && written < kHistoryPoints ? written : 0);
            (*feed.in)[idx] = 20.0f * std::log10 (std::max (kAmplitudeFloor, static_cast<float> (inPeak)));
            (*feed.out)[idx] = 20.0f * std::log10 (std::max (kAmplitudeFloor, static_cast<float> (outPeak)));
            (*feed.leveler)[idx] = pointLevelerSum / static_cast<float> (pointCount);
            (*feed.deEss)[idx] = essMax;
            (*feed.comp)[idx] = compMax;
            (*feed.breath)[idx] = breathMax;
            feed.write->store ((static_cast<int> (idx) + 1) % kHistoryPoints);
        }
        clearPoint();
    }
};
} // namespace vox

#pragma GCC diagnostic pop
