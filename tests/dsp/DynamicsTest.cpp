// De-esser and compressor: depth limits, gates, ballistics, the split band, the listen signal,
// the gain computer's knee and the make-up gain.
#include "StripHarness.h"

#include <gtest/gtest.h>

using namespace voxtest;

namespace
{
vox::Params deEssOnly (float amount)
{
    vox::Params p = neutralParams();
    p.ess = amount;
    return p;
}

float maxOf (const std::vector<float>& v) { return *std::max_element (v.begin(), v.end()); }

// Reduction of a compressor fed one second of a constant level on both channels.
float steadyReduction (const vox::Params& p, float level)
{
    vox::Compressor comp;
    comp.setup (p, 48000.0);
    auto chunk = std::make_unique<vox::Chunk>();
    for (int k = 0; k < 48000 / vox::Chunk::kMaxSamples; ++k)
    {
        chunk->n = vox::Chunk::kMaxSamples;
        std::fill_n (chunk->left, chunk->n, level);
        std::fill_n (chunk->right, chunk->n, level);
        comp.process<false> (*chunk);
    }
    return comp.compDb;
}
} // namespace

TEST (DeEsser, DepthIsLimitedByAmount)
{
    const double fs = 48000.0;
    struct Case
    {
        float amount;
        float ceilingDb;
    };
    // A 10 kHz tone is all detector band, so the reduction runs into the ceiling.
    for (const Case c : {Case{0.4f, 8.0f}, Case{0.7f, 11.0f}, Case{1.0f, 14.0f}})
    {
        const vox::Params p = deEssOnly (c.amount);
        auto strip = Strip::make (fs, p);
        Stereo s = sine (fs, 10000.0, 0.25, 0.3);
        std::vector<float> reduction;
        strip->runEach (s, p, [&] (size_t) { reduction.push_back (strip->chain.essDb); });
        EXPECT_FLOAT_EQ (maxOf (reduction), c.ceilingDb) << c.amount;
        EXPECT_EQ (strip->rorad.deEssGrDb.load(), strip->chain.essDb);
        // The reduction is met in full within a millisecond of the onset.
        EXPECT_GT (*std::max_element (reduction.begin(), reduction.begin() + samplesFor (0.001, fs)),
                   c.ceilingDb - 0.1f);
    }

    // At amount 0 it still works, up to 4 dB.
    const vox::Params p = deEssOnly (0.0f);
    auto strip = Strip::make (fs, p);
    Stereo s = sine (fs, 10000.0, 0.25, 0.3);
    std::vector<float> reduction;
    strip->runEach (s, p, [&] (size_t) { reduction.push_back (strip->chain.essDb); });
    EXPECT_GT (maxOf (reduction), 1.0f);
    EXPECT_LE (maxOf (reduction), 4.0f);
}

TEST (DeEsser, QuietDetectorBandNeverReduces)
{
    const double fs = 48000.0;
    for (float amount : {0.0f, 0.4f, 1.0f})
    {
        const vox::Params p = deEssOnly (amount);
        auto strip = Strip::make (fs, p);
        Stereo s = sine (fs, 10000.0, 0.002, 0.3); // -54 dBFS peak
        std::vector<float> reduction;
        strip->runEach (s, p, [&] (size_t) { reduction.push_back (strip->chain.essDb); });
        EXPECT_EQ (maxOf (reduction), 0.0f) << amount;
    }
}

TEST (DeEsser, ReleasesInAbout14MsAtAnyRate)
{
    for (double fs : {22050.0, 48000.0, 96000.0})
    {
        const vox::Params p = deEssOnly (0.4f);
        auto strip = Strip::make (fs, p);
        strip->chain.deEsser.essDb = 8.0f;
        Stereo s = silence (fs, 0.0139);
        strip->run (s, p);
        EXPECT_NEAR (strip->chain.essDb / 8.0f, std::exp (-1.0), 0.01) << fs;
    }
}

TEST (DeEsser, OnlyTheBandAboveTheFrequencyIsTurnedDown)
{
    const double fs = 48000.0;
    const vox::Params p = deEssOnly (1.0f);
    auto strip = Strip::make (fs, p);
    const Stereo low = sine (fs, 300.0, 0.05, 0.5), high = sine (fs, 12000.0, 0.3, 0.5);
    Stereo s = low;
    for (size_t i = 0; i < s.size(); ++i)
        s.l[i] = s.r[i] = low.l[i] + high.l[i];
    strip->run (s, p);
    const size_t from = static_cast<size_t> (samplesFor (0.1, fs)), to = s.size();
    EXPECT_GT (strip->chain.essDb, 10.0f);
    EXPECT_NEAR (toneDb (s.l, fs, 300.0, from, to), toneDb (low.l, fs, 300.0, from, to), 0.05);
    EXPECT_LT (toneDb (s.l, fs, 12000.0, from, to), toneDb (high.l, fs, 12000.0, from, to) - 3.0);
}

TEST (DeEsser, ListenPlaysOnlyWhatIsRemovedAndBypassesTheRest)
{
    const double fs = 48000.0;
    // Without sibilance nothing is removed: silence, once the onset has passed.
    {
        vox::Params p = busyParams();
        p.essListen = true;
        auto strip = Strip::make (fs, p);
        Stereo s = sine (fs, 200.0, 0.3, 0.6);
        strip->run (s, p);
        const auto from = static_cast<long> (samplesFor (0.3, fs));
        EXPECT_EQ (strip->chain.essDb, 0.0f);
        for (const auto* ch : {&s.l, &s.r})
            EXPECT_TRUE (std::all_of (ch->begin() + from, ch->end(), [] (float x) { return x == 0.0f; }));
    }
    // With sibilance the listen signal does not depend on the compressor, tone, Warmth or De-Breath.
    auto listenTo = [&] (vox::Params p)
    {
        p.essListen = true;
        auto strip = Strip::make (fs, p);
        Stereo s = programme (fs);
        strip->run (s, p);
        return s;
    };
    vox::Params a = busyParams (true), b = busyParams (false);
    b.comp = 0.0f;
    b.warmth = 0.9f;
    b.body = -4.0f;
    b.air = 0.0f;
    b.breath = 0.0f;
    const Stereo la = listenTo (a), lb = listenTo (b);
    EXPECT_GT (rmsDb (la.l), -60.0);
    EXPECT_EQ (la.l, lb.l);
    EXPECT_EQ (la.r, lb.r);
}

TEST (Compressor, MakeUpGainFollowsAmountAndStyle)
{
    const double fs = 48000.0;
    struct Case
    {
        float amount;
        bool opto;
        double makeUpDb;
    };
    for (const Case c : {Case{0.0011f, true, 0.0}, Case{0.0011f, false, 0.0}, Case{0.4f, true, 1.2474},
                         Case{0.4f, false, 1.232}, Case{1.0f, true, 7.28}, Case{1.0f, false, 7.9625}})
    {
        vox::Params p = neutralParams();
        p.comp = c.amount;
        p.opto = c.opto;
        auto strip = Strip::make (fs, p);
        // Far below any threshold: only the make-up gain acts.
        const Stereo in = sine (fs, 1000.0, 0.001, 0.2);
        Stereo s = in;
        strip->run (s, p);
        EXPECT_EQ (strip->chain.compDb, 0.0f);
        EXPECT_NEAR (rmsDb (s.l, 4800) - rmsDb (in.l, 4800), c.makeUpDb, 1e-3) << c.amount << " opto " << c.opto;
    }
}

TEST (Compressor, AtOrBelowMinimumAmountNothingIsApplied)
{
    const double fs = 48000.0;
    auto run = [&] (float amount)
    {
        vox::Params p = neutralParams();
        p.comp = amount;
        auto strip = Strip::make (fs, p);
        Stereo s = programme (fs);
        strip->run (s, p);
        return s;
    };
    const Stereo off = run (0.0f);
    EXPECT_EQ (run (0.001f).l, off.l);
    EXPECT_NE (run (0.0011f).l, off.l);
}

// A constant level reaches the detector unchanged when everything before it is out of the way.
struct GainComputerCase
{
    bool opto;
    float overThresholdDb; // detector level relative to the threshold
    float expectedDb;      // from the ratio and knee of the style
};

TEST (Compressor, KneeAndSlope)
{
    // Amount 0.4: Opto ratio 3.2 (slope 0.6875), 10 dB knee; FET ratio 5 (slope 0.8), 4 dB knee.
    const float so = 0.6875f, sf = 0.8f;
    const GainComputerCase cases[] = {
        {false, -2.1f, 0.0f}, {false, 0.0f, sf * 4.0f / 8.0f},  {false, 2.0f, sf * 2.0f}, {false, 5.0f, sf * 5.0f},
        {true, -5.1f, 0.0f},  {true, 0.0f, so * 25.0f / 20.0f}, {true, 5.0f, so * 5.0f},  {true, 12.0f, so * 12.0f},
    };
    for (const GainComputerCase& c : cases)
    {
        vox::Params p = neutralParams();
        p.comp = 0.4f;
        p.opto = c.opto;
        const float threshold = p.target + 8.0f - 18.0f * p.comp;
        // Opto reads the two channels' RMS lifted by 1.41; FET reads the peak.
        const float level = std::pow (10.0f, (threshold + c.overThresholdDb) / 20.0f) / (c.opto ? 1.41f : 1.0f);
        EXPECT_NEAR (steadyReduction (p, level), c.expectedDb, 2e-3)
            << "opto " << c.opto << " over " << c.overThresholdDb;
    }
}

TEST (Compressor, ThresholdMovesWithTargetLevel)
{
    for (bool opto : {true, false})
        for (float shift : {-6.0f, 6.0f})
        {
            auto reductionAt = [&] (float target, float levelDb)
            {
                vox::Params p = neutralParams();
                p.comp = 0.6f;
                p.opto = opto;
                p.target = target;
                return steadyReduction (p, std::pow (10.0f, levelDb / 20.0f));
            };
            const float base = reductionAt (-18.0f, -12.0f);
            EXPECT_GT (base, 1.0f);
            EXPECT_NEAR (reductionAt (-18.0f + shift, -12.0f + shift), base, 1e-3f) << opto << " " << shift;
        }
}

TEST (Compressor, OptoReductionLingersAfterLoudPassage)
{
    const double fs = 48000.0;
    for (bool opto : {true, false})
    {
        vox::Params p = neutralParams();
        p.comp = 0.8f;
        p.opto = opto;
        auto strip = Strip::make (fs, p);
        Stereo loud = sine (fs, 300.0, 0.9, 0.5);
        strip->run (loud, p);
        const float heavy = strip->chain.compDb;
        ASSERT_GT (heavy, 8.0f);

        Stereo quiet = sine (fs, 300.0, 0.0005, 1.5);
        std::vector<float> reduction;
        strip->runEach (quiet, p, [&] (size_t) { reduction.push_back (strip->chain.compDb); });
        if (opto)
        {
            // At least 35% of the remembered reduction stays, fading with 0.9 s.
            for (size_t i = 0; i < reduction.size(); i += 480)
                EXPECT_GE (reduction[i], 0.35f * heavy * std::exp (-static_cast<float> (i) / (0.9f * 48000.0f)) - 1e-3f)
                    << i;
            EXPECT_NEAR (reduction.back(), 0.35f * strip->chain.compressor.optoMemory, 1e-6f);
        }
        else
        {
            EXPECT_EQ (reduction.back(), 0.0f);
        }
    }
}
