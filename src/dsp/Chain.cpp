// The per-sample vocal chain. Samples go through in chunks of up to 128, stage by stage, so
// that each stage's recursive state stays in registers and its gain and level arithmetic,
// which does not feed back, runs at full speed; every sample sees exactly the arithmetic it
// would see if the chain ran one sample at a time.
#include "dsp/Chain.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#define VOX_WIDE_PATHS 1
#define VOX_AVX2_TARGET __attribute__ ((target ("avx2"), flatten))
#define VOX_AVX512_TARGET __attribute__ ((target ("avx512f,avx512dq,avx512vl,avx512bw"), flatten))
#else
#define VOX_WIDE_PATHS 0
#define VOX_AVX2_TARGET
#define VOX_AVX512_TARGET
#endif

namespace vox
{
namespace
{
// Bit-for-bit equality of every field: the same inputs give the stages the same constants
// (this tells 0 from -0, and a NaN equals only itself).
bool same (float a, float b) noexcept { return std::bit_cast<uint32_t> (a) == std::bit_cast<uint32_t> (b); }

bool sameSettings (const Params& a, const Params& b) noexcept
{
    return same (a.lowCut, b.lowCut) && a.steep == b.steep && same (a.breath, b.breath) && a.levelOn == b.levelOn &&
           same (a.target, b.target) && same (a.range, b.range) && same (a.speed, b.speed) &&
           same (a.essFreq, b.essFreq) && same (a.ess, b.ess) && a.essListen == b.essListen && same (a.comp, b.comp) &&
           a.opto == b.opto && same (a.body, b.body) && same (a.mud, b.mud) && same (a.presence, b.presence) &&
           same (a.air, b.air) && same (a.warmth, b.warmth);
}
} // namespace

Chain::Chain() noexcept
{
#if VOX_WIDE_PATHS
    if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq") &&
        __builtin_cpu_supports ("avx512vl") && __builtin_cpu_supports ("avx512bw"))
        fastestPath = Path::avx512;
    else if (__builtin_cpu_supports ("avx2"))
        fastestPath = Path::avx2;
#endif
    path = fastestPath;
}

void Chain::prepare (double sampleRate) noexcept
{
    constantsValid = false;
    analysis.reset();
    leveler.reset();
    deEsser.reset();
    compressor.reset();
    history.prepare (sampleRate);
}

void Chain::process (Rorad& rorad, float* left, float* right, int numSamples, const HistoryFeed& feed) noexcept
{
    run<false> (rorad, left, right, numSamples, feed);
}

void Chain::processMono (Rorad& rorad, float* samples, int numSamples, const HistoryFeed& feed) noexcept
{
    run<true> (rorad, samples, nullptr, numSamples, feed);
}

template <bool kMono>
void Chain::run (Rorad& rorad, float* left, float* right, int numSamples, const HistoryFeed& feed) noexcept
{
    // The stages' per-block constants depend only on the settings and the sample rate; with
    // both unchanged since the last block they are still in place.
    const Params& p = rorad.params;
    const double fs = rorad.sampleRate;
    if (!(constantsValid && fs == constantsRate && sameSettings (p, constantsFor)))
    {
        analysis.setup (p, fs);
        leveler.setup (p, fs);
        deEsser.setup (p, fs);
        compressor.setup (p, fs);
        tone.setup (p);
        warmth.setup (p);
        constantsFor = p;
        constantsRate = fs;
        constantsValid = true;
    }

    for (int start = 0; start < numSamples; start += Chunk::kMaxSamples)
    {
        Chunk& c = chunk;
        c.n = std::min (Chunk::kMaxSamples, numSamples - start);
        std::copy_n (left + start, c.n, c.inL);
        std::copy_n (left + start, c.n, c.left);
        if constexpr (!kMono)
        {
            std::copy_n (right + start, c.n, c.inR);
            std::copy_n (right + start, c.n, c.right);
        }

        switch (path)
        {
        case Path::avx512:
            processChunkAvx512<kMono> (rorad, feed);
            break;
        case Path::avx2:
            processChunkAvx2<kMono> (rorad, feed);
            break;
        case Path::portable:
            processChunk<kMono> (rorad, feed);
            break;
        }

        std::copy_n (c.left, c.n, left + start);
        if constexpr (!kMono)
            std::copy_n (c.right, c.n, right + start);
    }

    levelerDb = leveler.levelerDb;
    essDb = deEsser.essDb;
    compDb = compressor.compDb;
    breathDb = analysis.breathDb;
    // Readouts for the editor, each a value of its own: a release store is all they need (a
    // sequentially consistent one would wait for every store before it, every block).
    rorad.levelerGainDb.store (levelerDb, std::memory_order_release);
    rorad.deEssGrDb.store (essDb, std::memory_order_release);
    rorad.compGrDb.store (compDb, std::memory_order_release);
    rorad.breathGrDb.store (breathDb, std::memory_order_release);
}

template <bool kMono> __attribute__ ((flatten)) void Chain::processChunk (Rorad& rorad, const HistoryFeed& feed) noexcept
{
    runChunk<kMono> (rorad, feed);
}

template <bool kMono> VOX_AVX2_TARGET void Chain::processChunkAvx2 (Rorad& rorad, const HistoryFeed& feed) noexcept
{
    runChunk<kMono> (rorad, feed);
}

template <bool kMono> VOX_AVX512_TARGET void Chain::processChunkAvx512 (Rorad& rorad, const HistoryFeed& feed) noexcept
{
    runChunk<kMono> (rorad, feed);
}

void Chain::usePortablePath (bool portable) noexcept { path = portable ? Path::portable : fastestPath; }

template <bool kMono> inline void Chain::runChunk (Rorad& rorad, const HistoryFeed& feed) noexcept
{
    Chunk& c = chunk;
    const int n = c.n;

    analysis.process<kMono> (rorad.lowCutA, rorad.lowCutB, rorad.hfDetect, c);
    leveler.process<kMono> (c, analysis);
    const bool breathMoves = analysis.breathTargets (c);
    deEsser.process<kMono> (rorad.essDetect, rorad.essSplit, c, analysis, breathMoves);
    compressor.process<kMono> (c);
    tone.process<kMono> (rorad.bodyBell, rorad.mudBell, rorad.presenceBell, rorad.airShelf, c);
    warmth.process<kMono> (c);

    breathGain.apply<kMono> (c, c.breathDb, true); // the De-Breath reduction

    // The listen switch: only what the de-esser removes.
    if (rorad.params.essListen)
    {
        std::copy_n (c.listenL, n, c.left);
        if constexpr (!kMono)
            std::copy_n (c.listenR, n, c.right);
    }

    history.add (c.inL, c.inputRight<kMono>(), c.left, c.rightSide<kMono>(), c.levelerDb, c.essDb, c.compDb,
                 c.breathDb, n, feed);
}
} // namespace vox
