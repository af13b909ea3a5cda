// The lane-wise choices of the vector helpers: each lane picks exactly what the standard
// library's scalar form picks, bit for bit, for signed zeros, infinities and NaN too.
#include "dsp/FastMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <climits>
#include <cmath>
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
    const vox::FloatV fa = floats (kA), fb = floats (kB);
    const vox::FloatV chosen = vox::select (fa < fb, fa, fb);
    for (int k = 0; k < vox::kVectorLanes; ++k)
    {
        const float expected = fa[k] < fb[k] ? fa[k] : fb[k];
        EXPECT_EQ (bits (chosen[k]), bits (expected)) << "lane " << k;
    }
}

TEST (FastMath, MinMaxClampChooseAsTheStandardLibrary)
{
    const vox::FloatV fa = floats (kA), fb = floats (kB);
    const vox::FloatV lo = vox::minOf (fa, fb), hi = vox::maxOf (fa, fb), clamped = vox::clampOf (fa, -1.0f, 2.0f);
    for (int k = 0; k < vox::kVectorLanes; ++k)
    {
        EXPECT_EQ (bits (lo[k]), bits (std::min (fa[k], fb[k]))) << "lane " << k;
        EXPECT_EQ (bits (hi[k]), bits (std::max (fa[k], fb[k]))) << "lane " << k;
        EXPECT_EQ (bits (clamped[k]), bits (std::clamp (fa[k], -1.0f, 2.0f))) << "lane " << k;
    }
}

// The comparison and limit written in integer and bit operations agree with the plain ones,
// bit for bit, for every value they are used with: ordinary values, ties, zeros against the
// smallest denormals, differences that overflow, infinities.
TEST (FastMath, ComparisonsInIntegerOperationsAgreeWithThePlainOnes)
{
    constexpr double kTiny = std::numeric_limits<double>::denorm_min();
    constexpr double kLeft[vox::kVectorLanes] = {1.0, 2.0, -2.5, 0.0, -kTiny, 1e308, -kInf, 5.0};
    constexpr double kRight[vox::kVectorLanes] = {2.0, 1.0, -2.5, kTiny, 0.0, -1e308, 5.0, kInf};
    const vox::IntV less = vox::lessThan (doubles (kLeft), doubles (kRight));
    const vox::MaskV mask = vox::floatMask (less);
    for (int k = 0; k < vox::kVectorLanes; ++k)
    {
        EXPECT_EQ (less[k], kLeft[k] < kRight[k] ? 1 : 0) << "lane " << k;
        EXPECT_EQ (mask[k], kLeft[k] < kRight[k] ? -1 : 0) << "lane " << k;
    }

    constexpr double kValues[vox::kVectorLanes] = {-3.0, 0.0, 0.5, 1.0, 1.0000000000000002, kInf, -kInf, kTiny};
    const vox::DoubleV clamped = vox::clampFromZero (doubles (kValues), 1.0);
    for (int k = 0; k < vox::kVectorLanes; ++k)
        EXPECT_EQ (bits (clamped[k]), bits (std::clamp (kValues[k], 0.0, 1.0))) << "lane " << k;
}

namespace
{
// Distance in float steps between two finite floats.
int64_t ulpsApart (float a, float b)
{
    auto ordered = [] (float x)
    {
        const int64_t i = static_cast<int32_t> (bits (x));
        return i < 0 ? static_cast<int64_t> (INT32_MIN) - i : i;
    };
    return std::abs (ordered (a) - ordered (b));
}
} // namespace

// The inline exponential, logarithm and tanh give float results within one float step of the
// standard library's double results rounded to float, over the ranges the chain uses.
TEST (FastMath, StaysWithinAFloatStepOfTheStandardLibrary)
{
    int64_t worstGain = 0, worstLog = 0, worstTanh = 0;
    double worstLogDouble = 0.0;
    for (int k = 0; k <= 240000; ++k)
    {
        const float db = -140.0f + 0.001f * static_cast<float> (k);
        const auto expected = static_cast<float> (std::pow (10.0, static_cast<double> (db / 20.0f)));
        worstGain = std::max (worstGain, ulpsApart (vox::fastmath::gainOfDb (db), expected));
    }
    for (int k = 0; k <= 200000; ++k)
    {
        const double x = std::pow (10.0, -12.0 + 16.0 * k / 200000.0) * (1.0 + 1e-7 * (k % 7));
        const auto xf = static_cast<float> (x);
        worstLog = std::max (worstLog, ulpsApart (vox::fastmath::log10 (xf), static_cast<float> (std::log10 (static_cast<double> (xf)))));
        const double exact = std::log10 (x);
        worstLogDouble = std::max (worstLogDouble, std::abs (vox::fastmath::log10 (x) - exact) / std::max (1.0, std::abs (exact)));
    }
    for (int k = -300000; k <= 300000; ++k)
    {
        const float z = 1e-4f * static_cast<float> (k);
        worstTanh = std::max (worstTanh, ulpsApart (vox::fastmath::tanh (z), static_cast<float> (std::tanh (static_cast<double> (z)))));
    }
    EXPECT_LE (worstGain, 1);
    EXPECT_LE (worstLog, 1);
    EXPECT_LE (worstTanh, 1);
    EXPECT_LT (worstLogDouble, 1e-9); // the double form, for levels in dB
}
