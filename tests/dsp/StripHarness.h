// Test harness for the vocal chain: a strip with its histories prepared like the plug-in does
// it, block-wise processing of plain buffers, and the synthetic test signals.
#pragma once

#include "dsp/Chain.h"
#include "dsp/OutputStage.h"
#include "dsp/Rorad.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace voxtest
{
constexpr double kPi = 3.14159265358979323846;

struct Stereo
{
    std::vector<float> l, r;
    explicit Stereo (size_t n = 0) : l (n, 0.0f), r (n, 0.0f) {}
    size_t size() const { return l.size(); }
    void append (const Stereo& o)
    {
        l.insert (l.end(), o.l.begin(), o.l.end());
        r.insert (r.end(), o.r.begin(), o.r.end());
    }
};

inline int samplesFor (double seconds, double fs) { return static_cast<int> (std::lround (seconds * fs)); }

inline Stereo sine (double fs, double hz, double amplitude, double seconds)
{
    Stereo s (static_cast<size_t> (samplesFor (seconds, fs)));
    for (size_t i = 0; i < s.size(); ++i)
        s.l[i] = s.r[i] = static_cast<float> (amplitude * std::sin (2.0 * kPi * hz * static_cast<double> (i) / fs));
    return s;
}

inline Stereo silence (double fs, double seconds) { return Stereo (static_cast<size_t> (samplesFor (seconds, fs))); }

// Constant-level samples, the same on both channels (reaches a detector as a steady level).
inline Stereo constant (float value, int n)
{
    Stereo s (static_cast<size_t> (n));
    std::fill (s.l.begin(), s.l.end(), value);
    std::fill (s.r.begin(), s.r.end(), value);
    return s;
}

// White noise; `brightOnly` takes the first difference, which leaves little energy below 2 kHz.
inline Stereo noise (double fs, double amplitude, double seconds, uint32_t seed, bool brightOnly = false,
                     bool stereo = false)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    Stereo s (static_cast<size_t> (samplesFor (seconds, fs)));
    float lastL = 0.0f, lastR = 0.0f;
    for (size_t i = 0; i < s.size(); ++i)
    {
        const float a = u (gen), b = stereo ? u (gen) : a;
        s.l[i] = static_cast<float> (amplitude * (brightOnly ? 0.5f * (a - lastL) : a));
        s.r[i] = static_cast<float> (amplitude * (brightOnly ? 0.5f * (b - lastR) : b));
        lastL = a;
        lastR = b;
    }
    return s;
}

// A vowel-like tone: a 150 Hz fundamental with falling harmonics.
inline Stereo vowel (double fs, double amplitude, double seconds, double f0 = 150.0)
{
    Stereo s (static_cast<size_t> (samplesFor (seconds, fs)));
    for (size_t i = 0; i < s.size(); ++i)
    {
        double v = 0.0;
        for (int h = 1; h <= 12; ++h)
            v += std::sin (2.0 * kPi * f0 * h * static_cast<double> (i) / fs) / h;
        s.l[i] = static_cast<float> (amplitude * 0.6 * v);
        s.r[i] = static_cast<float> (amplitude * 0.55 * v);
    }
    return s;
}

// A short vocal-like programme: vowels at different levels, pauses, sibilants and breaths.
inline Stereo programme (double fs, uint32_t seed = 7)
{
    Stereo s;
    s.append (vowel (fs, 0.3, 0.35));
    s.append (silence (fs, 0.05));
    s.append (noise (fs, 0.2, 0.12, seed, true, true));
    s.append (vowel (fs, 0.05, 0.3, 210.0));
    s.append (noise (fs, 0.004, 0.2, seed + 1, true));
    s.append (vowel (fs, 0.6, 0.25, 120.0));
    s.append (noise (fs, 0.5, 0.05, seed + 2, false, true));
    s.append (silence (fs, 0.1));
    return s;
}

// Everything that shapes the signal switched off or flat, so one stage can be looked at alone.
inline vox::Params neutralParams()
{
    vox::Params p;
    p.lowCut = 20.0f;
    p.levelOn = false;
    p.breath = 0.0f;
    p.ess = 0.0f;
    p.comp = 0.0f;
    p.warmth = 0.0f;
    return p;
}

// Every stage doing something.
inline vox::Params busyParams (bool opto = true)
{
    vox::Params p;
    p.lowCut = 100.0f;
    p.steep = true;
    p.breath = 0.7f;
    p.target = -20.0f;
    p.range = 9.0f;
    p.speed = 0.8f;
    p.essFreq = 6000.0f;
    p.ess = 0.6f;
    p.comp = 0.7f;
    p.opto = opto;
    p.body = 3.0f;
    p.mud = 4.0f;
    p.presence = 2.5f;
    p.air = 4.0f;
    p.warmth = 0.5f;
    return p;
}

// The strip as the plug-in drives it: prepared, then one `set` and one `process` per block.
struct Strip
{
    vox::Rorad rorad;
    vox::Chain chain;
    vox::History in, out, leveler, deEss, comp, breath;
    std::atomic<int> write{0};
    vox::HistoryFeed feed{&in, &out, &leveler, &deEss, &comp, &breath, &write};

    static std::unique_ptr<Strip> make (double fs, const vox::Params& p)
    {
        auto s = std::make_unique<Strip>();
        for (auto* h : {&s->in, &s->out})
            for (auto& v : *h)
                v = -100.0f;
        for (auto* h : {&s->leveler, &s->deEss, &s->comp, &s->breath})
            for (auto& v : *h)
                v = 0.0f;
        s->prepare (fs, p);
        return s;
    }

    void prepare (double fs, const vox::Params& p)
    {
        rorad.sampleRate = fs;
        rorad.clearSections();
        chain.prepare (fs);
        rorad.params = p;
        rorad.set (rorad.params, true);
    }

    // Processes `s` in place in blocks of `block` samples with settings `p`.
    void run (Stereo& s, const vox::Params& p, int block = 512)
    {
        for (size_t pos = 0; pos < s.size(); pos += static_cast<size_t> (block))
        {
            const int n = static_cast<int> (std::min<size_t> (static_cast<size_t> (block), s.size() - pos));
            rorad.set (p, false);
            chain.process (rorad, s.l.data() + pos, s.r.data() + pos, n, feed);
        }
    }

    // Processes `s` one sample per block and calls `each (index)` after every sample.
    template <typename Fn> void runEach (Stereo& s, const vox::Params& p, Fn&& each)
    {
        for (size_t i = 0; i < s.size(); ++i)
        {
            rorad.set (p, false);
            chain.process (rorad, s.l.data() + i, s.r.data() + i, 1, feed);
            each (i);
        }
    }
};

inline double rmsDb (const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min (to, x.size());
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double> (x[i]) * x[i];
    return 10.0 * std::log10 (sum / static_cast<double> (to - from) + 1e-30);
}

// Magnitude response of a designed section at `hz`, dB.
inline double magnitudeDb (const vox::Biquad& b, double hz, double fs)
{
    const std::complex<double> z1 = std::polar (1.0, -2.0 * kPi * hz / fs), z2 = z1 * z1;
    return 20.0 * std::log10 (std::abs ((b.b0 + b.b1 * z1 + b.b2 * z2) / (1.0 + b.a1 * z1 + b.a2 * z2)));
}

// Level in dB of the component of `x` at `hz` (single-bin DFT over whole cycles of the window).
inline double toneDb (const std::vector<float>& x, double fs, double hz, size_t from, size_t to)
{
    double re = 0.0, im = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        const double ph = 2.0 * kPi * hz * static_cast<double> (i) / fs;
        re += x[i] * std::cos (ph);
        im += x[i] * std::sin (ph);
    }
    const double amp = 2.0 * std::sqrt (re * re + im * im) / static_cast<double> (to - from);
    return 20.0 * std::log10 (amp + 1e-30);
}
} // namespace voxtest
