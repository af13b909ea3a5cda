// The per-sample vocal chain. The stages are not in yet: the signal passes unchanged.
#include "dsp/Chain.h"

namespace vox
{
void Chain::prepare (double) noexcept
{
    levelerDb = essDb = compDb = breathDb = 0.0f;
}

void Chain::process (Rorad&, float*, float*, int, const HistoryFeed&) noexcept {}
} // namespace vox
