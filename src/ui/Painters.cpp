// Nine-slice and tile painters, the rack slot and the section plate.
#include "ui/Painters.h"

#include "ui/Compat.h"
#include "ui/Skin.h"

#include <array>
#include <cmath>

namespace art
{
void nine (juce::Graphics& g, juce::Image& image, juce::Rectangle<float> destination, int inset)
{
    // Images are drawn with the context's current opacity, so a translucent colour set earlier by
    // the caller would fade the art. This also takes effect when nothing is drawn.
    g.setOpacity (1.0f);
    const int iw = image.getWidth(), ih = image.getHeight();
    if (!image.isValid() || iw <= 0 || ih <= 0)
        return;

    // The pieces are put together on one sheet at the device's resolution, each on whole pixels,
    // and the sheet is drawn in one go. Pieces drawn one by one at a fractional scale meet on
    // fractional pixels, where their soft edges leave a light gap, or, overlapped to close it, a
    // dark tick where a translucent rim is drawn twice.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The sheet is measured in device pixels: a destination 100 wide at scale 2 gets a sheet 200
    // wide.
    const int sheetW = juce::roundToInt (destination.getWidth() * scale);
    const int sheetH = juce::roundToInt (destination.getHeight() * scale);
    if (sheetW <= 0 || sheetH <= 0)
        return;

    const int k = inset;
    // An inset of 22 gives corners of 11 device pixels at scale 1 and 22 at scale 2, the same size
    // on screen.
    const int d = juce::roundToInt ((float)k * 0.5f * scale); // corners keep half their size
    // The four cut positions along each axis of the sheet; piece c runs from xs[c] to xs[c + 1].
    const std::array<int, 4> xs{0, d, sheetW - d, sheetW};
    const std::array<int, 4> ys{0, d, sheetH - d, sheetH};
    // The matching cuts in the image, in its own pixels: 64 wide with an inset of 22 splits into
    // 22, 20 and 22.
    const std::array<int, 3> srcX{0, k, iw - k};
    const std::array<int, 3> srcW{k, iw - 2 * k, k};
    const std::array<int, 3> srcY{0, k, ih - k};
    const std::array<int, 3> srcH{k, ih - 2 * k, k};

    // Cleared to transparent, so skipped pieces and translucent rims let the background through.
    juce::Image sheet (juce::Image::ARGB, sheetW, sheetH, true);
    {
        juce::Graphics sg (sheet);
        for (size_t r = 0; r < 3; ++r)
            for (size_t c = 0; c < 3; ++c)
            {
                const int w = xs[c + 1] - xs[c], h = ys[r + 1] - ys[r];
                // The middle row or column vanishes when the corners use up the sheet, or the
                // insets use up the image; such pieces are skipped.
                if (w > 0 && h > 0 && srcW[c] > 0 && srcH[r] > 0)
                    sg.drawImage (image, xs[c], ys[r], w, h, srcX[c], srcY[r], srcW[c], srcH[r]);
            }
    }
    // Scaling by the exact ratio, not by 1 / scale, makes up for the rounding of the sheet's size,
    // so it fills the destination exactly. Scaling comes before the translation, which keeps the
    // offset in the caller's units.
    g.drawImageTransformed (sheet, juce::AffineTransform::scale (destination.getWidth() / (float)sheetW,
                                                                 destination.getHeight() / (float)sheetH)
                                       .translated (destination.getX(), destination.getY()));
}

void tile (juce::Graphics& g, juce::Image& image, juce::Rectangle<float> area, juce::Point<float> anchor)
{
    if (!image.isValid())
        return;
    // Areas filled with the same anchor continue one pattern, because the tiling starts from the
    // anchor and not from the area's corner.
    g.setFillType (juce::FillType (image, juce::AffineTransform::scale (0.5f).translated (anchor)));
    g.fillRect (area);
}
} // namespace art

namespace ui
{
void rackSlot (juce::Graphics& g, juce::Point<float> centre)
{
    constexpr float slotW = 15.0f, slotH = 24.0f, corner = 7.5f;
    const float sx = centre.x - 7.5f, sy = centre.y - 12.0f;

    // The shadow sits one unit higher and is painted first, so only its top edge shows above the
    // slot. With the light line under the bottom edge it makes the slot look sunk.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8)0x59));
    g.fillRoundedRectangle (sx, sy - 1.0f, slotW, slotH, corner);
    g.setColour (juce::Colour (0xFF060607));
    g.fillRoundedRectangle (sx, sy, slotW, slotH, corner);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8)0x8C));
    g.drawLine (sx + 3.0f, sy + 24.5f, sx + 12.0f, sy + 24.5f, 1.0f);

    // Without the screw image the slot is left empty.
    const auto screw = artImage ("screw_png");
    if (!screw.isValid() || screw.getWidth() <= 0 || screw.getHeight() <= 0)
        return;
    constexpr float side = 6.0f / 0.33f;
    g.drawImage (screw, juce::Rectangle<float> (side, side).withCentre ({centre.x, centre.y + 2.0f}));
}

void paintSection (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title,
                   const juce::String& subtitle, juce::Colour accent)
{
    const auto r = area.toFloat();
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    // The half-unit inset centres the one-unit line on whole pixels at scale 1.
    const juce::Rectangle<float> outline (x + 0.5f, y + 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8)0x8C));
    // The light copy one unit lower goes first and the dark line over it, which gives the engraved
    // look.
    g.drawRoundedRectangle (outline.translated (0.0f, 1.0f), 6.0f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8)0x4C));
    g.drawRoundedRectangle (outline, 6.0f, 1.0f);

    // Without a title there is no accent bar either, and a subtitle is ignored.
    if (title.isEmpty())
        return;
    const auto titleText = title.toUpperCase();

    // Leaves 18 free at each side. The title starts 12 further in, past the accent bar, so its box
    // is 12 narrower than this.
    const float available = std::max (0.0f, w - 36.0f);
    auto titleFont = engraved (14.0f, true, 0.3f);
    float titleWidth = std::ceil (compat::stringWidth (titleFont, titleText));
    // Measured again after tightening, because the subtitle's start depends on the final width. At
    // a section width of 200, titles wider than 150 are tightened, in a box of 152.
    if (titleWidth > available - 14.0f)
    {
        titleFont = engraved (14.0f, true, 0.08f);
        titleWidth = std::ceil (compat::stringWidth (titleFont, titleText));
    }

    g.setColour (accent.interpolatedWith (plateInk(), 0.35f));
    g.fillRoundedRectangle (x + 18.0f, y + 17.5f, 4.0f, 13.0f, 1.5f);

    // Works out to 18 short of the section's right edge, unless the section is too narrow for a
    // title box.
    const float titleRight = x + 30.0f + std::max (0.0f, available - 12.0f);
    plateText (g, titleText, {x + 30.0f, y + 12.0f, std::max (0.0f, available - 12.0f), 24.0f},
               juce::Justification::centredLeft, titleFont, plateInk());

    if (subtitle.isEmpty())
        return;
    const auto subtitleText = subtitle.toUpperCase();
    const auto subtitleFont = engraved (9.0f, true, 0.22f);
    // At a section width of 200 and a title width of 80 the subtitle starts at x + 122 and has 60
    // left: one 60 wide is drawn, one 61 wide is not.
    const float start = x + 30.0f + titleWidth + 12.0f;
    const float subtitleWidth = std::ceil (compat::stringWidth (subtitleFont, subtitleText));
    // A subtitle that does not fit whole is left out rather than shortened.
    if (titleRight >= start + subtitleWidth)
        plateText (g, subtitleText, {start, y + 12.0f, std::max (0.0f, titleRight - start), 24.0f},
                   juce::Justification::centredLeft, subtitleFont, plateInkDim());
}
} // namespace ui
