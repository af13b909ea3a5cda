// Filter design for the strip's nine sections: redesigned only when a setting that shapes a
// filter changed, or when forced after a sample-rate change.
#include "dsp/Rorad.h"

#include <algorithm>
#include <cmath>

namespace vox
{
namespace
{
constexpr double kTwoPi = 2.0 * 3.14159265358979323846;

constexpr double kLowCutMinHz = 20.0, kLowCutMaxHz = 400.0;
// The divisors hold 2 x Q because the designs compute alpha as sin(w0) / (2Q), so a larger divisor
// gives a narrower bell or a sharper corner.
constexpr double kButterworthDivisor = 1.4142; // 2 x Q 0.7071
// These two Qs belong together: second-order high-passes with 0.5412 and 1.3066 in a row make one
// fourth-order Butterworth, flat up to its corner.
constexpr double kSteepFirstDivisor = 1.0824;  // 2 x Q 0.5412
constexpr double kSteepSecondDivisor = 2.6132; // 2 x Q 1.3066
constexpr double kEssHighestFraction = 0.42;   // of the sample rate
constexpr double kEssDetectDivisor = 1.8;      // 2 x Q 0.9
constexpr double kBreathDetectHz = 2000.0;
constexpr double kBodyHz = 180.0, kBodyDivisor = 1.6;          // Q 0.8
constexpr double kMudHz = 380.0, kMudDivisor = 2.2;            // Q 1.1
constexpr double kPresenceHz = 4200.0, kPresenceDivisor = 1.8; // Q 0.9
constexpr double kPresenceHighestFraction = 0.42;               // of the sample rate
constexpr double kAirHz = 12000.0, kAirHighestFraction = 0.4;  // of the sample rate

struct Angle
{
    double s, c;
};

// `hz` has to stay below half the sample rate: from there on the sine is no longer positive, alpha
// follows it, and the poles leave the unit circle.
Angle angleOf (double hz, double sampleRate)
{
    const double w0 = kTwoPi * hz / sampleRate;
    return {std::sin (w0), std::cos (w0)};
}

// Dividing by a0 makes the leading feedback coefficient 1, so five values describe the section.
// Only coefficients are written; the filter state stays as it was.
void designHighPass (Biquad& b, double hz, double sampleRate, double divisor)
{
    const auto [s, c] = angleOf (hz, sampleRate);
    const double alpha = s / divisor;
    const double a0 = 1.0 + alpha;
    b.b0 = (1.0 + c) / 2.0 / a0;
    b.b1 = -(1.0 + c) / a0;
    b.b2 = b.b0;
    b.a1 = -2.0 * c / a0;
    b.a2 = (1.0 - alpha) / a0;
}

void designPeak (Biquad& b, double hz, double sampleRate, double divisor, double gainDb)
{
    const auto [s, c] = angleOf (hz, sampleRate);
    const double alpha = s / divisor;
    // Divided by 40 rather than 20 because the gain at the centre is A squared: +6 dB gives A =
    // 1.413 and a peak of 1.995. At 0 dB, A is 1 and numerator and denominator match, so the bell
    // is flat.
    const double A = std::pow (10.0, gainDb / 40.0);
    const double a0 = 1.0 + alpha / A;
    b.b0 = (1.0 + alpha * A) / a0;
    b.b1 = -2.0 * c / a0;
    b.b2 = (1.0 - alpha * A) / a0;
    b.a1 = -2.0 * c / a0;
    b.a2 = (1.0 - alpha / A) / a0;
}

void designHighShelf (Biquad& b, double hz, double sampleRate, double gainDb)
{
    const auto [s, c] = angleOf (hz, sampleRate);
    const double A = std::pow (10.0, gainDb / 40.0);
    const double alpha = s / 2.0 * std::sqrt (2.0); // shelf slope 1
    const double k = 2.0 * std::sqrt (A) * alpha;
    const double a0 = (A + 1.0) - (A - 1.0) * c + k;
    b.b0 = A * ((A + 1.0) + (A - 1.0) * c + k) / a0;
    b.b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c) / a0;
    b.b2 = A * ((A + 1.0) + (A - 1.0) * c - k) / a0;
    b.a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c) / a0;
    b.a2 = ((A + 1.0) - (A - 1.0) * c - k) / a0;
}

bool shapesSameFilters (const Params& a, const Params& b)
{
    return a.lowCut == b.lowCut && a.steep == b.steep && a.essFreq == b.essFreq && a.body == b.body && a.mud == b.mud &&
           a.presence == b.presence && a.air == b.air;
}
} // namespace

void Rorad::set (const Params& p, bool force)
{
    // Compared before `params` is overwritten; afterwards the snapshot would only be compared with
    // itself.
    const bool redesign = force || !shapesSameFilters (p, params);
    // Stored even without a redesign, so settings that shape no filter, such as `comp`, still take
    // effect.
    params = p;
    if (!redesign)
        return;

    const double fs = sampleRate;

    const double lowCutHz = std::clamp (static_cast<double> (params.lowCut), kLowCutMinHz, kLowCutMaxHz);
    designHighPass (lowCutA, lowCutHz, fs, params.steep ? kSteepFirstDivisor : kButterworthDivisor);
    // Designed even when `steep` is off; `lowCutA` then has the complete 12 dB/oct response by
    // itself.
    designHighPass (lowCutB, lowCutHz, fs, kSteepSecondDivisor);

    // At 8 kHz the limit is 3360 Hz, so a setting of 5500 Hz is lowered to that.
    const double essHz = std::min (static_cast<double> (params.essFreq), kEssHighestFraction * fs);
    designHighPass (essSplit, essHz, fs, kButterworthDivisor);
    designHighPass (essDetect, essHz, fs, kEssDetectDivisor);

    designHighPass (hfDetect, kBreathDetectHz, fs, kButterworthDivisor);

    designPeak (bodyBell, kBodyHz, fs, kBodyDivisor, params.body);
    // Negated because a positive `mud` is a depth: 6 becomes a -6 dB bell.
    designPeak (mudBell, kMudHz, fs, kMudDivisor, -params.mud);
    // At sample rates below 10 kHz, 4.2 kHz would lie at or above Nyquist, where the bell turns
    // unstable: it stays below, as the de-esser does.
    designPeak (presenceBell, std::min (kPresenceHz, kPresenceHighestFraction * fs), fs, kPresenceDivisor, params.presence);
    // The limit takes over below 30 kHz: at 22.05 kHz the shelf sits at 8820 Hz.
    designHighShelf (airShelf, std::min (kAirHz, kAirHighestFraction * fs), fs, params.air);
}

void Rorad::clearSections() noexcept
{
    for (auto* b :
         {&lowCutA, &lowCutB, &essSplit, &essDetect, &hfDetect, &bodyBell, &mudBell, &presenceBell, &airShelf})
        b->clear();
}
} // namespace vox
