// rorad-render --learn.
#include "LearnJob.h"

#include "Report.h"
#include "processor/Learned.h"
#include "processor/PluginProcessor.h"

namespace render
{
// Turns recorded takes into learned settings and a JSON report. The file overload decodes every
// input and hands the samples to the take overload, which applies the analysis's proposal to a
// fresh processor and reads the settings back from it. A failure travels in the result's error
// field, and the report then carries no settings.
Learned learnFrom (const std::vector<vox::learn::Take>& takes)
{
    Learned learned;
    learned.proposal = vox::learn::propose (takes);
    VoxProcessor processor;
    if (auto error = vox::learned::apply (processor, learned.proposal); error.isNotEmpty())
    {
        learned.error = error;
        return learned;
    }
    learned.values = settingsOf (processor);
    learned.lines = vox::learned::describe (processor, learned.proposal);
    return learned;
}

Learned learnFrom (const std::vector<juce::File>& inputs)
{
    // Sized once and not resized afterwards: the takes keep raw pointers into these buffers, so
    // the buffers must stay in place until the learning below has finished.
    std::vector<juce::AudioBuffer<float>> audio (inputs.size());
    std::vector<vox::learn::Take> takes;
    juce::StringArray warnings;
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        double rate = 0.0;
        // The first unreadable input ends the whole learn; warnings gathered up to then go out
        // with the error.
        if (auto error = readWhole (inputs[i], audio[i], rate, warnings); error.isNotEmpty())
        {
            Learned failed;
            failed.error = error;
            failed.warnings = warnings;
            return failed;
        }
        vox::learn::Take take;
        for (int ch = 0; ch < audio[i].getNumChannels(); ++ch)
            take.channels.push_back (audio[i].getReadPointer (ch));
        take.frames = (size_t)audio[i].getNumSamples();
        take.sampleRate = rate;
        takes.push_back (take);
    }
    auto learned = learnFrom (takes);
    learned.warnings = warnings;
    return learned;
}

juce::String learnReportText (const std::vector<juce::File>& inputs, const Learned& learned)
{
    auto report = juce::var (new juce::DynamicObject());
    auto* r = report.getDynamicObject();
    juce::Array<juce::var> names, warnings, settings;
    for (const auto& input : inputs)
        names.add (shownPath (input));
    for (const auto& w : learned.warnings)
        warnings.add (w);
    r->setProperty ("inputs", names);
    // A null error marks success; on failure "settings" is still written, as an empty array.
    r->setProperty ("error", learned.error.isEmpty() ? juce::var() : juce::var (learned.error));
    r->setProperty ("warnings", warnings);
    if (learned.error.isEmpty())
    {
        // Rounds to one decimal: 12.34 becomes 123.4, then 123, then 12.3.
        r->setProperty ("voiced_seconds", std::round (learned.proposal.voicedSeconds * 10.0) / 10.0);
        // Pairs by position, stopping at the shorter list, so a reason meets its own id only while
        // both lists run in the same order.
        for (size_t i = 0; i < learned.values.size() && i < learned.proposal.settings.size(); ++i)
        {
            auto setting = juce::var (new juce::DynamicObject());
            setting.getDynamicObject()->setProperty ("id", learned.values[i].first);
            setting.getDynamicObject()->setProperty ("value", learned.values[i].second.getDoubleValue());
            setting.getDynamicObject()->setProperty (
                "reason", juce::String::fromUTF8 (learned.proposal.settings[i].reason.c_str()));
            settings.add (setting);
        }
    }
    r->setProperty ("settings", settings);
    return jsonText (report);
}
} // namespace render
