// Applying what voice learn proposes to the processor's parameters.
#pragma once

#include "learn/Learn.h"

#include <juce_audio_processors/juce_audio_processors.h>

class VoxProcessor;

namespace vox::learned
{
// Checks every setting of `proposal` against the processor's parameter of that ID: the ID must
// be known and the value a number inside the parameter's range. Returns why not, or an empty
// string.
juce::String check (VoxProcessor& processor, const vox::learn::Proposal& proposal);

// Checks the proposal and, only when it passes, sets every parameter it names as a gesture (on
// the message thread inside an edit-history bracket, one undo step). Returns check's error.
juce::String apply (VoxProcessor& processor, const vox::learn::Proposal& proposal);

// One line per setting: the parameter's name, the value as the parameter shows it, the reason.
juce::StringArray describe (VoxProcessor& processor, const vox::learn::Proposal& proposal);
} // namespace vox::learned
