// A few seconds of voice-like stereo signal (syllables, breaths in the pauses, sibilant
// bursts) and the two settings the chain's speed is judged on; shared by tests and benchmarks.
#pragma once

#include "dsp/Params.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace voxtest
{
struct VoiceSignal
{
    std::vector<float> l, r;
    size_t size() const { return l.size(); }
};

namespace detail
{
// A small fixed generator, so the signal is the same with every standard library.
struct Noise
{
    uint32_t state;
    float next() // uniform in [-1, 1)
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float> (static_cast<int32_t> (state)) * (1.0f / 2147483648.0f);
    }
};
} // namespace detail

// About 4 s at `fs`: nine syllables of a gliding harmonic tone (110..240 Hz, 20 harmonics with
// two formant-like humps) under a rise-and-fall envelope, at levels from about -32 to -8 dBFS;
// between them pauses with breath-like noise around -50 dBFS, and bright sibilant bursts
// (first-difference noise) before some syllables. The right channel is a slightly different
// mix, so the two channels never run identical.
inline VoiceSignal voiceSignal (double fs)
{
    constexpr double kPi = 3.14159265358979323846;
    struct Syllable
    {
        double seconds, f0, amplitude;
        bool sibilantBefore;
    };
    static constexpr Syllable kSyllables[] = {
        {0.28, 140.0, 0.30, false}, {0.22, 165.0, 0.18, true},  {0.35, 120.0, 0.40, false},
        {0.18, 210.0, 0.05, true},  {0.30, 150.0, 0.25, false}, {0.25, 240.0, 0.12, true},
        {0.40, 110.0, 0.35, false}, {0.20, 180.0, 0.03, false}, {0.32, 135.0, 0.22, true}};

    VoiceSignal s;
    detail::Noise noise{12345u};
    double phase = 0.0;
    float lastL = 0.0f, lastR = 0.0f, breathL = 0.0f, breathR = 0.0f;

    auto pause = [&] (double seconds, double level)
    {
        // Breath: noise, gently low-passed and then mostly its brighter part.
        const auto n = static_cast<size_t> (seconds * fs);
        for (size_t i = 0; i < n; ++i)
        {
            const double env = std::sin (kPi * static_cast<double> (i) / static_cast<double> (n));
            const float a = noise.next(), b = noise.next();
            breathL = 0.6f * breathL + 0.4f * a;
            breathR = 0.6f * breathR + 0.4f * b;
            s.l.push_back (static_cast<float> (level * env * (a - 0.7f * breathL)));
            s.r.push_back (static_cast<float> (level * env * (b - 0.7f * breathR)));
        }
    };
    auto sibilant = [&] (double seconds, double level)
    {
        const auto n = static_cast<size_t> (seconds * fs);
        for (size_t i = 0; i < n; ++i)
        {
            const double t = static_cast<double> (i) / static_cast<double> (n);
            const double env = t < 0.2 ? t / 0.2 : (1.0 - t) / 0.8;
            const float a = noise.next(), b = 0.7f * a + 0.3f * noise.next();
            s.l.push_back (static_cast<float> (level * env * 0.5f * (a - lastL)));
            s.r.push_back (static_cast<float> (level * env * 0.5f * (b - lastR)));
            lastL = a;
            lastR = b;
        }
    };
    auto syllable = [&] (const Syllable& y)
    {
        const auto n = static_cast<size_t> (y.seconds * fs);
        for (size_t i = 0; i < n; ++i)
        {
            const double t = static_cast<double> (i) / static_cast<double> (n);
            const double env = std::pow (std::sin (kPi * t), 0.6) * (1.0 - 0.3 * t);
            const double f0 = y.f0 * (1.0 + 0.12 * t - 0.18 * t * t); // a little intonation
            phase += 2.0 * kPi * f0 / fs;
            if (phase > 2.0 * kPi)
                phase -= 2.0 * kPi;
            double v = 0.0, w = 0.0;
            for (int h = 1; h <= 20; ++h)
            {
                const double hz = f0 * h;
                const double formant = 1.0 / (1.0 + std::pow ((hz - 600.0) / 250.0, 2.0)) +
                                       0.5 / (1.0 + std::pow ((hz - 2400.0) / 500.0, 2.0));
                const double weight = formant / std::sqrt (static_cast<double> (h));
                v += weight * std::sin (h * phase);
                w += weight * std::sin (h * phase + 0.1 * h);
            }
            const float air = 0.01f * noise.next();
            s.l.push_back (static_cast<float> (y.amplitude * env * 0.5 * v) + air);
            s.r.push_back (static_cast<float> (y.amplitude * env * 0.45 * w) + air);
        }
    };

    pause (0.15, 0.004);
    int k = 0;
    for (const Syllable& y : kSyllables)
    {
        if (y.sibilantBefore)
            sibilant (0.09, 0.35);
        syllable (y);
        ++k;
        pause (k % 3 == 0 ? 0.25 : 0.08, k % 2 == 0 ? 0.006 : 0.003);
    }
    return s;
}

// The plug-in's default settings, as the processor reads them from its parameters.
inline vox::Params defaultSettings (bool opto = true)
{
    vox::Params p;
    p.breath = 30.0f * 0.01f;
    p.warmth = 15.0f * 0.01f;
    p.opto = opto;
    return p;
}

// Every stage working: steep low cut, De-Breath, Leveler, de-esser, compressor, all four tone
// sections and Warmth.
inline vox::Params everyStageSettings (bool opto = true)
{
    vox::Params p;
    p.lowCut = 100.0f;
    p.steep = true;
    p.breath = 60.0f * 0.01f;
    p.target = -20.0f;
    p.range = 9.0f;
    p.speed = 70.0f * 0.01f;
    p.essFreq = 6000.0f;
    p.ess = 60.0f * 0.01f;
    p.comp = 65.0f * 0.01f;
    p.opto = opto;
    p.body = 2.5f;
    p.mud = 3.0f;
    p.presence = 2.0f;
    p.air = 3.5f;
    p.warmth = 40.0f * 0.01f;
    return p;
}
} // namespace voxtest
