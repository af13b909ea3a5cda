// Output stage and its ramps: ramp shapes and lengths, Mix, Compare, Output, and Gain Match
// with its limits, freezing and readout.
#include "StripHarness.h"

#include <gtest/gtest.h>

using namespace voxtest;

// The linear ramp adds equal steps, here 1 / 4 = 0.25, and the multiplicative one multiplies by
// equal factors, here the fourth root of 16, which is 2. The fifth linear value checks that the
// ramp stays on its target.
TEST (Smoother, RampsReachTargetExactlyAfterTheirLength)
{
    vox::LinearSmoother lin;
    lin.reset (4);
    lin.setCurrentAndTarget (0.0f);
    lin.setTarget (1.0f);
    for (float expected : {0.25f, 0.5f, 0.75f, 1.0f, 1.0f})
        EXPECT_FLOAT_EQ (lin.next(), expected);
    EXPECT_FALSE (lin.isSmoothing());

    vox::MultiplicativeSmoother mul;
    EXPECT_EQ (mul.next(), 1.0f);
    mul.reset (4);
    mul.setTarget (16.0f);
    for (float expected : {2.0f, 4.0f, 8.0f})
        EXPECT_NEAR (mul.next(), expected, 1e-5f);
    // Compared exactly: the last step has to land on the target itself, without the rounding of
    // repeated multiplication.
    EXPECT_EQ (mul.next(), 16.0f);

    // A new target starts a fresh ramp from wherever the value is.
    lin.setTarget (0.0f);
    lin.next();
    // The value is 0.75 here, one step down from 1. The new ramp covers 1.25 in four steps of
    // 0.3125, which gives 1.0625 first.
    lin.setTarget (2.0f);
    for (float expected : {1.0625f, 1.375f, 1.6875f, 2.0f})
        EXPECT_FLOAT_EQ (lin.next(), expected);
}

TEST (Smoother, NearlyEqualTargetsAndZeroLengthRamps)
{
    vox::LinearSmoother s;
    s.reset (100);
    s.setCurrentAndTarget (1.0f);
    // One epsilon away counts as already there and starts no ramp; four epsilons do.
    s.setTarget (1.0f + std::numeric_limits<float>::epsilon());
    EXPECT_FALSE (s.isSmoothing());
    s.setTarget (1.0f + 4.0f * std::numeric_limits<float>::epsilon());
    EXPECT_TRUE (s.isSmoothing());

    vox::LinearSmoother tiny;
    tiny.reset (100);
    // Half the smallest normal float is a denormal, and a target that small starts no ramp either
    // on a smoother that was given no value.
    tiny.setTarget (std::numeric_limits<float>::min() / 2.0f);
    EXPECT_FALSE (tiny.isSmoothing());

    vox::LinearSmoother instant;
    // With a length of zero there are no steps to spread the change over, so the target applies at
    // once.
    instant.reset (0);
    instant.setTarget (0.7f);
    EXPECT_FALSE (instant.isSmoothing());
    EXPECT_EQ (instant.next(), 0.7f);
}

namespace
{
// Constant signals, so each sample shows the blend of the ramps directly.
struct Block
{
    std::vector<float> wetL, wetR, dryL, dryR;
    // All four buffers share one length. The output stage writes its result over wetL and wetR, so
    // a block is good for one call, and loops build a new one each time.
    Block (int n, float wet, float dry) : wetL (n, wet), wetR (n, wet), dryL (n, dry), dryR (n, dry) {}
    float process (vox::OutputStage& o, const vox::OutputSettings& s)
    {
        return o.process (wetL.data(), wetR.data(), dryL.data(), dryR.data(), static_cast<int> (wetL.size()), s);
    }
};
} // namespace

TEST (OutputStage, CompareCrossfadesLinearlyIn20Ms)
{
    for (double fs : {44100.0, 48000.0})
    {
        vox::OutputStage o;
        vox::OutputSettings s;
        // Prepared with Compare off, so the switch made afterwards has to ramp.
        o.prepare (fs, s);
        const int ramp = static_cast<int> (0.02 * fs);
        s.compare = true;
        // Wet is 0 and dry is 1, so each output sample is the position of the crossfade itself.
        // The 10 extra samples show that it stays at the end.
        Block on (ramp + 10, 0.0f, 1.0f);
        on.process (o, s);
        // The ramp moves before the first sample is output, so sample i stands at (i + 1) / ramp.
        for (int i = 0; i < ramp + 10; i += 37)
            EXPECT_NEAR (on.wetL[static_cast<size_t> (i)], std::min (1.0, (i + 1.0) / ramp), 1e-5) << fs << " " << i;
        EXPECT_EQ (on.wetR.back(), 1.0f);

        s.compare = false;
        Block off (ramp, 0.0f, 1.0f);
        off.process (o, s);
        EXPECT_NEAR (off.wetL[static_cast<size_t> (ramp / 2 - 1)], 0.5, 1e-5);
        EXPECT_EQ (off.wetL.back(), 0.0f);
    }
}

TEST (OutputStage, MixAndOutputRampIn30Ms)
{
    const double fs = 48000.0;
    vox::OutputStage o;
    vox::OutputSettings s;
    s.mix = 100.0f;
    s.output = 0.0f;
    o.prepare (fs, s);
    s.mix = 0.0f;
    s.output = -6.0f;
    // 30 ms at 48 kHz is 1440 samples, followed by 100 at the final settings.
    Block b (1440 + 100, 0.3f, 0.8f);
    b.process (o, s);
    // About 0.501. The gain ramps linearly, not in dB, so half way it is about 0.751; times the
    // even blend of 0.55 that gives about 0.413.
    const float gain = std::pow (10.0f, -6.0f / 20.0f);
    // Half way through both ramps: an even blend at the mean of the two gains.
    EXPECT_NEAR (b.wetL[719], 0.5f * (0.3f + 0.8f) * 0.5f * (1.0f + gain), 1e-4f);
    EXPECT_NEAR (b.wetL[1439], 0.8f * gain, 1e-6f);
    EXPECT_NEAR (b.wetR.back(), 0.8f * gain, 1e-6f);
}

TEST (OutputStage, GainMatchFollowsLongTermLevelsWithin24Db)
{
    const double fs = 48000.0;
    struct Case
    {
        float wetToDryDb, expectedDb;
    };
    // The gain is the opposite of the wet-to-dry difference. The 30 dB cases run into the limit of
    // 24, the others lie inside it.
    for (const Case c : {Case{-30, 24}, Case{30, -24}, Case{-6, 6}, Case{10, -10}})
    {
        vox::OutputStage o;
        vox::OutputSettings s;
        s.gainMatch = true;
        o.prepare (fs, s);
        const float dry = 0.1f, wet = dry * std::pow (10.0f, c.wetToDryDb / 20.0f);
        float readout = 0.0f;
        Block b (512, wet, dry);
        for (int k = 0; k < 60; ++k) // 0.64 s: the 0.3 s ramp has ended
        {
            b = Block (512, wet, dry);
            readout = b.process (o, s);
        }
        EXPECT_NEAR (readout, c.expectedDb, 1e-3) << c.wetToDryDb;
        // Divides by the original wet level, since the buffer now holds the output; this checks
        // the gain applied, not just the one reported.
        EXPECT_NEAR (20.0 * std::log10 (b.wetL.back() / wet), c.expectedDb, 1e-3) << c.wetToDryDb;
    }
}

TEST (OutputStage, GainMatchFreezesOnQuietInput)
{
    vox::OutputStage o;
    vox::OutputSettings s;
    s.gainMatch = true;
    o.prepare (48000.0, s);
    for (int k = 0; k < 60; ++k)
        Block (512, 0.05f, 0.1f).process (o, s);
    // Wet at half the dry level has settled on a gain of 2, or 6.0206 dB, and that must survive
    // the quiet passage.
    const double dryPower = o.matchDryPower, wetPower = o.matchWetPower;
    // Input near -80 dBFS while the processed signal is loud: the averages and the gain hold.
    float readout = 0.0f;
    // 200 blocks last about 2.1 s. The averages are compared exactly, so even a slight update in
    // that time would show.
    for (int k = 0; k < 200; ++k)
        readout = Block (512, 0.5f, 1e-4f).process (o, s);
    EXPECT_EQ (o.matchDryPower, dryPower);
    EXPECT_EQ (o.matchWetPower, wetPower);
    EXPECT_NEAR (readout, 6.0206, 1e-3);
}

TEST (OutputStage, GainMatchOffOrListeningReadsZeroAndGlidesToUnity)
{
    struct Case
    {
        bool gainMatchOn;
        bool listen;
    };
    // Gain Match can end in two ways: switched off, or still on while listening.
    for (const Case c : {Case{false, false}, Case{true, true}})
    {
        const double fs = 48000.0;
        vox::OutputStage o;
        vox::OutputSettings s;
        s.gainMatch = true;
        o.prepare (fs, s);
        for (int k = 0; k < 60; ++k)
            Block (512, 0.025f, 0.1f).process (o, s);
        // Wet is a quarter of dry, so the glide starts at a gain of 4, passes 2 half way and ends
        // at 1.
        ASSERT_NEAR (o.matchSmooth.getCurrent(), 4.0f, 1e-4f);

        s.gainMatch = c.gainMatchOn;
        s.listen = c.listen;
        s.mix = 30.0f; // listening forces 100%
        const float before = o.matchSmooth.getCurrent();
        Block first (7200, 0.025f, 0.1f); // 0.15 s: half of the gain's ramp
        // The readout drops to zero at once, although the gain itself is still gliding.
        EXPECT_EQ (first.process (o, s), 0.0f);
        // Multiplicative: half way in time is half way in dB.
        EXPECT_NEAR (std::log (o.matchSmooth.getCurrent()), 0.5 * std::log (before), 1e-3);
        Block second (7200, 0.025f, 0.1f);
        EXPECT_EQ (second.process (o, s), 0.0f);
        EXPECT_EQ (o.matchSmooth.getCurrent(), 1.0f);
        // Without listening the mix of 30 applies, and the output would be 0.3 * 0.025 + 0.7 * 0.1
        // = 0.0775.
        if (c.listen)
            EXPECT_EQ (second.wetL.back(), 0.025f);
    }
}

TEST (OutputStage, CompareOutputsDryAtOutputGainWithoutGainMatch)
{
    vox::OutputStage o;
    vox::OutputSettings s;
    s.gainMatch = true;
    s.compare = true;
    s.output = 4.0f;
    // All settings are in place before the prepare, so no ramp runs and the first block must
    // already be right.
    o.prepare (48000.0, s);
    for (int k = 0; k < 60; ++k)
    {
        Block b (512, 0.01f, 0.2f);
        b.process (o, s);
        // Dry 0.2 at +4 dB gives about 0.317. Wet is 26 dB lower, so Gain Match is heading for a
        // large boost that must not reach the dry signal in any of the blocks.
        EXPECT_FLOAT_EQ (b.wetL.back(), 0.2f * std::pow (10.0f, 4.0f / 20.0f));
    }
}
