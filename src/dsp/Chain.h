// The per-sample vocal chain: low cut and voice analysis with De-Breath, Leveler, de-esser,
// compressor, tone EQ and Warmth, the De-Breath gain and the listen switch, plus the
// accumulation of the scope's history points.
#pragma once

#include "dsp/Chunk.h"
#include "dsp/Compressor.h"
#include "dsp/DeEsser.h"
#include "dsp/HistoryPoints.h"
#include "dsp/Leveler.h"
#include "dsp/Rorad.h"
#include "dsp/ToneWarmth.h"
#include "dsp/VoiceAnalysis.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi" // vector helpers, always inlined

namespace vox
{
class Chain
{
public:
    Chain() noexcept;

    // Returns the analysis and detector state and the history accumulation to their initial
    // values for a new sample rate.
    void prepare (double sampleRate) noexcept;

    // Runs the chain in place over one block of two channels, with the settings and sections
    // of `rorad`, publishes every finished history point to `feed`, and stores the four stage
    // gains after the last sample into `rorad`'s readouts.
    void process (Rorad& rorad, float* left, float* right, int numSamples, const HistoryFeed& feed) noexcept;

    // The same over one block of one channel, with the work done per channel done once: the
    // result is, bit for bit, what `process` gives each of two channels that carry the same
    // samples.
    void processMono (Rorad& rorad, float* samples, int numSamples, const HistoryFeed& feed) noexcept;

    // Stage gains after the last processed sample, dB.
    float levelerDb = 0.0f, essDb = 0.0f, compDb = 0.0f, breathDb = 0.0f;

    // The stages, with their state across blocks.
    VoiceAnalysis analysis;
    Leveler leveler;
    DeEsser deEsser;
    Compressor compressor;
    Tone tone;
    Warmth warmth;
    HistoryPoints history;

    // Runs the chunks with the code built for any x86-64 (SSE2) even where a wider
    // instruction set is available; for tests, which check that both give identical results.
    void usePortablePath (bool portable) noexcept;

private:
    // The chunk, compiled three times: for any x86-64 (SSE2), and with AVX2 or AVX-512 for the
    // vector passes, picked at run time by what the processor has. All three run the same
    // arithmetic, so their results are identical.
    // Each in a two-channel (kMono false) and a one-channel form.
    template <bool kMono> void processChunk (Rorad& rorad, const HistoryFeed& feed) noexcept;
    template <bool kMono> void processChunkAvx2 (Rorad& rorad, const HistoryFeed& feed) noexcept;
    template <bool kMono> void processChunkAvx512 (Rorad& rorad, const HistoryFeed& feed) noexcept;
    template <bool kMono> inline void runChunk (Rorad& rorad, const HistoryFeed& feed) noexcept;
    template <bool kMono> void run (Rorad& rorad, float* left, float* right, int numSamples, const HistoryFeed& feed) noexcept;

    enum class Path
    {
        portable,
        avx2,
        avx512
    };
    Path fastestPath = Path::portable, path = Path::portable;

    // The settings and sample rate the stages' per-block constants were computed for.
    Params constantsFor;
    double constantsRate = 0.0;
    bool constantsValid = false;

    Chunk chunk;
    SampleGain breathGain;
};
} // namespace vox

#pragma GCC diagnostic pop
