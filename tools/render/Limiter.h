// The offline true-peak limiter of rorad-render: a look-ahead limiter that holds a signal's true
// peak, as the loudness meter measures it, under a ceiling, with one gain for all channels.
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace render
{
// What the limiter did over a whole file.
struct LimiterFigures
{
    double ceilingDb = -1.0;     // dBTP the written file is held under
    double maxReductionDb = 0.0; // the largest gain reduction, positive dB
    double reducedPercent = 0.0; // share of the file's frames reduced by more than kTouchedDb
    int passes = 0;              // renders it took to land on the target under the ceiling
};

// A reduction this small counts as untouched in LimiterFigures::reducedPercent.
inline constexpr double kTouchedDb = 0.1;
// Above this largest reduction the summary warns: the strip's settings should lower the peaks.
inline constexpr double kHeavyLimitingDb = 6.0;

// The times, and why:
// - Look-ahead and attack 5 ms: the gain falls along a straight line over the 5 ms before a peak
//   and is down when the peak arrives, so nothing overshoots. Shorter ramps turn a plosive's
//   onset into a click (the gain changes within one period of the voice); longer ones duck the
//   syllable audibly before the consonant.
// - Hold 15 ms: longer than one period of the lowest voices (about 70 Hz), so on a loud sustained
//   vowel the gain stays still instead of dipping and recovering on every cycle, which would be
//   heard as distortion.
// - Release 150 ms (time constant): about half a syllable. After a single plosive or "t" the
//   gain is back before the next syllable instead of leaving a hole over the words after it
//   (slower), and it does not follow the syllables' own rise and fall, which makes breaths and
//   room noise swell between limited words (faster): both are heard as pumping on speech.
struct LimiterTimes
{
    double lookAheadMs = 5.0, holdMs = 15.0, releaseMs = 150.0;
};

class Limiter
{
public:
    // `ceilingDb` in dBTP: the largest true peak the limiter lets through.
    Limiter (int channels, double sampleRate, double ceilingDb, LimiterTimes times = {});

    // Frames the output lags the input inside the limiter; process() and finish() together give
    // exactly as many frames as went in, in step with the input.
    int latency() const { return lookAhead; }

    // Takes `n` frames of planar `in` and writes the limited frames that are ready to `out`
    // (which holds at least `n` frames); returns how many. Nothing is allocated.
    int process (const float* const* in, int n, float* const* out);

    // Ends the signal: writes the frames still held (at most latency()) to `out`; returns how many.
    int finish (float* const* out);

    double maxReductionDb() const;
    juce::int64 framesReduced() const { return reduced; }
    juce::int64 framesOut() const { return produced; }

    // The detector's oversampling at a rate: 4 below 96 kHz, 2 below 192 kHz, as the loudness
    // meter oversamples for its true peak; at higher rates the meter reads the samples, and the
    // detector still looks between them at 2.
    static int oversampling (double sampleRate);

private:
    static constexpr int kChunk = 64; // frames the detector takes at a time
    static constexpr int kPiece = 16; // frames whose samples it checks against the ceiling at once

    void detect (const float* const* in, int start, int n);
    double nextGain (double required);
    int chunk (const float* const* in, int start, int n, float* const* out, int to, int most);

    int channels, factor, taps, detectorDelay, attack, window, lookAhead;
    double ceiling, releaseCoefficient, reducedBelow;
    std::vector<float> coefficients; // phases 1 .. factor-1, `taps` each, by lag
    float bound = 0.0f;              // no interpolated value exceeds this times the largest sample
    std::vector<float> history;      // per channel the last taps - 1 inputs, then the chunk
    std::vector<float> sum;          // one phase over a piece
    std::vector<float> peaks;        // the largest magnitude at each frame of the chunk
    std::vector<double> required;    // the gain each frame of the chunk requires
    std::vector<double> gains;       // the gain of each frame leaving in the chunk
    // Per channel the inputs not yet out, and the lookAhead frames before them, in a row from
    // the start; moved back to the start when the end is near.
    std::vector<float> delayLine;
    int delayCapacity = 0, delayEnd = 0;
    // The window's required gains that may still become its minimum, ascending: a ring of
    // (position, gain).
    std::vector<std::pair<juce::int64, double>> minima;
    int minimaHead = 0, minimaSize = 0;
    std::vector<double> box; // the last `attack` window minima, a ring
    int boxAt = 0, boxBelowOne = 0;
    double boxSum = 0.0;
    bool idle = true;      // no reduction anywhere in the window, the average or the gain
    juce::int64 taken = 0; // frames in
    double gain = 1.0, minGain = 1.0;
    juce::int64 reduced = 0, produced = 0;
};
} // namespace render
