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

struct TargetGain
{
    double gainDb = 0.0;
    bool ceilingBinds = false; // the gain was lowered to keep the true peak at the ceiling
    double missedLu = 0.0;     // how far below the target the output stays (0 when it is met)
    juce::String warning;      // set when no gain could be worked out
};

// The gain for a signal measured as `measured`. A gain g moves integrated loudness and true peak
// by exactly 20·log10(g), so one measurement of the signal without the gain is enough.
TargetGain targetGain (const Measures& measured, const Target& target);
} // namespace render
