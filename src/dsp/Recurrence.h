// First-order recurrences whose step works in double and rounds to float every sample (the
// de-esser's release, the Opto memory). The round trip between float and double doubles the
// time each sample waits for the one before it, so the chunk runs a float form of the step
// first, which almost always gives the same float, then checks every sample against the exact
// step a vector at a time, where nothing waits, and recomputes from the first sample that
// differs. The result is always that of the exact step.
#pragma once

#include "dsp/Chunk.h"
#include "dsp/FastMath.h"

#include <bit>
#include <cstdint>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi" // vector helpers, always inlined

namespace vox
{
namespace recurrence
{
// Recomputations with the float step before the rest of a chunk takes the exact step alone;
// bounds the time of a chunk whose float steps keep differing (it never takes longer than the
// exact step throughout and two checks).
inline constexpr int kMaxRepairs = 2;

// Whether two floats are the same bit pattern, lane by lane.
inline MaskV sameBits (FloatV a, FloatV b) noexcept { return (MaskV)a == (MaskV)b; }

// Index of the first sample from `from` on whose value in `out` is not what the exact step
// gives from the value before it (`start` before the first sample), or `n` when all agree.
// `exactV (before, i)` is the exact step for the samples i .. i + kLanes - 1.
template <typename ExactV>
inline int firstDifference (float start, const float* out, int from, int n, ExactV exactV) noexcept
{
    const MaskV index = laneNumbers();
    for (int i = from / kVectorLanes * kVectorLanes; i < n; i += kVectorLanes)
    {
        FloatV before;
        if (i == 0)
        {
            before[0] = start;
            for (int k = 1; k < kVectorLanes; ++k)
                before[k] = out[k - 1];
        }
        else
            before = loadFloats (out + i - 1);
        const MaskV lane = index + i;
        const MaskV differs = ~sameBits (exactV (before, i), loadFloats (out + i)) & (lane >= from) & (lane < n);
        if (anyLane (differs))
            for (int k = 0; k < kVectorLanes; ++k)
                if (differs[k] != 0)
                    return i + k;
    }
    return n;
}

// Makes `out[0 .. n)`, filled in by the float step `fast (before, i)` from `start`, exactly the
// recurrence of the exact step (`exactV` a vector of samples at a time, `exact (before, i)` one
// sample). Returns the state after the last sample.
template <typename Fast, typename ExactV, typename Exact>
inline float confirm (float start, float* out, int n, Fast fast, ExactV exactV, Exact exact) noexcept
{
    if (n <= 0)
        return start;
    int from = 0;
    for (int repairs = 0;; ++repairs)
    {
        const int j = firstDifference (start, out, from, n, exactV);
        if (j >= n)
            return out[n - 1];
        float s = out[j] = exact (j == 0 ? start : out[j - 1], j);
        if (repairs == kMaxRepairs)
        {
            for (int i = j + 1; i < n; ++i)
                out[i] = s = exact (s, i);
            return s;
        }
        for (int i = j + 1; i < n; ++i)
            out[i] = s = fast (s, i);
        from = j + 1;
    }
}
} // namespace recurrence

// A value that takes a higher input at once and otherwise closes `share` of the gap to the
// input each sample, in double, rounded to float (the de-esser's reduction, the Opto memory).
struct RiseAtOnce
{
    double share = 0.0;
    float shareFloat = 0.0f; // for the float form

    void setShare (double s) noexcept
    {
        share = s;
        shareFloat = static_cast<float> (s);
    }

    inline float next (float v, float x) const noexcept
    {
        return x > v ? x : static_cast<float> (v + (x - v) * share);
    }

    inline FloatV next (FloatV v, FloatV x) const noexcept
    {
        return select (x > v, x, toFloat (toDouble (v) + toDouble (x - v) * share));
    }

    inline float nextFloat (float v, float x) const noexcept { return x > v ? x : v + (x - v) * shareFloat; }

    // Follows the inputs `in[0 .. n)` from `start`, the value after each sample into `out`;
    // returns the value after the last one.
    inline float run (float start, const float* in, float* out, int n) const noexcept
    {
        float v = start;
        for (int i = 0; i < n; ++i)
            out[i] = v = nextFloat (v, in[i]);
        return recurrence::confirm (
            start, out, n, [&] (float s, int i) { return nextFloat (s, in[i]); },
            [&] (FloatV s, int i) { return next (s, loadFloats (in + i)); },
            [&] (float s, int i) { return next (s, in[i]); });
    }
};
} // namespace vox

#pragma GCC diagnostic pop
