// Filter strip: which settings redesign the sections, the frequency limits, and the responses
// of the designs at their corner and centre frequencies.
#include "StripHarness.h"

#include <gtest/gtest.h>

using namespace voxtest;

namespace
{
// Checks the filter designs of a strip without running the full chain. `designed` builds a strip
// at a given rate, and the tests then either compare coefficients between two strips or read the
// response at chosen frequencies with `magnitudeDb`. Coefficients are compared exactly and filter
// history is left out, so two sections count as the same when they were designed alike, whatever
// has passed through them. The last tests turn to `set` itself: which changes make it redesign,
// and what a redesign must leave alone.
bool sameCoefficients (const vox::Biquad& a, const vox::Biquad& b)
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

// The pointers lead into `r` and hold only while that strip lives.
std::vector<const vox::Biquad*> sections (const vox::Rorad& r)
{
    return {&r.lowCutA,  &r.lowCutB, &r.essSplit,     &r.essDetect, &r.hfDetect,
            &r.bodyBell, &r.mudBell, &r.presenceBell, &r.airShelf};
}

// The rate has to be in place before `set`, because the designs depend on it. Forcing makes sure
// they are computed even when `p` equals the settings the strip already has.
std::unique_ptr<vox::Rorad> designed (double fs, const vox::Params& p)
{
    auto r = std::make_unique<vox::Rorad>();
    r->sampleRate = fs;
    r->set (p, true);
    return r;
}
} // namespace

TEST (Rorad, LowCutCornerIsClampedTo20To400Hz)
{
    struct Case
    {
        float setting;
        float designedAt;
    };
    // Values outside, on and between the limits: 5 Hz must give the very coefficients of 20 Hz,
    // and 1000 Hz those of 400 Hz.
    for (const Case c :
         {Case{5.0f, 20.0f}, Case{20.0f, 20.0f}, Case{150.0f, 150.0f}, Case{400.0f, 400.0f}, Case{1000.0f, 400.0f}})
    {
        for (bool steep : {false, true})
        {
            vox::Params p, q;
            p.lowCut = c.setting;
            q.lowCut = c.designedAt;
            p.steep = q.steep = steep;
            const auto a = designed (48000.0, p), b = designed (48000.0, q);
            EXPECT_TRUE (sameCoefficients (a->lowCutA, b->lowCutA)) << c.setting;
            EXPECT_TRUE (sameCoefficients (a->lowCutB, b->lowCutB)) << c.setting;

            // Butterworth: -3 dB at the corner for both orders, and 12 or 24 dB/oct below it.
            double cornerDb = magnitudeDb (a->lowCutA, c.designedAt, 48000.0);
            // The slope is taken between three and four octaves below the corner, where the curve
            // has almost reached its final steepness; nearer the corner it would read too shallow.
            double octaveDownDb = magnitudeDb (a->lowCutA, c.designedAt / 8.0, 48000.0) -
                                  magnitudeDb (a->lowCutA, c.designedAt / 16.0, 48000.0);
            if (steep)
            {
                // The two sections run in series, so their decibels add. Only the sum has to be
                // -3.01 dB at the corner: a fourth-order Butterworth can be built, for instance,
                // from sections at -5.33 and +2.32 dB there.
                cornerDb += magnitudeDb (a->lowCutB, c.designedAt, 48000.0);
                octaveDownDb += magnitudeDb (a->lowCutB, c.designedAt / 8.0, 48000.0) -
                                magnitudeDb (a->lowCutB, c.designedAt / 16.0, 48000.0);
            }
            EXPECT_NEAR (cornerDb, -3.01, 0.01) << c.setting << " steep " << steep;
            EXPECT_NEAR (octaveDownDb, steep ? 24.0 : 12.0, 0.2) << c.setting << " steep " << steep;
        }
    }
}

TEST (Rorad, SecondLowCutSectionIsDesignedEvenWhenNotSteep)
{
    vox::Params gentle, steep;
    steep.steep = true;
    // The first section does change with `steep`, as it must be a complete Butterworth alone but
    // only half of one in the pair. The temporary strips live until the end of each statement, so
    // the references into them hold.
    EXPECT_TRUE (sameCoefficients (designed (48000.0, gentle)->lowCutB, designed (48000.0, steep)->lowCutB));
    EXPECT_FALSE (sameCoefficients (designed (48000.0, gentle)->lowCutA, designed (48000.0, steep)->lowCutA));
}

TEST (Rorad, FrequenciesAreLimitedBySampleRate)
{
    struct Case
    {
        double fs;
        float essFreq;
        double essAt;
        double airAt;
    };
    // The expected limits are 0.42 of the rate for the split and 0.4 of it, at most 12 kHz, for
    // the shelf. At 22050 Hz that gives 9261 and 8820 Hz; at 24 kHz the shelf drops to 9600 Hz
    // while 5500 Hz passes unchanged.
    for (const Case c : {Case{22050.0, 10000.0f, 9261.0, 8820.0}, Case{24000.0, 5500.0f, 5500.0, 9600.0},
                         Case{48000.0, 10000.0f, 10000.0, 12000.0}, Case{96000.0, 10000.0f, 10000.0, 12000.0}})
    {
        vox::Params p;
        p.essFreq = c.essFreq;
        p.air = 6.0f;
        const auto r = designed (c.fs, p);
        // The split is a Butterworth high-pass (-3 dB at its corner), the shelf has half its gain at its corner.
        EXPECT_NEAR (magnitudeDb (r->essSplit, c.essAt, c.fs), -3.01, 0.01) << c.fs;
        // The shelf is set to 6 dB, hence 3 dB at its corner.
        EXPECT_NEAR (magnitudeDb (r->airShelf, c.airAt, c.fs), 3.0, 0.01) << c.fs;
        vox::Params q = p;
        // The detector is compared with one designed at the already limited frequency. Only the
        // 22050 Hz case tells them apart, with 10000 against 9261 Hz; in the others both strips
        // get the same setting.
        q.essFreq = static_cast<float> (c.essAt);
        EXPECT_NEAR (magnitudeDb (r->essDetect, 1000.0, c.fs),
                     magnitudeDb (designed (c.fs, q)->essDetect, 1000.0, c.fs), 1e-4)
            << c.fs;
    }
}

TEST (Rorad, ToneSectionsPeakAtTheirFrequencies)
{
    vox::Params p;
    p.body = 6.0f;
    p.mud = 4.0f;
    p.presence = -3.0f;
    p.air = -5.0f;
    const auto r = designed (44100.0, p);
    EXPECT_NEAR (magnitudeDb (r->bodyBell, 180.0, 44100.0), 6.0, 1e-6);
    // `mud` is an amount of cut, so a setting of 4 reads as -4 dB.
    EXPECT_NEAR (magnitudeDb (r->mudBell, 380.0, 44100.0), -4.0, 1e-6);
    EXPECT_NEAR (magnitudeDb (r->presenceBell, 4200.0, 44100.0), -3.0, 1e-6);
    // A shelf only approaches its full gain far above the corner, hence the wider tolerance.
    EXPECT_NEAR (magnitudeDb (r->airShelf, 21000.0, 44100.0), -5.0, 0.3);
    EXPECT_NEAR (magnitudeDb (r->airShelf, 100.0, 44100.0), 0.0, 1e-3);
    EXPECT_NEAR (magnitudeDb (r->hfDetect, 2000.0, 44100.0), -3.01, 0.01);
}

TEST (Rorad, FlatToneSectionsPassSamplesBitExactly)
{
    const auto r = designed (48000.0, vox::Params{});
    const Stereo x = noise (48000.0, 0.9, 0.05, 3);
    // The reference chain skips these sections at zero gain, so exact equality, not just
    // closeness, is what makes running and skipping them interchangeable.
    for (const vox::Biquad* b : {&r->bodyBell, &r->mudBell, &r->presenceBell, &r->airShelf})
    {
        // Processing changes the history, so it is done on a copy.
        vox::Biquad section = *b;
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ (section.process (x.l[i], 0), x.l[i]);
    }
}

TEST (Rorad, OnlyFilterSettingsRedesign)
{
    using Change = void (*) (vox::Params&);
    // Each value has to differ from the default, or the check would pass without testing anything.
    const Change ignored[] = {
        [] (vox::Params& p) { p.breath = 0.5f; },    [] (vox::Params& p) { p.levelOn = false; },
        [] (vox::Params& p) { p.target = -10.0f; },  [] (vox::Params& p) { p.range = 3.0f; },
        [] (vox::Params& p) { p.speed = 0.9f; },     [] (vox::Params& p) { p.ess = 0.9f; },
        [] (vox::Params& p) { p.essListen = true; }, [] (vox::Params& p) { p.comp = 0.9f; },
        [] (vox::Params& p) { p.opto = false; },     [] (vox::Params& p) { p.warmth = 0.7f; },
    };
    // NaN is unequal even to itself, so a NaN corner has to count as a change.
    const Change redesigning[] = {
        [] (vox::Params& p) { p.lowCut = 120.0f; },   [] (vox::Params& p) { p.steep = true; },
        [] (vox::Params& p) { p.essFreq = 7000.0f; }, [] (vox::Params& p) { p.body = 1.0f; },
        [] (vox::Params& p) { p.mud = 2.0f; },        [] (vox::Params& p) { p.presence = -1.0f; },
        [] (vox::Params& p) { p.air = 2.0f; },        [] (vox::Params& p) { p.lowCut = std::nanf (""); },
    };

    // A marker coefficient shows whether `set` redesigned the sections.
    auto redesigns = [] (Change change, bool force)
    {
        auto r = designed (48000.0, vox::Params{});
        r->bodyBell.b0 = 42.0;
        // Starting from the strip's own settings leaves the one changed field as the only
        // difference. The marker sits in the body bell, so a new low cut or de-esser frequency
        // must rewrite that section too.
        vox::Params p = r->params;
        if (change != nullptr)
            change (p);
        r->set (p, force);
        return r->bodyBell.b0 != 42.0;
    };

    EXPECT_FALSE (redesigns (nullptr, false));
    EXPECT_TRUE (redesigns (nullptr, true));
    for (Change c : ignored)
        EXPECT_FALSE (redesigns (c, false));
    for (Change c : redesigning)
        EXPECT_TRUE (redesigns (c, false));

    // The snapshot is always taken.
    auto r = designed (48000.0, vox::Params{});
    vox::Params p;
    // Warmth is among the ignored settings, so this goes through `set` without a redesign.
    p.warmth = 0.3f;
    r->set (p, false);
    EXPECT_EQ (r->params.warmth, 0.3f);
}

TEST (Rorad, RedesignKeepsSectionStateAndReadouts)
{
    auto r = designed (48000.0, vox::Params{});
    r->compGrDb = 3.0f;
    // History is planted in the second channel of all nine sections; clearing it on a redesign
    // would make a step in the sound whenever a control moves. The cast is allowed because the
    // strip itself is not const.
    for (const vox::Biquad* b : sections (*r))
        const_cast<vox::Biquad*> (b)->z1[1] = 0.25;
    vox::Params p;
    p.lowCut = 200.0f;
    r->set (p, true);
    for (const vox::Biquad* b : sections (*r))
        EXPECT_EQ (b->z1[1], 0.25);
    // The compressor's readout must survive as well.
    EXPECT_EQ (r->compGrDb.load(), 3.0f);
}
