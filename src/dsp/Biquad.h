// One second-order filter section (transposed direct form II) for two channels, in double.
#pragma once

namespace vox
{
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1[2] = {0.0, 0.0};
    double z2[2] = {0.0, 0.0};

    inline float process (float in, int ch) noexcept
    {
        const double x = in;
        const double y = b0 * x + z1[ch];
        z1[ch] = b1 * x - a1 * y + z2[ch];
        z2[ch] = b2 * x - a2 * y;
        return static_cast<float> (y);
    }

    void clear() noexcept { z1[0] = z1[1] = z2[0] = z2[1] = 0.0; }
};
} // namespace vox
