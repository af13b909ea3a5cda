// The filter strip. Filter design is not in yet: every section stays a pass-through.
#include "dsp/Rorad.h"

namespace vox
{
void Rorad::set (const Params& p, bool)
{
    params = p;
}

void Rorad::clearSections() noexcept
{
    for (auto* b : { &lowCutA, &lowCutB, &essSplit, &essDetect, &hfDetect, &bodyBell, &mudBell, &presenceBell, &airShelf })
        b->clear();
}
} // namespace vox
