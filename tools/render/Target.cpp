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
} // namespace render
