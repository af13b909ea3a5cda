// The machine-readable report of a render: one JSON object per file, its fields kept stable
// (the README lists them).
#pragma once

#include "RenderJob.h"

namespace render
{
// The report of one file's render, failed or not.
juce::var reportOf (const Options& job, const Result& result);

// The report text: one object, or an array of objects for a batch.
juce::String reportText (const std::vector<Options>& jobs, const std::vector<Result>& results, bool asArray);

// `value` as JSON text with a final newline, control characters escaped as \u00XX.
juce::String jsonText (const juce::var& value);
} // namespace render
