// Loudness of a whole signal, fed block by block: integrated loudness and loudness range
// (ITU-R BS.1770-4 / EBU Tech 3342 with their gating), sample peak and true peak.
#pragma once

#include <ebur128.h>

#include <memory>

namespace render
{
// What a Loudness meter read over a whole signal. Levels of a silent signal are minus infinity.
struct Measures
{
    double integratedLufs = 0.0;
    double rangeLu = 0.0;
    double samplePeakDb = 0.0; // dBFS
    double truePeakDb = 0.0;   // dBTP, from the signal oversampled as BS.1770-4 describes
};

class Loudness
{
public:
    // A mono signal counts as dual mono: heard on both speakers of a stereo system.
    // `peaksAndRange` adds the loudness range, the sample peak and the true peak.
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
    std::unique_ptr<float[]> interleaved;
    int capacity = 0;
};

// Level in dB of a linear amplitude; minus infinity for zero.
double amplitudeToDb (double amplitude);
} // namespace render
