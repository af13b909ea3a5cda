// Integrated loudness (ITU-R BS.1770-4 with its gating) of a whole signal, fed block by block.
#pragma once

#include <ebur128.h>

#include <memory>

namespace render
{
class Loudness
{
public:
    // A mono signal counts as dual mono: heard on both speakers of a stereo system.
    Loudness (int channels, double sampleRate);
    ~Loudness();

    // Adds `frames` frames of `channels` planar channels.
    void add (const float* const* channels, int frames);

    // Integrated loudness in LUFS; minus infinity for a signal that is silent throughout.
    double integratedLufs() const;

private:
    struct Deleter
    {
        void operator() (ebur128_state*) const;
    };
    std::unique_ptr<ebur128_state, Deleter> state;
    int numChannels;
    std::unique_ptr<float[]> interleaved;
    int capacity = 0;
};
} // namespace render
