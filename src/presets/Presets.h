// Factory presets and the bank that applies them, tracks the current one and detects edits.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace presets
{
// One parameter setting inside a preset, in the parameter's own units.
struct Value
{
    juce::String id;
    float value = 0.0f;
};

struct Preset
{
    juce::String category;
    juce::String name;
    std::vector<Value> values; // applied in this order; every other parameter returns to its default
};

// The 13 factory presets, in menu order.
std::vector<Preset> factoryPresets();

// Applies presets to the parameters and remembers the one applied last. Every member may be
// called from any thread but the audio thread: a host selects programs and saves and restores
// states on threads of its own, while the editor reads the bank on the message thread.
class Bank
{
public:
    Bank (juce::AudioProcessorValueTreeState& parameters, std::vector<Preset> presets);

    // Applies preset `index` as host gestures; an index outside the list changes nothing.
    void load (int index);

    // Takes the preset index of a restored state: the current index becomes `index`, and edits
    // are judged against what that preset sets, when it is in the list.
    void restore (int index);

    // Normalised values of every parameter not in excludedIds, in parameter order.
    std::vector<float> values() const;

    // Index of the preset applied last, or restored last, or -1 when there is none.
    int current() const;

    // The "preset" property of a state tree's root read as an integer, or -1 when absent.
    static int indexIn (const juce::ValueTree& root);

    // True when a parameter has moved away from the snapshot of the current preset.
    bool isEdited() const;

    // The values edits are judged against: those the current preset set, or none.
    std::vector<float> loadedValues() const;

    juce::AudioProcessorValueTreeState& parameters;
    const std::vector<Preset> presets;
    juce::StringArray excludedIds;

    static inline const juce::Identifier presetProperty { "preset" };

private:
    // The normalised values that loading preset `index` gives, in the order of values().
    std::vector<float> valuesOf (int index) const;
    void setSnapshot (int index, std::vector<float> snapshot);

    // The current index has this one owner; the state tree takes it only in saved copies.
    std::atomic<int> currentIndex { -1 };

    mutable std::mutex snapshotLock; // guards `snapshot`; never taken on the audio thread
    std::vector<float> snapshot;
};
} // namespace presets
