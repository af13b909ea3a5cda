// The chain on the voice-like benchmark signal, with the default settings and with every
// stage working, in both compressor styles: agreement with the plainly written reference
// chain, independence from the block split, and identical results from the code built for
// any x86-64 and the code for wider instruction sets.
#include "VoiceSignal.h"
#include "ReferenceChain.h"
#include "StripHarness.h"

#include <gtest/gtest.h>

using namespace voxtest;

namespace
{
// The name is there for the failure messages, since the tests loop over the cases inside one TEST.
struct Case
{
    const char* name;
    vox::Params params;
};

// The cases come in pairs that differ only in the compressor style, so a failure in just one of a
// pair points to the code for that style.
std::vector<Case> cases()
{
    return {{"defaults, opto", defaultSettings (true)},
            {"defaults, fet", defaultSettings (false)},
            {"every stage, opto", everyStageSettings (true)},
            {"every stage, fet", everyStageSettings (false)}};
}

// The signal twice in a row, as the benchmark loops it.
Stereo loopedVoice (double fs)
{
    // The signal is made once and copied, so the second pass has the same samples but meets a
    // chain still holding the state left by the first.
    const VoiceSignal v = voiceSignal (fs);
    Stereo s;
    for (int k = 0; k < 2; ++k)
    {
        s.l.insert (s.l.end(), v.l.begin(), v.l.end());
        s.r.insert (s.r.end(), v.r.begin(), v.r.end());
    }
    return s;
}

struct Rendered
{
    Stereo out;
    // Order: Leveler gain, de-esser, compressor, De-Breath. MatchesPlainlyWrittenChain reads them
    // by index, so a new order must be changed there too.
    float readouts[4];
    std::vector<float> history; // the six published histories, one after the other
};

// Builds a new strip on each call, so no state passes from one rendering to the next and two
// results differ only through the arguments.
Rendered renderChain (const vox::Params& p, const Stereo& in, int block, double fs, bool portable = false)
{
    auto strip = Strip::make (fs, p);
    // The path is chosen before the first block, so the whole signal goes through the same code.
    strip->chain.usePortablePath (portable);
    // The input is copied into the result because run() works in place; the caller's signal stays
    // intact for the next rendering.
    Rendered r{in, {}, {}};
    strip->run (r.out, p, block);
    for (const vox::History* h :
         {&strip->in, &strip->out, &strip->leveler, &strip->deEss, &strip->comp, &strip->breath})
        for (const auto& v : *h)
            r.history.push_back (v.load());
    // Read after the run, so these are the values left by the last block, not peaks over the
    // signal.
    r.readouts[0] = strip->rorad.levelerGainDb, r.readouts[1] = strip->rorad.deEssGrDb;
    r.readouts[2] = strip->rorad.compGrDb, r.readouts[3] = strip->rorad.breathGrDb;
    return r;
}
} // namespace

TEST (VoiceSignal, ExercisesEveryStage)
{
    // The signal must keep every stage busy somewhere, or the checks below prove little.
    const double fs = 48000.0;
    const Stereo in = loopedVoice (fs);
    for (bool opto : {true, false})
    {
        const vox::Params p = everyStageSettings (opto);
        auto strip = Strip::make (fs, p);
        Stereo s = in;
        // The extremes start at 0 dB, so the Leveler's spread counts 0 as a value it reached:
        // gains between +2 and +3 dB give a spread of 3, not 1.
        float levelerLow = 0.0f, levelerHigh = 0.0f, essMax = 0.0f, compMax = 0.0f, breathMax = 0.0f;
        // The blocks are fed by hand instead of through run(), so that the stage values can be
        // read after each one; a reading at the end alone would miss what happened during the
        // syllables.
        for (size_t pos = 0; pos < s.size(); pos += 32)
        {
            const int n = static_cast<int> (std::min<size_t> (32, s.size() - pos));
            strip->rorad.set (p, false);
            strip->chain.process (strip->rorad, s.l.data() + pos, s.r.data() + pos, n, strip->feed);
            const vox::Chain& c = strip->chain;
            levelerLow = std::min (levelerLow, c.levelerDb), levelerHigh = std::max (levelerHigh, c.levelerDb);
            essMax = std::max (essMax, c.essDb), compMax = std::max (compMax, c.compDb);
            breathMax = std::max (breathMax, c.breathDb);
        }
        EXPECT_GT (levelerHigh - levelerLow, 1.0f) << opto;
        EXPECT_GT (essMax, 1.0f) << opto;
        EXPECT_GT (compMax, 1.0f) << opto;
        EXPECT_GT (breathMax, 1.0f) << opto;
    }
}

TEST (VoiceSignal, MatchesPlainlyWrittenChain)
{
    const double fs = 48000.0;
    const Stereo in = loopedVoice (fs);
    for (const Case& c : cases())
    {
        auto designed = Strip::make (fs, c.params);
        ReferenceChain reference;
        // The reference takes over the settings already worked out for a strip that itself never
        // runs. Both chains thus start from the same design, and a difference comes from the
        // processing.
        reference.take (designed->rorad);
        Stereo plain = in;
        // The reference handles the whole signal in one call, outside the block loop, so both
        // block sizes are held against the same result.
        reference.process (plain.l.data(), plain.r.data(), static_cast<int> (plain.size()));

        for (int block : {32, 512})
        {
            const Rendered fast = renderChain (c.params, in, block, fs);
            double worst = 0.0;
            size_t worstAt = 0;
            for (size_t i = 0; i < in.size(); ++i)
            {
                const double d = std::max (std::abs (static_cast<double> (fast.out.l[i]) - plain.l[i]),
                                           std::abs (static_cast<double> (fast.out.r[i]) - plain.r[i]));
                // Only the largest error is kept, with its first position, so a mismatch gives one
                // message per case and block size instead of one per sample. The limit of 1e-6 is
                // -120 dB relative to full scale.
                if (d > worst)
                    worst = d, worstAt = i;
            }
            EXPECT_LE (worst, 1e-6) << c.name << ", blocks of " << block << ", worst at sample " << worstAt;
            EXPECT_NEAR (fast.readouts[0], reference.levelerDb, 1e-4) << c.name << ", blocks of " << block;
            EXPECT_NEAR (fast.readouts[1], reference.essDb, 1e-4) << c.name << ", blocks of " << block;
            EXPECT_NEAR (fast.readouts[2], reference.compDb, 1e-4) << c.name << ", blocks of " << block;
            EXPECT_NEAR (fast.readouts[3], reference.breathDb, 1e-4) << c.name << ", blocks of " << block;
        }
    }
}

TEST (VoiceSignal, OutputDoesNotDependOnBlockSplit)
{
    const double fs = 48000.0;
    const Stereo in = loopedVoice (fs);
    for (const Case& c : cases())
    {
        const Rendered whole = renderChain (c.params, in, static_cast<int> (in.size()), fs);
        // Blocks of 100 end at other places than blocks of 32 or 64: their boundaries meet those
        // of 32 only every 800 samples. Blocks of 1 put a boundary after each sample.
        for (int block : {1, 32, 64, 100, 512})
        {
            const Rendered parts = renderChain (c.params, in, block, fs);
            // There is no tolerance here: any state lost or recomputed at a block boundary would
            // show as a difference in some bit.
            EXPECT_TRUE (parts.out.l == whole.out.l && parts.out.r == whole.out.r) << c.name << ", blocks of " << block;
            EXPECT_TRUE (std::equal (parts.readouts, parts.readouts + 4, whole.readouts))
                << c.name << ", blocks of " << block;
            EXPECT_TRUE (parts.history == whole.history) << c.name << ", blocks of " << block;
        }
    }
}

TEST (VoiceSignal, PortableCodeGivesIdenticalResults)
{
    const double fs = 48000.0;
    const Stereo in = loopedVoice (fs);
    for (const Case& c : cases())
        for (int block : {32, 100, 512})
        {
            // Both renderings use the same block size, so the choice of path is the only thing
            // that differs.
            const Rendered fastest = renderChain (c.params, in, block, fs, false);
            const Rendered portable = renderChain (c.params, in, block, fs, true);
            EXPECT_TRUE (fastest.out.l == portable.out.l && fastest.out.r == portable.out.r)
                << c.name << ", blocks of " << block;
            EXPECT_TRUE (std::equal (fastest.readouts, fastest.readouts + 4, portable.readouts)) << c.name;
            EXPECT_TRUE (fastest.history == portable.history) << c.name;
        }
}
