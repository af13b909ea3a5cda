// Meter ballistics and painting.
#include "ui/Meters.h"

#include "ui/Keyboard.h"
#include "ui/Palette.h"
#include "ui/Skin.h"

namespace ui
{
namespace
{
// Readings are clamped to this before smoothing. It lies well above the last segment's threshold
// of about 16.9 dB, so the row can be fully lit while the reported figure still climbs.
constexpr float kMaxReductionDb = 30.0f;
// The share of the remaining gap closed by one reading, so the rate at which the owner feeds
// readings sets the speed. From 10 dB, a reading of 20 shows 14.5 next, while a reading of 0 shows
// 8.4.
constexpr float kAttack = 0.45f, kRelease = 0.16f;
constexpr int kGrSegments = 12;

// The bar spans these 66 dB. LevelMeter starts its shown level at a literal -60 in the header,
// which has to follow any change to the floor.
constexpr float kFloorDb = -60.0f, kCeilingDb = 6.0f;
// At this rate a full bar needs 55 readings to reach the floor.
constexpr float kFallPerReadingDb = 1.2f;

const juce::Colour kRed{0xFFFF4B3A};
const juce::Colour kAmber{0xFFFFB84D};
const juce::Colour kGreen{0xFF9BE06A};

// The same colour with its red, green and blue scaled down (truncated) and a new alpha.
juce::Colour darkened (juce::Colour c, float factor, juce::uint8 alpha)
{
    // The factor has to stay within 0 to 1, since a larger one could push a channel past what a
    // uint8 holds.
    return juce::Colour ((juce::uint8) ((float)c.getRed() * factor), (juce::uint8) ((float)c.getGreen() * factor),
                         (juce::uint8) ((float)c.getBlue() * factor), alpha);
}
// A meter for the screen reader: a progress bar whose value is its reading in dB.
std::unique_ptr<juce::AccessibilityHandler> meterHandler (juce::Component& meter, const float& shownDb)
{
    // The lambda keeps a reference, so every query reads the value shown at that moment. It must
    // therefore refer to a member of the meter, not to a local or a temporary.
    return std::make_unique<juce::AccessibilityHandler> (
        meter, juce::AccessibilityRole::progressBar, juce::AccessibilityActions(),
        juce::AccessibilityHandler::Interfaces{
            std::make_unique<TextValue> ([&shownDb] { return figure (shownDb, 1) + " dB"; })});
}
// Fine steps at low reduction, coarse ones towards 17 dB.
float grThreshold (int segment)
{
    // Segment 0 lights above 0.05 dB, segment 6 above 5.05 and segment 11 above about 16.86. The
    // offset lets the first segment go dark, as the release only creeps towards 0.
    const float t = (float)segment / (float)kGrSegments;
    return 20.0f * t * t + 0.05f;
}

// The segments of a bar `barWidth` wide: at least eight, about six pixels each.
int levelSegments (float barWidth) { return std::max (8, (int)(barWidth / 6.0f)); }

// The level at the middle of segment `i` of `n`, which lights it.
float segmentLevel (int i, int n) { return ((float)i + 0.5f) * (kCeilingDb - kFloorDb) / (float)n + kFloorDb; }

// A component narrower than 28 is all label, which leaves a bar width of 0 and never a negative
// one.
float labelWidthOf (float width) { return std::min (width, 28.0f); }

} // namespace

GrMeter::GrMeter (juce::Colour accentColour) : accent (accentColour) {}

GrMeter::~GrMeter() = default;

std::unique_ptr<juce::AccessibilityHandler> GrMeter::createAccessibilityHandler()
{
    return meterHandler (*this, reductionDb);
}

bool GrMeter::setGainReduction (float readingDb)
{
    // Counted before the value moves, for the comparison below.
    const int before = litSegments();
    const float x = juce::jlimit (0.0f, kMaxReductionDb, readingDb);
    reductionDb += (x - reductionDb) * (x > reductionDb ? kAttack : kRelease);
    if (litSegments() == before)
        return false;
    repaint();
    return true;
}

int GrMeter::litSegments() const noexcept
{
    // Thresholds rise with the index, so counting can stop at the first dark segment. paint()
    // makes the same comparison, and the two must agree or a visible change could go without a
    // repaint.
    int lit = 0;
    while (lit < kGrSegments && reductionDb > grThreshold (lit))
        ++lit;
    return lit;
}

void GrMeter::paint (juce::Graphics& g)
{
    const float w = (float)getWidth(), h = (float)getHeight();
    g.setColour (juce::Colour (0xFF0A0A0B));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);

    const auto lit = accent.interpolatedWith (colours::lamp, 0.55f);
    const auto unlit = darkened (lit, 1.0f / 3.5f, 0x99);
    // Each segment gives up 1.5 of its pitch as a gap: at a width of 126 the pitch is 10 and the
    // segment 8.5.
    const float segmentWidth = (w - 6.0f) / (float)kGrSegments - 1.5f;
    for (int i = 0; i < kGrSegments; ++i)
    {
        const float t = (float)i / (float)kGrSegments;
        g.setColour (reductionDb > grThreshold (i) ? lit : unlit);
        g.fillRoundedRectangle (3.0f + t * (w - 6.0f), 3.0f, segmentWidth, h - 6.0f, 1.0f);
    }
}

LevelMeter::LevelMeter (const juce::String& caption) : label (caption) {}

LevelMeter::~LevelMeter() = default;

std::unique_ptr<juce::AccessibilityHandler> LevelMeter::createAccessibilityHandler()
{
    return meterHandler (*this, shownLevelDb);
}

bool LevelMeter::setLevel (float readingDb)
{
    const int before = litSegments();
    const float x = juce::jlimit (kFloorDb, kCeilingDb, readingDb);
    // From -10 dB, a reading of -40 shows -11.2. The clamped reading is never under the floor, so
    // the maximum isn't either.
    shownLevelDb = std::max (x, shownLevelDb - kFallPerReadingDb);
    if (litSegments() == before)
        return false;
    repaint();
    return true;
}

int LevelMeter::litSegments() const noexcept
{
    const float w = (float)getWidth();
    // The segment count depends on the width, so this has to derive it exactly as paint() does.
    const int n = levelSegments (w - labelWidthOf (w));
    int lit = 0;
    while (lit < n && shownLevelDb >= segmentLevel (lit, n))
        ++lit;
    return lit;
}

void LevelMeter::paint (juce::Graphics& g)
{
    const float w = (float)getWidth(), h = (float)getHeight();
    const float labelWidth = labelWidthOf (w);
    const float barWidth = w - labelWidth;
    const float barHeight = std::min (9.0f, h);
    const juce::Rectangle<float> bar (labelWidth, (h - barHeight) * 0.5f, barWidth, barHeight);

    g.setColour (juce::Colour (0xFF070707));
    g.fillRoundedRectangle (bar.expanded (1.0f), 2.0f);

    const int n = levelSegments (barWidth);
    const float pitch = barWidth / (float)n;
    const float segmentWidth = pitch - 1.6f; // none on a bar too short for its eight segments
    for (int i = 0; i < n; ++i)
    {
        const float level = segmentLevel (i, n);
        // The colour belongs to the segment's place on the scale, not to the current reading. With
        // 11 segments the middles lie 6 dB apart: the one at 3 dB is red, -3 amber, and -9 and
        // below green.
        const auto colour = level > -0.5f ? kRed : (level > -6.0f ? kAmber : kGreen);
        g.setColour (shownLevelDb >= level ? colour : darkened (colour, 0.25f, 0x8C));
        if (segmentWidth > 0.0f)
            g.fillRect (labelWidth + (float)i * pitch + 0.8f, bar.getY() + 1.0f, segmentWidth, barHeight - 2.0f);
    }

    plateText (g, label, {0.0f, 0.0f, labelWidth, h}, juce::Justification::centredLeft, engraved (9.5f, true, 0.12f),
               plateInkDim());
}
} // namespace ui
