// Voice learn: measures one or more takes of one voice and proposes every setting of the strip,
// each with its reason in measured terms. Plain C++20, no JUCE: the processor and the renderer
// apply the proposal through their parameters.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vox::learn
{
// One take: one or two channels of `frames` samples at `sampleRate` (two channels are analysed as
// their mean).
struct Take
{
    std::vector<const float*> channels;
    size_t frames = 0;
    double sampleRate = 0.0;
};

// A parameter as the analysis knows it: its ID, range and step (a value is always a whole number
// of steps from the minimum, inside the range).
struct Range
{
    const char* id;
    float min, max, step;
};

// The 21 parameters in parameter order, in their own units (Hz, dB, %, 0..100 for Ride Speed,
// 0/1 for choices and switches).
inline constexpr std::array<Range, 21> kRanges{{
    {"low_cut", 20.0f, 400.0f, 1.0f}, {"steep", 0.0f, 1.0f, 1.0f},
    {"breath", 0.0f, 100.0f, 0.1f},   {"level_on", 0.0f, 1.0f, 1.0f},
    {"target", -30.0f, -8.0f, 0.1f},  {"range", 0.0f, 18.0f, 0.1f},
    {"speed", 0.0f, 100.0f, 0.1f},    {"ess_freq", 3000.0f, 10000.0f, 10.0f},
    {"ess", 0.0f, 100.0f, 0.1f},      {"ess_listen", 0.0f, 1.0f, 1.0f},
    {"comp", 0.0f, 100.0f, 0.1f},     {"style", 0.0f, 1.0f, 1.0f},
    {"body", -6.0f, 6.0f, 0.1f},      {"mud", 0.0f, 6.0f, 0.1f},
    {"presence", -6.0f, 6.0f, 0.1f},  {"air", -6.0f, 8.0f, 0.1f},
    {"warmth", 0.0f, 100.0f, 0.1f},   {"mix", 0.0f, 100.0f, 0.1f},
    {"output", -24.0f, 24.0f, 0.1f},  {"gain_match", 0.0f, 1.0f, 1.0f},
    {"compare", 0.0f, 1.0f, 1.0f},
}};

struct Setting
{
    std::string id;     // as in kRanges
    float value = 0.0f; // in the parameter's own unit, inside its range, on its step
    std::string reason; // what was measured, e.g. "lowest sustained pitch 96 Hz; ..."
};

struct Proposal
{
    bool ok = false;
    std::string message;           // why there is no proposal; empty when ok
    std::vector<Setting> settings; // all 21 in parameter order when ok, none otherwise
    double voicedSeconds = 0.0;    // voice found in the takes
};

// Seconds of voice the analysis needs at the least.
inline constexpr double kMinVoicedSeconds = 3.0;

// Analyses the takes together. Deterministic: the same samples give the same proposal. Silence,
// takes without a voice (noise, a steady tone, music) and under kMinVoicedSeconds of voice give
// ok = false and a message. `keepGoing`, when given, is asked between frames; once it returns
// false the analysis stops and gives ok = false.
Proposal propose (const std::vector<Take>& takes, const std::function<bool()>& keepGoing = {});

// The position 0..100 of Ride Speed that rides in `seconds` (100 ms .. 2 s).
double ridePosition (double seconds);
} // namespace vox::learn
