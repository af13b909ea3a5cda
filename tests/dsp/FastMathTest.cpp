// The lane-wise choices of the vector helpers: each lane picks exactly what the standard
// library's scalar form picks, bit for bit, for signed zeros, infinities and NaN too.
#include "dsp/FastMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

namespace
{
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Eight pairs that cover ordinary values, ties, signed zeros, infinities and NaN on either side.
constexpr double kA[vox::kVectorLanes] = {1.0, -2.5, 0.0, -0.0, kInf, kNaN, 3.0, -kInf};
constexpr double kB[vox::kVectorLanes] = {2.0, -2.5, -0.0, 0.0, 7.0, 1.0, kNaN, -1.0};

vox::DoubleV doubles (const double* x)
{
    vox::DoubleV v;
    for (int k = 0; k < vox::kVectorLanes; ++k)
        v[k] = x[k];
    return v;
}

vox::FloatV floats (const double* x)
{
    vox::FloatV v;
    for (int k = 0; k < vox::kVectorLanes; ++k)
        v[k] = static_cast<float> (x[k]);
    return v;
}

uint64_t bits (double x) { return std::bit_cast<uint64_t> (x); }
uint32_t bits (float x) { return std::bit_cast<uint32_t> (x); }
} // namespace

TEST (FastMath, SelectTakesEachLaneFromTheChosenSide)
{
    const vox::DoubleV a = doubles (kA), b = doubles (kB);
    const vox::IntV mask = a < b;
    const vox::DoubleV chosen = vox::select (mask, a, b);
    const vox::FloatV fa = floats (kA), fb = floats (kB);
    const vox::FloatV chosenF = vox::select (fa < fb, fa, fb);
    for (int k = 0; k < vox::kVectorLanes; ++k)
    {
        const double expected = kA[k] < kB[k] ? kA[k] : kB[k];
        EXPECT_EQ (bits (chosen[k]), bits (expected)) << "lane " << k;
        const float expectedF = fa[k] < fb[k] ? fa[k] : fb[k];
        EXPECT_EQ (bits (chosenF[k]), bits (expectedF)) << "lane " << k;
    }
}

TEST (FastMath, MinMaxClampChooseAsTheStandardLibrary)
{
    const vox::DoubleV a = doubles (kA), b = doubles (kB);
    const vox::DoubleV lo = vox::minOf (a, b), hi = vox::maxOf (a, b), clamped = vox::clampOf (a, -1.0, 2.0);
    const vox::FloatV fa = floats (kA), fb = floats (kB);
    const vox::FloatV loF = vox::minOf (fa, fb), hiF = vox::maxOf (fa, fb);
    for (int k = 0; k < vox::kVectorLanes; ++k)
    {
        EXPECT_EQ (bits (lo[k]), bits (std::min (kA[k], kB[k]))) << "lane " << k;
        EXPECT_EQ (bits (hi[k]), bits (std::max (kA[k], kB[k]))) << "lane " << k;
        EXPECT_EQ (bits (clamped[k]), bits (std::clamp (kA[k], -1.0, 2.0))) << "lane " << k;
        EXPECT_EQ (bits (loF[k]), bits (std::min (fa[k], fb[k]))) << "lane " << k;
        EXPECT_EQ (bits (hiF[k]), bits (std::max (fa[k], fb[k]))) << "lane " << k;
    }
}
