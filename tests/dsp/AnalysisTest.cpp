// Voice analysis, De-Breath and Leveler: when a sound counts as a breath or as voiced speech,
// how deep and how fast the reductions and the ride go.
#include "StripHarness.h"

#include <gtest/gtest.h>

using namespace voxtest;

namespace
{
// Amplitude of a sine whose mean square is `db` dBFS.
double sineAmplitudeForMeanSquareDb (double db) { return std::sqrt (2.0 * std::pow (10.0, db / 10.0)); }

// Samples alternating between +a and -a: all of their energy is above 2 kHz, at a steady level.
Stereo nyquist (float a, int n)
{
    Stereo s (static_cast<size_t> (n));
    for (size_t i = 0; i < s.size(); ++i)
        s.l[i] = s.r[i] = (i % 2 == 0) ? a : -a;
    return s;
}

float maxOver (const std::vector<float>& v, size_t from = 0)
{
    return *std::max_element (v.begin() + static_cast<long> (from), v.end());
}
} // namespace

TEST (DeBreath, BrightSoundFarBelowHeldLevelGetsFullReductionWithSixMsAttack)
{
    for (double fs : {44100.0, 48000.0, 96000.0})
        for (float amount : {0.4f, 1.0f})
        {
            vox::Params p = neutralParams();
            p.breath = amount;
            auto strip = Strip::make (fs, p);
            // Settle on a steady bright sound at -54 dBFS (too quiet for the de-esser) and pretend
            // that the held level is 30 dB above it.
            const float a = 0.002f;
            Stereo warm = nyquist (a, samplesFor (0.05, fs));
            strip->run (warm, p);
            strip->chain.analysis.levelHold = 20.0 * std::log10 (a) + 30.0;
            strip->chain.analysis.breathDb = 0.0f;

            const int tau = samplesFor (0.006, fs);
            Stereo s = nyquist (a, tau);
            strip->run (s, p);
            EXPECT_NEAR (strip->chain.breathDb / (15.0f * amount), 1.0 - std::exp (-1.0), 0.01) << fs;

            Stereo rest = nyquist (a, 10 * tau);
            strip->run (rest, p);
            EXPECT_NEAR (strip->chain.breathDb, 15.0f * amount, 0.01f) << fs;
            EXPECT_EQ (strip->rorad.breathGrDb.load(), strip->chain.breathDb);
            // The reduction is applied to the output: 15 dB at amount 1.
            EXPECT_NEAR (20.0 * std::log10 (std::abs (rest.l.back()) / a), -15.0 * amount, 0.05) << fs;

            // With the amount at 0 the reduction recedes with 80 ms.
            p.breath = 0.0f;
            const float before = strip->chain.breathDb;
            Stereo release = nyquist (a, samplesFor (0.08, fs));
            strip->run (release, p);
            EXPECT_NEAR (strip->chain.breathDb / before, std::exp (-1.0), 0.01) << fs;
        }
}

TEST (DeBreath, SoundsThatAreNotBreathsAreLeftAlone)
{
    const double fs = 48000.0;
    struct Case
    {
        const char* what;
        Stereo signal;
    };
    Stereo quietDark = sine (fs, 200.0, 0.5, 0.5);
    quietDark.append (sine (fs, 150.0, 0.01, 0.5));
    Stereo steadyBright = noise (fs, 0.1, 1.0, 11, true);
    Stereo loudThenSilence = vowel (fs, 0.5, 0.3);
    loudThenSilence.append (silence (fs, 0.5));
    Stereo quietBrightBelowGate = vowel (fs, 0.5, 0.3);
    quietBrightBelowGate.append (silence (fs, 0.3));
    quietBrightBelowGate.append (noise (fs, 0.0002, 0.5, 12, true));
    Case cases[] = {{"quiet sound below 2 kHz", quietDark},
                    {"steady bright sound", steadyBright},
                    {"digital silence", loudThenSilence},
                    {"bright sound below -75 dB", quietBrightBelowGate}};

    for (Case& c : cases)
    {
        vox::Params p = neutralParams();
        p.breath = 1.0f;
        auto strip = Strip::make (fs, p);
        std::vector<float> reduction;
        strip->runEach (c.signal, p, [&] (size_t) { reduction.push_back (strip->chain.breathDb); });
        EXPECT_LT (maxOver (reduction, static_cast<size_t> (samplesFor (0.05, fs))), 0.05f) << c.what;
    }
}

TEST (Leveler, GlidesTowardsTargetWithinRange)
{
    const double fs = 48000.0;
    struct Case
    {
        float target, range, levelDb, expectedDb;
    };
    for (const Case c : {Case{-18, 9, -30, 9}, Case{-18, 12, -24, 6}, Case{-18, 9, -14, -4}, Case{-30, 9, -10, -9},
                         Case{-18, 0, -30, 0}})
    {
        vox::Params p = neutralParams();
        p.levelOn = true;
        p.target = c.target;
        p.range = c.range;
        p.speed = 1.0f;
        auto strip = Strip::make (fs, p);
        Stereo s = sine (fs, 300.0, sineAmplitudeForMeanSquareDb (c.levelDb), 2.0);
        strip->run (s, p);
        EXPECT_NEAR (strip->chain.levelerDb, c.expectedDb, 0.05) << c.target << " " << c.range << " " << c.levelDb;
        EXPECT_EQ (strip->rorad.levelerGainDb.load(), strip->chain.levelerDb);
        // The gain reaches the signal.
        EXPECT_NEAR (rmsDb (s.l, s.size() - 4800), c.levelDb + c.expectedDb, 0.1);
    }
}

TEST (Leveler, GlideTimeFollowsSpeedAtAnyRate)
{
    for (double fs : {44100.0, 96000.0})
        for (float speed : {0.0f, 0.5f, 1.0f})
        {
            vox::Params p = neutralParams();
            p.levelOn = true;
            p.speed = speed;
            auto strip = Strip::make (fs, p);
            // Far below the target, so the wanted gain is the +9 dB limit from the first sample.
            Stereo s = sine (fs, 300.0, sineAmplitudeForMeanSquareDb (-40.0), 2.0 * std::pow (0.05, speed));
            strip->run (s, p);
            EXPECT_NEAR (strip->chain.levelerDb / 9.0f, 1.0 - std::exp (-1.0), 0.01) << fs << " speed " << speed;
        }
}

TEST (Leveler, HoldsStillOutsideVoicedSpeech)
{
    const double fs = 48000.0;
    struct Case
    {
        const char* what;
        Stereo passage;
    };
    Case cases[] = {{"digital silence", silence (fs, 0.5)},
                    {"passage below -50 dB", sine (fs, 300.0, sineAmplitudeForMeanSquareDb (-56.0), 0.5)},
                    {"sibilant", noise (fs, 0.05, 0.5, 5, true)}};
    for (Case& c : cases)
    {
        vox::Params p = neutralParams();
        p.levelOn = true;
        p.speed = 1.0f;
        auto strip = Strip::make (fs, p);
        Stereo voiced = sine (fs, 300.0, sineAmplitudeForMeanSquareDb (-30.0), 0.1);
        strip->run (voiced, p);
        std::vector<float> gain;
        strip->runEach (c.passage, p, [&] (size_t) { gain.push_back (strip->chain.levelerDb); });
        // Past the 10 ms fall of the level measurement the gain does not move at all.
        const size_t settled = static_cast<size_t> (samplesFor (0.08, fs));
        EXPECT_GT (gain[settled], 1.0f) << c.what;
        EXPECT_EQ (maxOver (gain, settled), gain[settled]) << c.what;
        EXPECT_EQ (gain.back(), gain[settled]) << c.what;
    }
}

TEST (Leveler, PassageFarBelowHeldLevelIsNotSpeech)
{
    const double fs = 48000.0;
    vox::Params p = neutralParams();
    p.levelOn = true;
    p.speed = 1.0f;
    auto strip = Strip::make (fs, p);
    Stereo loud = sine (fs, 300.0, sineAmplitudeForMeanSquareDb (-10.0), 0.5);
    strip->run (loud, p);
    // -45 dB lies above the -50 dB gate but 35 dB under the held level, which falls back with 1.5 s:
    // it counts as speech only once the held level is within 30 dB, after about 0.23 s.
    Stereo quiet = sine (fs, 300.0, sineAmplitudeForMeanSquareDb (-45.0), 0.6);
    std::vector<float> gain;
    strip->runEach (quiet, p, [&] (size_t) { gain.push_back (strip->chain.levelerDb); });
    const size_t t100 = static_cast<size_t> (samplesFor (0.1, fs)), t200 = static_cast<size_t> (samplesFor (0.2, fs));
    EXPECT_EQ (gain[t100], gain[t200]);
    EXPECT_GT (gain.back(), gain[t200] + 1.0f);
}

TEST (Leveler, SwitchingOffGlidesBackAndSwitchingOnResumes)
{
    const double fs = 48000.0;
    vox::Params p = neutralParams();
    p.levelOn = true;
    p.speed = 1.0f; // 0.1 s glide
    auto strip = Strip::make (fs, p);
    Stereo voiced = sine (fs, 300.0, sineAmplitudeForMeanSquareDb (-30.0), 1.0);
    strip->run (voiced, p);
    ASSERT_NEAR (strip->chain.levelerDb, 9.0f, 0.05f);

    p.levelOn = false;
    Stereo pause = silence (fs, 0.1);
    strip->run (pause, p);
    const float afterOff = strip->chain.levelerDb;
    EXPECT_NEAR (afterOff / 9.0f, std::exp (-1.0), 0.01);

    // Back on: the old estimate still says +9 dB is wanted, so the gain rises from where it is.
    p.levelOn = true;
    Stereo more = sine (fs, 300.0, sineAmplitudeForMeanSquareDb (-30.0), 0.005);
    strip->run (more, p);
    EXPECT_GT (strip->chain.levelerDb, afterOff);
    EXPECT_LT (strip->chain.levelerDb, afterOff + 0.5f);
}
