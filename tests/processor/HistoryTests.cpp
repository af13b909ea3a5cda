// The instance's editing history: one undo step per gesture of every kind, nothing recorded for
// changes from elsewhere, a long enough history, and the A/B slots through the state block.
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
// The lookup result is dereferenced without a check, so the id must be one the processor
// registers.
juce::RangedAudioParameter& param (VoxProcessor& p, const char* id) { return *p.parameters.getParameter (id); }

// Returns the value in the parameter's own unit, such as 80 for 80%, while allValues() works with
// normalised 0 to 1 values. The two can't be compared with each other.
float value (VoxProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

// Plays one user gesture: the values are in the parameter's own unit, and however many are passed,
// one begin/end pair brackets them all. For example, {45, 50, 55} on comp is a drag through three
// values that should count as a single undo step.
void setAsGesture (VoxProcessor& p, const char* id, std::initializer_list<float> values)
{
    auto& par = param (p, id);
    par.beginChangeGesture();
    for (float v : values)
        par.setValueNotifyingHost (par.convertTo0to1 (v));
    par.endChangeGesture();
}

// Takes a normalised snapshot in parameter order, so that snapshots of the same or of two
// different instances can be compared element by element with exact equality.
std::vector<float> allValues (VoxProcessor& p)
{
    std::vector<float> values;
    for (auto* par : p.getParameters())
        values.push_back (par->getValue());
    return values;
}

juce::MemoryBlock save (VoxProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}
} // namespace

TEST (History, EachKindOfGestureIsOneStepThatUndoesAndRedoes)
{
    struct Case
    {
        const char* what;
        // The setup runs before the test takes its snapshot and step count, so it may record steps
        // of its own. The gesture has to change at least one value and add exactly one step.
        std::function<void (VoxProcessor&)> setup, gesture; // the gesture makes the last step
        const char* label;                                  // what the undo menu item names, when checked
    };
    const auto noSetup = [] (VoxProcessor&) {};
    const Case cases[] = {
        {"a knob drag", noSetup,
         [] (VoxProcessor& p) {
             // Compression starts at 40, so the label must run from the value before the drag to
             // the last one, 55, and skip the 45 and 50 passed on the way.
             setAsGesture (p, "comp", {45, 50, 55});
         },
         "Compression 40% \xe2\x86\x92 55%"},
        {"a typed value", noSetup, [] (VoxProcessor& p) { setAsGesture (p, "output", {-6}); }, nullptr},
        {"a switch", noSetup, [] (VoxProcessor& p) { setAsGesture (p, "steep", {1}); }, nullptr},
        {"a preset", noSetup, [] (VoxProcessor& p) { p.setCurrentProgram (3); }, nullptr},
        {"an A/B switch",
         [] (VoxProcessor& p)
         {
             p.editHistory.switchTo (VoxHistory::slotB);
             // This edit makes B differ from A. Without it the switch back to A would move no
             // value and the ASSERT_NE below would fail.
             setAsGesture (p, "air", {5});
         },
         [] (VoxProcessor& p) { p.editHistory.switchTo (VoxHistory::slotA); }, "Switch to A"},
        {"a copy of A over the B in use",
         [] (VoxProcessor& p)
         {
             p.editHistory.switchTo (VoxHistory::slotB);
             // Mix is 50 in B and still 100 in A, so copying A over the slot in use moves the live
             // value back to 100.
             setAsGesture (p, "mix", {50});
         },
         [] (VoxProcessor& p) { p.editHistory.copy (VoxHistory::slotA, VoxHistory::slotB); }, "Copy A to B"},
        {"a copy of B over the A in use",
         [] (VoxProcessor& p)
         {
             p.editHistory.switchTo (VoxHistory::slotB);
             setAsGesture (p, "mix", {50});
             // Going back to A leaves the Mix of 50 in B only, so the copy has to change the live
             // values and not just a stored slot.
             p.editHistory.switchTo (VoxHistory::slotA);
         },
         [] (VoxProcessor& p) { p.editHistory.copy (VoxHistory::slotB, VoxHistory::slotA); }, "Copy B to A"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new instance for each case keeps the steps, slots and labels of one gesture out of the
        // next.
        VoxProcessor p;
        // Puts one earlier step in the history, so that undoing the gesture has to land on a state
        // with Mud Cut at 3 and not simply on the defaults.
        setAsGesture (p, "mud", {3});
        c.setup (p);
        const auto before = allValues (p);
        const auto slot = p.editHistory.activeSlot();
        const auto steps = p.editHistory.stepCount();
        c.gesture (p);
        const auto after = allValues (p);
        // A gesture that changed nothing would make the undo and redo comparisons below pass
        // without proving anything.
        ASSERT_NE (after, before);
        ASSERT_EQ (p.editHistory.stepCount(), steps + 1);
        const auto label = p.editHistory.undoLabel();
        if (c.label != nullptr)
        {
            // The labels can hold UTF-8 bytes outside ASCII, as the arrow in the Compression one
            // does, so the literal has to be read as UTF-8 before comparing.
            EXPECT_EQ (label, juce::String (juce::CharPointer_UTF8 (c.label)));
        }
        EXPECT_FALSE (label.isEmpty());

        p.editHistory.undo();
        EXPECT_EQ (allValues (p), before);
        // The slot is checked apart from the values, because undoing an A/B switch must also
        // return to the slot that was in use.
        EXPECT_EQ (p.editHistory.activeSlot(), slot);
        // The undone step moves to the redo side and keeps its label; after the redo the same text
        // must name the undo again.
        EXPECT_EQ (p.editHistory.redoLabel(), label);
        p.editHistory.redo();
        EXPECT_EQ (allValues (p), after);
        EXPECT_EQ (p.editHistory.undoLabel(), label);
        EXPECT_FALSE (p.editHistory.canRedo());
    }
}

TEST (History, UndoReturnsEveryValueTheGestureMoved)
{
    VoxProcessor p;
    const auto fresh = allValues (p);
    p.setCurrentProgram (5);
    ASSERT_NE (allValues (p), fresh);
    // Loading a preset opens gestures on many parameters, yet the history has to fold them into
    // one step.
    EXPECT_EQ (p.editHistory.stepCount(), 1u);
    p.editHistory.undo();
    EXPECT_EQ (allValues (p), fresh);

    // A new gesture after an undo forgets what could be redone.
    setAsGesture (p, "comp", {70});
    // The undo above left the preset load available to redo, so this fails if the new gesture
    // keeps it.
    EXPECT_FALSE (p.editHistory.canRedo());
}

TEST (History, ChangesThatAreNotTheUsersOwnAreNotRecorded)
{
    VoxProcessor p;
    // Host automation: values without gestures.
    param (p, "comp").setValueNotifyingHost (0.8f);
    // A host's program and gestures on a thread of its own.
    std::thread host (
        [&p]
        {
            // On the test's own thread these same two calls each make a step. Here only the
            // calling thread differs, and that alone must keep them out of the history.
            p.setCurrentProgram (2);
            setAsGesture (p, "air", {4});
        });
    // Joining first makes sure that both changes are finished before the step count is read.
    host.join();
    // A host restoring a state, here one with every value moved.
    VoxProcessor other;
    other.setCurrentProgram (7);
    const auto block = save (other);
    p.setStateInformation (block.getData(), (int)block.getSize());

    EXPECT_EQ (p.editHistory.stepCount(), 0u);
    EXPECT_FALSE (p.editHistory.canUndo());
}

TEST (History, KeepsAtLeastAHundredSteps)
{
    VoxProcessor p;
    // The remainder keeps Compression within its 0 to 100 range, and each value differs from the
    // one before it (99, then 0, then 1), so every gesture really moves the parameter.
    for (int i = 1; i <= 150; ++i)
        setAsGesture (p, "comp", {(float)(i % 100)});
    EXPECT_GE (p.editHistory.stepCount(), 100u);
    for (int i = 0; i < 100; ++i)
        p.editHistory.undo();
    EXPECT_EQ (value (p, "comp"), 50.0f); // the value of step 50
}

TEST (History, BothSlotsTravelInTheStateBlockAndOlderBlocksGetBEqualToA)
{
    VoxProcessor p;
    // A ends with Compression 20 and the default style, B with Compression 80 and style 1. The
    // block is saved while B is in use, so it has to carry both sets and the active slot.
    setAsGesture (p, "comp", {20});
    p.editHistory.switchTo (VoxHistory::slotB);
    setAsGesture (p, "comp", {80});
    setAsGesture (p, "style", {1});
    const auto block = save (p);

    VoxProcessor reopened;
    reopened.setStateInformation (block.getData(), (int)block.getSize());
    EXPECT_EQ (reopened.editHistory.activeSlot(), VoxHistory::slotB);
    EXPECT_EQ (value (reopened, "comp"), 80.0f);
    EXPECT_EQ (value (reopened, "style"), 1.0f);
    reopened.editHistory.switchTo (VoxHistory::slotA);
    EXPECT_EQ (value (reopened, "comp"), 20.0f);
    EXPECT_EQ (value (reopened, "style"), 0.0f);
    // The lambda runs on the spot and switches the original instance to A, so every value of the
    // reopened A is compared, not just the two checked above.
    EXPECT_EQ (allValues (reopened),
               [&]
               {
                   p.editHistory.switchTo (VoxHistory::slotA);
                   return allValues (p);
               }());

    // Slots of a damaged block: out-of-range, huge and unreadable values, an unknown slot.
    {
        VoxProcessor damaged;
        const juce::String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KOBARRezovUduvaState>"
                                 "<AB active=\"1e300\" comp=\"1e300\" output=\"-1e300\" mix=\"loud\" air=\"nan\"/>"
                                 "</KOBARRezovUduvaState>";
        juce::MemoryBlock bad;
        // Wraps the XML in JUCE's binary form, which setStateInformation() expects. The result of
        // parseXML() is dereferenced directly, so the text must be well-formed even though its
        // values are not.
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), bad);
        damaged.setStateInformation (bad.getData(), (int)bad.getSize());
        EXPECT_EQ (damaged.editHistory.activeSlot(), VoxHistory::slotA);
        damaged.editHistory.switchTo (VoxHistory::slotB);
        // Huge numbers end at the limits of the range, 1e300 at 100 and -1e300 at -24, while "nan"
        // leaves Air at its default of 0.
        EXPECT_EQ (value (damaged, "comp"), 100.0f);
        EXPECT_EQ (value (damaged, "output"), -24.0f);
        EXPECT_EQ (value (damaged, "air"), 0.0f);
    }

    // A block of an older version (no slots): B is A.
    VoxProcessor older;
    setAsGesture (older, "comp", {65});
    // The instance is in B with edits of its own before the restore, so the block has to bring it
    // back to A and also replace what both slots held.
    older.editHistory.switchTo (VoxHistory::slotB);
    VoxProcessor source;
    setAsGesture (source, "warmth", {30});
    const auto plain = save (source);
    // JUCE puts an 8-byte header before the XML and a zero byte after it, hence the offset of 8
    // and the length less 9. The check proves that the block carries no slots, as an older one
    // would not.
    ASSERT_FALSE (
        juce::String (juce::CharPointer_UTF8 (static_cast<const char*> (plain.getData()) + 8), plain.getSize() - 9)
            .contains ("<AB"));
    older.setStateInformation (plain.getData(), (int)plain.getSize());
    EXPECT_EQ (older.editHistory.activeSlot(), VoxHistory::slotA);
    const auto restored = allValues (older);
    older.editHistory.switchTo (VoxHistory::slotB);
    EXPECT_EQ (allValues (older), restored);
}

TEST (History, UndoingAPresetLoadPutsBackThePresetBeforeAndItsEditMark)
{
    VoxProcessor p;
    // Builds three steps: load preset 1, edit Compression, load preset 3. The undos below walk
    // back through them one at a time.
    p.setCurrentProgram (1);
    setAsGesture (p, "comp", {0.7f});
    ASSERT_TRUE (p.bank.isEdited());
    p.setCurrentProgram (3);

    p.editHistory.undo();
    EXPECT_EQ (p.bank.current(), 1);
    // The first undo takes back only the load of preset 3. The edited Compression returns with
    // preset 1, so the mark has to return too.
    EXPECT_TRUE (p.bank.isEdited());
    p.editHistory.undo();
    EXPECT_EQ (p.bank.current(), 1);
    // The second undo takes back the edit itself: preset 1 stays current, and its values match it
    // again.
    EXPECT_FALSE (p.bank.isEdited());
    p.editHistory.redo();
    p.editHistory.redo();
    EXPECT_EQ (p.bank.current(), 3);
    EXPECT_FALSE (p.bank.isEdited());
}
