// Loudness targeting: gain from one measurement of the strip's output.
#include "Target.h"

#include <cmath>

namespace render
{
TargetGain targetGain (const Measures& measured, const Target& target)
{
    TargetGain g;
    if (!std::isfinite (measured.integratedLufs))
    {
        g.warning = "no loudness to measure (silent, or too short or too quiet to be gated); no target gain applied";
        return g;
    }
    g.gainDb = target.lufs - measured.integratedLufs;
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
    if (g.warning.isNotEmpty())
        g.warning = "no RMS to measure (digital silence); no target gain applied";
    g.rms = true;
    return g;
}
} // namespace render
