// Factory presets and the bank that applies them, tracks the current one and detects edits.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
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

class Bank : private juce::ValueTree::Listener
{
public:
    Bank (juce::AudioProcessorValueTreeState& parameters, std::vector<Preset> presets);
    ~Bank() override;

    // Applies preset `index` as host gestures; an index outside the list changes nothing.
    void load (int index);

    // Normalised values of every parameter not in excludedIds, in parameter order.
    std::vector<float> values() const;

    // Index of the preset applied last (kept in the state tree's "preset" property), or -1 when
    // there is none. Safe to call from any thread.
    int current() const;

    // The "preset" property of a state tree's root read as an integer, or -1 when absent.
    static int indexIn (const juce::ValueTree& root);

    // True when a parameter has moved away from the snapshot of the current preset.
    bool isEdited() const;

    juce::AudioProcessorValueTreeState& parameters;
    const std::vector<Preset> presets;
    juce::StringArray excludedIds;
    std::vector<float> loadedValues;

    static inline const juce::Identifier presetProperty { "preset" };

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    // Mirrors the tree's "preset" property, so that hosts can ask for it from any thread.
    std::atomic<int> currentIndex { -1 };
};
} // namespace presets
