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
    touched = std::pow (10.0, -kTouchedDb / 20.0);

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
    history.assign ((size_t)(channels * 2 * taps), 0.0f);
    delayLine.assign ((size_t)(channels * (lookAhead + 1)), 0.0f);
    minima.resize ((size_t)window + 1);
    box.assign ((size_t)attack, 1.0);
    boxSum = attack;
}

double Limiter::maxReductionDb() const { return minGain < 1.0 ? -20.0 * std::log10 (minGain) : 0.0; }

void Limiter::step (const float* frame, float* const* out, int at)
{
    // The detector: the largest magnitude over the channels, at frame `taken - detectorDelay`
    // and between it and the next.
    double peak = 0.0;
    for (int ch = 0; ch < channels; ++ch)
    {
        float* h = history.data() + ch * 2 * taps;
        h[historyAt] = h[historyAt + taps] = frame[ch];
        const float* newestLast = h + historyAt + 1; // taps values, oldest first
        float largest = std::abs (newestLast[taps - 1 - detectorDelay]);
        for (int phase = 1; phase < factor; ++phase)
        {
            const float* c = coefficients.data() + (phase - 1) * taps;
            float sum = 0.0f;
            for (int lag = 0; lag < taps; ++lag)
                sum += c[lag] * newestLast[taps - 1 - lag];
            largest = std::max (largest, std::abs (sum));
        }
        peak = std::max (peak, (double)largest);
    }
    historyAt = historyAt + 1 == taps ? 0 : historyAt + 1;

    // The window's minimum of the required gains, kept as a rising run of candidates.
    const double required = peak > ceiling ? ceiling / peak : 1.0;
    const auto capacity = (int)minima.size();
    while (minimaSize > 0 && minima[(size_t)((minimaHead + minimaSize - 1) % capacity)].second >= required)
        --minimaSize;
    minima[(size_t)((minimaHead + minimaSize) % capacity)] = {taken, required};
    ++minimaSize;
    while (minima[(size_t)minimaHead].first <= taken - window)
    {
        minimaHead = (minimaHead + 1) % capacity;
        --minimaSize;
    }
    const double windowMin = minima[(size_t)minimaHead].second;

    // Averaged over the attack; the running sum is made afresh once per round, so that rounding
    // never piles up (and an untouched stretch sums to exactly `attack` again).
    boxSum += windowMin - box[(size_t)boxAt];
    box[(size_t)boxAt] = windowMin;
    if (++boxAt == attack)
    {
        boxAt = 0;
        boxSum = 0.0;
        for (const double b : box)
            boxSum += b;
    }
    const double released = 1.0 - (1.0 - gain) * releaseCoefficient;
    gain = std::min ({boxSum / attack, released, 1.0});

    // The frame that entered lookAhead frames ago leaves with this gain.
    const int span = lookAhead + 1;
    const int oldest = delayAt + 1 == span ? 0 : delayAt + 1;
    for (int ch = 0; ch < channels; ++ch)
    {
        float* d = delayLine.data() + ch * span;
        d[delayAt] = frame[ch];
        if (at >= 0)
            out[ch][at] = (float)(gain * d[oldest]);
    }
    delayAt = oldest;
    ++taken;
    if (at >= 0)
    {
        ++produced;
        minGain = std::min (minGain, gain);
        if (gain < touched)
            ++reduced;
    }
}

int Limiter::process (const float* const* in, int n, float* const* out)
{
    float frame[2] = {};
    int written = 0;
    for (int i = 0; i < n; ++i)
    {
        for (int ch = 0; ch < channels; ++ch)
            frame[ch] = in[ch][i];
        const bool ready = taken >= lookAhead;
        step (frame, out, ready ? written : -1);
        written += ready ? 1 : 0;
    }
    return written;
}

int Limiter::finish (float* const* out)
{
    const float silence[2] = {};
    const auto held = (int)std::min<juce::int64> (lookAhead, taken);
    int written = 0;
    for (int i = 0; i < lookAhead; ++i)
    {
        const bool ready = taken >= lookAhead;
        step (silence, out, ready && written < held ? written : -1);
        written += ready && written < held ? 1 : 0;
    }
    return written;
}
} // namespace render
