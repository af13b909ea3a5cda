// A short run of samples that the chain takes stage by stage: the signal in place, the
// measurements one stage hands to the next, and the per-sample stage gains for the history.
// Every array holds whole vectors, so the vector passes may run over the last vector of a
// short chunk; what they compute beyond `n` is never used.
#pragma once

#include "dsp/FastMath.h"

namespace vox
{
struct Chunk
{
    static constexpr int kMaxSamples = 128;
    static constexpr int kLanes = kVectorLanes;
    static_assert (kMaxSamples % kLanes == 0);

    int n = 0;
    alignas (64) float inL[kMaxSamples]{}, inR[kMaxSamples]{};         // as the samples entered the chain
    alignas (64) float left[kMaxSamples]{}, right[kMaxSamples]{};      // the signal, processed in place
    alignas (64) float listenL[kMaxSamples]{}, listenR[kMaxSamples]{}; // what the de-esser removes
    alignas (64) double levelDb[kMaxSamples]{}, levelHold[kMaxSamples]{}, hfRatio[kMaxSamples]{};
    alignas (64) float levelerDb[kMaxSamples]{}, essDb[kMaxSamples]{}, compDb[kMaxSamples]{}, breathDb[kMaxSamples]{};
    alignas (64) float breathTarget[kMaxSamples]{};
    // Working space of a stage, not handed on.
    alignas (64) double workA[kMaxSamples]{}, workB[kMaxSamples]{};
    alignas (64) float workF[kMaxSamples]{}, workL[kMaxSamples]{}, workR[kMaxSamples]{};

    // A chunk of one channel (kMono) holds it in `left`, `inL` and `listenL`; the stages read
    // their right-channel inputs from the left arrays and write no right-channel result, so the
    // channel comes out as it would with the same samples on both sides.
    template <bool kMono> float* rightSide() noexcept { return kMono ? left : right; }
    template <bool kMono> const float* inputRight() const noexcept { return kMono ? inL : inR; }

    // Number of samples the vector passes cover: `n` (at least 1) rounded up to a whole vector.
    int lanesEnd() const noexcept { return (n + kLanes - 1) / kLanes * kLanes; }

    // The lane that holds the last sample in the last vector of a pass.
    int lastLane() const noexcept { return (n - 1) % kLanes; }

    // Whether any of the first `n` values differs from `value`.
    bool anyDiffers (const float* x, float value) const noexcept
    {
        // A value that moves usually differs within the first vector.
        const MaskV index = laneNumbers();
        MaskV any = (loadFloats (x) != value) & (index < n);
        if (anyLane (any))
            return true;
        for (int i = kLanes, end = lanesEnd(); i < end; i += kLanes)
            any |= (loadFloats (x + i) != value) & (index + i < n);
        return anyLane (any);
    }
};
// A gain the chain gives both channels, known per sample in dB. While the dB value stays where
// it was for the last sample, the converted gain is reused, and unity costs nothing.
struct SampleGain
{
    float db = 0.0f, gain = 1.0f; // of the last sample

    // Applies the gain of `dbs`, one value per sample of the chunk; `cut` means the values are
    // reductions, so the gain is 10^(-db / 20).
    template <bool kMono> void apply (Chunk& c, const float* dbs, bool cut = false) noexcept
    {
        if (c.anyDiffers (dbs, db))
        {
            FloatV g{};
            for (int i = 0, end = c.lanesEnd(); i < end; i += Chunk::kLanes)
            {
                const FloatV v = loadFloats (dbs + i);
                g = fastmath::gainOfDb (cut ? -v : v);
                store (c.left + i, loadFloats (c.left + i) * g);
                if constexpr (!kMono)
                    store (c.right + i, loadFloats (c.right + i) * g);
            }
            // The last vector holds the last sample's gain.
            db = dbs[c.n - 1];
            gain = g[c.lastLane()];
        }
        else if (gain != 1.0f)
        {
            for (int i = 0; i < c.n; ++i)
            {
                c.left[i] *= gain;
                if constexpr (!kMono)
                    c.right[i] *= gain;
            }
        }
    }
};
} // namespace vox
