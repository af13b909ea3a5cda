// The embedded images: resource lookup, PNG format and the geometric contract the painters rely on.
#include "Render.h"

#include "KobarArt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

namespace
{
// What the tests expect of one embedded image. resource is the lookup key and file the name it had
// before embedding; alpha selects the expected PNG colour type.
struct ArtEntry
{
    const char* resource;
    const char* file;
    int width, height;
    bool alpha;
};

// The eight images in resource-list order.
const ArtEntry kArt[]{
    {"button_down_png", "button_down.png", 200, 64, true}, {"button_up_png", "button_up.png", 200, 64, true},
    {"lamp_glow_png", "lamp_glow.png", 48, 48, true},      {"lamp_off_png", "lamp_off.png", 48, 48, true},
    {"rack_knob_png", "rack_knob.png", 320, 320, true},    {"rack_plate_png", "rack_plate.png", 512, 256, false},
    {"recess2_png", "recess2.png", 320, 320, true},        {"screw_png", "screw.png", 56, 56, true},
};

// PNG stores its numbers with the most significant byte first, so the bytes 00 00 01 40 give 320.
// Reading byte by byte works at any alignment and host byte order, and the casts keep a high first
// byte from overflowing a signed int. The caller must have four bytes at p.
uint32_t bigEndian (const uint8_t* p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// Uses EXPECT because gtest's ASSERT macros need a function returning void. An invalid image is
// therefore reported and still returned, and the calling test goes on with it.
juce::Image decoded (const char* resource)
{
    auto image = ui::artImage (resource);
    EXPECT_TRUE (image.isValid()) << resource;
    return image;
}
} // namespace

TEST (ArtResources, LookupByResourceNameYieldsEachImage)
{
    // The loop indexes the resource lists by position in kArt, so differing lengths must stop the
    // test first.
    ASSERT_EQ (KobarArt::namedResourceListSize, (int)std::size (kArt));
    for (size_t i = 0; i < std::size (kArt); ++i)
    {
        const auto& e = kArt[i];
        SCOPED_TRACE (e.resource);
        EXPECT_STREQ (KobarArt::namedResourceList[i], e.resource);
        EXPECT_STREQ (KobarArt::originalFilenames[i], e.file);
        // Starts at a value no lookup should leave, so the check below shows that the call has set
        // it. More than 8 bytes means more than the PNG signature.
        int size = -1;
        const char* data = KobarArt::getNamedResource (e.resource, size);
        ASSERT_NE (data, nullptr);
        EXPECT_GT (size, 8);
        EXPECT_STREQ (KobarArt::getNamedResourceOriginalFilename (e.resource), e.file);
    }
    int size = -1;
    EXPECT_EQ (KobarArt::getNamedResource ("rack_knob_png", size), KobarArt::rack_knob_png);
    EXPECT_EQ (size, KobarArt::rack_knob_pngSize);
}

TEST (ArtResources, UnknownNamesYieldNothing)
{
    // Lookup matches the whole resource name: the original file name, a name without its suffix
    // and one in capitals must all miss.
    for (const char* name : {"rack_knob.png", "", "screw", "SCREW_PNG"})
    {
        // A failed lookup has to write 0 over this, not just return null.
        int size = -1;
        EXPECT_EQ (KobarArt::getNamedResource (name, size), nullptr) << name;
        EXPECT_EQ (size, 0) << name;
        EXPECT_EQ (KobarArt::getNamedResourceOriginalFilename (name), nullptr) << name;
    }
    int size = -1;
    EXPECT_EQ (KobarArt::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (ArtResources, EveryImageIsAPlainEightBitPngOfItsSize)
{
    for (const auto& e : kArt)
    {
        SCOPED_TRACE (e.resource);
        int size = 0;
        const auto* bytes = reinterpret_cast<const uint8_t*> (KobarArt::getNamedResource (e.resource, size));
        ASSERT_NE (bytes, nullptr);
        ASSERT_EQ (std::memcmp (bytes, "\x89PNG\r\n\x1a\n", 8), 0);

        std::vector<std::string> chunks;
        // Walks the chunks after the 8-byte signature. A chunk is a 4-byte length, a 4-byte type,
        // the data and a 4-byte checksum, and the length counts the data alone, hence the step of
        // length + 12. IHDR has 13 data bytes, so the next chunk starts at 8 + 13 + 12 = 33. The
        // condition keeps the length and type inside the resource.
        for (int pos = 8; pos + 12 <= size;)
        {
            const auto length = (int)bigEndian (bytes + pos);
            const std::string type (reinterpret_cast<const char*> (bytes + pos + 4), 4);
            if (type == "IHDR")
            {
                // The chunk's data starts 8 bytes after pos: width, then height, four bytes each,
                // then one byte for the bit depth and one for the colour type.
                EXPECT_EQ ((int)bigEndian (bytes + pos + 8), e.width);
                EXPECT_EQ ((int)bigEndian (bytes + pos + 12), e.height);
                EXPECT_EQ (bytes[pos + 16], 8) << "bit depth";
                EXPECT_EQ (bytes[pos + 17], e.alpha ? 6 : 2) << "colour type (6 = RGBA, 2 = RGB)";
            }
            chunks.push_back (type);
            pos += length + 12;
        }
        // front() and back() are undefined on an empty vector, so this has to stop the test.
        ASSERT_FALSE (chunks.empty());
        EXPECT_EQ (chunks.front(), "IHDR");
        EXPECT_EQ (chunks.back(), "IEND");
        // The set folds repeated IDAT chunks into one, since a PNG may split its image data over
        // several.
        EXPECT_EQ (std::set<std::string> (chunks.begin(), chunks.end()),
                   (std::set<std::string>{"IHDR", "IDAT", "IEND"}))
            << "no palette and no ancillary chunks";

        // The header was read by hand above; this checks that the decoder the painters' images
        // come from agrees with it.
        const auto image = decoded (e.resource);
        EXPECT_EQ (image.getWidth(), e.width);
        EXPECT_EQ (image.getHeight(), e.height);
    }
}

TEST (ArtContract, KnobIsOpaqueInsideRadius100AndClearNearTheCorners)
{
    const auto knob = decoded ("rack_knob_png");
    const float centre = knob.getWidth() * 0.5f;
    // Failures are counted and checked once after the loop, as a check per pixel could print up to
    // 320 * 320 messages.
    int opaqueFailures = 0, cornerFailures = 0, opaqueJustOutside = 0;
    for (int y = 0; y < knob.getHeight(); ++y)
        for (int x = 0; x < knob.getWidth(); ++x)
        {
            // The distance is taken from the middle of the pixel, hence the 0.5. The centre is at
            // 160, on the border between two pixels, so pixels on opposite sides get equal radii.
            const float r = std::hypot (x + 0.5f - centre, y + 0.5f - centre);
            const auto alpha = knob.getPixelAt (x, y).getAlpha();
            // Half a pixel inside radius 100 leaves out the smoothed edge, where partial alpha is
            // expected.
            opaqueFailures += (r <= 99.5f && alpha != 255) ? 1 : 0;
            // Radius 150 lies inside the 160 from centre to side, so the middles of the sides must
            // be clear as well as the corners.
            cornerFailures += (r >= 150.0f && alpha != 0) ? 1 : 0;
            // Looks for a body that is too large: the ring from 103 to 106 may hold shadow but no
            // fully opaque pixel. Between 99.5 and 103 nothing is checked.
            opaqueJustOutside += (r >= 103.0f && r < 106.0f && alpha == 255) ? 1 : 0;
        }
    EXPECT_EQ (opaqueFailures, 0);
    EXPECT_EQ (cornerFailures, 0);
    EXPECT_EQ (opaqueJustOutside, 0) << "the body ends at radius 100; only its shadow lies beyond";
}

TEST (ArtContract, LampLensIsCentredAndGlowFadesToClearCorners)
{
    const auto lens = decoded ("lamp_off_png");
    const auto glow = decoded ("lamp_glow_png");
    const float centre = lens.getWidth() * 0.5f;
    // For the 48-pixel image this is 0.3 * 0.78 * 48, about 11.2 pixels. The loop tests up to half
    // a pixel less, so the smoothed rim does not count as a hole.
    const float lensRadius = 0.3f * 0.78f * (float)lens.getWidth();
    int lensHoles = 0;
    for (int y = 0; y < lens.getHeight(); ++y)
        for (int x = 0; x < lens.getWidth(); ++x)
            if (std::hypot (x + 0.5f - centre, y + 0.5f - centre) <= lensRadius - 0.5f)
                lensHoles += lens.getPixelAt (x, y).getAlpha() == 255 ? 0 : 1;
    EXPECT_EQ (lensHoles, 0);

    // An even width has no middle pixel; 24 of 48 is the one just right of and below the centre,
    // close enough to read the peak.
    const int c = glow.getWidth() / 2;
    const float peak = glow.getPixelAt (c, c).getFloatAlpha();
    EXPECT_NEAR (peak, 0.96f, 0.03f);
    EXPECT_GE (glow.getPixelAt (c, c).getBrightness(), 0.97f) << "the glow is white; the painter tints it";
    // 47 is the last row and column of a 48-pixel image. The two points at 24 are middles of
    // sides, so the glow and the lamp must end before the image border and not just miss its
    // corners.
    for (const auto& corner : {juce::Point<int> (0, 0), {47, 0}, {0, 47}, {47, 47}, {24, 0}, {0, 24}})
    {
        EXPECT_EQ (glow.getPixelAt (corner.x, corner.y).getAlpha(), 0);
        EXPECT_EQ (lens.getPixelAt (corner.x, corner.y).getAlpha(), 0);
    }
}

// A nine-slice image must keep its shape when its centre column and middle row are stretched:
// the outline is straight there, so the alpha of the stretched parts does not vary along the
// stretch.
TEST (ArtContract, NineSliceImagesAreStraightOutsideTheirCorners)
{
    // The number is the corner size in pixels. With 22, a 200 by 64 button stretches columns 22 to
    // 177 and rows 22 to 41.
    const std::tuple<const char*, int> cases[]{{"button_up_png", 22}, {"button_down_png", 22}, {"recess2_png", 28}};
    for (const auto& [name, inset] : cases)
    {
        SCOPED_TRACE (name);
        const auto image = decoded (name);
        const int w = image.getWidth(), h = image.getHeight();
        int rowsBent = 0, columnsBent = 0;
        // Each row is compared with its own first stretched pixel, not with the neighbour, so a
        // slow drift adds up and is found. All rows are covered, the top and bottom edges too. A
        // difference of up to 2 out of 255 is allowed.
        for (int y = 0; y < h; ++y)
            for (int x = inset; x < w - inset; ++x)
                rowsBent += std::abs (image.getPixelAt (x, y).getAlpha() - image.getPixelAt (inset, y).getAlpha()) > 2;
        // The same check turned by 90 degrees: each column against its pixel at the top of the
        // stretched rows.
        for (int x = 0; x < w; ++x)
            for (int y = inset; y < h - inset; ++y)
                columnsBent +=
                    std::abs (image.getPixelAt (x, y).getAlpha() - image.getPixelAt (x, inset).getAlpha()) > 2;
        EXPECT_EQ (rowsBent, 0);
        EXPECT_EQ (columnsBent, 0);
    }

    // The recess is a border only: its centre piece is clear.
    const auto recess = decoded ("recess2_png");
    // Taking the 28-pixel corner size off each side of the 320-pixel image leaves a 264-pixel
    // square, in which every pixel must be fully transparent.
    EXPECT_EQ (uitest::countPixels (recess, recess.getBounds().reduced (28),
                                    [] (juce::Colour c) { return c.getAlpha() != 0; }),
               0);
}

TEST (ArtContract, PlateIsLightGreyAndTilesWithoutSeams)
{
    const auto plate = decoded ("rack_plate_png");
    const int w = plate.getWidth(), h = plate.getHeight();
    EXPECT_FALSE (plate.hasAlphaChannel());

    double sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            sum += plate.getPixelAt (x, y).getGreen();
    // The green channel stands for the brightness of the grey, whose mean must lie between 216 and
    // 228.
    EXPECT_NEAR (sum / (w * h), 222.0, 6.0);

    // Mean difference between two columns (or rows): across the wrap it must look like any
    // neighbouring pair inside the image.
    auto columnStep = [&] (int a, int b)
    {
        double d = 0;
        for (int y = 0; y < h; ++y)
            d += uitest::channelDistance (plate.getPixelAt (a, y), plate.getPixelAt (b, y));
        return d / h;
    };
    auto rowStep = [&] (int a, int b)
    {
        double d = 0;
        for (int x = 0; x < w; ++x)
            d += uitest::channelDistance (plate.getPixelAt (x, a), plate.getPixelAt (x, b));
        return d / w;
    };
    // The largest step between neighbours inside the image serves as the limit for the seam, so
    // the test follows the plate's own grain and needs no fixed threshold.
    double widestColumnStep = 0, widestRowStep = 0;
    for (int x = 0; x + 1 < w; ++x)
        widestColumnStep = std::max (widestColumnStep, columnStep (x, x + 1));
    for (int y = 0; y + 1 < h; ++y)
        widestRowStep = std::max (widestRowStep, rowStep (y, y + 1));
    // When tiled, the last column lies beside column 0, and the last row beside row 0, so these
    // pairs are the seams.
    EXPECT_LE (columnStep (w - 1, 0), widestColumnStep);
    EXPECT_LE (rowStep (h - 1, 0), widestRowStep);

    // Also no drift from one edge to the other: the edge columns and rows have the same mean.
    auto columnMean = [&] (int x)
    {
        double m = 0;
        for (int y = 0; y < h; ++y)
            m += plate.getPixelAt (x, y).getGreen();
        return m / h;
    };
    // Compares means over the full height, so grain averages out and a gradient from left to right
    // of more than one level in 255 shows.
    EXPECT_NEAR (columnMean (0), columnMean (w - 1), 1.0);
}
