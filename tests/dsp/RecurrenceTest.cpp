// The float-first recurrences: whatever the float form of a step gets wrong, and wherever, the
// confirmed values are those of the exact step, bit for bit.
#include "dsp/Recurrence.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
vox::RiseAtOnce follower()
{
    vox::RiseAtOnce f;
    f.setShare (0.0015); // the de-esser's release at 48 kHz
    return f;
}

// How the float form errs: never, at a few samples (two of them in one vector), or at every sample.
enum class Errs
{
    never,
    sometimes,
    always
};

// Inputs padded to whole vectors, as a chunk's arrays are.
std::vector<float> padded (const std::vector<float>& x)
{
    std::vector<float> in (x);
    in.resize (x.size() + vox::kVectorLanes, 0.0f);
    return in;
}

struct Confirmed
{
    std::vector<float> out;
    float state;
};

Confirmed confirmed (const std::vector<float>& x, float start, Errs errs)
{
    const int n = static_cast<int> (x.size());
    const std::vector<float> in = padded (x);
    const vox::RiseAtOnce f = follower();
    auto fast = [&] (float s, int i)
    {
        const float e = f.next (s, in[static_cast<size_t> (i)]);
        const bool wrong = errs == Errs::always || (errs == Errs::sometimes && (i == 5 || i == 12 || i == 14 || i == 100));
        return wrong ? std::nextafter (e, 100.0f) : e;
    };
    auto exactV = [&] (vox::FloatV s, int i) { return f.next (s, vox::loadFloats (in.data() + i)); };
    auto exact = [&] (float s, int i) { return f.next (s, in[static_cast<size_t> (i)]); };

    std::vector<float> out (in.size());
    float s = start;
    for (int i = 0; i < n; ++i)
        out[static_cast<size_t> (i)] = s = fast (s, i);
    const float state = vox::recurrence::confirm (start, out.data(), n, fast, exactV, exact);
    out.resize (x.size());
    return {out, state};
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::bit_cast<uint32_t> (a[i]) != std::bit_cast<uint32_t> (b[i]))
            return false;
    return true;
}
} // namespace

TEST (Recurrence, ConfirmedValuesAreThoseOfTheExactStep)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> level (0.0f, 12.0f);
    for (int n : {1, 7, 8, 9, 31, 64, 127, 128})
    {
        std::vector<float> x (static_cast<size_t> (n));
        for (float& v : x)
            v = random() % 4 == 0 ? level (random) : 0.0f; // jumps up, long releases
        const float start = level (random);

        std::vector<float> expected;
        float s = start;
        for (float v : x)
            expected.push_back (s = follower().next (s, v));

        for (Errs errs : {Errs::never, Errs::sometimes, Errs::always})
        {
            const Confirmed run = confirmed (x, start, errs);
            EXPECT_TRUE (sameBits (run.out, expected)) << "n " << n << ", errs " << static_cast<int> (errs);
            EXPECT_EQ (std::bit_cast<uint32_t> (run.state), std::bit_cast<uint32_t> (expected.back())) << "n " << n;
        }

        // The stages' own use: the float form of the step, then the check.
        const std::vector<float> in = padded (x);
        std::vector<float> out (in.size());
        const float state = follower().run (start, in.data(), out.data(), n);
        out.resize (x.size());
        EXPECT_TRUE (sameBits (out, expected)) << "n " << n;
        EXPECT_EQ (std::bit_cast<uint32_t> (state), std::bit_cast<uint32_t> (expected.back())) << "n " << n;
    }
}
