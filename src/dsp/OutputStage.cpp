// The block-level output stage. Not in yet: the processed signal passes unchanged.
#include "dsp/OutputStage.h"

namespace vox
{
void OutputStage::prepare (double, const OutputSettings&) noexcept {}

float OutputStage::process (float*, float*, const float*, const float*, int, const OutputSettings&) noexcept
{
    return 0.0f;
}
} // namespace vox
