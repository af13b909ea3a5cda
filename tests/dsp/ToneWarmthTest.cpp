// Tone sections and Warmth: flat settings are bit-exact, Warmth's small-signal gain, its
// asymmetric bounds, and zero staying zero.
#include "StripHarness.h"

#include <gtest/gtest.h>

using namespace voxtest;

// Each section gets a nonzero value planted in its filter state before any audio runs. A section
// that ran with flat coefficients would let that value leak into the output or change it, so
// matching samples together with unchanged state show that the section was skipped, not merely run
// with unity gain.
TEST (Tone, FlatOrUnusedSectionsLeaveSamplesAndStateUntouched)
{
    struct Case
    {
        float body, mud, presence, air;
    };
    // A negative Mud Cut is not a boost: the section only ever cuts.
    for (const Case c : {Case{0, 0, 0, 0}, Case{0, -3, 0, 0}})
    {
        vox::Params p;
        p.body = c.body;
        p.mud = c.mud;
        p.presence = c.presence;
        p.air = c.air;
        vox::Rorad r;
        r.set (p, true);
        for (vox::Biquad* b : {&r.bodyBell, &r.mudBell, &r.presenceBell, &r.airShelf})
            b->z1[0] = b->z2[1] = 0.5; // state that must not be touched
        vox::Tone tone;
        tone.setup (p);
        const Stereo x = noise (48000.0, 1.0, 0.02, 9, false, true);
        auto chunk = std::make_unique<vox::Chunk>();
        // Only whole chunks are processed; a remainder shorter than kMaxSamples is left out, so
        // the copies below never read past the end of the noise.
        for (size_t pos = 0; pos + vox::Chunk::kMaxSamples <= x.size(); pos += vox::Chunk::kMaxSamples)
        {
            chunk->n = vox::Chunk::kMaxSamples;
            std::copy_n (x.l.begin() + static_cast<long> (pos), chunk->n, chunk->left);
            std::copy_n (x.r.begin() + static_cast<long> (pos), chunk->n, chunk->right);
            tone.process<false> (r.bodyBell, r.mudBell, r.presenceBell, r.airShelf, *chunk);
            ASSERT_TRUE (std::equal (chunk->left, chunk->left + chunk->n, x.l.begin() + static_cast<long> (pos)));
            ASSERT_TRUE (std::equal (chunk->right, chunk->right + chunk->n, x.r.begin() + static_cast<long> (pos)));
        }
        // The two slots that were not planted must still be zero, which also catches a section
        // that writes state without altering the output.
        for (vox::Biquad* b : {&r.bodyBell, &r.mudBell, &r.presenceBell, &r.airShelf})
            EXPECT_TRUE (b->z1[0] == 0.5 && b->z2[1] == 0.5 && b->z1[1] == 0.0 && b->z2[0] == 0.0);
    }
}

TEST (Tone, ActiveSectionsShapeBothChannels)
{
    const double fs = 48000.0;
    struct Case
    {
        float body, mud, presence, air;
        double hz;
    };
    // The first four cases work one section alone, the last two combine them. In the fifth, Mud is
    // -2 and must add nothing, so the expected gain at 1000 Hz is the sum of the Body, Presence
    // and Air curves.
    for (const Case c : {Case{6, 0, 0, 0, 180}, Case{0, 5, 0, 0, 380}, Case{0, 0, -4, 0, 4200}, Case{0, 0, 0, 6, 15000},
                         Case{3, -2, 3, 3, 1000}, Case{3, 4, -3, 3, 2500}})
    {
        vox::Params p = neutralParams();
        p.body = c.body;
        p.mud = c.mud;
        p.presence = c.presence;
        p.air = c.air;
        auto strip = Strip::make (fs, p);
        const vox::Rorad& r = strip->rorad;
        // The sections run in series, so their magnitudes multiply and their decibels add.
        const double expectedDb = (c.body != 0 ? magnitudeDb (r.bodyBell, c.hz, fs) : 0.0) +
                                  (c.mud > 0 ? magnitudeDb (r.mudBell, c.hz, fs) : 0.0) +
                                  (c.presence != 0 ? magnitudeDb (r.presenceBell, c.hz, fs) : 0.0) +
                                  (c.air != 0 ? magnitudeDb (r.airShelf, c.hz, fs) : 0.0);
        const Stereo in = sine (fs, c.hz, 0.002, 0.3); // below the de-esser's gate
        Stereo s = in;
        strip->run (s, p);
        // Measuring starts 0.1 s in, so the filters' start-up transient does not enter the level.
        const size_t from = static_cast<size_t> (samplesFor (0.1, fs));
        for (const auto* ch : {&s.l, &s.r})
            EXPECT_NEAR (toneDb (*ch, fs, c.hz, from, s.size()) - toneDb (in.l, fs, c.hz, from, s.size()), expectedDb,
                         0.01)
                << c.hz;
    }
}

TEST (Warmth, SmallSignalGain)
{
    struct Case
    {
        float amount;
        double gainDb;
    };
    for (const Case c : {Case{0.15f, 0.038}, Case{0.5f, 0.387}, Case{1.0f, 1.168}})
    {
        vox::Params p;
        p.warmth = c.amount;
        vox::Warmth w;
        w.setup (p);
        const float x = 1e-3f;
        // A central difference cancels the even-order part of the asymmetric curve, which a
        // one-sided quotient would count as gain. C++ leaves the order of the two calls open, so
        // this relies on process() keeping no memory between samples. A result of 1.168 dB means a
        // slope of about 1.144.
        const double slope = (static_cast<double> (w.process (x)) - w.process (-x)) / (2.0 * x);
        EXPECT_NEAR (20.0 * std::log10 (slope), c.gainDb, 2e-3) << c.amount;
    }
}

TEST (Warmth, LoudPeaksFlattenAsymmetrically)
{
    vox::Params p;
    p.warmth = 1.0f;
    vox::Warmth w;
    w.setup (p);
    // At full Warmth the output is all saturated part, bounded by about -0.269 and +0.148.
    for (float x : {2.0f, 10.0f, 1000.0f})
    {
        EXPECT_NEAR (w.process (x), 0.148f, 2e-3f) << x;
        EXPECT_NEAR (w.process (-x), -0.269f, 2e-3f) << x;
    }
    // The asymmetry must already show at half scale, not only where both sides have reached their
    // bounds.
    EXPECT_GT (std::abs (w.process (-0.5f)), std::abs (w.process (0.5f)));
}

TEST (Warmth, ZeroStaysZeroAndOffPassesExactly)
{
    for (float amount : {0.0f, 0.0011f, 0.3f, 1.0f})
    {
        vox::Params p;
        p.warmth = amount;
        vox::Warmth w;
        w.setup (p);
        // The comparison is exact because an asymmetric curve easily gains a constant offset,
        // which would turn silence into DC.
        EXPECT_EQ (w.process (0.0f), 0.0f) << amount;
    }

    // Amounts up to 0.001 do nothing in the chain.
    auto run = [] (float amount)
    {
        vox::Params p = busyParams();
        p.warmth = amount;
        auto strip = Strip::make (48000.0, p);
        Stereo s = programme (48000.0);
        strip->run (s, p);
        return s;
    };
    // The limit is inclusive: 0.001 itself must match 0 sample for sample, while 0.0011 must
    // change at least one sample.
    EXPECT_EQ (run (0.001f).l, run (0.0f).l);
    EXPECT_NE (run (0.0011f).l, run (0.0f).l);
}
