// Delivery checks: whether a written file meets the levels a podcast, audiobook or broadcast
// delivery asks for, criterion by criterion, judged on the output's Measures.
#pragma once

#include "Loudness.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace render
{
enum class Delivery
{
    podcast,
    audiobook,
    broadcast
};

// One measured figure of a check, with its limits. A criterion without limits is only
// reported (the broadcast loudness range).
struct Criterion
{
    const char* key;   // the report's field, e.g. "integrated_lufs"
    const char* label; // the summary's words, e.g. "integrated loudness"
    const char* unit;  // "LUFS", "dBTP", "dBFS", "LU"
    double measured;   // rounded to 0.01, the value shown and judged; minus infinity for silence
    std::optional<double> min, max;

    bool judged() const { return min.has_value() || max.has_value(); }
    bool passed() const;
};

struct CheckResult
{
    Delivery delivery;
    std::vector<Criterion> criteria;
    bool passed() const;
};

// "podcast", "audiobook", "broadcast".
const char* nameOf (Delivery delivery);
std::optional<Delivery> deliveryNamed (const juce::String& name);

// Judges the figures of a written file (measured with peaks and range).
CheckResult check (Delivery delivery, const Measures& output);

// The summary's lines of the checks: one headline per check, one line per criterion with the
// measured value, PASS or FAIL, and the limit.
juce::String formatChecks (const std::vector<CheckResult>& checks);

// The report's "checks" object: one member per check, each with "passed" and one member per
// criterion ("value", "min", "max", "passed"; null where there is none).
juce::var checksReport (const std::vector<CheckResult>& checks);
} // namespace render
