// Applying what voice learn proposes to the processor's parameters.
#include "processor/Learned.h"

#include "processor/PluginProcessor.h"

#include <cmath>

namespace vox::learned
{
// Puts a proposal's settings into the processor's parameters in two passes. The first checks every
// setting without changing anything, so one bad value leaves all parameters as they were; the
// second sets them, each in its own gesture. The description is built separately and skips unknown
// IDs instead of failing.
juce::String check (VoxProcessor& processor, const vox::learn::Proposal& proposal)
{
    if (!proposal.ok)
        return proposal.message;
    for (const auto& s : proposal.settings)
    {
        auto* parameter = processor.parameters.getParameter (s.id);
        if (parameter == nullptr)
            return "learned an unknown parameter \"" + juce::String (s.id) + "\"";
        const auto& range = parameter->getNormalisableRange();
        if (!std::isfinite (s.value) || s.value < range.start || s.value > range.end)
            return "learned " + juce::String (s.value) + " for " + juce::String (s.id) + ", outside " +
                   juce::String (range.start) + " .. " + juce::String (range.end);
    }
    return {};
}

juce::String apply (VoxProcessor& processor, const vox::learn::Proposal& proposal)
{
    if (auto error = check (processor, proposal); error.isNotEmpty())
        return error;
    for (const auto& s : proposal.settings)
    {
        // No null test is needed, since check has just found every ID.
        auto* parameter = processor.parameters.getParameter (s.id);
        parameter->beginChangeGesture();
        // The proposal holds values in the parameter's own units, while the host is given
        // normalised ones from 0 to 1.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (s.value));
        parameter->endChangeGesture();
    }
    return {};
}

juce::StringArray describe (VoxProcessor& processor, const vox::learn::Proposal& proposal)
{
    juce::StringArray lines;
    for (const auto& s : proposal.settings)
        if (auto* parameter = processor.parameters.getParameter (s.id))
            lines.add (parameter->getName (64) + " " + parameter->getText (parameter->convertTo0to1 (s.value), 64) +
                       ": " + juce::String::fromUTF8 (s.reason.c_str()));
    return lines;
}
} // namespace vox::learned
