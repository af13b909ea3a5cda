// The filter strip: the last settings snapshot, the sample rate, the nine filter sections of
// the chain and the four stage readouts the editor shows.
#pragma once

#include "dsp/Biquad.h"
#include "dsp/Params.h"

#include <atomic>

namespace vox
{
struct Rorad
{
    std::atomic<float> levelerGainDb{0.0f}, deEssGrDb{0.0f}, compGrDb{0.0f}, breathGrDb{0.0f};

    Params params;
    double sampleRate = 48000.0;

    Biquad lowCutA, lowCutB, essSplit, essDetect, hfDetect, bodyBell, mudBell, presenceBell, airShelf;

    // Takes a new snapshot; redesigns every section when a filter setting changed or when forced.
    void set (const Params& p, bool force);

    void clearSections() noexcept;
};
} // namespace vox
