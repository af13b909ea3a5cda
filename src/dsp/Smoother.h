// Ramped values for the output stage: a linear ramp (Mix, Compare, Output) and a
// multiplicative ramp (Gain Match), stepped once per sample.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace vox
{
template <bool Multiplicative> class Smoother
{
public:
    // Sets the ramp length in samples and lands on the present target at once.
    void reset (int rampSamples) noexcept
    {
        stepsToTarget = rampSamples;
        setCurrentAndTarget (target);
    }

    void setCurrentAndTarget (float value) noexcept
    {
        target = current = value;
        countdown = 0;
    }

    // Starts a ramp from the current value towards `value`, unless it is (nearly) the present
    // target already; with a ramp length of 0 the value is taken at once.
    void setTarget (float value) noexcept
    {
        if (nearlyEqual (value, target))
            return;

        if (stepsToTarget <= 0)
        {
            setCurrentAndTarget (value);
            return;
        }

        target = value;
        countdown = stepsToTarget;
        if constexpr (Multiplicative)
            step = std::exp ((std::log (std::abs (target)) - std::log (std::abs (current))) /
                             static_cast<float> (countdown));
        else
            step = (target - current) / static_cast<float> (countdown);
    }

    inline float next() noexcept
    {
        if (countdown <= 0)
            return target;

        --countdown;
        if (countdown > 0)
        {
            if constexpr (Multiplicative)
                current *= step;
            else
                current += step;
        }
        else
        {
            current = target;
        }
        return current;
    }

    // The next `n` values, exactly as `n` calls of next() would give them.
    inline void fill (float* out, int n) noexcept
    {
        // Locals, so the ramp stays in registers while `out` is written.
        float value = current;
        const float increment = step, goal = target;
        int left = countdown, i = 0;
        for (; i < n && left > 1; ++i)
        {
            --left;
            if constexpr (Multiplicative)
                value *= increment;
            else
                value += increment;
            out[i] = value;
        }
        if (i < n && left == 1)
        {
            left = 0;
            value = goal;
            out[i++] = value;
        }
        for (; i < n; ++i)
            out[i] = goal;
        current = value;
        countdown = left;
    }

    bool isSmoothing() const noexcept { return countdown > 0; }
    float getCurrent() const noexcept { return current; }
    float getTarget() const noexcept { return target; }

private:
    static bool nearlyEqual (float a, float b) noexcept
    {
        if (!(std::isfinite (a) && std::isfinite (b)))
            return a == b;

        const float diff = std::abs (a - b);
        return diff <= std::numeric_limits<float>::min() ||
               diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
    }

    float current = Multiplicative ? 1.0f : 0.0f;
    float target = current;
    float step = 0.0f;
    int countdown = 0;
    int stepsToTarget = 0;
};

using LinearSmoother = Smoother<false>;
using MultiplicativeSmoother = Smoother<true>;
} // namespace vox
