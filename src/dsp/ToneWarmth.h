// The tone sections (Body, Mud Cut, Presence, Air; a section at 0 dB is skipped) and Warmth,
// a biased tanh saturation blended in by its amount.
#pragma once

#include "dsp/Chunk.h"
#include "dsp/FastMath.h"
#include "dsp/Params.h"
#include "dsp/Sections.h"

#include <cmath>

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

    bool any() const noexcept { return body || mud || presence || air; }

    // Runs the active sections over the chunk, left and right side by side.
    inline void process (Biquad& bodyBell, Biquad& mudBell, Biquad& presenceBell, Biquad& airShelf,
                         Chunk& c) const noexcept
    {
        if (!any())
            return;
        StereoSection b (bodyBell), m (mudBell), p (presenceBell), a (airShelf);
        for (int i = 0; i < c.n; ++i)
        {
            float l = c.left[i], r = c.right[i];
            if (body)
                b.process (l, r);
            if (mud)
                m.process (l, r);
            if (presence)
                p.process (l, r);
            if (air)
                a.process (l, r);
            c.left[i] = l;
            c.right[i] = r;
        }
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

    inline float process (float x) const noexcept
    {
        const float y = (fastmath::tanh ((x + kBias) * drive) - zeroOffset) / drive;
        return x + amount * (lift * y - x);
    }

    inline void process (Chunk& c) const noexcept
    {
        if (!active)
            return;
        for (int i = 0; i < c.n; ++i)
        {
            c.left[i] = process (c.left[i]);
            c.right[i] = process (c.right[i]);
        }
    }
};
} // namespace vox
