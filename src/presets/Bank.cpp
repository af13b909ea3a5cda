// Applies factory presets to the parameters and keeps the snapshot for edit detection.
#include "presets/Presets.h"
#include "presets/UserPresets.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace presets
{
namespace
{
// Applies a preset by moving parameters one at a time as host gestures, then records where they
// ended up, so that a later comparison can tell whether one has moved since. Restoring moves no
// parameter and only sets what edits are judged against. That snapshot is a bare list of
// normalised values without ids, so the code that builds, compares, writes or reads it has to walk
// the parameters in the same order and skip the same excluded ids.
void setAsGesture (juce::RangedAudioParameter& p, float normalised)
{
    p.beginChangeGesture();
    p.setValueNotifyingHost (normalised);
    p.endChangeGesture();
}
} // namespace

float normalisedFrom (const juce::RangedAudioParameter& parameter, const juce::var& value, float fallback)
{
    const double v = value;
    // A missing property arrives as a void var, which converts to 0; without its own test it would
    // pass as a real zero.
    if (value.isVoid() || ! std::isfinite (v))
        return fallback;
    // The clamp runs in double, before the cast, because a huge finite double does not fit a
    // float. With a range of 20 .. 400, an input of 1000 becomes 400.
    const auto& range = parameter.getNormalisableRange();
    return parameter.convertTo0to1 (
        range.snapToLegalValue ((float) std::clamp (v, (double) range.start, (double) range.end)));
}

Bank::Bank (juce::AudioProcessorValueTreeState& state, std::vector<Preset> list)
    : parameters (state), presets (std::move (list))
{
    // The reset to defaults and user presets leave these two switches as they stand, and edit
    // detection ignores them. Adding an id once a snapshot exists would shift the positions it is
    // compared by.
    excludedIds.addIfNotAlreadyThere ("compare");
    excludedIds.addIfNotAlreadyThere ("gain_match");
}

void Bank::load (int index)
{
    if (index < 0 || index >= (int) presets.size())
        return;
    applyAsGestures (index, {});
    // Read back from the parameters after the gestures, so the snapshot holds the values as they
    // settled. The lock is not held while the gestures notify listeners.
    setSnapshot (index, values());
}

void Bank::loadUser (const juce::String& key, int factoryIndex, const std::vector<Value>& userValues)
{
    applyAsGestures (factoryIndex, userValues);
    setSnapshot (-1, values(), key);
}

void Bank::applyAsGestures (int index, const std::vector<Value>& extra)
{
    // A preset lists only some parameters, so without this reset the previous preset's settings
    // would stay in the others. "Default" has no values and relies on this loop alone.
    for (auto* p : parameters.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! excludedIds.contains (ranged->paramID))
                setAsGesture (*ranged, ranged->getDefaultValue());

    if (index >= 0 && index < (int) presets.size())
        for (const auto& v : presets[(size_t) index].values)
            if (auto* p = parameters.getParameter (v.id))
                setAsGesture (*p, p->convertTo0to1 (v.value));

    for (const auto& v : extra)
        if (auto* p = parameters.getParameter (v.id); p != nullptr && ! excludedIds.contains (v.id))
            setAsGesture (*p, p->convertTo0to1 (v.value));
}

void Bank::restore (int index)
{
    const bool known = index >= 0 && index < (int) presets.size();
    // valuesOf does not check the index, hence the test. An index outside the list is still
    // stored, with an empty snapshot, and isEdited then reports false.
    setSnapshot (index, known ? valuesOf (index) : std::vector<float> {});
}

void Bank::restoreUser (const juce::String& key, std::vector<float> loaded)
{
    setSnapshot (-1, std::move (loaded), key);
}

void Bank::setSnapshot (int index, std::vector<float> values, juce::String userKey)
{
    // All three change under the lock so that position() cannot pair one preset's key with
    // another's values. The index is atomic as well because current() reads it without the lock.
    const std::scoped_lock lock (snapshotLock);
    snapshot = std::move (values);
    user = std::move (userKey);
    currentIndex = index;
}

Bank::Position Bank::position() const
{
    const std::scoped_lock lock (snapshotLock);
    return { currentIndex.load(), user, snapshot };
}

void Bank::setPosition (Position p) { setSnapshot (p.index, std::move (p.loaded), std::move (p.user)); }

juce::String Bank::currentUser() const
{
    const std::scoped_lock lock (snapshotLock);
    return user;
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

std::vector<float> Bank::valuesOf (int index) const
{
    // What load (index) leaves in each parameter: its default, or the preset's value, each on
    // the parameter's own grid as setting it would put it.
    std::vector<float> result;
    for (auto* p : parameters.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr || excludedIds.contains (ranged->paramID))
            continue;
        float normalised = ranged->getDefaultValue();
        for (const auto& v : presets[(size_t) index].values)
            if (v.id == ranged->paramID)
                normalised = ranged->convertTo0to1 (v.value);
        result.push_back (ranged->convertTo0to1 (ranged->convertFrom0to1 (normalised)));
    }
    return result;
}

std::vector<float> Bank::loadedValues() const
{
    const std::scoped_lock lock (snapshotLock);
    return snapshot;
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
    // "12abc" reads as 12 and text without a leading number as 0. 99999999999 saturates to the
    // largest int, which load and restore treat as outside the list.
    const long long parsed = std::strtoll (text.toRawUTF8(), nullptr, 10);
    return static_cast<int> (std::clamp<long long> (parsed, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

bool Bank::isEdited() const
{
    // In normalised units: on a linear 0 .. 100 range a step of 0.1 is 0.001, ten times this, so
    // rounding differences pass and a single step is caught.
    constexpr float kTolerance = 0.0001f;
    const auto loaded = loadedValues();
    if ((current() < 0 && currentUser().isEmpty()) || loaded.empty())
        return false;
    const auto live = values();
    const auto n = std::min (live.size(), loaded.size());
    for (size_t i = 0; i < n; ++i)
        if (std::abs (live[i] - loaded[i]) > kTolerance)
            return true;
    return false;
}

void Bank::writeUser (juce::ValueTree& root) const
{
    root.removeChild (root.getChildWithName (userType), nullptr);
    const auto key = currentUser();
    const auto loaded = loadedValues();
    if (key.isEmpty())
        return;
    juce::ValueTree tree (userType);
    tree.setProperty (userKeyProperty, key, nullptr);
    // Advances only for parameters that pass the filter, which keeps it aligned with the snapshot.
    // When the snapshot is shorter, the remaining ids are left out of the child.
    size_t i = 0;
    for (auto* p : parameters.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! excludedIds.contains (ranged->paramID) && i < loaded.size())
                tree.setProperty (ranged->paramID, (double) ranged->convertFrom0to1 (loaded[i++]), nullptr);
    root.appendChild (tree, nullptr);
}

void Bank::restoreUser (const juce::ValueTree& tree)
{
    const auto key = tree.isValid() ? tree.getProperty (userKeyProperty).toString() : juce::String();
    const auto category = key.upToFirstOccurrenceOf ("/", false, false);
    const auto name = key.fromFirstOccurrenceOf ("/", false, false);
    const bool valid = key.containsChar ('/')
                           ? UserPresets::checkName (category).isEmpty() && UserPresets::checkName (name).isEmpty()
                           : UserPresets::checkName (key).isEmpty();
    if (! valid)
        return;
    std::vector<float> loaded;
    // A missing property falls back to the parameter's value at this moment, so the result depends
    // on whether the parameters have already taken the restored state.
    for (auto* p : parameters.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! excludedIds.contains (ranged->paramID))
                loaded.push_back (normalisedFrom (*ranged, tree.getProperty (ranged->paramID), ranged->getValue()));
    restoreUser (key, std::move (loaded));
}
} // namespace presets
