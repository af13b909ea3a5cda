// Filter sections run with their coefficients and state held in registers for the length of
// a chunk: a single detector channel, channels that take their inputs side by side in the lanes
// of one vector, or stereo sections in a row as a pipeline. Every lane gets the same arithmetic
// as vox::Biquad::process.
#pragma once

#include "dsp/Biquad.h"
#include "dsp/FastMath.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi" // vector helpers, always inlined

namespace vox
{
// Two and four lanes of doubles, four of floats and of 64-bit integers: vectors that a
// processor with AVX fills at once and whose results come back sooner than those of wider ones.
typedef double Double2 __attribute__ ((vector_size (16)));
typedef double Double4 __attribute__ ((vector_size (32)));
typedef float Float4 __attribute__ ((vector_size (16)));
typedef int64_t Long4 __attribute__ ((vector_size (32)));

// One step of a transposed direct form II section, on a value or on every lane of a vector;
// updates the state in `z1` and `z2` and returns the output.
template <typename V> inline V biquadStep (V x, V b0, V b1, V b2, V a1, V a2, V& z1, V& z2) noexcept
{
    const V y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
}

class MonoSection
{
public:
    explicit MonoSection (Biquad& s) noexcept
        : section (s), b0 (s.b0), b1 (s.b1), b2 (s.b2), a1 (s.a1), a2 (s.a2), z1 (s.z1[0]), z2 (s.z2[0])
    {
    }
    ~MonoSection()
    {
        section.z1[0] = z1;
        section.z2[0] = z2;
    }
    MonoSection (const MonoSection&) = delete;
    MonoSection& operator= (const MonoSection&) = delete;

    inline float process (float in) noexcept
    {
        return static_cast<float> (biquadStep<double> (in, b0, b1, b2, a1, a2, z1, z2));
    }

private:
    Biquad& section;
    const double b0, b1, b2, a1, a2;
    double z1, z2;
};

// Up to four filter channels that take their inputs side by side, one per lane of a
// four-lane vector: lane k runs channel `channel[k]` of `section[k]`. Same arithmetic as
// vox::Biquad::process on every lane.
class SectionLanes
{
public:
    struct Lane
    {
        Biquad* section;
        int channel;
    };

    template <size_t kUsed> explicit SectionLanes (const Lane (&lanes)[kUsed]) noexcept
    {
        static_assert (kUsed >= 1 && kUsed <= 4);
        for (int k = 0; k < static_cast<int> (kUsed); ++k)
        {
            const Biquad& s = *lanes[k].section;
            const int ch = lanes[k].channel;
            lane[k] = lanes[k];
            b0[k] = s.b0, b1[k] = s.b1, b2[k] = s.b2, a1[k] = s.a1, a2[k] = s.a2;
            z1[k] = s.z1[ch], z2[k] = s.z2[ch];
        }
        used = static_cast<int> (kUsed);
    }
    ~SectionLanes()
    {
        for (int k = 0; k < used; ++k)
        {
            lane[k].section->z1[lane[k].channel] = z1[k];
            lane[k].section->z2[lane[k].channel] = z2[k];
        }
    }
    SectionLanes (const SectionLanes&) = delete;
    SectionLanes& operator= (const SectionLanes&) = delete;

    inline Float4 process (Float4 in) noexcept
    {
        const Double4 y = biquadStep (__builtin_convertvector (in, Double4), b0, b1, b2, a1, a2, z1, z2);
        return __builtin_convertvector (y, Float4);
    }

private:
    Lane lane[4]{};
    int used = 0;
    Double4 b0{}, b1{}, b2{}, a1{}, a2{}, z1{}, z2{};
};

// The steps of `count` sections in a row run as a pipeline over a run of `n` samples, section k
// working kLag steps behind section k - 1: step t takes sample t in (`read`), hands sample
// t - lead out (`write`, lead = kLag * (count - 1)) and moves on only the sections with a
// sample at that step (`works (k)`); `edge` (true_type) marks the fill and drain steps, where
// some sections have none. `step (edge, t, read, write, works)` runs one step. In a run at least
// as long as the pipeline, which sections work at each fill and drain step is known when the
// code is compiled, so those steps take no index arithmetic.
template <int kLag, int kCount, typename Step> inline void runPipeline (int n, Step step) noexcept
{
    constexpr int kLead = kLag * (kCount - 1);
    if (n >= kLead)
    {
        [&]<int... kT> (std::integer_sequence<int, kT...>)
        {
            (step (std::true_type{}, kT, true, false, [] (int k) { return kT >= kLag * k; }), ...);
        }(std::make_integer_sequence<int, kLead>{});
        for (int t = kLead; t < n; ++t)
            step (std::false_type{}, t, true, true, [] (int) { return true; });
        [&]<int... kD> (std::integer_sequence<int, kD...>)
        {
            (step (std::true_type{}, n + kD, false, true, [] (int k) { return kD < kLag * k; }), ...);
        }(std::make_integer_sequence<int, kLead>{});
        return;
    }
    for (int t = 0; t < n + kLead; ++t)
    {
        const int done = t - kLead;
        step (std::true_type{}, t, t < n, done >= 0 && done < n,
              [=] (int k) { return static_cast<unsigned> (t - kLag * k) < static_cast<unsigned> (n); });
    }
}

// Up to four stereo sections in a row, run as a pipeline: section k works kLag samples behind
// section k - 1, on the float that section handed on kLag steps before, so each section waits
// only for its own last sample and all of them take one step per sample together. Two
// sections share a four-lane vector (a wider one waits longer for each result). Every section
// sees exactly the arithmetic of vox::Biquad::process, in the same order.
template <int kCount> class StereoCascade
{
public:
    static_assert (kCount >= 1 && kCount <= 4);
    // A section's output reaches the next section's step through a float round trip and a
    // shuffle, which take longer than one step of its own recursion but less than two. Every
    // step of lag adds a step to the fill and the drain of each run, which a short block pays
    // for in full: two is the least lag that leaves the recursions setting the pace.
    static constexpr int kLag = 2;
    static constexpr int kLead = kLag * (kCount - 1); // steps the last section runs behind the first

    explicit StereoCascade (Biquad* const* s) noexcept
    {
        for (int k = 0; k < kCount; ++k)
        {
            sections[k] = s[k];
            Lanes& h = half[k / 2];
            for (int ch = 0; ch < 2; ++ch)
            {
                const int lane = 2 * (k % 2) + ch;
                h.b0[lane] = s[k]->b0, h.b1[lane] = s[k]->b1, h.b2[lane] = s[k]->b2;
                h.a1[lane] = s[k]->a1, h.a2[lane] = s[k]->a2;
                h.z1[lane] = s[k]->z1[ch], h.z2[lane] = s[k]->z2[ch];
            }
        }
    }
    ~StereoCascade()
    {
        for (int k = 0; k < kCount; ++k)
            for (int ch = 0; ch < 2; ++ch)
            {
                sections[k]->z1[ch] = half[k / 2].z1[2 * (k % 2) + ch];
                sections[k]->z2[ch] = half[k / 2].z2[2 * (k % 2) + ch];
            }
    }
    StereoCascade (const StereoCascade&) = delete;
    StereoCascade& operator= (const StereoCascade&) = delete;

    // Runs the sections in place over the first `n` samples of both channels. While the
    // pipeline fills and drains, a section with no sample of this run keeps its state.
    inline void process (float* left, float* right, int n) noexcept
    {
        runPipeline<kLag, kCount> (n, [&] (auto edge, int t, bool read, bool write, auto works) {
            step<decltype (edge)::value> (left, right, t, read, write, lanesWhere (0, works), lanesWhere (1, works));
        });
    }

private:
    static constexpr int kHalves = (kCount + 1) / 2;

    struct Lanes
    {
        Double4 b0{}, b1{}, b2{}, a1{}, a2{}, z1{}, z2{};
        Float4 back[kLag]{}; // the outputs of the last kLag steps, newest first

        // One step on the inputs `in`; the sections whose lanes `works` clears keep their state.
        template <bool kEdge> inline Float4 step (Float4 in, Long4 works) noexcept
        {
            Double4 nextZ1 = z1, nextZ2 = z2;
            const Double4 y = biquadStep (__builtin_convertvector (in, Double4), b0, b1, b2, a1, a2, nextZ1, nextZ2);
            z1 = kEdge ? (works ? nextZ1 : z1) : nextZ1;
            z2 = kEdge ? (works ? nextZ2 : z2) : nextZ2;
            const Float4 out = __builtin_convertvector (y, Float4);
            for (int k = kLag - 1; k > 0; --k)
                back[k] = back[k - 1];
            back[0] = out;
            return out;
        }
    };

    // The lanes of half `h`, two per section (both channels), set where `works (section)`.
    template <typename Works> static constexpr Long4 lanesWhere (int h, Works works) noexcept
    {
        const int64_t first = works (2 * h) ? -1 : 0, second = works (2 * h + 1) ? -1 : 0;
        return Long4{first, first, second, second};
    }

    // Step `t`: takes sample `t` in when `read`, hands sample t - kLead out when `write`; with
    // kEdge only the sections in `worksA` and `worksB` (the lanes of each half) move on.
    template <bool kEdge>
    inline void step (float* left, float* right, int t, bool read, bool write, Long4 worksA, Long4 worksB) noexcept
    {
        Float4 in{};
        if (read)
            in[0] = left[t], in[1] = right[t];
        // Each section's input: the chunk's sample for the first, the float its predecessor
        // handed on kLag steps ago for the others.
        const Float4 oldA = half[0].back[kLag - 1];
        const Float4 a = half[0].template step<kEdge> (__builtin_shufflevector (in, oldA, 0, 1, 4, 5), worksA);
        Float4 last = a;
        if constexpr (kHalves == 2)
        {
            const Float4 oldB = half[1].back[kLag - 1];
            last = half[1].template step<kEdge> (__builtin_shufflevector (oldA, oldB, 2, 3, 4, 5), worksB);
        }
        constexpr int kOut = 2 * ((kCount - 1) % 2); // the last section's lanes
        if (write)
            left[t - kLead] = last[kOut], right[t - kLead] = last[kOut + 1];
    }

    Biquad* sections[static_cast<size_t> (kCount)]{};
    Lanes half[static_cast<size_t> (kHalves)];
};
// Up to four sections in a row on one channel (channel 0 of each), run as a pipeline like
// StereoCascade: section k takes lane k of one four-lane vector and works kLag samples behind
// section k - 1, on the float that section handed on kLag steps before. Every section sees
// exactly the arithmetic of vox::Biquad::process, in the same order, so a channel comes out as
// it would from a StereoCascade given the same samples on both sides.
template <int kCount> class MonoCascade
{
public:
    static_assert (kCount >= 1 && kCount <= 4);
    static constexpr int kLag = StereoCascade<kCount>::kLag;
    static constexpr int kLead = kLag * (kCount - 1);

    explicit MonoCascade (Biquad* const* s) noexcept
    {
        for (int k = 0; k < kCount; ++k)
        {
            sections[k] = s[k];
            b0[k] = s[k]->b0, b1[k] = s[k]->b1, b2[k] = s[k]->b2, a1[k] = s[k]->a1, a2[k] = s[k]->a2;
            z1[k] = s[k]->z1[0], z2[k] = s[k]->z2[0];
        }
    }
    ~MonoCascade()
    {
        for (int k = 0; k < kCount; ++k)
        {
            sections[k]->z1[0] = z1[k];
            sections[k]->z2[0] = z2[k];
        }
    }
    MonoCascade (const MonoCascade&) = delete;
    MonoCascade& operator= (const MonoCascade&) = delete;

    // Runs the sections in place over the first `n` samples; fills and drains as
    // StereoCascade::process does.
    inline void process (float* x, int n) noexcept
    {
        runPipeline<kLag, kCount> (n, [&] (auto edge, int t, bool read, bool write, auto works) {
            step<decltype (edge)::value> (x, t, read, write, lanesWhere (works));
        });
    }

private:
    // The lanes of the sections for which `works (section)`.
    template <typename Works> static constexpr Long4 lanesWhere (Works works) noexcept
    {
        Long4 lanes{};
        for (int k = 0; k < kCount; ++k)
            lanes[k] = works (k) ? -1 : 0;
        return lanes;
    }

    // Step `t` as in StereoCascade.
    template <bool kEdge> inline void step (float* x, int t, bool read, bool write, Long4 works) noexcept
    {
        Float4 in = __builtin_shufflevector (back[kLag - 1], back[kLag - 1], 0, 0, 1, 2);
        in[0] = read ? x[t] : 0.0f;
        Double4 nextZ1 = z1, nextZ2 = z2;
        const Double4 y = biquadStep (__builtin_convertvector (in, Double4), b0, b1, b2, a1, a2, nextZ1, nextZ2);
        if constexpr (kEdge)
        {
            z1 = works ? nextZ1 : z1;
            z2 = works ? nextZ2 : z2;
        }
        else
            z1 = nextZ1, z2 = nextZ2;
        const Float4 out = __builtin_convertvector (y, Float4);
        for (int k = kLag - 1; k > 0; --k)
            back[k] = back[k - 1];
        back[0] = out;
        if (write)
            x[t - kLead] = out[kCount - 1];
    }

    Biquad* sections[static_cast<size_t> (kCount)]{};
    Double4 b0{}, b1{}, b2{}, a1{}, a2{}, z1{}, z2{};
    Float4 back[static_cast<size_t> (kLag)]{}; // the outputs of the last kLag steps, newest first
};

// Runs `count` (1 to 4) sections in a row as a Cascade<count>, in place over the first `n`
// samples of `channels`.
template <template <int> class Cascade, typename... Channels>
inline void runCascadeOf (Biquad* const* sections, int count, int n, Channels... channels) noexcept
{
    switch (count)
    {
    case 1:
        Cascade<1> (sections).process (channels..., n);
        break;
    case 2:
        Cascade<2> (sections).process (channels..., n);
        break;
    case 3:
        Cascade<3> (sections).process (channels..., n);
        break;
    case 4:
        Cascade<4> (sections).process (channels..., n);
        break;
    default:
        break;
    }
}

// Runs `count` (1 to 4) sections in a row, in place over the first `n` samples of both
// channels, or of `left` alone when `right` is null (the sections' first channel).
inline void runCascade (Biquad* const* sections, int count, float* left, float* right, int n) noexcept
{
    if (right == nullptr)
        runCascadeOf<MonoCascade> (sections, count, n, left);
    else
        runCascadeOf<StereoCascade> (sections, count, n, left, right);
}
} // namespace vox

#pragma GCC diagnostic pop
