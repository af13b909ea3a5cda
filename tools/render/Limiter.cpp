// The look-ahead true-peak limiter.
//
// Per frame: the detector finds the signal's largest magnitude on and between the samples (the
// signal oversampled by the loudness meter's own interpolator, so that what the limiter holds
// is what the meter reads) and the gain that peak requires. The gain applied to a frame is the
// smallest required gain around it: over the interpolator's reach on both sides (a peak between
// samples is made of the samples around it, all of which must carry the lower gain), over the
// hold after it, and over the attack before it; that minimum is then averaged over the attack,
// which turns each step down into a straight ramp that ends on the peak. A rising gain follows
// the release. The audio waits in a delay line for as long as the gain looks ahead.
#include "Limiter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace render
{
namespace
{
// The meter's interpolator: a Hann-windowed sinc of this many taps at the oversampled rate.
constexpr int kInterpolatorTaps = 49;
} // namespace

int Limiter::oversampling (double sampleRate) { return sampleRate < 96000.0 ? 4 : 2; }

Limiter::Limiter (int numChannels, double sampleRate, double ceilingDb, LimiterTimes times)
    : channels (numChannels), factor (oversampling (sampleRate)), taps ((kInterpolatorTaps + factor - 1) / factor),
      detectorDelay ((kInterpolatorTaps - 1) / 2 / factor),
      attack (std::max (1, (int)std::lround (times.lookAheadMs * 0.001 * sampleRate)))
{
    jassert (channels == 1 || channels == 2);
    // A peak at sample m (or between m and m + 1) is made of the samples within `reach` of it.
    const int reach = std::max (detectorDelay, taps - 1 - detectorDelay) + 1;
    const int hold = (int)std::lround (times.holdMs * 0.001 * sampleRate);
    window = attack + 2 * reach + hold;
    lookAhead = detectorDelay + attack - 1 + reach;
    ceiling = std::pow (10.0, ceilingDb / 20.0);
    releaseCoefficient = std::exp (-1.0 / (times.releaseMs * 0.001 * sampleRate));
    reducedBelow = std::pow (10.0, -kTouchedDb / 20.0);

    // Phase f of the oversampled signal at frame i is the sum over lags of c[f][lag]·x[i - lag]
    // and lies detectorDelay - f/factor frames before i. Phase 0 is the sample itself.
    coefficients.assign ((size_t)((factor - 1) * taps), 0.0f);
    for (int j = 0; j < kInterpolatorTaps; ++j)
    {
        const int phase = j % factor;
        if (phase == 0)
            continue;
        const double m = j - (kInterpolatorTaps - 1) / 2.0, x = m * juce::MathConstants<double>::pi / factor;
        const double hann =
            0.5 * (1.0 - std::cos (2.0 * juce::MathConstants<double>::pi * j / (kInterpolatorTaps - 1)));
        const double c = (m == 0.0 ? 1.0 : std::sin (x) / x) * hann;
        coefficients[(size_t)((phase - 1) * taps + j / factor)] = (float)c;
    }
    for (int phase = 1; phase < factor; ++phase)
    {
        float total = 0.0f;
        for (int lag = 0; lag < taps; ++lag)
            total += std::abs (coefficients[(size_t)((phase - 1) * taps + lag)]);
        bound = std::max (bound, total);
    }
    bound = std::max (bound, 1.0f) * 1.0001f; // and a little for the rounding of the sums
    history.assign ((size_t)(channels * (taps - 1 + kChunk)), 0.0f);
    sum.assign ((size_t)kPiece, 0.0f);
    peaks.assign ((size_t)kChunk, 0.0f);
    required.assign ((size_t)kChunk, 1.0);
    gains.assign ((size_t)kChunk, 1.0);
    delayCapacity = lookAhead + 64 * kChunk;
    delayLine.assign ((size_t)(channels * delayCapacity), 0.0f);
    delayEnd = lookAhead; // silence before the signal
    minima.assign ((size_t)window + 1, {0, 1.0});
    minimaSize = 1;
    box.assign ((size_t)attack, 1.0);
    boxSum = attack;
}

double Limiter::maxReductionDb() const { return minGain < 1.0 ? -20.0 * std::log10 (minGain) : 0.0; }

void Limiter::detect (const float* const* in, int start, int n)
{
    // Each channel's chunk goes after the inputs before it. Frame i holds the sample
    // detectorDelay frames back and the phases after it.
    const int kept = taps - 1;
    for (int ch = 0; ch < channels; ++ch)
        std::copy (in[ch] + start, in[ch] + start + n, history.data() + ch * (kept + kChunk) + kept);
    std::fill (peaks.begin(), peaks.begin() + n, 0.0f);
    for (int from = 0; from < n; from += kPiece)
    {
        // Where no sample the piece's frames are made of comes near the ceiling, no value
        // between them reaches it, and nothing needs interpolating.
        const int m = std::min (kPiece, n - from);
        float largest = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto range =
                juce::FloatVectorOperations::findMinAndMax (history.data() + ch * (kept + kChunk) + from, kept + m);
            largest = std::max ({largest, -range.getStart(), range.getEnd()});
        }
        if ((double)largest * bound <= ceiling)
            continue;
        float* peak = peaks.data() + from;
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* h = history.data() + ch * (kept + kChunk) + kept + from;
            for (int i = 0; i < m; ++i)
                peak[i] = std::max (peak[i], std::abs (h[i - detectorDelay]));
            for (int phase = 1; phase < factor; ++phase)
            {
                const float* c = coefficients.data() + (phase - 1) * taps;
                std::fill (sum.begin(), sum.begin() + m, 0.0f);
                for (int lag = 0; lag < taps; ++lag)
                    for (int i = 0; i < m; ++i)
                        sum[(size_t)i] += c[lag] * h[i - lag];
                for (int i = 0; i < m; ++i)
                    peak[i] = std::max (peak[i], std::abs (sum[(size_t)i]));
            }
        }
    }
    for (int i = 0; i < n; ++i)
        required[(size_t)i] = peaks[(size_t)i] > ceiling ? ceiling / peaks[(size_t)i] : 1.0;
    for (int ch = 0; ch < channels; ++ch)
    {
        float* h = history.data() + ch * (kept + kChunk);
        std::copy (h + n, h + n + kept, h);
    }
}

double Limiter::nextGain (double need)
{
    if (idle && need == 1.0)
    {
        minima[(size_t)minimaHead].first = taken++; // the one candidate, 1, moves on
        return 1.0;
    }
    // The window's minimum of the required gains, kept as a rising run of candidates.
    const auto capacity = (int)minima.size();
    const auto wrap = [capacity] (int i) { return i >= capacity ? i - capacity : i; };
    while (minimaSize > 0 && minima[(size_t)wrap (minimaHead + minimaSize - 1)].second >= need)
        --minimaSize;
    minima[(size_t)wrap (minimaHead + minimaSize)] = {taken, need};
    ++minimaSize;
    while (minima[(size_t)minimaHead].first <= taken - window)
    {
        minimaHead = wrap (minimaHead + 1);
        --minimaSize;
    }
    const double windowMin = minima[(size_t)minimaHead].second;
    ++taken;

    // Averaged over the attack; the running sum is made afresh once per round, so that rounding
    // never piles up.
    boxBelowOne += (windowMin < 1.0 ? 1 : 0) - (box[(size_t)boxAt] < 1.0 ? 1 : 0);
    boxSum += windowMin - box[(size_t)boxAt];
    box[(size_t)boxAt] = windowMin;
    if (++boxAt == attack)
    {
        boxAt = 0;
        boxSum = 0.0;
        for (const double b : box)
            boxSum += b;
    }
    if (boxBelowOne == 0)
        boxSum = attack;
    // The release comes all the way back: within 2^-25 of 1 no float sample would change.
    double released = 1.0 - (1.0 - gain) * releaseCoefficient;
    if (released > 1.0 - 0x1p-25)
        released = 1.0;
    gain = std::min ({boxSum / attack, released, 1.0});
    idle = gain == 1.0 && boxBelowOne == 0 && minimaSize == 1 && windowMin == 1.0;
    return gain;
}

// Takes frames start .. start + n of `in`; the frames that leave (the first of them lookAhead
// frames back, at most `most`) go to `out` from `to`. Returns how many left.
int Limiter::chunk (const float* const* in, int start, int n, float* const* out, int to, int most)
{
    detect (in, start, n);
    const juce::int64 first = taken - lookAhead; // the frame leaving with the chunk's first gain
    bool touched = false;
    for (int i = 0; i < n; ++i)
    {
        gains[(size_t)i] = nextGain (required[(size_t)i]);
        touched = touched || gains[(size_t)i] != 1.0;
    }

    if (delayEnd + n > delayCapacity)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            float* d = delayLine.data() + ch * delayCapacity;
            std::copy (d + delayEnd - lookAhead, d + delayEnd, d);
        }
        delayEnd = lookAhead;
    }
    // Frames before the signal's start never leave.
    const int skip = (int)std::clamp<juce::int64> (-first, 0, n);
    const int count = std::min (n - skip, most);
    for (int ch = 0; ch < channels; ++ch)
    {
        float* d = delayLine.data() + ch * delayCapacity;
        std::copy (in[ch] + start, in[ch] + start + n, d + delayEnd);
        const float* leaving = d + delayEnd - lookAhead + skip;
        float* o = out[ch] + to;
        const double* g = gains.data() + skip;
        if (touched)
            for (int i = 0; i < count; ++i)
                o[i] = (float)(g[i] * leaving[i]);
        else
            std::copy (leaving, leaving + count, o);
    }
    delayEnd += n;
    for (int i = skip; touched && i < skip + count; ++i)
    {
        minGain = std::min (minGain, gains[(size_t)i]);
        reduced += gains[(size_t)i] < reducedBelow ? 1 : 0;
    }
    produced += count;
    return count;
}

int Limiter::process (const float* const* in, int n, float* const* out)
{
    int written = 0;
    for (int start = 0; start < n; start += kChunk)
        written += chunk (in, start, std::min (kChunk, n - start), out, written, kChunk);
    return written;
}

int Limiter::finish (float* const* out)
{
    // The signal goes on silent until its last frame has left the delay line.
    static const float silence[kChunk] = {};
    const float* zeros[2] = {silence, silence};
    const auto held = (int)std::min<juce::int64> (lookAhead, taken);
    int written = 0;
    for (int start = 0; start < lookAhead; start += kChunk)
        written += chunk (zeros, 0, std::min (kChunk, lookAhead - start), out, written, held - written);
    return written;
}
} // namespace render
