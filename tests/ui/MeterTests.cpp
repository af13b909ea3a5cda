// Meter ballistics and lit segment counts.
#include "Render.h"

#include <gtest/gtest.h>

namespace
{
class MeterTest : public ::testing::Test
{
protected:
    void SetUp() override { ui::installRackSkin(); }
};

// Lit segments of a gain-reduction meter, probed at each segment's centre.
int litGrSegments (ui::GrMeter& meter, juce::Colour accent)
{
    const auto image = uitest::snapshot (meter);
    const auto lit = accent.interpolatedWith (ui::colours::lamp, 0.55f);
    const float w = (float)meter.getWidth();
    int count = 0;
    for (int i = 0; i < 12; ++i)
    {
        const float x = 3.0f + (float)i / 12.0f * (w - 6.0f) + ((w - 6.0f) / 12.0f - 1.5f) * 0.5f;
        count += uitest::near (image.getPixelAt ((int)x, meter.getHeight() / 2), lit, 6) ? 1 : 0;
    }
    return count;
}

// Segment colours of a level meter, probed at each segment's centre; lit segments only.
std::vector<juce::Colour> litLevelSegments (ui::LevelMeter& meter)
{
    const auto image = uitest::snapshot (meter);
    const float barWidth = (float)meter.getWidth() - 28.0f;
    const int n = std::max (8, (int)(barWidth / 6.0f));
    const float pitch = barWidth / (float)n;
    std::vector<juce::Colour> lit;
    for (int i = 0; i < n; ++i)
    {
        const auto p = image.getPixelAt ((int)(28.0f + ((float)i + 0.5f) * pitch), meter.getHeight() / 2);
        if (p.getAlpha() == 255 && p.getBrightness() > 0.5f)
            lit.push_back (p);
    }
    return lit;
}
} // namespace

TEST_F (MeterTest, GainReductionAttacksAndReleasesAtTheirRates)
{
    ui::GrMeter meter (ui::colours::opto);
    meter.setGainReduction (10.0f);
    EXPECT_NEAR (meter.getGainReduction(), 4.5f, 1e-5f);
    meter.setGainReduction (0.0f);
    EXPECT_NEAR (meter.getGainReduction(), 4.5f * (1.0f - 0.16f), 1e-5f);

    // A negative reading counts as 0: the display decays exactly as for silence.
    ui::GrMeter negative (ui::colours::opto), zero (ui::colours::opto);
    for (auto* m : {&negative, &zero})
        m->setGainReduction (10.0f);
    negative.setGainReduction (-6.0f);
    zero.setGainReduction (0.0f);
    EXPECT_EQ (negative.getGainReduction(), zero.getGainReduction());
}

TEST_F (MeterTest, GainReductionLightsSegmentsOnASquareLawScale)
{
    const struct
    {
        float reading;
        int lit;
    } cases[]{{0.0f, 0}, {0.1f, 1}, {1.0f, 3}, {6.0f, 7}, {12.0f, 10}, {17.0f, 12}, {40.0f, 12}};
    for (const auto& c : cases)
    {
        ui::GrMeter meter (ui::colours::opto);
        meter.setSize (118, 34);
        for (int i = 0; i < 200; ++i)
            meter.setGainReduction (c.reading);
        EXPECT_EQ (litGrSegments (meter, ui::colours::opto), c.lit) << c.reading << " dB";
        EXPECT_NEAR (meter.getGainReduction(), std::min (c.reading, 30.0f), 1e-3f);
    }
}

TEST_F (MeterTest, LevelRisesAtOnceAndFallsAFixedStepPerReading)
{
    ui::LevelMeter meter ("IN");
    EXPECT_EQ (meter.getLevel(), -60.0f);
    meter.setLevel (-3.0f);
    EXPECT_EQ (meter.getLevel(), -3.0f);
    meter.setLevel (20.0f);
    EXPECT_EQ (meter.getLevel(), 6.0f) << "readings above +6 dB count as +6";

    // After the input falls silent: 1.2 dB per update, 36 dB over a second of 30 updates.
    for (int i = 0; i < 30; ++i)
        meter.setLevel (-100.0f);
    EXPECT_NEAR (meter.getLevel(), 6.0f - 36.0f, 1e-3f);
}

TEST_F (MeterTest, LevelLightsGreenAmberAndRedSegments)
{
    const juce::Colour green (0xFF9BE06A), amber (0xFFFFB84D), red (0xFFFF4B3A);
    // At the editor's size, 152 wide: a 124-pixel bar of 20 segments, 3.3 dB each from -60 dB.
    const struct
    {
        float level;
        size_t lit;
        juce::Colour top;
    } cases[]{{-60.0f, 0, {}},    {-18.0f, 13, green}, {-6.0f, 16, green},
              {-3.0f, 17, amber}, {0.0f, 18, amber},   {6.0f, 20, red}};
    for (const auto& c : cases)
    {
        ui::LevelMeter meter ("OUT");
        meter.setSize (152, 16);
        meter.setLevel (c.level);
        const auto lit = litLevelSegments (meter);
        EXPECT_EQ (lit.size(), c.lit) << c.level << " dBFS";
        if (!lit.empty())
        {
            EXPECT_EQ (lit.back(), c.top) << c.level << " dBFS";
        }
    }
}

TEST_F (MeterTest, NarrowLevelMeterHasNoRoomForItsSegments)
{
    // 40 wide: a 12-pixel bar of 8 segments, each narrower than its gaps, so only the well shows.
    ui::LevelMeter meter ("OUT");
    meter.setSize (40, 16);
    meter.setLevel (6.0f);
    EXPECT_TRUE (litLevelSegments (meter).empty());
    const auto image = uitest::snapshot (meter);
    EXPECT_TRUE (uitest::near (image.getPixelAt (34, 8), juce::Colour (0xFF070707), 0));
}

TEST_F (MeterTest, MetersRepaintOnlyWhenTheirLitSegmentsChange)
{
    // In silence a level meter rests on its floor and its picture stays as it is; a reading that
    // lights or darkens a segment asks for a repaint, one that does not leaves it.
    ui::LevelMeter level ("IN");
    level.setSize (152, 16);
    for (int i = 0; i < 60; ++i)
        EXPECT_FALSE (level.setLevel (-100.0f)) << i;
    EXPECT_EQ (level.getLevel(), -60.0f) << "never below the floor";
    EXPECT_TRUE (level.setLevel (-3.0f));
    EXPECT_FALSE (level.setLevel (-3.0f));
    EXPECT_FALSE (level.setLevel (-3.1f));
    int repaints = 0;
    for (int i = 0; i < 60; ++i)
        repaints += level.setLevel (-100.0f) ? 1 : 0;
    EXPECT_EQ (level.getLevel(), -60.0f);
    EXPECT_GE (repaints, 10); // the fall darkens the bar segment by segment
    EXPECT_LE (repaints, 20);

    ui::GrMeter reduction (ui::colours::opto);
    reduction.setSize (118, 34);
    for (int i = 0; i < 30; ++i)
        EXPECT_FALSE (reduction.setGainReduction (0.0f)) << i;
    EXPECT_TRUE (reduction.setGainReduction (10.0f));
    repaints = 0;
    for (int i = 0; i < 100; ++i)
        repaints += reduction.setGainReduction (10.0f) ? 1 : 0;
    EXPECT_LE (repaints, 6); // until the display settles on 10 dB, then none
    EXPECT_FALSE (reduction.setGainReduction (10.0f));
}
