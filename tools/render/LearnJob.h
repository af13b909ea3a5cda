// rorad-render --learn: reads the takes, runs voice learn on them and turns the proposal into
// printed lines, a settings file and a JSON report.
#pragma once

#include "RenderJob.h"

#include "learn/Learn.h"

namespace render
{
struct Learned
{
    juce::String error;                                        // empty when settings were learned
    vox::learn::Proposal proposal;                             // as the analysis gave it
    std::vector<std::pair<juce::String, juce::String>> values; // every parameter, as --set takes it
    juce::StringArray lines;                                   // name, value and reason per setting
    juce::StringArray warnings;
};

// Reads every input whole (WAV, AIFF or FLAC, mono or stereo) and learns from them as takes of
// one voice.
Learned learnFrom (const std::vector<juce::File>& inputs);

// Learns from takes already in memory (what the files hold, or what the plug-in heard).
Learned learnFrom (const std::vector<vox::learn::Take>& takes);

// The JSON report of a learn: the inputs, and the settings with their reasons or the error.
juce::String learnReportText (const std::vector<juce::File>& inputs, const Learned& learned);
} // namespace render
