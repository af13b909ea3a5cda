// Loudness, loudness range and peaks through libebur128.
#include "Loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace render
{
namespace
{
// Measures a signal block by block with two meters: libebur128 takes interleaved copies for
// loudness, range and peaks, while Power sums the squares of the planar samples. Adding
// accumulates, and levels in dB are worked out when asked for. If libebur128 gives no state,
// adding does nothing and integrated loudness reads minus infinity.
constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();
}

double amplitudeToDb (double amplitude) { return amplitude > 0.0 ? 20.0 * std::log10 (amplitude) : kMinusInfinity; }

void Loudness::Deleter::operator() (ebur128_state* s) const { ebur128_destroy (&s); }

// True-peak mode in libebur128 includes the sample peak, so measures() can read both. Power exists
// exactly when the flag is set, which is what lets measures() dereference it after testing
// withPeaks.
Loudness::Loudness (int channels, double sampleRate, bool peaksAndRange)
    : state (
          ebur128_init ((unsigned)channels, (unsigned long)sampleRate,
                        peaksAndRange ? EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK : EBUR128_MODE_I)),
      numChannels (channels), withPeaks (peaksAndRange)
{
    // Dual mono counts the one channel twice, which reads 10·log10(2), about 3 LU, higher than
    // plain mono.
    if (state != nullptr && channels == 1)
        ebur128_set_channel (state.get(), 0, EBUR128_DUAL_MONO);
    if (peaksAndRange)
        power.emplace (channels, sampleRate);
}

Loudness::~Loudness() = default;

void Loudness::add (const float* const* channels, int frames)
{
    if (state == nullptr || frames <= 0)
        return;
    if (power)
        power->add (channels, frames);
    // The buffer grows but never shrinks, so blocks of a steady size allocate once; old contents
    // need no keeping.
    if (capacity < frames * numChannels)
    {
        capacity = frames * numChannels;
        interleaved = std::make_unique<float[]> ((size_t)capacity);
    }
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < numChannels; ++ch)
            interleaved[(size_t)(i * numChannels + ch)] = channels[ch][i];
    ebur128_add_frames_float (state.get(), interleaved.get(), (size_t)frames);
}

double Loudness::integratedLufs() const
{
    double lufs = kMinusInfinity;
    if (state != nullptr && ebur128_loudness_global (state.get(), &lufs) != EBUR128_SUCCESS)
        return kMinusInfinity;
    return lufs;
}

Measures Loudness::measures() const
{
    Measures m;
    m.integratedLufs = integratedLufs();
    // On this early return the remaining fields keep their 0.0 defaults, which are not readings.
    if (!withPeaks || state == nullptr)
        return m;
    if (ebur128_loudness_range (state.get(), &m.rangeLu) != EBUR128_SUCCESS)
        m.rangeLu = 0.0;
    double sample = 0.0, truePeak = 0.0;
    for (unsigned ch = 0; ch < (unsigned)numChannels; ++ch)
    {
        double s = 0.0, t = 0.0;
        ebur128_sample_peak (state.get(), ch, &s);
        ebur128_true_peak (state.get(), ch, &t);
        sample = std::max (sample, s);
        truePeak = std::max (truePeak, t);
    }
    m.samplePeakDb = amplitudeToDb (sample);
    m.truePeakDb = amplitudeToDb (truePeak);
    m.rmsDb = power->rmsDb();
    m.noiseFloorDb = power->quietestWindowDb();
    return m;
}

Power::Power (int channels, double sampleRate) : numChannels (channels), rate (sampleRate)
{
    hopEnd = std::llround (rate / 100.0);
}

void Power::add (const float* const* channels, int count)
{
    for (int i = 0; i < count; ++i)
    {
        double square = 0.0;
        for (int ch = 0; ch < numChannels; ++ch)
            square += (double)channels[ch][i] * channels[ch][i];
        total += square;
        hop += square;
        if (++frames == hopEnd)
            endHop();
    }
}

void Power::endHop()
{
    // Each new hop overwrites the one 50 before it, so once 50 are done the ring holds exactly the
    // latest window.
    const auto slot = (size_t)(hopsDone % kHops);
    hops[slot] = hop;
    // Hop ends are rounded from the start of the signal, so lengths vary but do not drift: at
    // 22050 Hz the first hop ends at frame 221 and the second at 441, giving 221 and 220 frames.
    hopFrames[slot] = hopEnd - std::llround ((double)hopsDone * rate / 100.0);
    hop = 0.0;
    ++hopsDone;
    hopEnd = std::llround ((double)(hopsDone + 1) * rate / 100.0);
    if (hopsDone < kHops)
        return;
    // The window's sum is taken afresh from its hops, so no rounding builds up along the file.
    double sum = 0.0;
    std::int64_t length = 0;
    for (int k = 0; k < kHops; ++k)
    {
        sum += hops[k];
        length += hopFrames[k];
    }
    const double meanSquare = sum / ((double)length * numChannels);
    if (quietest < 0.0 || meanSquare < quietest)
        quietest = meanSquare;
}

double Power::rmsDb() const
{
    // Samples held at 0.5 give a mean square of 0.25, so about -6.02 dBFS.
    return frames > 0 && total > 0.0 ? 10.0 * std::log10 (total / ((double)frames * numChannels)) : kMinusInfinity;
}

double Power::quietestWindowDb() const
{
    if (quietest < 0.0) // shorter than a window: the whole signal
        return rmsDb();
    return quietest > 0.0 ? 10.0 * std::log10 (quietest) : kMinusInfinity;
}
} // namespace render
