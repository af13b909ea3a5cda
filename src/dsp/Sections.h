// Filter sections run with their coefficients and state held in registers for the length of
// a chunk: both channels of a stereo section side by side in one two-lane vector, or the
// single detector channel of a mono section. Same arithmetic as vox::Biquad::process.
#pragma once

#include "dsp/Biquad.h"

namespace vox
{
#if defined(__GNUC__)
typedef double Double2 __attribute__ ((vector_size (16)));
#else
struct Double2
{
    double v[2];
    double operator[] (int i) const { return v[i]; }
    friend Double2 operator+ (Double2 a, Double2 b) { return {{a.v[0] + b.v[0], a.v[1] + b.v[1]}}; }
    friend Double2 operator- (Double2 a, Double2 b) { return {{a.v[0] - b.v[0], a.v[1] - b.v[1]}}; }
    friend Double2 operator* (Double2 a, Double2 b) { return {{a.v[0] * b.v[0], a.v[1] * b.v[1]}}; }
};
#endif

inline Double2 double2 (double a, double b) noexcept { return Double2{a, b}; }

#if defined(__GNUC__)
// A left/right pair of samples between sections: one conversion each way for both channels.
typedef float Float2 __attribute__ ((vector_size (8)));
#endif

class StereoSection
{
public:
    explicit StereoSection (Biquad& s) noexcept
        : section (s), b0 (double2 (s.b0, s.b0)), b1 (double2 (s.b1, s.b1)), b2 (double2 (s.b2, s.b2)),
          a1 (double2 (s.a1, s.a1)), a2 (double2 (s.a2, s.a2)), z1 (double2 (s.z1[0], s.z1[1])),
          z2 (double2 (s.z2[0], s.z2[1]))
    {
    }
    ~StereoSection()
    {
        section.z1[0] = z1[0], section.z1[1] = z1[1];
        section.z2[0] = z2[0], section.z2[1] = z2[1];
    }
    StereoSection (const StereoSection&) = delete;
    StereoSection& operator= (const StereoSection&) = delete;

    inline void process (float& left, float& right) noexcept
    {
#if defined(__GNUC__)
        const Float2 y = process (Float2{left, right});
        left = y[0];
        right = y[1];
#else
        const Double2 x = double2 (left, right);
        const Double2 y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        left = static_cast<float> (y[0]);
        right = static_cast<float> (y[1]);
#endif
    }

#if defined(__GNUC__)
    inline Float2 process (Float2 in) noexcept
    {
        const Double2 x = __builtin_convertvector (in, Double2);
        const Double2 y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return __builtin_convertvector (y, Float2);
    }
#endif

private:
    Biquad& section;
    const Double2 b0, b1, b2, a1, a2;
    Double2 z1, z2;
};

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
        const double x = in;
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return static_cast<float> (y);
    }

private:
    Biquad& section;
    const double b0, b1, b2, a1, a2;
    double z1, z2;
};
} // namespace vox
