// The vocal chain written out plainly, one sample at a time, with every gain recomputed every
// sample and nothing skipped: the yardstick the optimised chain is checked against.
#pragma once

#include "dsp/Biquad.h"
#include "dsp/Params.h"
#include "dsp/Rorad.h"

#include <algorithm>
#include <cmath>

namespace voxtest
{
// Runs a stereo pair in place through low cut, level analysis, leveler, de-esser, compressor,
// tone, warmth and breath gain. `take` comes first, since settings, sample rate and filter
// coefficients are those of a designed strip; `process` then carries each sample through the
// stages in that order. Filter histories and envelopes stay in the fields between calls, so a
// signal can be split into blocks, and a later `take` changes the settings without resetting them.
// The dynamics stages work out one gain from both channels and apply it to both, which keeps the
// stereo image still.
struct ReferenceChain
{
    vox::Params p;
    double fs = 48000.0;
    vox::Biquad lowCutA, lowCutB, essSplit, essDetect, hfDetect, bodyBell, mudBell, presenceBell, airShelf;

    double msFull = 0.0, msHigh = 0.0, levelHold = -100.0;
    // Positive means reduction here, as in `essDb` and `compDb`; `levelerDb` is a signed gain,
    // positive for boost.
    float breathDb = 0.0f;
    float levelerDb = 0.0f;
    // In dB, with exactly 0.0 standing for no measurement yet.
    double levelEstimate = 0.0;
    double essEnvHigh = 0.0, essEnvFull = 0.0;
    float essDb = 0.0f;
    double compEnv = 0.0;
    float compDb = 0.0f, optoMemory = 0.0f;

    // Takes the settings and the coefficients (not the state) of a designed strip.
    void take (const vox::Rorad& r)
    {
        p = r.params;
        fs = r.sampleRate;
        // Copied field by field because assigning a whole section would overwrite this chain's
        // filter history too.
        auto copy = [] (vox::Biquad& to, const vox::Biquad& from)
        { to.b0 = from.b0, to.b1 = from.b1, to.b2 = from.b2, to.a1 = from.a1, to.a2 = from.a2; };
        copy (lowCutA, r.lowCutA), copy (lowCutB, r.lowCutB), copy (essSplit, r.essSplit);
        copy (essDetect, r.essDetect), copy (hfDetect, r.hfDetect), copy (bodyBell, r.bodyBell);
        copy (mudBell, r.mudBell), copy (presenceBell, r.presenceBell), copy (airShelf, r.airShelf);
    }

    // Soft-knee reduction in dB for a level `x` dB over the threshold, with knee width `K` and
    // slope `S`. The quadratic meets both straight parts: with K = 4 and S = 0.75 it gives 0 at x
    // = -2, 0.375 at x = 0 and 1.5 at x = 2, where S * x is 1.5 too.
    static float gr (float x, float K, float S)
    {
        if (2.0f * x < -K)
            return 0.0f;
        if (2.0f * std::abs (x) <= K)
            return S * ((x + K / 2.0f) * (x + K / 2.0f)) / (2.0f * K);
        return S * x;
    }

    void process (float* left, float* right, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            // Low cut, analysis, De-Breath target.
            float yL = lowCutA.process (left[i], 0);
            if (p.steep)
                yL = lowCutB.process (yL, 0);
            float yR = lowCutA.process (right[i], 1);
            if (p.steep)
                yR = lowCutB.process (yR, 1);
            const double mid = 0.5 * (yL + yR);
            const double h = hfDetect.process (static_cast<float> (mid), 0);
            const double cAvg = std::exp (-1.0 / (0.01 * fs));
            const double cHold = std::exp (-1.0 / (1.5 * fs));
            msFull = mid * mid + (msFull - mid * mid) * cAvg;
            msHigh = h * h + (msHigh - h * h) * cAvg;
            // The small constant keeps the logarithm finite: digital silence reads -120 dB.
            const double levelDb = 10.0 * std::log10 (msFull + 1e-12);
            // Rises to a louder level at once and falls with a 1.5 s time constant. After this
            // line the hold is never below `levelDb`.
            levelHold = std::max (levelDb, (1.0 - cHold) * levelDb + cHold * levelHold);
            const double hfRatio = msHigh / (msFull + 1e-12);
            float bTarget = 0.0f;
            if (p.breath > 0.0f && levelDb > -75.0)
            {
                // A breath must be both quiet, 14 to 24 dB under the hold, and bright, with a
                // high-frequency share of 0.15 to 0.45. At 19 dB under and a share of 0.3, a and b
                // are both 0.5, so `breath` = 1 asks for 15 * 0.25 = 3.75 dB.
                const double a = std::clamp ((levelHold - levelDb - 14.0) / 10.0, 0.0, 1.0);
                const double b = std::clamp ((hfRatio - 0.15) / 0.3, 0.0, 1.0);
                bTarget = static_cast<float> (15.0 * p.breath * a * b);
            }
            // 6 ms time constant towards more reduction, 80 ms on the way back.
            const double e = bTarget > breathDb ? -1.0 / (0.006 * fs) : -1.0 / (0.08 * fs);
            breathDb = static_cast<float> (bTarget + (breathDb - bTarget) * std::exp (e));

            // Leveler.
            const double cEst = std::exp (-1.0 / (0.15 * fs));
            // The time constant shrinks from 2 s at speed 0 to 0.1 s at speed 1.
            const float alpha = static_cast<float> (
                1.0 - std::exp (-1.0 / (2.0 * std::pow (0.05, static_cast<double> (p.speed)) * fs)));
            bool measured = false;
            // Pauses, breaths and sibilants stay out of the estimate, which would otherwise drift
            // away from the level of the voice.
            if (levelDb > -50.0 && levelDb > levelHold - 30.0 && hfRatio < 0.5)
            {
                levelEstimate = levelEstimate == 0.0 ? levelDb : levelDb + (levelEstimate - levelDb) * cEst;
                measured = true;
            }
            if (p.levelOn)
            {
                // Without a fresh measurement the gain stays where it is, so a pause is not pulled
                // up towards the target.
                if (measured && levelEstimate != 0.0)
                {
                    const float want = std::clamp (static_cast<float> (p.target - levelEstimate), -p.range, p.range);
                    levelerDb = levelerDb + (want - levelerDb) * alpha;
                }
            }
            else
            {
                // Switched off, the gain glides to 0 dB instead of jumping, while the estimate
                // above keeps following the voice.
                levelerDb = levelerDb + (0.0f - levelerDb) * alpha;
            }
            const float g = std::pow (10.0f, levelerDb / 20.0f);
            const float xL = yL * g, xR = yR * g;

            // De-esser.
            const float s = essDetect.process (0.5f * (xL + xR), 0);
            const float full = 0.5f * (std::abs (xL) + std::abs (xR));
            const double cFast = std::exp (-1.0 / (0.0008 * fs)), cSlow = std::exp (-1.0 / (0.04 * fs));
            const double as = std::abs (s), af = full;
            essEnvHigh = as + (essEnvHigh - as) * (essEnvHigh < as ? cFast : cSlow);
            essEnvFull = af + (essEnvFull - af) * (essEnvFull < af ? cFast : cSlow);
            const double ratioDb = 20.0 * std::log10 ((essEnvHigh + 1e-9) / (essEnvFull + 1e-9));
            const double highDb = 20.0 * std::log10 (essEnvHigh + 1e-9);
            // Threshold, slope and cap all move with `ess`. At 0.5 they are -7.5 dB, 1.4 and 9 dB,
            // so a ratio of -2.5 dB asks for 5 * 1.4 = 7 dB.
            const double threshold = -12.0 + 9.0 * (1.0 - p.ess);
            const double over = (ratioDb - threshold) * (0.8 + 1.2 * p.ess);
            const float eTarget =
                highDb > -50.0 ? static_cast<float> (std::clamp (over, 0.0, 4.0 + 10.0 * p.ess)) : 0.0f;
            // Attack is immediate. Release closes a fixed share of the gap per sample, scaled by
            // the rate: 0.0015 at 48 kHz, 0.00075 at 96 kHz.
            if (eTarget > essDb)
                essDb = eTarget;
            else
                essDb = static_cast<float> (essDb + (eTarget - essDb) * (0.0015 * 48000.0 / fs));
            const float gD = std::pow (10.0f, -essDb / 20.0f);
            // The low band is the input minus the high band, so with gD = 1 the two add back to
            // the input, apart from rounding.
            const float hL = essSplit.process (xL, 0), hR = essSplit.process (xR, 1);
            float dL = (xL - hL) + gD * hL, dR = (xR - hR) + gD * hR;
            const float listenL = (1.0f - gD) * hL, listenR = (1.0f - gD) * hR;

            // Compressor.
            if (p.comp > 0.001f)
            {
                const float ratio = p.opto ? 2.0f + 3.0f * p.comp : 3.0f + 5.0f * p.comp;
                const float K = p.opto ? 10.0f : 4.0f;
                const float S = 1.0f - 1.0f / ratio;
                const float T = p.target + 8.0f - 18.0f * p.comp;
                // Makeup is 70 % of the reduction 3 dB above the target. The target cancels out,
                // leaving 18 * comp - 5 as the argument: at comp 0.5 without opto that is 4 dB
                // over, the reduction is 3.27 dB and the makeup 2.29 dB.
                const float M = 0.7f * gr (p.target + 3.0f - T, K, S);
                const float d =
                    p.opto ? std::sqrt ((dL * dL + dR * dR) / 2.0f) * 1.41f : std::max (std::abs (dL), std::abs (dR));
                const double tau = d > compEnv ? (p.opto ? 0.010 : 0.0012) : (p.opto ? 0.180 : 0.090);
                compEnv = d + (compEnv - d) * std::exp (-1.0 / (tau * fs));
                float r = gr (20.0f * std::log10 (std::max (1e-9f, static_cast<float> (compEnv))) - T, K, S);
                if (p.opto)
                {
                    // The memory follows the reduction before the floor below is applied, so the
                    // floor cannot feed itself.
                    if (r > optoMemory)
                        optoMemory = r;
                    else
                        optoMemory =
                            static_cast<float> (optoMemory + (r - optoMemory) * (1.0 - std::exp (-1.0 / (0.9 * fs))));
                    // After 10 dB of reduction, at least 3.5 dB remains at first and fades with
                    // the memory's 0.9 s.
                    r = std::max (r, 0.35f * optoMemory);
                }
                compDb = r;
                const float cg = std::pow (10.0f, (M - r) / 20.0f);
                dL *= cg;
                dR *= cg;
            }
            else
            {
                // The envelope and the opto memory are left as they stand and carry on from there
                // when compression returns.
                compDb = 0.0f;
            }

            // Tone and Warmth.
            float oL = dL, oR = dR;
            for (int ch = 0; ch < 2; ++ch)
            {
                float& x = ch == 0 ? oL : oR;
                // A section at zero gain is passed over, and its history stands still meanwhile.
                if (p.body != 0.0f)
                    x = bodyBell.process (x, ch);
                if (p.mud > 0.0f)
                    x = mudBell.process (x, ch);
                if (p.presence != 0.0f)
                    x = presenceBell.process (x, ch);
                if (p.air != 0.0f)
                    x = airShelf.process (x, ch);
                if (p.warmth > 0.001f)
                {
                    const float drive = 1.0f + 5.0f * p.warmth;
                    // Subtracting the bias's own output keeps silence at zero: x = 0 gives tanh
                    // (0.05 * drive) - t0 = 0.
                    const float t0 = std::tanh (0.05f * drive);
                    const float y = (std::tanh ((x + 0.05f) * drive) - t0) / drive;
                    x = x + p.warmth * ((1.0f + 0.25f * p.warmth) * y - x);
                }
            }

            // De-Breath gain and the listen switch.
            const float bg = std::pow (10.0f, -breathDb / 20.0f);
            // Measured before the leveler but applied last, so neither leveler nor compressor sees
            // the dip and works against it.
            oL *= bg;
            oR *= bg;
            // Listening swaps only the output; the later stages have run all the same, so their
            // states are current when it is switched off.
            left[i] = p.essListen ? listenL : oL;
            right[i] = p.essListen ? listenR : oR;
        }
    }
};
} // namespace voxtest
