// Inline exponential, logarithm and tanh for the sample loop. They work in double and round
// once, so the float results agree with the standard library's to within a unit in the last
// place, at a fraction of the cost and without calls that stall the loop.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vox::fastmath
{
inline constexpr double kLn2 = 0.69314718055994530942;
inline constexpr double kLn2Hi = 6.93147180369123816490e-01; // kLn2 split so that e * kLn2Hi is exact
inline constexpr double kLn2Lo = 1.90821492927058770002e-10;
inline constexpr double kLog2Of10 = 3.32192809488736234787;
inline constexpr double kLog2OfE = 1.44269504088896340736;
inline constexpr double kInvLn10 = 0.43429448190325182765;
inline constexpr double kSqrt2 = 1.41421356237309504880;

// 2^k for an integral k well inside the normal range.
inline double powerOfTwo (double k) noexcept
{
    const auto bits = static_cast<uint64_t> (static_cast<int64_t> (k) + 1023) << 52;
    double d;
    std::memcpy (&d, &bits, sizeof d);
    return d;
}

// Splits 2^t into 2^k * (1 + r) with |r| < 0.42; r is exact to double precision even when
// small, which gives e^x - 1 without cancellation. Valid for |t| < 1000.
inline double exp2Split (double t, double& scale) noexcept
{
    constexpr double kRoundMagic = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer
    const double k = (t + kRoundMagic) - kRoundMagic;
    const double y = (t - k) * kLn2; // |y| <= ln2 / 2
    // e^y - 1 = y (1 + y/2! + y^2/3! + ... + y^10/11!), truncation below 1e-17.
    double p = 1.0 / 39916800.0;
    p = p * y + 1.0 / 3628800.0;
    p = p * y + 1.0 / 362880.0;
    p = p * y + 1.0 / 40320.0;
    p = p * y + 1.0 / 5040.0;
    p = p * y + 1.0 / 720.0;
    p = p * y + 1.0 / 120.0;
    p = p * y + 1.0 / 24.0;
    p = p * y + 1.0 / 6.0;
    p = p * y + 0.5;
    p = p * y + 1.0;
    scale = powerOfTwo (k);
    return p * y;
}

// 10^(db / 20) as a float, for a gain given in dB (the division is done in float).
inline float gainOfDb (float db) noexcept
{
    const double t = std::clamp (static_cast<double> (db / 20.0f) * kLog2Of10, -1000.0, 1000.0);
    double scale;
    const double r = exp2Split (t, scale);
    return static_cast<float> (scale + scale * r);
}

// Natural logarithm of a positive, finite, normal double.
inline double ln (double x) noexcept
{
    uint64_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    double e = static_cast<double> (static_cast<int64_t> (bits >> 52) - 1023);
    bits = (bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull;
    double m;
    std::memcpy (&m, &bits, sizeof m);
    if (m > kSqrt2)
    {
        m *= 0.5;
        e += 1.0;
    }
    // ln m = 2 atanh s with s = (m - 1) / (m + 1), |s| <= 0.1716.
    const double s = (m - 1.0) / (m + 1.0), s2 = s * s;
    double p = 1.0 / 17.0;
    p = p * s2 + 1.0 / 15.0;
    p = p * s2 + 1.0 / 13.0;
    p = p * s2 + 1.0 / 11.0;
    p = p * s2 + 1.0 / 9.0;
    p = p * s2 + 1.0 / 7.0;
    p = p * s2 + 1.0 / 5.0;
    p = p * s2 + 1.0 / 3.0;
    const double lnM = 2.0 * s + 2.0 * s * s2 * p;
    return e * kLn2Hi + (e * kLn2Lo + lnM);
}

inline double log10 (double x) noexcept { return ln (x) * kInvLn10; }

inline float log10 (float x) noexcept { return static_cast<float> (ln (static_cast<double> (x)) * kInvLn10); }

inline float tanh (float z) noexcept
{
    const double a = std::min (std::abs (static_cast<double> (z)), 20.0);
    double scale;
    const double r = exp2Split (2.0 * a * kLog2OfE, scale);
    const double em1 = scale == 1.0 ? r : (scale - 1.0) + scale * r; // e^(2a) - 1
    const double t = em1 / (em1 + 2.0);
    return static_cast<float> (z < 0.0f ? -t : t);
}
} // namespace vox::fastmath
