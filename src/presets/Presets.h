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

// A value read from outside (a state, a file) as `parameter`'s normalised value: clamped into
// its range and onto its grid; `fallback` when it is not a finite number.
float normalisedFrom (const juce::RangedAudioParameter& parameter, const juce::var& value, float fallback);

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

    // Applies a user preset as host gestures: every parameter as load() leaves it for the factory
    // preset `factoryIndex` (or at its default, for none), then `values` in order, except the
    // excluded ones. The user preset `key` becomes the current one.
    void loadUser (const juce::String& key, int factoryIndex, const std::vector<Value>& values);

    // Takes a user preset from a restored state, or a renamed one: `key` is current, and edits
    // are judged against `loaded` (normalised, in the order of values()); none when it is empty.
    void restoreUser (const juce::String& key, std::vector<float> loaded);

    // Which preset is current and what edits are judged against, taken and put back whole (an
    // undone preset load puts back the one before).
    struct Position
    {
        int index = -1;
        juce::String user;
        std::vector<float> loaded;
    };
    Position position() const;
    void setPosition (Position p);

    // The current user preset's key ("Category/Name" or "Name"), or empty when a factory preset
    // or none is current.
    juce::String currentUser() const;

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

    // Adds the current user preset to a state's root, as a child holding its key and the values
    // edits are judged against; removes the child when no user preset is current.
    void writeUser (juce::ValueTree& root) const;

    // Takes the current user preset from a restored state's child written by writeUser. A key
    // that no preset's name could give is ignored; a missing value is judged against the value
    // in use. Never reads the preset's file: the parameters are what the state holds.
    void restoreUser (const juce::ValueTree& child);

    juce::AudioProcessorValueTreeState& parameters;
    const std::vector<Preset> presets;
    juce::StringArray excludedIds;

    static inline const juce::Identifier presetProperty { "preset" };
    static inline const juce::Identifier userType { "USERPRESET" }, userKeyProperty { "key" };

private:
    // The normalised values that loading preset `index` gives, in the order of values().
    std::vector<float> valuesOf (int index) const;
    void setSnapshot (int index, std::vector<float> snapshot, juce::String user = {});
    void applyAsGestures (int index, const std::vector<Value>& values);

    // The current index has this one owner; the state tree takes it only in saved copies.
    std::atomic<int> currentIndex { -1 };

    mutable std::mutex snapshotLock; // guards `snapshot` and `user`; never taken on the audio thread
    std::vector<float> snapshot;
    juce::String user;
};
} // namespace presets
