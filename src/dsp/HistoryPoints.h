// The scope's history: per-sample accumulation of one point (input and output peaks, mean
// Leveler gain, largest reductions) and its publication into the six ring buffers.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>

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

    // Takes one sample: the chain's input and output pairs and the four stage gains.
    inline void add (float inL, float inR, float outL, float outR, float levelerDb, float essDb, float compDb,
                     float breathDb, const HistoryFeed& feed) noexcept
    {
        pointInPeak = std::max (pointInPeak, 0.5 * (std::abs (inL) + std::abs (inR)));
        pointOutPeak = std::max (pointOutPeak, static_cast<double> (std::max (std::abs (outL), std::abs (outR))));
        pointLevelerSum += levelerDb;
        pointEssMax = std::max (pointEssMax, essDb);
        pointCompMax = std::max (pointCompMax, compDb);
        pointBreathMax = std::max (pointBreathMax, breathDb);

        if (++pointCount >= pointLength)
            publish (feed);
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
