// Undo, redo and the A/B slots of one instance.
#include "processor/EditHistory.h"
#include "presets/Presets.h"

#include <algorithm>
#include <cmath>

namespace
{
// Records undo steps as whole snapshots: parameter values, both slots and the owner's position,
// before and after. Parameter gestures and explicit brackets share one nesting counter; the
// outermost opening takes the first snapshot, and its closing takes the second and stores the step
// if something changed. Undo and redo move steps between two stacks and put one side back, with a
// flag raised so that their own gestures are not recorded. Switching and copying slots run inside
// a bracket and so become steps too. A mutex guards the slots alone; the stacks and the counter
// have no lock.
bool onMessageThread() { return juce::MessageManager::existsAndIsCurrentThread(); }

const juce::String& arrow()
{
    static const juce::String text (juce::CharPointer_UTF8 (" \xe2\x86\x92 "));
    return text;
}
} // namespace

// The parameter list is copied here, so parameters must be added to the processor before this is
// built. Its order is the index order of every snapshot.
VoxHistory::VoxHistory (juce::AudioProcessor& processor) : parameters (processor.getParameters())
{
    for (auto* p : parameters)
        p->addListener (this);
}

// The parameters are held as plain pointers, so they must still exist here; removing the listener
// keeps them from calling a destroyed object.
VoxHistory::~VoxHistory()
{
    for (auto* p : parameters)
        p->removeListener (this);
}

VoxHistory::Values VoxHistory::live() const
{
    Values values;
    values.reserve ((size_t)parameters.size());
    for (auto* p : parameters)
        values.push_back (p->getValue());
    return values;
}

void VoxHistory::apply (const Values& values)
{
    // Raised for the whole loop and restored on leaving, so parameterGestureChanged ignores the
    // gestures made below.
    const juce::ScopedValueSetter<bool> quiet (applying, true);
    for (int i = 0; i < parameters.size() && i < (int)values.size(); ++i)
    {
        auto* p = parameters[i];
        // Parameters already at their value are skipped, so the host hears only of real changes.
        if (p->getValue() == values[(size_t)i])
            continue;
        p->beginChangeGesture();
        p->setValueNotifyingHost (values[(size_t)i]);
        p->endChangeGesture();
    }
}

void VoxHistory::parameterGestureChanged (int, bool starting)
{
    // Called on whichever thread made the gesture; only the message thread's are the user's own.
    if (applying || !onMessageThread())
        return;
    if (starting)
        beginStep ({});
    else
        endStep();
}

void VoxHistory::beginStep (const juce::String& label)
{
    // Only the outermost opening takes the snapshot and the label. A bracket with one gesture
    // inside counts 1, 2, 1, 0 and makes one step.
    if (open++ == 0)
    {
        openBefore = live();
        openSlotsBefore = slots();
        openLabel = label;
        openPositionBefore = position();
    }
}

void VoxHistory::endStep()
{
    // An end without a recorded start is ignored, so the counter never goes below zero.
    if (open > 0 && --open == 0)
        finishStep();
}

void VoxHistory::finishStep()
{
    Step step{openBefore, live(), openSlotsBefore, slots(), openLabel, openPositionBefore, position()};
    // A bracket that changed neither values nor slots leaves no step, even if the position
    // differs, and the redo stack survives.
    if (step.before == step.after && step.slotsBefore == step.slotsAfter)
        return;
    if (step.label.isEmpty())
        step.label = describe (step);
    steps.push_back (std::move (step));
    if (steps.size() > kMaxSteps)
        steps.pop_front();
    // A new change starts from the present settings, so the undone steps no longer follow from
    // them.
    undone.clear();
}

juce::String VoxHistory::describe (const Step& step) const
{
    int changed = 0, which = -1;
    for (size_t i = 0; i < step.before.size() && i < step.after.size(); ++i)
        if (step.before[i] != step.after[i])
        {
            ++changed;
            which = (int)i;
        }
    // One changed parameter is described by its old and new text; three would give "3 settings".
    // `which` is a valid index only past this test.
    if (changed != 1)
        return juce::String (changed) + " settings";
    const auto* p = parameters[which];
    return p->getName (64) + " " + p->getText (step.before[(size_t)which], 64) + arrow() +
           p->getText (step.after[(size_t)which], 64);
}

void VoxHistory::setPosition (const std::any& position) const
{
    if (putPosition != nullptr && position.has_value())
        putPosition (position);
}

juce::String VoxHistory::undoLabel() const { return steps.empty() ? juce::String() : steps.back().label; }
juce::String VoxHistory::redoLabel() const { return undone.empty() ? juce::String() : undone.back().label; }

void VoxHistory::undo()
{
    // Inside an open bracket an undo would alter the values that the bracket is about to compare
    // with its snapshot.
    if (open > 0 || steps.empty())
        return;
    auto step = std::move (steps.back());
    steps.pop_back();
    apply (step.before);
    setSlots (step.slotsBefore);
    setPosition (step.positionBefore);
    undone.push_back (std::move (step));
}

void VoxHistory::redo()
{
    if (open > 0 || undone.empty())
        return;
    auto step = std::move (undone.back());
    undone.pop_back();
    apply (step.after);
    setSlots (step.slotsAfter);
    setPosition (step.positionAfter);
    steps.push_back (std::move (step));
}

// Returns a copy, so callers can work on it without holding the lock and put it back whole with
// setSlots.
VoxHistory::Slots VoxHistory::slots() const
{
    const std::scoped_lock lock (slotLock);
    return ab;
}

void VoxHistory::setSlots (const Slots& s)
{
    const std::scoped_lock lock (slotLock);
    ab = s;
}

int VoxHistory::activeSlot() const { return slots().active; }

void VoxHistory::switchTo (int slot)
{
    auto s = slots();
    if ((slot != slotA && slot != slotB) || slot == s.active || open > 0)
        return;
    beginStep (slot == slotA ? "Switch to A" : "Switch to B");
    // The entry of the slot being left is stale until now; this saves the values in use before the
    // other slot replaces them.
    s.values[(size_t)s.active] = live();
    s.active = slot;
    auto& target = s.values[(size_t)slot];
    // With B never used, switching from A copies A into B: no parameter moves, but the active slot
    // differs, so a step is still recorded.
    if (target.empty()) // first use: it starts as a copy of the settings in use
        target = s.values[(size_t)(slot == slotA ? slotB : slotA)];
    setSlots (s);
    apply (target);
    endStep();
}

void VoxHistory::copy (int from, int to)
{
    auto s = slots();
    const auto valid = [] (int slot) { return slot == slotA || slot == slotB; };
    if (!valid (from) || !valid (to) || from == to || open > 0)
        return;
    beginStep (juce::String ("Copy ") + (from == slotA ? "A to B" : "B to A"));
    const auto& stored = s.values[(size_t)from];
    // The active slot's true content is the live values, not its stored entry. An unused slot
    // stands for the same values.
    const Values source = from == s.active || stored.empty() ? live() : stored;
    if (to == s.active)
    {
        apply (source);
    }
    else
    {
        s.values[(size_t)to] = source;
        setSlots (s);
    }
    endStep();
}

void VoxHistory::writeSlots (juce::ValueTree& root) const
{
    const auto s = slots();
    const int inactive = s.active == slotA ? slotB : slotA;
    // The old child goes first, so that a slot never used leaves no outdated one behind in the
    // tree.
    root.removeChild (root.getChildWithName (slotsType), nullptr);
    // A slot never used is what a state without slots restores: nothing to write.
    if (s.values[(size_t)inactive].empty())
        return;
    juce::ValueTree tree (slotsType);
    tree.setProperty (activeProperty, s.active, nullptr);
    // Values are stored in the parameter's own units under its ID, so they do not depend on the
    // parameter order. A slot entry is either empty or holds one value per parameter, which makes
    // the index valid.
    for (int i = 0; i < parameters.size(); ++i)
        if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameters[i]))
            tree.setProperty (ranged->paramID, (double)ranged->convertFrom0to1 (s.values[(size_t)inactive][(size_t)i]),
                              nullptr);
    root.appendChild (tree, nullptr);
}

void VoxHistory::restoreSlots (const juce::ValueTree& tree)
{
    Slots s;
    if (!tree.isValid())
    {
        setSlots (s);
        return;
    }
    const auto current = live();
    // Compared as a number without truncation: 1 selects B, and everything else, such as 1.5,
    // selects A.
    s.active = (double)tree.getProperty (activeProperty, (int)slotA) == (double)slotB ? slotB : slotA;
    auto& other = s.values[(size_t)(s.active == slotA ? slotB : slotA)];
    // Starting from the values in use gives each parameter a fallback and the entry its full
    // length.
    other = current;
    for (int i = 0; i < parameters.size(); ++i)
    {
        if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameters[i]))
            other[(size_t)i] = presets::normalisedFrom (*ranged, tree.getProperty (ranged->paramID), other[(size_t)i]);
    }
    s.values[(size_t)s.active] = current;
    setSlots (s);
}
