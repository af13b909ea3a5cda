// Loudness targeting: the one constant gain after the strip that brings a render's integrated
// loudness to a target, held under a true-peak ceiling. No limiter: where the ceiling binds the
// target is missed, and by how much is said.
#pragma once

#include "Loudness.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace render
{
struct Target
{
    double lufs = -16.0;
    double truePeakMaxDb = -1.0; // dBTP
};

// An RMS target (as Power measures it) under a sample-peak ceiling, for spoken-word deliveries
// judged by RMS and sample peak.
struct RmsTarget
{
    double rmsDb = -20.0;
    double samplePeakMaxDb = -3.0; // dBFS
};

struct TargetGain
{
    double gainDb = 0.0;
    bool ceilingBinds = false; // the gain was lowered to keep the true peak at the ceiling
    double missedLu = 0.0;     // how far below the target the output stays (0 when it is met; dB for RMS)
    juce::String warning;      // set when no gain could be worked out
    bool rms = false;          // an RMS target under a sample-peak ceiling gave the gain
};

// The gain for a signal measured as `measured`. A gain g moves integrated loudness and true peak
// by exactly 20·log10(g), so one measurement of the signal without the gain is enough.
TargetGain targetGain (const Measures& measured, const Target& target);

// The same for an RMS target: a gain moves RMS and sample peak by the same number of dB.
TargetGain rmsTargetGain (const Measures& measured, const RmsTarget& target);

// With the limiter (--limit) the gain is not held by the ceiling: the limiter holds the peaks
// and the gain is found by rendering, since limiting takes some loudness away.
inline constexpr double kLimitCeilingMinDb = -20.0, kLimitCeilingMaxDb = 0.0;
inline constexpr double kLimitMaxGainDb = 20.0;   // more would make the limiter do the strip's work
inline constexpr double kLimitToleranceLu = 0.05; // a limited render this close to the target is kept
inline constexpr int kLimitMaxPasses = 8;

// Why the limiter cannot work with this ceiling, or an empty string.
juce::String checkLimitCeiling (double ceilingDb);

// Why a signal measured as `measured` cannot be brought to `lufs` through the limiter (it needs
// too much gain), or an empty string.
juce::String checkLimitedGain (const Measures& measured, double lufs);

// One limited render: the gain before the limiter and the loudness of what was written.
struct LimitedPass
{
    double gainDb, lufs;
};

// The gain for the next limited render toward `lufs`, from those made so far (at least one):
// the last gain moved by the loudness still missing, scaled by how much loudness the last two
// renders gained per dB (limiting gives less than one LU per dB, never more).
double nextLimitedGain (const std::vector<LimitedPass>& passes, double lufs);
} // namespace render
