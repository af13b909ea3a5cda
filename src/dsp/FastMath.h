// Inline exponential, logarithm and tanh for the sample loop, eight lanes at a time. They work
// in double and round once, so the float results agree with the standard library's to within
// a unit in the last place, at a fraction of the cost and without calls that stall the loop.
// Every lane sees exactly the same arithmetic, and the one-value forms run the same code, so a
// sample's result never depends on the lane or the path that computed it.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if !defined(__GNUC__)
#error "The DSP code needs the GNU vector extensions (GCC or Clang)."
#endif

// These helpers are always inlined into the loops, so the calling convention of 32-byte vectors
// without AVX, which the compiler warns about, never comes into play.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vox
{
// Eight lanes of doubles, floats and 64-bit integers. Where the processor's vectors are
// narrower (SSE2, AVX2) the compiler runs each operation in pieces; every lane gets the same
// IEEE arithmetic either way, so the results do not depend on the instruction set.
inline constexpr int kVectorLanes = 8;
typedef double DoubleV __attribute__ ((vector_size (8 * kVectorLanes)));
typedef float FloatV __attribute__ ((vector_size (4 * kVectorLanes)));
typedef int64_t IntV __attribute__ ((vector_size (8 * kVectorLanes)));
typedef uint64_t UIntV __attribute__ ((vector_size (8 * kVectorLanes)));
typedef int32_t MaskV __attribute__ ((vector_size (4 * kVectorLanes))); // comparison result of FloatV

inline DoubleV toDouble (FloatV x) noexcept { return __builtin_convertvector(x, DoubleV); }
inline FloatV toFloat (DoubleV x) noexcept { return __builtin_convertvector(x, FloatV); }

inline DoubleV loadDoubles (const double* p) noexcept
{
    DoubleV v;
    std::memcpy (&v, p, sizeof v);
    return v;
}
inline FloatV loadFloats (const float* p) noexcept
{
    FloatV v;
    std::memcpy (&v, p, sizeof v);
    return v;
}
inline void store (double* p, DoubleV v) noexcept { std::memcpy (p, &v, sizeof v); }
inline void store (float* p, FloatV v) noexcept { std::memcpy (p, &v, sizeof v); }

// Lane tests of a mask. The upper half of the lanes is folded onto the lower three times, so
// lane 0 combines all eight (tested lane by lane, they take a branch per lane).
template <typename Mask, typename Combine> inline Mask foldLanes (Mask m, Combine combine) noexcept
{
    static_assert (kVectorLanes == 8);
    m = combine (m, __builtin_shufflevector (m, m, 4, 5, 6, 7, 0, 1, 2, 3));
    m = combine (m, __builtin_shufflevector (m, m, 2, 3, 0, 1, 2, 3, 0, 1));
    return combine (m, __builtin_shufflevector (m, m, 1, 0, 1, 0, 1, 0, 1, 0));
}

// True when any lane is not 0.
template <typename Mask> inline bool anyLane (Mask m) noexcept
{
    return foldLanes (m, [] (Mask a, Mask b) { return a | b; })[0] != 0;
}

// True when every lane of a mask whose set lanes all hold the same value (a comparison result,
// or the 1s of lessThan) is set.
template <typename Mask> inline bool allLanes (Mask m) noexcept
{
    return foldLanes (m, [] (Mask a, Mask b) { return a & b; })[0] != 0;
}

// Each lane's number, 0 .. kVectorLanes - 1: with a sample index added, which sample a lane holds.
inline MaskV laneNumbers() noexcept
{
    MaskV numbers{};
    for (int k = 0; k < kVectorLanes; ++k)
        numbers[k] = k;
    return numbers;
}

// Lane-wise `mask ? a : b` on floats, for a mask from a comparison (all bits set or clear per
// lane). Written as the vector conditional, which the compiler turns into blends (spelled out
// with bit operations, it takes some of them lane by lane, with branches). There is no such
// form for eight doubles: see lessThan below.
inline FloatV select (MaskV mask, FloatV a, FloatV b) noexcept { return mask ? a : b; }

// Comparisons and limits of eight doubles in integer and bit operations. Where vectors hold
// only four doubles (AVX2, SSE2), the compiler takes a comparison of eight lane by lane, with a
// branch per lane; these stay vector operations on every path. For values that are not NaN.

// 1 in each lane where a < b, else 0: the sign of a - b, which is the sign of the exact
// difference. Exact unless both are zeros (-0 - +0 is -0) or equal infinities.
inline IntV lessThan (DoubleV a, DoubleV b) noexcept { return (IntV)((UIntV)(a - b) >> 63); }

// std::clamp (v, 0.0, hi) lane by lane, for hi > 0; exact unless v is -0 (which gives +0).
inline DoubleV clampFromZero (DoubleV v, double hi) noexcept
{
    const DoubleV top = DoubleV{} + hi;
    const IntV negative = -lessThan (v, DoubleV{}), over = -lessThan (top, v); // all bits set where true
    return (DoubleV)(((IntV)v & ~(negative | over)) | ((IntV)top & over));
}

// A mask for select on floats from the 1s and 0s of lessThan.
inline MaskV floatMask (IntV ones) noexcept { return -__builtin_convertvector (ones, MaskV); }

// std::min / std::max / std::clamp lane by lane, with the same choice for NaN operands.
inline FloatV minOf (FloatV a, FloatV b) noexcept { return select (b < a, b, a); }
inline FloatV maxOf (FloatV a, FloatV b) noexcept { return select (a < b, b, a); }
inline FloatV clampOf (FloatV v, float lo, float hi) noexcept
{
    return select (v < lo, FloatV{} + lo, select (hi < v, FloatV{} + hi, v));
}
inline FloatV absOf (FloatV x) noexcept { return (FloatV)((MaskV)x & 0x7FFFFFFF); }

namespace fastmath
{
inline constexpr double kLn2 = 0.69314718055994530942;
inline constexpr double kLn2Hi = 6.93147180369123816490e-01; // kLn2 split so that e * kLn2Hi is exact
inline constexpr double kLn2Lo = 1.90821492927058770002e-10;
inline constexpr double kLog2Of10 = 3.32192809488736234787;
inline constexpr double kLog2OfE = 1.44269504088896340736;
inline constexpr double kInvLn10 = 0.43429448190325182765;
inline constexpr double kSqrt2 = 1.41421356237309504880;

// Splits 2^t into 2^k * (1 + r) with |r| < 0.42; r keeps its relative accuracy even when
// small, which gives e^x - 1 without cancellation. Valid for |t| < 1000.
inline DoubleV exp2Split (DoubleV t, DoubleV& scale) noexcept
{
    constexpr double kRoundMagic = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer
    const DoubleV shifted = t + kRoundMagic;
    const DoubleV k = shifted - kRoundMagic;
    const DoubleV y = (t - k) * kLn2; // |y| <= ln2 / 2
    // e^y - 1 = y (1 + y/2! + y^2/3! + ... + y^7/8!); what is left out stays below 3e-10 of
    // e^y, a hundredth of a float's rounding step.
    DoubleV p = DoubleV{} + 1.0 / 40320.0;
    p = p * y + 1.0 / 5040.0;
    p = p * y + 1.0 / 720.0;
    p = p * y + 1.0 / 120.0;
    p = p * y + 1.0 / 24.0;
    p = p * y + 1.0 / 6.0;
    p = p * y + 0.5;
    p = p * y + 1.0;
    // The low bits of `shifted` hold k; 2^k has k + 1023 in the exponent field.
    scale = (DoubleV)(((IntV)shifted + 1023) << 52);
    return p * y;
}

// 10^(db / 20) for gains given in dB (the division is done in float). Beyond +-6000 dB every
// gain is 0 or infinite in float; the limit there keeps 2^t within the range exp2Split takes.
// It is applied in float, where comparisons of eight lanes are native vector operations on every
// path (eight doubles exceed an AVX2 vector, and the compiler compares those lane by lane).
inline FloatV gainOfDb (FloatV db) noexcept
{
    constexpr float kLimit = 301.0f; // 301 * log2(10) = 999.9
    const DoubleV t = toDouble (clampOf (db / 20.0f, -kLimit, kLimit)) * kLog2Of10;
    DoubleV scale;
    const DoubleV r = exp2Split (t, scale);
    return toFloat (scale + scale * r);
}

// Natural logarithm of positive, finite, normal doubles.
inline DoubleV ln (DoubleV x) noexcept
{
    constexpr int64_t kTwoTo52Bits = 0x4330000000000000ll; // 2^52: its low mantissa bits hold an integer
    constexpr int64_t kMantissaBits = 0x000FFFFFFFFFFFFFll;
    constexpr int64_t kSqrt2Mantissa = std::bit_cast<int64_t> (kSqrt2) & kMantissaBits;
    const IntV bits = (IntV)x;
    const IntV mantissa = bits & kMantissaBits;
    // x = 2^e * m with m in [1, 2); where m exceeds sqrt(2), m / 2 and e + 1 instead. Which lanes
    // those are follows from the mantissa bits in integer arithmetic (1 or 0 per lane): a
    // comparison of eight doubles would be taken lane by lane where vectors hold only four.
    const IntV high = (IntV)((UIntV)(kSqrt2Mantissa - mantissa) >> 63);
    const IntV exponentField = (IntV)((UIntV)bits >> 52) + high;
    const DoubleV e = ((DoubleV)(exponentField | kTwoTo52Bits) - 4503599627370496.0) - 1023.0;
    const DoubleV m = (DoubleV)(mantissa | ((1023 - high) << 52));
    // ln m = 2 atanh s with s = (m - 1) / (m + 1), |s| <= 0.1716; what is left out of the
    // series stays below 3e-9 of ln m, far below a float's rounding step.
    const DoubleV s = (m - 1.0) / (m + 1.0), s2 = s * s;
    DoubleV p = DoubleV{} + 1.0 / 9.0;
    p = p * s2 + 1.0 / 7.0;
    p = p * s2 + 1.0 / 5.0;
    p = p * s2 + 1.0 / 3.0;
    const DoubleV lnM = 2.0 * s + 2.0 * s * s2 * p;
    return e * kLn2Hi + (e * kLn2Lo + lnM);
}

inline DoubleV log10 (DoubleV x) noexcept { return ln (x) * kInvLn10; }

inline FloatV log10 (FloatV x) noexcept { return toFloat (ln (toDouble (x)) * kInvLn10); }

inline FloatV tanh (FloatV z) noexcept
{
    // |z| and the limit 20 are exact in float, so the limit is taken there (see gainOfDb).
    const DoubleV a = toDouble (minOf (absOf (z), FloatV{} + 20.0f));
    DoubleV scale;
    const DoubleV r = exp2Split (2.0 * a * kLog2OfE, scale);
    // e^(2a) - 1. Where scale is 1 this is 0 + r, which is r itself: r is never -0 here.
    const DoubleV em1 = (scale - 1.0) + scale * r;
    const DoubleV t = em1 / (em1 + 2.0);
    const FloatV f = toFloat (t);
    return select (z < 0.0f, -f, f);
}

// One value at a time, through the same code.
inline float gainOfDb (float db) noexcept { return gainOfDb (FloatV{} + db)[0]; }
inline double log10 (double x) noexcept { return log10 (DoubleV{} + x)[0]; }
inline float log10 (float x) noexcept { return log10 (FloatV{} + x)[0]; }
inline float tanh (float z) noexcept { return tanh (FloatV{} + z)[0]; }
} // namespace fastmath
} // namespace vox

#pragma GCC diagnostic pop
