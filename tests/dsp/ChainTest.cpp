// The whole chain: independence from the block split, agreement with the plainly written
// reference, and the scope's history points.
#include "ReferenceChain.h"
#include "StripHarness.h"

#include <gtest/gtest.h>

using namespace voxtest;

namespace
{
// A plain snapshot of what one strip has published: six histories, the write index and four
// readouts. The defaulted comparison is exact, with no tolerance, so two renders count as equal
// only when they agree in every value.
struct Published
{
    std::vector<float> in, out, leveler, deEss, comp, breath;
    int write = 0;
    // In the order leveler, de-esser, compressor, breath; publishedBy fills them by position.
    float readouts[4]{};
    bool operator== (const Published&) const = default;
};

Published publishedBy (const Strip& s)
{
    Published p;
    // Points are read one at a time with load, so the snapshot holds plain floats that can be
    // compared and that stay put if the strip runs on.
    auto copy = [] (const vox::History& h)
    {
        std::vector<float> v;
        for (const auto& x : h)
            v.push_back (x.load());
        return v;
    };
    p.in = copy (s.in), p.out = copy (s.out), p.leveler = copy (s.leveler);
    p.deEss = copy (s.deEss), p.comp = copy (s.comp), p.breath = copy (s.breath);
    p.write = s.write.load();
    p.readouts[0] = s.rorad.levelerGainDb, p.readouts[1] = s.rorad.deEssGrDb;
    p.readouts[2] = s.rorad.compGrDb, p.readouts[3] = s.rorad.breathGrDb;
    return p;
}

struct Variant
{
    const char* name;
    vox::Params params;
    vox::OutputSettings output;
};

// Each entry pairs chain parameters with output settings, because render and the one-channel test
// need both. The reference test uses only the parameters.
std::vector<Variant> variants()
{
    vox::Params fet = busyParams (false), listen = busyParams (true), plain;
    fet.steep = false;
    // Listening takes two switches that live apart: this one makes the chain put out what the
    // de-esser removes, and the listen flag below tells the output stage, which then plays the wet
    // signal in full and ignores the mix of 40.
    listen.essListen = true;
    vox::OutputSettings mixed, dry, listening;
    mixed.mix = 70.0f;
    mixed.output = -3.0f;
    dry.compare = true;
    listening.listen = true;
    listening.mix = 40.0f;
    return {{"opto, every stage", busyParams (true), mixed},
            {"fet", fet, {}},
            {"listen", listen, listening},
            {"defaults", plain, dry}};
}

// Runs the chain and the output stage over `signal` split into the given block sizes (cycled).
std::pair<Stereo, Published> render (const Variant& v, const Stereo& signal, const std::vector<int>& blocks,
                                     double fs = 48000.0)
{
    // The strip and the output stage are built anew on each call, so no filter, gain or history
    // state carries over from one render to the next.
    auto strip = Strip::make (fs, v.params);
    vox::OutputStage output;
    output.prepare (fs, v.output);
    // The chain works in place, so it gets a copy. The untouched signal is still needed as the dry
    // input of the output stage.
    Stereo wet = signal;
    size_t pos = 0;
    for (size_t b = 0; pos < wet.size(); ++b)
    {
        // The last block is cut to what is left: 1000 samples in blocks of 480 run as 480, 480 and
        // 40.
        const int n =
            static_cast<int> (std::min<size_t> (static_cast<size_t> (blocks[b % blocks.size()]), wet.size() - pos));
        // The parameters are set again before every block although they do not change. With blocks
        // of 1 that happens once per sample, and it must leave the result alone.
        strip->rorad.set (v.params, false);
        strip->chain.process (strip->rorad, wet.l.data() + pos, wet.r.data() + pos, n, strip->feed);
        output.process (wet.l.data() + pos, wet.r.data() + pos, signal.l.data() + pos, signal.r.data() + pos, n,
                        v.output);
        pos += static_cast<size_t> (n);
    }
    return {wet, publishedBy (*strip)};
}
} // namespace

// One render in a single block is the yardstick for all the splits. The comparison is exact
// because any state that is updated per block instead of per sample would show up as a small
// difference.
TEST (Chain, OutputDoesNotDependOnBlockSplit)
{
    const double fs = 48000.0;
    Stereo signal = programme (fs);
    signal.append (programme (fs, 99));
    // A fixed seed keeps the block sizes the same from run to run, so a failure can be repeated.
    std::mt19937 gen (1);
    std::vector<int> randomSizes;
    for (int i = 0; i < 200; ++i)
        randomSizes.push_back (std::uniform_int_distribution<int> (1, 3000) (gen));

    for (const Variant& v : variants())
    {
        const auto [whole, wholePublished] = render (v, signal, {static_cast<int> (signal.size())});
        // Guards against an empty comparison: two strips that had published nothing would also be
        // equal. At 960 samples a point, more than 100 points means more than two seconds of
        // signal.
        ASSERT_GT (wholePublished.write, 100) << v.name;
        for (const std::vector<int>& split : {std::vector<int>{1}, {64}, {480}, {4096}, randomSizes})
        {
            const auto [parts, partsPublished] = render (v, signal, split);
            // The message names only the first size of the split, so for the random list it shows
            // that list's first entry.
            EXPECT_TRUE (parts.l == whole.l && parts.r == whole.r) << v.name << ", blocks of " << split[0];
            EXPECT_TRUE (partsPublished == wholePublished) << v.name << ", blocks of " << split[0];
        }
    }
}

TEST (Chain, MatchesPlainlyWrittenChain)
{
    for (double fs : {44100.0, 48000.0, 96000.0})
        for (const Variant& v : variants())
        {
            const Stereo signal = programme (fs, 3);
            auto strip = Strip::make (fs, v.params);
            ReferenceChain reference;
            // Must come after Strip::make, which has already applied the variant's parameters; the
            // reference takes its settings from the strip, so both work from the same values.
            reference.take (strip->rorad);
            Stereo fast = signal, plain = signal;
            // The strip runs in blocks of 256 while the reference gets the signal in one go.
            strip->run (fast, v.params, 256);
            reference.process (plain.l.data(), plain.r.data(), static_cast<int> (plain.size()));

            double worst = 0.0;
            for (size_t i = 0; i < signal.size(); ++i)
                worst = std::max ({worst, std::abs (static_cast<double> (fast.l[i]) - plain.l[i]),
                                   std::abs (static_cast<double> (fast.r[i]) - plain.r[i])});
            // A difference of 1e-6 lies 120 dB below full scale. The two are separate
            // computations, so they are held to a tolerance and not to equality.
            EXPECT_LE (worst, 1e-6) << v.name << " at " << fs;
            // These four checks compare the gain state left after the last sample; differences
            // along the way show only through the audio above.
            EXPECT_NEAR (strip->chain.levelerDb, reference.levelerDb, 1e-4) << v.name;
            EXPECT_NEAR (strip->chain.essDb, reference.essDb, 1e-4) << v.name;
            EXPECT_NEAR (strip->chain.compDb, reference.compDb, 1e-4) << v.name;
            EXPECT_NEAR (strip->chain.breathDb, reference.breathDb, 1e-4) << v.name;
        }
}

TEST (Chain, OneChannelFormGivesEachChannelOfTheTwoChannelFormFedTheSameSamples)
{
    // Every count of tone sections (and both low cuts) runs its own one-channel pipeline; each
    // variant runs on the portable and the fastest path, in blocks that end inside and on the
    // chunk's edges.
    const double fs = 48000.0;
    std::vector<Variant> cases = variants();
    for (int sections = 1; sections <= 3; ++sections)
    {
        // One section is body alone, two add mud, three add presence, and air stays off. The flag
        // is true for 1 and 3 and false for 2, while steep is set only for 2, so both low cuts
        // occur.
        Variant v{"tone sections", busyParams (sections % 2 == 1), {}};
        v.params.steep = sections == 2;
        v.params.body = 3.0f;
        v.params.mud = sections >= 2 ? 4.0f : 0.0f;
        v.params.presence = sections >= 3 ? -2.5f : 0.0f;
        v.params.air = 0.0f;
        // With Gain Match on, the value returned by the output stage depends on the signal levels,
        // which gives the per-block comparison of the two forms something to find.
        v.output.gainMatch = true;
        cases.push_back (v);
    }
    Stereo signal = programme (fs, 21);
    // Both channels must carry the same samples, or the one-channel form would have no single
    // channel to agree with.
    signal.r = signal.l;
    const std::vector<int> blocks = {1, 3, 127, 128, 129, 64, 500, 2000, 32};

    for (const Variant& v : cases)
        for (bool portable : {true, false})
        {
            SCOPED_TRACE (std::string (v.name) + (portable ? ", portable path" : ", fastest path"));
            auto both = Strip::make (fs, v.params);
            auto one = Strip::make (fs, v.params);
            // Both strips take the same path, so a mismatch can come only from the one-channel
            // form and not from the choice of path.
            both->chain.usePortablePath (portable);
            one->chain.usePortablePath (portable);
            vox::OutputStage bothOut, oneOut;
            bothOut.prepare (fs, v.output);
            oneOut.prepare (fs, v.output);
            Stereo wet = signal;
            std::vector<float> mono = signal.l;
            size_t pos = 0;
            for (size_t b = 0; pos < signal.size(); ++b)
            {
                const int n = static_cast<int> (std::min<size_t> (static_cast<size_t> (blocks[b % blocks.size()]),
                                                                  signal.size() - pos));
                both->rorad.set (v.params, false);
                one->rorad.set (v.params, false);
                both->chain.process (both->rorad, wet.l.data() + pos, wet.r.data() + pos, n, both->feed);
                one->chain.processMono (one->rorad, mono.data() + pos, n, one->feed);
                const float matchBoth = bothOut.process (wet.l.data() + pos, wet.r.data() + pos,
                                                         signal.l.data() + pos, signal.r.data() + pos, n, v.output);
                const float matchOne = oneOut.processMono (mono.data() + pos, signal.l.data() + pos, n, v.output);
                // Stops at the first block that differs, which names the place where the two forms
                // part.
                ASSERT_EQ (matchOne, matchBoth) << "block " << b;
                pos += static_cast<size_t> (n);
            }
            // Checked first because the one-channel result is compared with the left channel only.
            ASSERT_EQ (wet.l, wet.r);
            EXPECT_EQ (mono, wet.l);
            // With Compare on, the output is the dry input, so a difference from the signal cannot
            // be expected.
            if (!v.output.compare)
                EXPECT_FALSE (mono == signal.l); // the chain did something
            EXPECT_TRUE (publishedBy (*one) == publishedBy (*both));
        }
}

TEST (History, FiftyPointsPerSecondAtAnyRate)
{
    for (double fs : {22050.0, 44100.0, 48000.0, 96000.0})
    {
        const vox::Params p = busyParams();
        auto strip = Strip::make (fs, p);
        // Starting 20 slots before the end of the 360-point ring makes the 50 points of one second
        // wrap: 340 + 50 = 390, which lands on 30.
        strip->write = 340;
        Stereo s = programme (fs);
        s.l.resize (static_cast<size_t> (fs)), s.r.resize (static_cast<size_t> (fs));
        // Blocks of 333 divide none of the point lengths (441, 882, 960 and 1920 samples), so
        // points also end in the middle of a block.
        strip->run (s, p, 333);
        EXPECT_EQ (strip->write.load(), (340 + 50) % 360) << fs;
    }
}

TEST (History, PointsHoldPeaksMaximaAndMeanLevelerGain)
{
    const double fs = 48000.0;
    vox::Params p = busyParams();
    auto strip = Strip::make (fs, p);
    const Stereo in = programme (fs);
    Stereo s = in;
    struct Sample
    {
        float levelerDb, essDb, compDb, breathDb;
    };
    // One entry per sample, so gains[i] belongs to sample i when the points are worked out again
    // below.
    std::vector<Sample> gains;
    strip->runEach (s, p,
                    [&] (size_t)
                    {
                        const vox::Chain& c = strip->chain;
                        gains.push_back ({c.levelerDb, c.essDb, c.compDb, c.breathDb});
                    });

    // A point spans 48000 / 50 = 960 samples. The division drops an unfinished point at the end,
    // which the strip has not published either.
    const size_t points = in.size() / 960;
    ASSERT_EQ (strip->write.load(), static_cast<int> (points));
    for (size_t k = 0; k < points; ++k)
    {
        double inPeak = 0.0, outPeak = 0.0, levelerSum = 0.0;
        float essMax = 0.0f, compMax = 0.0f, breathMax = 0.0f;
        for (size_t i = k * 960; i < (k + 1) * 960; ++i)
        {
            // The two levels are measured differently: the input takes the mean of both channels,
            // the output the louder one. Samples of 0.8 and 0.2 count as 0.5 here and as 0.8
            // below.
            inPeak = std::max (inPeak, 0.5 * (std::abs (in.l[i]) + std::abs (in.r[i])));
            outPeak =
                std::max ({outPeak, static_cast<double> (std::abs (s.l[i])), static_cast<double> (std::abs (s.r[i]))});
            levelerSum += gains[i].levelerDb;
            essMax = std::max (essMax, gains[i].essDb);
            compMax = std::max (compMax, gains[i].compDb);
            breathMax = std::max (breathMax, gains[i].breathDb);
        }
        // This is -180 dB. A peak of zero has no finite logarithm, so it is given the floor
        // directly.
        const double floorDb = 20.0 * std::log10 (1e-9);
        EXPECT_NEAR (strip->in[k], inPeak > 0 ? std::max (floorDb, 20.0 * std::log10 (inPeak)) : floorDb, 1e-4) << k;
        EXPECT_NEAR (strip->out[k], outPeak > 0 ? std::max (floorDb, 20.0 * std::log10 (outPeak)) : floorDb, 1e-4) << k;
        // The leveler's mean is taken over dB values, not over linear gains. It is a rounded sum
        // and needs a tolerance, whereas a maximum is one of the samples and must match exactly.
        EXPECT_NEAR (strip->leveler[k], levelerSum / 960.0, 1e-4) << k;
        EXPECT_EQ (strip->deEss[k], essMax) << k;
        EXPECT_EQ (strip->comp[k], compMax) << k;
        EXPECT_EQ (strip->breath[k], breathMax) << k;
    }
    // The programme ends in silence: those points read -180 for both levels.
    EXPECT_NEAR (strip->in[points - 1], -180.0f, 1e-3f);
    EXPECT_NEAR (strip->out[points - 1], -180.0f, 1e-3f);
}

TEST (History, PrepareRestartsThePointButKeepsWhatWasPublished)
{
    const vox::Params p = busyParams();
    auto strip = Strip::make (48000.0, p);
    Stereo s = programme (48000.0);
    // Three whole points and 500 samples of a fourth, so the prepare that follows finds a point
    // half collected.
    s.l.resize (960 * 3 + 500), s.r.resize (960 * 3 + 500);
    strip->run (s, p);
    ASSERT_EQ (strip->write.load(), 3);
    const float firstIn = strip->in[0];

    // At 44.1 kHz a point is 882 samples, counted from the prepare.
    strip->prepare (44100.0, p);
    Stereo t = programme (44100.0);
    // One sample short of a point. If the 500 old samples still counted, the point would close
    // after 382 more and the index would already read 4.
    t.l.resize (881), t.r.resize (881);
    strip->run (t, p);
    EXPECT_EQ (strip->write.load(), 3);
    Stereo u = programme (44100.0);
    u.l.resize (1), u.r.resize (1);
    strip->run (u, p);
    EXPECT_EQ (strip->write.load(), 4);
    // The new point went into slot 3, so the first one must still hold its value from before the
    // prepare.
    EXPECT_EQ (strip->in[0].load(), firstIn);
}
