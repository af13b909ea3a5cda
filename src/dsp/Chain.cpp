// The per-sample vocal chain. Samples go through in chunks of up to 64, stage by stage, so
// that each stage's recursive state stays in registers and its gain and level arithmetic,
// which does not feed back, runs at full speed; every sample sees exactly the arithmetic it
// would see if the chain ran one sample at a time.
#include "dsp/Chain.h"

#include <algorithm>

namespace vox
{
void Chain::prepare (double sampleRate) noexcept
{
    analysis.reset();
    leveler.reset();
    deEsser.reset();
    compressor.reset();
    history.prepare (sampleRate);
}

void Chain::process (Rorad& rorad, float* left, float* right, int numSamples, const HistoryFeed& feed) noexcept
{
    const Params& p = rorad.params;
    const double fs = rorad.sampleRate;
    analysis.setup (p, fs);
    leveler.setup (p, fs);
    deEsser.setup (p, fs);
    compressor.setup (p, fs);
    tone.setup (p);
    warmth.setup (p);

    for (int start = 0; start < numSamples; start += Chunk::kMaxSamples)
    {
        Chunk& c = chunk;
        c.n = std::min (Chunk::kMaxSamples, numSamples - start);
        std::copy_n (left + start, c.n, c.inL);
        std::copy_n (right + start, c.n, c.inR);
        std::copy_n (left + start, c.n, c.left);
        std::copy_n (right + start, c.n, c.right);

        processChunk (rorad, feed);

        std::copy_n (c.left, c.n, left + start);
        std::copy_n (c.right, c.n, right + start);
    }

    levelerDb = leveler.levelerDb;
    essDb = deEsser.essDb;
    compDb = compressor.compDb;
    breathDb = analysis.breathDb;
    rorad.levelerGainDb = levelerDb;
    rorad.deEssGrDb = essDb;
    rorad.compGrDb = compDb;
    rorad.breathGrDb = breathDb;
}

void Chain::processChunk (Rorad& rorad, const HistoryFeed& feed) noexcept
{
    Chunk& c = chunk;
    const int n = c.n;

    analysis.process (rorad.lowCutA, rorad.lowCutB, rorad.hfDetect, c);
    leveler.process (c);
    deEsser.process (rorad.essDetect, rorad.essSplit, c);
    compressor.process (c);
    tone.process (rorad.bodyBell, rorad.mudBell, rorad.presenceBell, rorad.airShelf, c);
    warmth.process (c);

    // De-Breath gain.
    bool changed = false;
    for (int i = 0; i < n; ++i)
        changed |= c.breathDb[i] != breathGainDb;
    if (changed)
    {
        for (int i = 0; i < n; ++i)
        {
            const float g = fastmath::gainOfDb (-c.breathDb[i]);
            c.left[i] *= g;
            c.right[i] *= g;
        }
        breathGainDb = c.breathDb[n - 1];
        breathGain = fastmath::gainOfDb (-breathGainDb);
    }
    else if (breathGain != 1.0f)
    {
        for (int i = 0; i < n; ++i)
        {
            c.left[i] *= breathGain;
            c.right[i] *= breathGain;
        }
    }

    // The listen switch: only what the de-esser removes.
    if (rorad.params.essListen)
    {
        std::copy_n (c.listenL, n, c.left);
        std::copy_n (c.listenR, n, c.right);
    }

    for (int i = 0; i < n; ++i)
        history.add (c.inL[i], c.inR[i], c.left[i], c.right[i], c.levelerDb[i], c.essDb[i], c.compDb[i], c.breathDb[i],
                     feed);
}
} // namespace vox
