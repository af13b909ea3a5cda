// Integrated loudness through libebur128.
#include "Loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace render
{
void Loudness::Deleter::operator() (ebur128_state* s) const { ebur128_destroy (&s); }

Loudness::Loudness (int channels, double sampleRate)
    : state (ebur128_init ((unsigned) channels, (unsigned long) sampleRate, EBUR128_MODE_I)), numChannels (channels)
{
    if (state != nullptr && channels == 1)
        ebur128_set_channel (state.get(), 0, EBUR128_DUAL_MONO);
}

Loudness::~Loudness() = default;

void Loudness::add (const float* const* channels, int frames)
{
    if (state == nullptr || frames <= 0)
        return;
    if (capacity < frames * numChannels)
    {
        capacity = frames * numChannels;
        interleaved = std::make_unique<float[]> ((size_t) capacity);
    }
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < numChannels; ++ch)
            interleaved[(size_t) (i * numChannels + ch)] = channels[ch][i];
    ebur128_add_frames_float (state.get(), interleaved.get(), (size_t) frames);
}

double Loudness::integratedLufs() const
{
    double lufs = -std::numeric_limits<double>::infinity();
    if (state != nullptr && ebur128_loudness_global (state.get(), &lufs) != EBUR128_SUCCESS)
        return -std::numeric_limits<double>::infinity();
    return lufs;
}
} // namespace render
