// The tone sections (Body, Mud Cut, Presence, Air; a section at 0 dB is skipped) and Warmth,
// a biased tanh saturation blended in by its amount.
#pragma once

#include "dsp/Chunk.h"
#include "dsp/FastMath.h"
#include "dsp/Params.h"
#include "dsp/Sections.h"

#include <cmath>
#include <utility>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi" // vector helpers, always inlined

namespace vox
{
struct Tone
{
    // Per-block: which sections run.
    bool body = false, mud = false, presence = false, air = false;

    void setup (const Params& p) noexcept
    {
        body = p.body != 0.0f;
        mud = p.mud > 0.0f;
        presence = p.presence != 0.0f;
        air = p.air != 0.0f;
    }

    // Runs the active sections over the chunk, in their order.
    template <bool kMono>
    inline void process (Biquad& bodyBell, Biquad& mudBell, Biquad& presenceBell, Biquad& airShelf,
                         Chunk& c) const noexcept
    {
        Biquad* active[4];
        int count = 0;
        for (auto [on, section] : {std::pair{body, &bodyBell}, std::pair{mud, &mudBell},
                                   std::pair{presence, &presenceBell}, std::pair{air, &airShelf}})
            if (on)
                active[count++] = section;
        runCascade (active, count, c.left, kMono ? nullptr : c.right, c.n);
    }
};

struct Warmth
{
    static constexpr float kActiveAbove = 0.001f;
    static constexpr float kDrivePerAmount = 5.0f;
    static constexpr float kBias = 0.05f;          // makes positive peaks saturate first
    static constexpr float kLiftPerAmount = 0.25f; // extra level of the saturated part

    // Per-block constants.
    bool active = false;
    float amount = 0.0f, drive = 1.0f, zeroOffset = 0.0f, lift = 1.0f;

    void setup (const Params& p) noexcept
    {
        amount = p.warmth;
        active = amount > kActiveAbove;
        drive = 1.0f + kDrivePerAmount * amount;
        zeroOffset = fastmath::tanh (kBias * drive);
        lift = 1.0f + kLiftPerAmount * amount;
    }

    inline FloatV process (FloatV x) const noexcept
    {
        const FloatV y = (fastmath::tanh ((x + kBias) * drive) - zeroOffset) / drive;
        return x + amount * (lift * y - x);
    }

    inline float process (float x) const noexcept { return process (FloatV{} + x)[0]; }

    template <bool kMono> inline void process (Chunk& c) const noexcept
    {
        if (!active)
            return;
        for (int i = 0, end = c.lanesEnd(); i < end; i += Chunk::kLanes)
        {
            store (c.left + i, process (loadFloats (c.left + i)));
            if constexpr (!kMono)
                store (c.right + i, process (loadFloats (c.right + i)));
        }
    }
};
} // namespace vox

#pragma GCC diagnostic pop
