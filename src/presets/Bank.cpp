// Applies factory presets to the parameters and keeps the snapshot for edit detection.
#include "presets/Presets.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace presets
{
namespace
{
void setAsGesture (juce::RangedAudioParameter& p, float normalised)
{
    p.beginChangeGesture();
    p.setValueNotifyingHost (normalised);
    p.endChangeGesture();
}
} // namespace

Bank::Bank (juce::AudioProcessorValueTreeState& state, std::vector<Preset> list)
    : parameters (state), presets (std::move (list))
{
    excludedIds.addIfNotAlreadyThere ("compare");
    excludedIds.addIfNotAlreadyThere ("gain_match");
    currentIndex = indexIn (parameters.state);
    parameters.state.addListener (this);
}

Bank::~Bank() { parameters.state.removeListener (this); }

void Bank::load (int index)
{
    if (index < 0 || index >= (int) presets.size())
        return;

    for (auto* p : parameters.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! excludedIds.contains (ranged->paramID))
                setAsGesture (*ranged, ranged->getDefaultValue());

    for (const auto& v : presets[(size_t) index].values)
        if (auto* p = parameters.getParameter (v.id))
            setAsGesture (*p, p->convertTo0to1 (v.value));

    // The state tree belongs to the message thread, where the parameter state also flushes
    // values into it; from any other thread (a host's program change) only the index moves, and
    // the next save writes it into the saved tree.
    currentIndex = index;
    if (juce::MessageManager::existsAndIsCurrentThread())
        parameters.state.setProperty (presetProperty, index, nullptr);
    loadedValues = values();
}

std::vector<float> Bank::values() const
{
    std::vector<float> result;
    for (auto* p : parameters.processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            if (! excludedIds.contains (withId->paramID))
                result.push_back (p->getValue());
    return result;
}

int Bank::current() const { return currentIndex.load(); }

int Bank::indexIn (const juce::ValueTree& root)
{
    const auto* v = root.getPropertyPointer (presetProperty);
    if (v == nullptr)
        return -1;
    if (v->isInt())
        return static_cast<int> (*v);

    // A restored block carries the index as text, which may be anything: read its leading
    // integer without overflowing and saturate it to the int range.
    const auto text = v->toString().trimStart();
    const long long parsed = std::strtoll (text.toRawUTF8(), nullptr, 10);
    return static_cast<int> (std::clamp<long long> (parsed, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void Bank::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (property == presetProperty && ! tree.getParent().isValid())
        currentIndex = indexIn (tree);
}

void Bank::valueTreeRedirected (juce::ValueTree& tree) { currentIndex = indexIn (tree); }

bool Bank::isEdited() const
{
    constexpr float kTolerance = 0.0001f;
    if (current() < 0 || loadedValues.empty())
        return false;
    const auto live = values();
    const auto n = std::min (live.size(), loadedValues.size());
    for (size_t i = 0; i < n; ++i)
        if (std::abs (live[i] - loadedValues[i]) > kTolerance)
            return true;
    return false;
}
} // namespace presets
