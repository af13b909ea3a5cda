// A short run of samples that the chain takes stage by stage: the signal in place, the
// measurements one stage hands to the next, and the per-sample stage gains for the history.
#pragma once

namespace vox
{
struct Chunk
{
    static constexpr int kMaxSamples = 64;

    int n = 0;
    float inL[kMaxSamples], inR[kMaxSamples];         // as the samples entered the chain
    float left[kMaxSamples], right[kMaxSamples];      // the signal, processed in place
    float listenL[kMaxSamples], listenR[kMaxSamples]; // what the de-esser removes
    double levelDb[kMaxSamples], levelHold[kMaxSamples], hfRatio[kMaxSamples];
    float levelerDb[kMaxSamples], essDb[kMaxSamples], compDb[kMaxSamples], breathDb[kMaxSamples];
    // Working space of a stage, not handed on.
    double workA[kMaxSamples], workB[kMaxSamples];
    float workF[kMaxSamples];
};
} // namespace vox
