// Loudness of a whole signal, fed block by block: integrated loudness and loudness range
// (ITU-R BS.1770-4 / EBU Tech 3342 with their gating), sample peak and true peak.
#pragma once

#include <ebur128.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace render
{
// What a Loudness meter read over a whole signal. Levels of a silent signal are minus infinity.
struct Measures
{
    double integratedLufs = 0.0;
    double rangeLu = 0.0;
    double samplePeakDb = 0.0; // dBFS
    double truePeakDb = 0.0;   // dBTP, from the signal oversampled as BS.1770-4 describes
    double rmsDb = 0.0;        // dBFS, unweighted, over every sample of every channel (see Power)
    double noiseFloorDb = 0.0; // dBFS, the RMS of the quietest window (see Power)
};

// Unweighted power of a whole signal, fed block by block: its RMS, and the RMS of its quietest
// half second. A stereo signal is measured as one: the mean square runs over the samples of both
// channels. The quietest window is the lowest of all windows of kHops consecutive hops of 10 ms
// (each hop rounded to whole samples), i.e. 0.5 s windows starting every 10 ms; a signal shorter
// than one window is that window itself. Levels are 10·log10 of the mean square (a full-scale
// sine reads -3.01 dBFS); minus infinity for digital silence.
class Power
{
public:
    static constexpr int kHops = 50;

    Power (int channels, double sampleRate);

    // Adds `frames` frames of `channels` planar channels.
    void add (const float* const* channels, int frames);

    double rmsDb() const;
    double quietestWindowDb() const;

private:
    void endHop();

    int numChannels;
    double rate;
    std::int64_t frames = 0;       // frames added
    std::int64_t hopsDone = 0;     // hops completed
    std::int64_t hopEnd = 0;       // the frame at which the current hop ends
    double total = 0.0, hop = 0.0; // sums of squares: of everything, of the current hop
    double hops[kHops] = {};       // the last kHops hops' sums of squares, a ring
    std::int64_t hopFrames[kHops] = {};
    double quietest = -1.0; // lowest mean square of a whole window; negative before the first
};

class Loudness
{
public:
    // A mono signal counts as dual mono: heard on both speakers of a stereo system.
    // `peaksAndRange` adds the loudness range, the sample peak, the true peak, the RMS and the
    // noise floor.
    Loudness (int channels, double sampleRate, bool peaksAndRange = false);
    ~Loudness();

    // Adds `frames` frames of `channels` planar channels.
    void add (const float* const* channels, int frames);

    // Integrated loudness in LUFS; minus infinity for a signal that is silent throughout.
    double integratedLufs() const;

    // Everything measured; range and peaks only when asked for at construction.
    Measures measures() const;

private:
    struct Deleter
    {
        void operator() (ebur128_state*) const;
    };
    std::unique_ptr<ebur128_state, Deleter> state;
    int numChannels;
    bool withPeaks;
    std::optional<Power> power; // with the peaks and range
    std::unique_ptr<float[]> interleaved;
    int capacity = 0;
};

// Level in dB of a linear amplitude; minus infinity for zero.
double amplitudeToDb (double amplitude);
} // namespace render
