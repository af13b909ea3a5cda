// Loudness targeting: the one constant gain after the strip that brings a render's integrated
// loudness to a target, held under a true-peak ceiling. No limiter: where the ceiling binds the
// target is missed, and by how much is said.
#pragma once

#include "Loudness.h"

#include <juce_core/juce_core.h>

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
} // namespace render
