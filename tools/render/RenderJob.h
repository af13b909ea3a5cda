// One offline render: reads an audio file, runs it through the plug-in's own processor with a
// preset and parameter settings, writes the result and measures what happened.
#pragma once

#include "Check.h"
#include "Limiter.h"
#include "Loudness.h"
#include "Target.h"

#include "presets/UserPresets.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class VoxProcessor;

namespace render
{
struct Options
{
    juce::File input, output;
    juce::String preset;     // name or index; empty for none
    juce::String userPreset; // the user preset whose settings `preset` and `settings` begin with
    std::vector<std::pair<juce::String, juce::String>> settings; // parameter id, value text
    int blockSize = 512;
    bool floatOutput = false;           // 32-bit float instead of 24-bit integer
    std::optional<Target> target;       // a loudness target for the output, or none
    std::optional<RmsTarget> rmsTarget; // an RMS target instead, or none
    std::vector<Delivery> checks;       // the deliveries the written output is checked against
    // --limit: the true-peak ceiling (dBTP) a limiter after any target gain holds the written file
    // under; with a target it takes the place of the target's own ceiling.
    std::optional<double> limitCeilingDb;
};

inline constexpr int kMaxBlockSize = 32768;
inline constexpr double kMinSampleRate = 8000.0, kMaxSampleRate = 384000.0;

// Maximum and mean of one stage's gain reduction over the scope's 20 ms history points.
struct Reduction
{
    float maxDb = 0.0f;
    double sumDb = 0.0;
    int points = 0;
    double meanDb() const { return points > 0 ? sumDb / points : 0.0; }
    void add (float db);
};

struct Summary
{
    double sampleRate = 0.0;
    int channels = 0;
    juce::int64 frames = 0;
    float rideMinDb = 0.0f, rideMaxDb = 0.0f; // the Leveler's range of ride
    Reduction deEss, comp, breath;
    Measures input, output;           // loudness, range and peaks, the output's after any target gain
    std::optional<TargetGain> target; // the gain a loudness target gave
    std::vector<CheckResult> checks;  // the delivery checks of the written output
    juce::int64 clippedSamples = 0;   // samples beyond full scale that an integer output clipped
    juce::String preset;              // the factory preset's full name, the user preset's key, or empty
    // What the limiter did, with --limit.
    std::optional<LimiterFigures> limiter;
    std::vector<std::pair<juce::String, juce::String>> applied; // every parameter as the render used it
    juce::StringArray warnings;

    // The readouts of the summary: sample peaks floored at -100 dBFS, integrated loudness.
    double inputPeakDb() const { return std::max (input.samplePeakDb, -100.0); }
    double outputPeakDb() const { return std::max (output.samplePeakDb, -100.0); }
    double inputLufs() const { return input.integratedLufs; }
    double outputLufs() const { return output.integratedLufs; }
    bool checksPassed() const
    {
        return std::all_of (checks.begin(), checks.end(), [] (const CheckResult& c) { return c.passed(); });
    }
};

struct Result
{
    juce::String error; // empty on success
    Summary summary;
    bool ok() const { return error.isEmpty(); }
};

// Called after each block with the fraction done; returning false stops the render, which then
// fails with the error kInterrupted and leaves nothing behind.
using Progress = std::function<bool (double fraction)>;
inline const juce::String kInterrupted = "interrupted";

Result run (const Options& options, const Progress& progress = {});

// Reads the whole of `input` (WAV, AIFF or FLAC; mono or stereo; 8 to 384 kHz) into `audio` and
// its rate into `rate`, with the checks and warnings of a render. Returns an error, or "".
juce::String readWhole (const juce::File& input, juce::AudioBuffer<float>& audio, double& rate,
                        juce::StringArray& warnings);

// Empty when a tool reading `input` (or nothing, for an invalid File) may write `output`, else
// why not: a folder, a missing folder, or the input itself under any name.
juce::String checkOutput (const juce::File& output, const juce::File& input);

// A file named on the command line by the bytes given there. The framework names files by
// Unicode text, so a name that is not valid UTF-8 (a Latin-1 "café.wav") is reached through a
// descriptor the process keeps open on the file, or on its folder when only a folder's name is
// not valid (/proc/self/fd/N); such a file to be written (`forWriting`) must have a valid name
// of its own. Returns why the name cannot be used, or an empty string and sets `file`.
juce::String fileFromArgument (const std::string& path, bool forWriting, juce::File& file);

// The text of bytes read as UTF-8, with U+FFFD in place of each byte that is not.
juce::String textOfBytes (const std::string& bytes);

// The path of `file` as the user named it (through fileFromArgument), for messages and the
// report, and its last part.
juce::String shownPath (const juce::File& file);
juce::String shownName (const juce::File& file);

// True when `a` and `b` name one file, also through links or other paths.
bool isSameFile (const juce::File& a, const juce::File& b);

// Pushes everything written to `stream` to the disk; true only when all of it is in the file.
bool writtenCompletely (juce::FileOutputStream& stream);

// Applies a preset and then each setting to the processor, as a host restoring a session
// would. Returns an error message, or an empty string; clamped values add warnings.
juce::String applySettings (VoxProcessor& processor, const juce::String& preset,
                            const std::vector<std::pair<juce::String, juce::String>>& settings,
                            juce::StringArray& warnings);

// Every parameter's value as the processor holds it, in parameter order and its own unit, as
// the text --set takes to give exactly that value.
std::vector<std::pair<juce::String, juce::String>> settingsOf (VoxProcessor& processor);

// The index of a factory preset named by its index, its "Category: Name" or its name alone
// (letter case ignored).
std::optional<int> findPreset (const VoxProcessor& processor, const juce::String& nameOrIndex);

// A user preset named by `settings.preset` (a name that is not a factory preset's) is read from
// `store`: its preset and values go first in `settings`, as --settings with its file would put
// them, and `key` is set. Returns why it cannot be, or an empty string (also for a factory
// preset or none).
juce::String takeUserPreset (const presets::UserPresets& store, presets::Settings& settings, juce::String& key);

// The factory presets by index and name, then the user presets of `store`, each marked "user"
// and, when its file cannot be loaded, with the reason.
juce::String describePresets (const presets::UserPresets& store);
juce::String describeParameters();
juce::String formatSummary (const Summary& summary);
} // namespace render
