// Draws the eight images of the plug-in's face procedurally and writes them as PNG files
// (8 bits per channel, no palette, no ancillary chunks) into the folder given on the command line.
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <vector>

namespace
{
constexpr float kPi = 3.14159265358979f;

struct Rgba
{
    float r = 0, g = 0, b = 0, a = 0; // premultiplied, 0..1

    static Rgba grey (float v, float alpha = 1.0f) { return {v * alpha, v * alpha, v * alpha, alpha}; }
    static Rgba rgb (float r, float g, float b, float alpha = 1.0f) { return {r * alpha, g * alpha, b * alpha, alpha}; }
};

// Source-over compositing of premultiplied colours.
Rgba over (Rgba dst, Rgba src)
{
    const float k = 1.0f - src.a;
    return {src.r + dst.r * k, src.g + dst.g * k, src.b + dst.b * k, src.a + dst.a * k};
}

Rgba scaled (Rgba c, float coverage) { return {c.r * coverage, c.g * coverage, c.b * coverage, c.a * coverage}; }

float clamp01 (float v) { return std::clamp (v, 0.0f, 1.0f); }

float smoothstep (float e0, float e1, float x)
{
    const float t = clamp01 ((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

// Coverage of a shape at a point from its signed distance in pixels (negative inside).
float coverage (float signedDistance) { return clamp01 (0.5f - signedDistance); }

// Signed distance to a rounded rectangle given by its centre, half size and corner radius.
float roundRectDistance (float px, float py, float cx, float cy, float hw, float hh, float radius)
{
    const float qx = std::abs (px - cx) - (hw - radius);
    const float qy = std::abs (py - cy) - (hh - radius);
    const float ox = std::max (qx, 0.0f), oy = std::max (qy, 0.0f);
    return std::sqrt (ox * ox + oy * oy) + std::min (std::max (qx, qy), 0.0f) - radius;
}

uint32_t hashInts (int x, int y, uint32_t seed)
{
    uint32_t h = seed * 0x9E3779B1u ^ (uint32_t)x * 0x85EBCA77u ^ (uint32_t)y * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// Uniform noise in -1..1 for an integer lattice point.
float lattice (int x, int y, uint32_t seed) { return (float)hashInts (x, y, seed) / 2147483648.0f - 1.0f; }

// Smooth value noise on a lattice that repeats every periodX by periodY cells.
float periodicNoise (float x, float y, int periodX, int periodY, uint32_t seed)
{
    const int x0 = (int)std::floor (x), y0 = (int)std::floor (y);
    const float fx = x - (float)x0, fy = y - (float)y0;
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    auto at = [&] (int ix, int iy)
    {
        ix = ((ix % periodX) + periodX) % periodX;
        iy = ((iy % periodY) + periodY) % periodY;
        return lattice (ix, iy, seed);
    };
    const float top = at (x0, y0) + (at (x0 + 1, y0) - at (x0, y0)) * sx;
    const float bottom = at (x0, y0 + 1) + (at (x0 + 1, y0 + 1) - at (x0, y0 + 1)) * sx;
    return top + (bottom - top) * sy;
}

struct Vec3
{
    float x, y, z;
};

Vec3 normalised (Vec3 v)
{
    const float len = std::sqrt (v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / len, v.y / len, v.z / len};
}

float dot (Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Key light from the upper left, in screen coordinates (y down, z towards the viewer).
const Vec3 kLight = normalised ({-0.42f, -0.78f, 0.95f});
const Vec3 kHalfway = normalised ({kLight.x, kLight.y, kLight.z + 1.0f});

struct Shading
{
    float diffuse, specular;
};

Shading shade (Vec3 normal, float shininess)
{
    const Vec3 n = normalised (normal);
    return {std::max (0.0f, dot (n, kLight)), std::pow (std::max (0.0f, dot (n, kHalfway)), shininess)};
}

using Shader = std::function<Rgba (float x, float y)>;

// Renders a shader with `samples` x `samples` supersampling per pixel.
std::vector<Rgba> render (int w, int h, int samples, const Shader& shader)
{
    std::vector<Rgba> out ((size_t)(w * h));
    const float step = 1.0f / (float)samples;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            Rgba sum;
            for (int j = 0; j < samples; ++j)
                for (int i = 0; i < samples; ++i)
                {
                    const Rgba c = shader ((float)x + (i + 0.5f) * step, (float)y + (j + 0.5f) * step);
                    sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b, sum.a + c.a};
                }
            out[(size_t)(y * w + x)] = scaled (sum, step * step);
        }
    return out;
}

// Keeps only the critical chunks (IHDR, PLTE, IDAT, IEND) of a PNG stream.
juce::MemoryBlock withoutAncillaryChunks (const juce::MemoryBlock& png)
{
    const auto* bytes = static_cast<const uint8_t*> (png.getData());
    const size_t size = png.getSize();
    juce::MemoryBlock out (bytes, 8);
    size_t pos = 8;
    while (pos + 12 <= size)
    {
        const size_t length = ((size_t)bytes[pos] << 24) | ((size_t)bytes[pos + 1] << 16) |
                              ((size_t)bytes[pos + 2] << 8) | (size_t)bytes[pos + 3];
        const size_t total = length + 12;
        if (pos + total > size)
            break;
        const bool critical = (bytes[pos + 4] & 0x20) == 0; // upper-case first letter
        if (critical)
            out.append (bytes + pos, total);
        pos += total;
    }
    return out;
}

bool writePng (const juce::File& folder, const char* name, int w, int h, bool withAlpha,
               const std::vector<Rgba>& pixels)
{
    juce::Image image (withAlpha ? juce::Image::ARGB : juce::Image::RGB, w, h, true);
    {
        juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const Rgba p = pixels[(size_t)(y * w + x)];
                const float a = withAlpha ? clamp01 (p.a) : 1.0f;
                auto channel = [a] (float premultiplied)
                { return (uint8_t)std::lround (255.0f * (a > 0 ? clamp01 (premultiplied / a) : 0.0f)); };
                data.setPixelColour (
                    x, y,
                    juce::Colour (channel (p.r), channel (p.g), channel (p.b), (uint8_t)std::lround (255.0f * a)));
            }
    }
    juce::MemoryOutputStream stream;
    if (!juce::PNGImageFormat().writeImageToStream (image, stream))
        return false;
    const auto stripped = withoutAncillaryChunks (stream.getMemoryBlock());
    return folder.getChildFile (name).replaceWithData (stripped.getData(), stripped.getSize());
}

// ---- Knob: black knurled skirt, black shoulder, spun gunmetal cap, soft shadow -------------
Rgba knobPixel (float x, float y)
{
    constexpr float cx = 160.0f, cy = 160.0f, radius = 100.0f;
    const float dx = x - cx, dy = y - cy;
    const float r = std::sqrt (dx * dx + dy * dy);

    // Soft ambient shadow below, then a tighter contact shadow.
    Rgba c;
    {
        const float ds = std::hypot (dx, dy - 9.0f);
        const float soft = 0.5f * std::exp (-std::pow (std::max (0.0f, ds - 88.0f) / 15.0f, 2.0f)) *
                           (1.0f - smoothstep (118.0f, 136.0f, ds));
        c = over (c, Rgba::grey (0.0f, soft));
        const float dc = std::hypot (dx, dy - 2.5f);
        c = over (c, Rgba::grey (0.0f, 0.55f * (1.0f - smoothstep (97.0f, 105.0f, dc))));
    }
    const float bodyCoverage = clamp01 (radius + 1.0f - r);
    if (bodyCoverage <= 0.0f)
        return c;

    const float ux = r > 0 ? dx / r : 0.0f, uy = r > 0 ? dy / r : 0.0f; // radial unit vector
    const float tx = -uy, ty = ux;                                      // tangent
    const float phi = std::atan2 (dy, dx);

    Rgba body;
    constexpr float capRadius = 62.0f;
    if (r <= capRadius)
    {
        // Spun metal: concentric machining rings and the bow-tie highlight of circular grooves.
        const float ring =
            periodicNoise (r * 1.3f, 0.5f, 4096, 1, 11u) * 0.6f + periodicNoise (r * 4.1f, 0.5f, 4096, 1, 12u) * 0.4f;
        const float lightAngle = std::atan2 (kLight.y, kLight.x) + kPi * 0.5f;
        const float bow = std::pow (std::abs (std::cos (phi - lightAngle)), 5.0f);
        const float bow2 = std::pow (std::abs (std::cos (phi - lightAngle + 0.35f)), 18.0f);
        const float dome = 1.0f - 0.25f * std::pow (r / capRadius, 2.0f);
        float v = (0.17f + 0.21f * bow + 0.09f * bow2) * dome + 0.022f * ring;
        // A gentle overall sheen from the upper left.
        v += 0.05f * clamp01 (1.0f - std::hypot (dx + 28.0f, dy + 34.0f) / 70.0f);
        // Chamfered rim: lit on the upper left, dark on the lower right.
        const float rim = smoothstep (capRadius - 3.5f, capRadius - 0.5f, r);
        const float facing = -(ux * kLight.x + uy * kLight.y);
        v = v * (1.0f - rim) + rim * (0.20f + 0.28f * std::max (0.0f, -facing) - 0.10f * std::max (0.0f, facing));
        body = Rgba::rgb (v * 0.98f, v, v * 1.04f);
    }
    else
    {
        // Black anodised body: a shallow groove round the cap, a rounded shoulder, then the knurl.
        Vec3 n{0, 0, 1};
        float albedo = 0.085f;
        float shininess = 30.0f, gloss = 0.42f;
        if (r < capRadius + 3.0f)
        {
            albedo = 0.02f;
            gloss = 0.05f;
        }
        else if (r < 74.0f)
        {
            const float t = (r - (capRadius + 3.0f)) / (74.0f - capRadius - 3.0f); // 0..1 across the shoulder
            const float slope = (0.5f - t) * 1.6f;                                 // rises, then falls
            n = {-ux * slope, -uy * slope, 1.0f};
            shininess = 40.0f;
            gloss = 0.55f;
        }
        else
        {
            constexpr int ridges = 96;
            const float phase = phi * (float)ridges / (2.0f * kPi);
            const float tilt = std::tanh (2.2f * std::sin (2.0f * kPi * phase)) * 0.55f;
            const float outward = 0.15f + 1.5f * smoothstep (84.0f, 100.5f, r);
            n = {ux * outward + tx * tilt, uy * outward + ty * tilt, 1.0f};
            // Ridge valleys catch less light.
            albedo *= 0.75f + 0.25f * std::abs (std::sin (2.0f * kPi * phase));
        }
        const Shading s = shade (n, shininess);
        const float v = albedo * (0.35f + 0.95f * s.diffuse) + gloss * s.specular;
        body = Rgba::rgb (v, v, v * 1.02f);
    }
    return over (c, scaled (body, bodyCoverage));
}

// ---- Key caps: dark rounded cap, up (raised, lit top edge, shadow) or down (pressed, flatter) --
Rgba keyPixel (float x, float y, bool down)
{
    constexpr float left = 4.0f, right = 196.0f, corner = 12.0f;
    const float top = down ? 5.0f : 3.0f, bottom = down ? 58.0f : 57.0f;
    const float cx = 0.5f * (left + right), hw = 0.5f * (right - left);
    const float cy = 0.5f * (top + bottom), hh = 0.5f * (bottom - top);

    Rgba c;
    // Drop shadow under the cap.
    {
        const float offset = down ? 1.0f : 3.5f, blur = down ? 3.0f : 5.0f;
        const float d = roundRectDistance (x, y, cx, cy + offset, hw - 0.5f, hh, corner);
        c = over (c, Rgba::grey (0.0f, (down ? 0.45f : 0.6f) * (1.0f - smoothstep (-blur, blur, d))));
    }
    const float d = roundRectDistance (x, y, cx, cy, hw, hh, corner);
    const float cov = coverage (d);
    if (cov <= 0.0f)
        return c;

    // The cap's front skirt shows as a darker band along the bottom edge.
    const float skirt = down ? 2.5f : 6.5f;
    const float faceBottom = bottom - skirt;
    const float inside = -d; // distance from the outline inwards
    float v;
    if (y < faceBottom)
    {
        const float t = clamp01 ((y - top) / (faceBottom - top));
        v = down ? 0.145f - 0.02f * t : 0.215f - 0.075f * t;
        // Lit top edge (strong when raised), a pressed cap gets an inner shadow instead.
        const float topBand = y - top;
        if (down)
        {
            v *= 0.72f + 0.28f * smoothstep (0.0f, 6.0f, topBand);
            v += 0.05f * std::exp (-std::pow ((topBand - 1.2f) / 0.9f, 2.0f));
        }
        else
        {
            v += 0.26f * std::exp (-std::pow ((topBand - 1.6f) / 1.3f, 2.0f));
            v += 0.04f * std::exp (-topBand / 7.0f);
        }
        // Rounded sides: slightly darker towards the left and right edges, lit on the left.
        const float sideDistance = std::min (x - left, right - x);
        v *= 0.82f + 0.18f * smoothstep (0.0f, 5.0f, sideDistance);
        if (x - left < 4.0f && !down)
            v += 0.03f * (1.0f - (x - left) / 4.0f);
        // Lower rounding of the top face.
        const float toSkirt = faceBottom - y;
        v += (down ? 0.02f : 0.05f) * std::exp (-std::pow ((toSkirt - 1.0f) / 1.0f, 2.0f));
    }
    else
    {
        const float t = clamp01 ((y - faceBottom) / skirt);
        v = (down ? 0.09f : 0.085f) - 0.045f * t;
    }
    // A thin dark outline keeps the cap crisp against the plate.
    v *= 0.55f + 0.45f * smoothstep (0.0f, 1.3f, inside);
    return over (c, scaled (Rgba::rgb (v * 1.0f, v * 1.0f, v * 1.035f), cov));
}

// ---- Lamp: dark glass lens in a small bezel; and the white glow painted over it when lit ------
constexpr float kLampImage = 48.0f;
constexpr float kLensRadius = 0.3f * 0.78f * kLampImage;

Rgba lampOffPixel (float x, float y)
{
    const float cx = 24.0f, cy = 24.0f;
    const float dx = x - cx, dy = y - cy;
    const float r = std::hypot (dx, dy);
    constexpr float bezelOuter = kLensRadius + 3.6f;

    Rgba c;
    const float ds = std::hypot (dx, dy - 1.5f);
    c = over (c, Rgba::grey (0.0f, 0.5f * (1.0f - smoothstep (bezelOuter - 1.0f, bezelOuter + 5.0f, ds))));

    const float bezelCov = coverage (r - bezelOuter);
    if (bezelCov <= 0.0f)
        return c;
    const float ux = r > 0 ? dx / r : 0, uy = r > 0 ? dy / r : 0;
    // Bezel: a dark rounded metal ring.
    {
        const float t = clamp01 ((r - kLensRadius) / (bezelOuter - kLensRadius));
        const float bulge = (t - 0.5f) * 2.0f;
        const Shading s = shade ({ux * bulge * 1.2f, uy * bulge * 1.2f, 1.0f}, 24.0f);
        const float v = 0.10f * (0.3f + s.diffuse) + 0.45f * s.specular;
        c = over (c, scaled (Rgba::grey (v), bezelCov));
    }
    const float lensCov = coverage (r - kLensRadius);
    if (lensCov <= 0.0f)
        return c;
    // Lens: smoked glass, darker under the bezel's upper edge, light gathering low in the dome.
    const float nx = dx / kLensRadius, ny = dy / kLensRadius;
    float red = 0.075f, green = 0.066f, blue = 0.06f;
    const float depth = 0.06f * clamp01 (1.0f - std::hypot (nx - 0.1f, ny - 0.45f) / 0.9f);
    red += depth * 1.1f;
    green += depth * 0.95f;
    blue += depth * 0.8f;
    const float edge = smoothstep (0.65f, 1.0f, std::hypot (nx, ny));
    const float edgeShade = 1.0f - 0.5f * edge * clamp01 (0.5f - ny * 0.8f);
    Rgba lens = Rgba::rgb (red * edgeShade, green * edgeShade, blue * edgeShade);
    // Specular window reflection at the upper left.
    const float hx = (nx + 0.32f) / 0.42f, hy = (ny + 0.40f) / 0.26f;
    const float highlight = 0.55f * (1.0f - smoothstep (0.6f, 1.0f, std::hypot (hx, hy)));
    lens = over (lens, Rgba::grey (1.0f, highlight));
    return over (c, scaled (lens, lensCov));
}

Rgba lampGlowPixel (float x, float y)
{
    const float r = std::hypot (x - 24.0f, y - 24.0f);
    const float core = 1.0f - smoothstep (0.15f * kLensRadius, 1.95f * kLensRadius, r);
    const float a = 0.96f * std::pow (core, 1.4f) * (1.0f - smoothstep (20.0f, 23.5f, r));
    return Rgba::grey (1.0f, a);
}

// ---- Face plate: light grey satin-brushed aluminium that repeats without seams ---------------
std::vector<Rgba> plate()
{
    constexpr int w = 512, h = 256;
    std::vector<Rgba> out ((size_t)(w * h));
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            const float fx = (float)x, fy = (float)y;
            // Horizontal brushing: long streaks per row, periodic along x; rows independent.
            const float streak = periodicNoise (fx / 64.0f, 0.0f, w / 64, 1, 1000u + (uint32_t)y) * 0.55f +
                                 periodicNoise (fx / 16.0f, 0.0f, w / 16, 1, 5000u + (uint32_t)y) * 0.3f +
                                 periodicNoise (fx / 4.0f, 0.0f, w / 4, 1, 9000u + (uint32_t)y) * 0.15f;
            // Slow mottling of the finish, periodic in both directions.
            const float mottle = periodicNoise (fx / 64.0f, fy / 64.0f, w / 64, h / 64, 77u) * 0.6f +
                                 periodicNoise (fx / 32.0f, fy / 32.0f, w / 32, h / 32, 78u) * 0.4f;
            const float grain = lattice (x, y, 4242u);
            const float v = (222.0f + 2.6f * streak + 1.4f * mottle + 1.6f * grain) / 255.0f;
            out[(size_t)(y * w + x)] = Rgba::rgb (v * 1.003f, v, v * 0.988f);
        }
    }
    return out;
}

// ---- Recess: the dark rounded well border framing a display ---------------------------------
Rgba recessPixel (float x, float y)
{
    constexpr float size = 320.0f, inset = 4.0f, corner = 12.0f;
    const float half = 0.5f * size - inset;
    const float d = roundRectDistance (x, y, 160.0f, 160.0f, half, half, corner);

    // Direction of the nearest edge: negative y on the top edge, positive on the bottom.
    const float ex = std::abs (x - 160.0f) - (half - corner), ey = std::abs (y - 160.0f) - (half - corner);
    float ny = 0.0f;
    if (ey > 0 && ey >= ex)
        ny = y < 160.0f ? -1.0f : 1.0f;
    else if (ex > 0 && ey > 0)
        ny = (y < 160.0f ? -1.0f : 1.0f) * ey / std::hypot (ex, ey);

    Rgba c;
    // Cut edge of the plate around the well: shadowed above, catching the light below.
    if (d > -1.0f && d < 4.0f)
    {
        const float band = std::exp (-std::pow ((d - 1.2f) / 1.1f, 2.0f));
        if (ny > 0)
            c = over (c, Rgba::grey (1.0f, 0.55f * band * ny));
        else
            c = over (c, Rgba::grey (0.0f, 0.30f * band * (0.35f - ny)));
    }
    const float cov = coverage (d);
    if (cov <= 0.0f)
        return c;
    const float inside = -d;
    if (inside < 9.0f)
    {
        // The well's wall: near black, a little lighter where it faces up into the light.
        const float lit = ny > 0 ? 0.09f * ny : 0.0f;
        const float v = 0.035f + lit * smoothstep (0.0f, 7.0f, inside) + 0.02f * smoothstep (7.0f, 9.0f, inside);
        return over (c, scaled (Rgba::rgb (v * 1.02f, v, v * 0.97f), cov));
    }
    // Inner shadow cast by the wall, strongest under the top edge, gone well inside the inset.
    const float t = clamp01 ((inside - 9.0f) / (ny < 0 ? 15.0f : 11.0f));
    const float a = (ny < 0 ? 0.85f : 0.7f) * (1.0f - t) * (1.0f - t);
    return over (c, Rgba::grey (0.0f, a * cov));
}

// ---- Screw: cross-head steel screw with a soft shadow ---------------------------------------
Rgba screwPixel (float x, float y)
{
    constexpr float cx = 28.0f, cy = 28.0f, head = 19.5f;
    const float dx = x - cx, dy = y - cy;
    const float r = std::hypot (dx, dy);

    Rgba c;
    const float ds = std::hypot (dx - 1.0f, dy - 2.6f);
    c = over (c, Rgba::grey (0.0f, 0.6f * (1.0f - smoothstep (head - 3.0f, head + 5.5f, ds))));
    const float cov = coverage (r - head);
    if (cov <= 0.0f)
        return c;

    // Domed steel head with a fine spun finish.
    const float ux = dx / head, uy = dy / head;
    const float dome = 0.75f;
    Vec3 n{ux * dome, uy * dome, 1.0f};
    const float rim = smoothstep (head - 2.5f, head, r);
    n = {n.x + ux * rim * 1.5f, n.y + uy * rim * 1.5f, 1.0f};
    const Shading s = shade (n, 22.0f);
    const float spun = periodicNoise (r * 2.2f, 0.5f, 4096, 1, 31u) * 0.02f;
    float v = 0.30f * (0.35f + 0.9f * s.diffuse) + 0.55f * s.specular + spun;

    // Cross recess, turned a little off the axes.
    constexpr float angle = 0.42f;
    const float ca = std::cos (angle), sa = std::sin (angle);
    const float px = dx * ca + dy * sa, py = -dx * sa + dy * ca;
    constexpr float slotHalfWidth = 2.3f, slotLength = 12.0f;
    auto slotDistance = [&] (float a, float b)
    { return std::max (std::abs (b) - slotHalfWidth, std::abs (a) - slotLength); };
    const float slot = std::min (slotDistance (px, py), slotDistance (py, px));
    const float pit = r - 4.2f;
    const float recess = std::min (slot, pit);
    if (recess < 1.0f)
    {
        // Inside the recess: dark, its far wall lit where it faces the light.
        const float wallLit = clamp01 ((dx * -kLight.x + dy * -kLight.y) / 6.0f);
        const float inner = 0.05f + 0.16f * wallLit * smoothstep (-2.0f, 0.0f, recess);
        const float k = coverage (recess);
        v = v * (1.0f - k) + inner * k;
        // A bright lip on the recess edge towards the light.
        v += 0.12f * std::exp (-std::pow ((recess - 0.6f) / 0.5f, 2.0f)) * clamp01 (0.5f - wallLit);
    }
    return over (c, scaled (Rgba::rgb (v * 0.99f, v, v * 1.03f), cov));
}

} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: rorad-art <output folder>\n";
        return 2;
    }
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (!folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    bool ok = true;
    ok &= writePng (folder, "rack_knob.png", 320, 320, true, render (320, 320, 4, knobPixel));
    ok &= writePng (folder, "button_up.png", 200, 64, true,
                    render (200, 64, 4, [] (float x, float y) { return keyPixel (x, y, false); }));
    ok &= writePng (folder, "button_down.png", 200, 64, true,
                    render (200, 64, 4, [] (float x, float y) { return keyPixel (x, y, true); }));
    ok &= writePng (folder, "lamp_off.png", 48, 48, true, render (48, 48, 6, lampOffPixel));
    ok &= writePng (folder, "lamp_glow.png", 48, 48, true, render (48, 48, 4, lampGlowPixel));
    ok &= writePng (folder, "rack_plate.png", 512, 256, false, plate());
    ok &= writePng (folder, "recess2.png", 320, 320, true, render (320, 320, 3, recessPixel));
    ok &= writePng (folder, "screw.png", 56, 56, true, render (56, 56, 6, screwPixel));

    if (!ok)
    {
        std::cerr << "writing the images failed\n";
        return 1;
    }
    std::cout << "wrote 8 images to " << folder.getFullPathName() << "\n";
    return 0;
}
