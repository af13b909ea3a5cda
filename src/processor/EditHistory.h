// The instance's editing history: undo and redo of the user's own changes, one step per gesture,
// and the two complete settings A and B. It belongs to the processor, so it outlives any editor,
// and it is not part of a preset. Steps and slots change on the message thread only; a change
// made on any other thread (host automation, a host's program or state on a thread of its own)
// is never recorded.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <any>
#include <array>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

class VoxHistory : private juce::AudioProcessorParameter::Listener
{
public:
    // At least a hundred steps are kept; beyond this the oldest go.
    static constexpr size_t kMaxSteps = 200;
    enum Slot
    {
        slotA = 0,
        slotB = 1
    };

    explicit VoxHistory (juce::AudioProcessor& processor);
    ~VoxHistory() override;

    // Brackets changes that make one step under `label` (a preset load, an A/B switch); brackets
    // nest, and the parameters' own gestures inside them make no steps of their own.
    void beginStep (const juce::String& label);
    void endStep();

    bool canUndo() const { return !steps.empty(); }
    bool canRedo() const { return !undone.empty(); }
    // What undo and redo would change, e.g. "Compression 40% → 55%"; empty when there is nothing.
    juce::String undoLabel() const;
    juce::String redoLabel() const;
    // Each does nothing while a gesture is in progress or when there is nothing to do.
    void undo();
    void redo();
    size_t stepCount() const { return steps.size(); }

    int activeSlot() const;
    // Keeps the settings in use as the slot being left and applies `slot`'s (a slot never used
    // starts as a copy of the other): one parameter change per differing parameter, one step.
    void switchTo (int slot);
    // Copies slot `from` (the settings in use when it is the active one) over slot `to`; copying
    // over the active slot applies the settings. One undo step.
    void copy (int from, int to);

    // The slot not in use and which one is, as a child of a state tree's root (replacing one
    // there), unless that slot was never used; read back by restoreSlots. Callable from any
    // thread but the audio thread.
    void writeSlots (juce::ValueTree& root) const;
    // Takes the slots from a restored state's child of that type once the state's parameters are
    // live: without one (an older session, or slots never used) B equals A. Values are clamped to their parameters'
    // ranges and steps; an unreadable one takes the value in use.
    void restoreSlots (const juce::ValueTree& tree);
    static inline const juce::Identifier slotsType{"AB"}, activeProperty{"active"};

    // What a step keeps besides the values and puts back with them: which preset is current
    // (a preset load changes it). Set once by the owner; empty hooks keep nothing.
    std::function<std::any()> takePosition;
    std::function<void (const std::any&)> putPosition;

private:
    using Values = std::vector<float>; // normalised, in parameter order
    struct Slots
    {
        int active = slotA;
        // The active slot's entry is stale until it is left; an empty one was never used and
        // stands for the settings in use.
        std::array<Values, 2> values;
        bool operator== (const Slots&) const = default;
    };
    struct Step
    {
        Values before, after;
        Slots slotsBefore, slotsAfter;
        juce::String label;
        std::any positionBefore, positionAfter;
    };

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int index, bool starting) override;

    Values live() const;
    void apply (const Values& values);
    void finishStep();
    juce::String describe (const Step& step) const;
    Slots slots() const;
    std::any position() const { return takePosition != nullptr ? takePosition() : std::any(); }
    void setPosition (const std::any& position) const;
    void setSlots (const Slots& s);

    juce::Array<juce::AudioProcessorParameter*> parameters;
    std::deque<Step> steps, undone;
    int open = 0; // gestures and brackets in progress on the message thread
    bool applying = false;
    Values openBefore;
    Slots openSlotsBefore;
    juce::String openLabel;
    std::any openPositionBefore;

    mutable std::mutex slotLock; // a host may save or restore a state on a thread of its own
    Slots ab;
};
