// Loudness targeting: gain from one measurement of the strip's output.
#include "Target.h"

#include <algorithm>
#include <cmath>

namespace render
{
TargetGain targetGain (const Measures& measured, const Target& target)
{
    TargetGain g;
    // Minus infinity here would make the gain infinite, so the gain stays at its default of 0 dB
    // and the warning tells why.
    if (!std::isfinite (measured.integratedLufs))
    {
        g.warning = "no loudness to measure (silent, or too short or too quiet to be gated); no target gain applied";
        return g;
    }
    g.gainDb = target.lufs - measured.integratedLufs;
    // For example, -20 LUFS with a peak of -3 dBTP and a target of -16 under -1: a gain of 4 dB
    // would put the peak at +1, so it becomes 2 dB, the output lands at -18 and missedLu is 2.
    if (std::isfinite (measured.truePeakDb) && measured.truePeakDb + g.gainDb > target.truePeakMaxDb)
    {
        g.ceilingBinds = true;
        g.gainDb = target.truePeakMaxDb - measured.truePeakDb;
        g.missedLu = target.lufs - (measured.integratedLufs + g.gainDb);
    }
    return g;
}

TargetGain rmsTargetGain (const Measures& measured, const RmsTarget& target)
{
    // The same arithmetic, with RMS for loudness and the sample peak for the true peak.
    Measures asLoudness;
    asLoudness.integratedLufs = measured.rmsDb;
    asLoudness.truePeakDb = measured.samplePeakDb;
    auto g = targetGain (asLoudness, Target{target.rmsDb, target.samplePeakMaxDb});
    // Only the wording changes, since targetGain() speaks of loudness and gating; the gain stays 0
    // dB.
    if (g.warning.isNotEmpty())
        g.warning = "no RMS to measure (digital silence); no target gain applied";
    g.rms = true;
    return g;
}

juce::String checkLimitCeiling (double ceilingDb)
{
    if (std::isfinite (ceilingDb) && ceilingDb >= kLimitCeilingMinDb && ceilingDb <= kLimitCeilingMaxDb)
        return {};
    return "--true-peak-max with --limit must be between " + juce::String (kLimitCeilingMinDb, 0) + " and " +
           juce::String (kLimitCeilingMaxDb, 0) + " dBTP, got " + juce::String (ceilingDb, 1);
}

juce::String checkLimitedGain (const Measures& measured, double lufs)
{
    // Plus infinity for a silent signal, which is why the test below looks at the measurement too
    // and lets silence pass.
    const double gainDb = lufs - measured.integratedLufs;
    if (!std::isfinite (measured.integratedLufs) || gainDb <= kLimitMaxGainDb)
        return {};
    return "reaching " + juce::String (lufs, 1) + " LUFS from " + juce::String (measured.integratedLufs, 1) +
           " LUFS needs +" + juce::String (gainDb, 1) + " dB of gain, more than the " +
           juce::String (kLimitMaxGainDb, 0) +
           " dB --limit works with; raise the strip's level (Output, or a preset with more compression) or "
           "choose a lower target";
}

double nextLimitedGain (const std::vector<LimitedPass>& passes, double lufs)
{
    jassert (!passes.empty());
    const auto& last = passes.back();
    // One pass shows no slope, so 1 dB of gain is first taken to bring 1 LU.
    double slope = 1.0;
    if (passes.size() > 1)
    {
        const auto& before = passes[passes.size() - 2];
        // Two equal gains would divide by zero. The lower bound of 0.1 limits a step to ten times
        // the missing loudness.
        if (std::abs (last.gainDb - before.gainDb) > 1e-6)
            slope = std::clamp ((last.lufs - before.lufs) / (last.gainDb - before.gainDb), 0.1, 1.0);
    }
    // For example, 4 dB gave -17 LUFS and 5 dB gave -16.5, a slope of 0.5; toward -16 the missing
    // 0.5 LU asks for 1 dB more, so the next gain is 6 dB.
    return last.gainDb + (lufs - last.lufs) / slope;
}
} // namespace render
