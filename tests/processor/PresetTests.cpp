// The factory presets, the bank that applies them, edit detection and the host program list.
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// In the parameter's own unit, the same unit the presets list their values in.
float valueOf (VoxProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

// Writes a value in its own unit without opening a gesture. That is enough for the bank, whose
// edit mark depends on the values.
void set (VoxProcessor& p, const juce::String& id, float value)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// JUCE keeps defaults normalised, so they are converted to be comparable with preset values.
float defaultOf (VoxProcessor& p, const juce::String& id)
{
    auto* param = p.parameters.getParameter (id);
    return param->convertFrom0to1 (param->getDefaultValue());
}

// Counts complete host gestures per parameter.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    // Keyed by parameter index. Reading an index that never had a gesture creates an entry of 0,
    // so the test needs no special case for it.
    std::map<int, int> begun, ended;
    void parameterValueChanged (int, float) override {}
    // The condition picks one of the two maps, and the entry for the index in that map is then
    // incremented.
    void parameterGestureChanged (int index, bool starting) override { ++(starting ? begun : ended)[index]; }
};
} // namespace

TEST (Presets, FactoryListAndProgramNames)
{
    const auto list = presets::factoryPresets();
    ASSERT_EQ (list.size(), 13u);
    // The default preset needs no values, since loading a preset resets whatever it doesn't list.
    EXPECT_TRUE (list[0].values.empty());

    VoxProcessor p;
    const char* names[] = { "Start: Default",       "Lead Vocals: Pop Lead",  "Lead Vocals: R&B Silk",   "Lead Vocals: Rock Grit",
                            "Lead Vocals: Intimate", "Lead Vocals: Country / Folk", "BGV: Tucked Back", "BGV: Airy Stack",
                            "BGV: Gang Vocals",     "Rap: Upfront Rap",       "Rap: Ad-Libs",            "Spoken: Podcast Voice",
                            "Spoken: Voice-Over" };
    EXPECT_EQ (p.getNumPrograms(), 13);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ (p.getProgramName (i), names[i]);
    EXPECT_EQ (p.getProgramName (13), "");
    EXPECT_EQ (p.getProgramName (-1), "");
    p.changeProgramName (1, "Renamed");
    // The factory names are fixed: a host may ask for a rename, but it has no effect.
    EXPECT_EQ (p.getProgramName (1), "Lead Vocals: Pop Lead");

    // Categories are contiguous.
    juce::StringArray seen;
    for (const auto& preset : list)
    {
        // A new category is noted only when it differs from the last one seen. In a list such as
        // Rap, BGV, Rap the second Rap would already be in the array, and the check inside would
        // fail.
        if (seen.isEmpty() || seen.strings.getLast() != preset.category)
        {
            EXPECT_FALSE (seen.contains (preset.category)) << preset.category;
            seen.add (preset.category);
        }
    }
    EXPECT_EQ (seen, juce::StringArray ({ "Start", "Lead Vocals", "BGV", "Rap", "Spoken" }));
}

TEST (Presets, EveryPresetValueIsAParameterInRangeOnItsStep)
{
    VoxProcessor p;
    for (const auto& preset : presets::factoryPresets())
        for (const auto& v : preset.values)
        {
            SCOPED_TRACE ((preset.name + " " + v.id).toStdString());
            auto* param = p.parameters.getParameter (v.id);
            ASSERT_NE (param, nullptr);
            // A preset must not list a parameter that loading leaves alone.
            EXPECT_FALSE (p.bank.excludedIds.contains (v.id));
            const auto& range = param->getNormalisableRange();
            EXPECT_GE (v.value, range.start);
            EXPECT_LE (v.value, range.end);
            // A value between two steps would be moved by the parameter when applied and no longer
            // match the preset. The tolerance only covers float rounding.
            EXPECT_NEAR (range.snapToLegalValue (v.value), v.value, 1e-4f);
        }
}

TEST (Presets, ApplyingAPresetResetsEverythingButCompareAndGainMatch)
{
    for (int index = 0; index < 13; ++index)
    {
        SCOPED_TRACE (index);
        VoxProcessor p;
        // Compare and Gain Match are set away from their defaults and must stay so. The four
        // values after them are moved too, so that a reset left out by the load would show.
        set (p, "compare", 1);
        set (p, "gain_match", 1);
        set (p, "mix", 50);
        set (p, "output", -6);
        set (p, "level_on", 0);
        set (p, "ess_freq", 9000);
        p.setCurrentProgram (index);

        std::map<juce::String, float> expected;
        for (const auto& v : p.bank.presets[(size_t) index].values)
            expected[v.id] = v.value;
        for (auto* param : p.getParameters())
        {
            const auto id = dynamic_cast<juce::RangedAudioParameter*> (param)->paramID;
            // The order of the choices is the rule itself: excluded parameters keep the 1 set
            // above, then a value the preset lists wins, and everything else is at its default.
            const float want = id == "compare" || id == "gain_match" ? 1.0f
                               : expected.count (id)                ? expected[id]
                                                                    : defaultOf (p, id);
            EXPECT_NEAR (valueOf (p, id.toRawUTF8()), want, 1e-4f) << id;
        }
        EXPECT_EQ (p.bank.current(), index);
        EXPECT_EQ (p.getCurrentProgram(), index);
        EXPECT_FALSE (p.bank.isEdited());
    }
}

TEST (Presets, SwitchesFollowTheLastPresetNotTheFirst)
{
    VoxProcessor p;
    p.setCurrentProgram (3); // Rock Grit
    EXPECT_EQ (p.parameters.getParameter ("style")->getCurrentValueAsText(), "FET");
    p.setCurrentProgram (1); // Pop Lead lists no style
    // Rock Grit set FET, so this passes only if the load resets parameters the new preset doesn't
    // mention.
    EXPECT_EQ (p.parameters.getParameter ("style")->getCurrentValueAsText(), "Opto");

    p.setCurrentProgram (6); // Tucked Back
    EXPECT_EQ (p.parameters.getParameter ("steep")->getCurrentValueAsText(), "24 dB");
    EXPECT_EQ (p.parameters.getParameter ("body")->getCurrentValueAsText(), "-2.0 dB");
    EXPECT_EQ (p.parameters.getParameter ("low_cut")->getCurrentValueAsText(), "150 Hz");
}

TEST (Presets, LoadingIsHostGesturesForEveryResetAndEveryValue)
{
    VoxProcessor p;
    GestureCounter counter;
    for (auto* param : p.getParameters())
        param->addListener (&counter);
    p.setCurrentProgram (1);
    // The counter is declared after the processor and so destroyed before it. Removing the
    // listener keeps the parameters from holding a pointer to a dead object.
    for (auto* param : p.getParameters())
        param->removeListener (&counter);

    for (int i = 0; i < 21; ++i)
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[i])->paramID;
        const bool excluded = p.bank.excludedIds.contains (id);
        int listed = 0;
        for (const auto& v : p.bank.presets[1].values)
            listed += v.id == id ? 1 : 0;
        // One gesture for the reset and one more for each listed value: a parameter the preset
        // lists once counts 2, one it doesn't list counts 1, and an excluded one 0.
        EXPECT_EQ (counter.begun[i], excluded ? 0 : 1 + listed) << id;
        // A gesture left open would make a host believe the control is still being held.
        EXPECT_EQ (counter.ended[i], counter.begun[i]) << id;
    }
}

TEST (Presets, OutOfRangeIndicesChangeNothing)
{
    VoxProcessor p;
    p.setCurrentProgram (4);
    // An edit on top of the preset, so that reloading preset 4 by mistake would change the values
    // and be caught.
    set (p, "body", 3.3f);
    const auto before = p.bank.values();
    const auto snapshot = p.bank.loadedValues();
    // 13 is the first index past the end, and the smallest int catches index arithmetic that would
    // overflow.
    for (int index : { 13, -1, 1000, std::numeric_limits<int>::min() })
    {
        // Both ways in are tried, the bank directly and the host's program call, since either may
        // receive a bad index.
        p.bank.load (index);
        p.setCurrentProgram (index);
        EXPECT_EQ (p.bank.values(), before);
        EXPECT_EQ (p.bank.loadedValues(), snapshot);
        EXPECT_EQ (p.bank.current(), 4);
    }
}

TEST (Presets, EditDetection)
{
    VoxProcessor p;
    EXPECT_EQ (p.bank.current(), -1);
    // The bank uses -1 for no preset loaded, but a host must get an index from the list, so it is
    // told 0.
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_TRUE (p.bank.loadedValues().empty());
    EXPECT_FALSE (p.bank.isEdited());
    // The 21 parameters less Compare and Gain Match, which don't belong to a preset.
    EXPECT_EQ (p.bank.values().size(), 19u);

    p.setCurrentProgram (0);
    EXPECT_EQ (p.bank.current(), 0);
    EXPECT_FALSE (p.bank.isEdited());

    set (p, "compare", 1);
    set (p, "gain_match", 1);
    EXPECT_FALSE (p.bank.isEdited()) << "Compare and Gain Match are not edits";

    set (p, "body", 0.1f);
    EXPECT_TRUE (p.bank.isEdited());
    set (p, "body", 0.0f);
    // The mark comes from comparing values and isn't a flag that sticks: putting Body back to 0
    // clears it.
    EXPECT_FALSE (p.bank.isEdited());
}

TEST (Presets, RestoredPresetIsJudgedAgainstWhatItSets)
{
    VoxProcessor a;
    a.setCurrentProgram (7);
    juce::MemoryBlock unedited, edited;
    a.getStateInformation (unedited);
    // Preset 7 leaves Body at 0, so the second block holds the same preset with one changed value.
    set (a, "body", 1.0f);
    a.getStateInformation (edited);

    // A fresh instance, and one that applied another preset before: the mark depends only on
    // the restored values and the restored preset.
    for (int before : { -1, 0, 7 })
    {
        SCOPED_TRACE (before);
        VoxProcessor p;
        // With -1 nothing is loaded first and the instance stays fresh. With 7 the restored preset
        // is already the current one.
        if (before >= 0)
            p.setCurrentProgram (before);

        p.setStateInformation (unedited.getData(), (int) unedited.getSize());
        EXPECT_EQ (p.getCurrentProgram(), 7);
        EXPECT_EQ (p.bank.current(), 7);
        EXPECT_FALSE (p.bank.isEdited());
        set (p, "presence", 1.0f);
        EXPECT_TRUE (p.bank.isEdited()) << "a change after the restore is an edit";

        p.setStateInformation (edited.getData(), (int) edited.getSize());
        EXPECT_TRUE (p.bank.isEdited()) << "the block was saved after an edit";
        set (p, "body", 0.0f);
        // Body was the only change in the saved block, so putting it back clears the mark. This
        // also shows that the second restore took back the Presence change made above.
        EXPECT_FALSE (p.bank.isEdited());
    }

    // A block without a preset, or with one this list lacks, leaves nothing to compare with.
    for (const char* attribute : { "", " preset=\"99\"" })
    {
        SCOPED_TRACE (attribute);
        VoxProcessor p;
        // Loads a preset first, so that values to compare with exist and the restore has to drop
        // them.
        p.setCurrentProgram (3);
        const juce::String xml = juce::String ("<KOBARRezovUduvaState") + attribute + "/>";
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), block);
        p.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_TRUE (p.bank.loadedValues().empty());
        set (p, "body", 2.0f);
        // Body has moved, but with no loaded values to judge it against there is nothing it could
        // be an edit of.
        EXPECT_FALSE (p.bank.isEdited());
    }
}

TEST (Presets, HostSeesAProgramFromTheListWhateverTheStoredIndex)
{
    struct Case
    {
        const char* attribute;
        // The bank keeps the stored index even when the list has no such preset, while the program
        // told to the host falls back to 0.
        int current;
        int program;
    };
    // 12 is the last valid index and 13 the first invalid one. Text that isn't a number reads as
    // 0, and a number too large for an int ends at the largest int instead of wrapping around.
    const Case cases[] = { { "99", 99, 0 }, { "13", 13, 0 }, { "-3", -3, 0 }, { "12", 12, 12 }, { "junk", 0, 0 },
                           { "99999999999999999999", std::numeric_limits<int>::max(), 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attribute);
        VoxProcessor p;
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (
            *juce::parseXML (juce::String ("<KOBARRezovUduvaState preset=\"") + c.attribute + "\"/>"), block);
        p.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (p.bank.current(), c.current);
        EXPECT_EQ (p.getCurrentProgram(), c.program);
    }
}

TEST (Presets, HostIsToldOfAProgramChangeOnceItsValuesAreInPlace)
{
    // A host that hears of a program change reads every value again, so the values must
    // already be the preset's when the notice arrives.
    struct ProgramListener : juce::AudioProcessorListener
    {
        VoxProcessor& p;
        int notices = 0;
        // Starts outside the range of Compression, so a notice that never came can't look like a
        // correct value.
        float compAtNotice = -1.0f;
        explicit ProgramListener (VoxProcessor& proc) : p (proc) {}
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // The same callback also reports other kinds of change, which must not be counted as
            // program changes.
            if (! details.programChanged)
                return;
            ++notices;
            // Read inside the callback, because after setCurrentProgram() returns the values would
            // be in place whatever the order had been.
            compAtNotice = valueOf (p, "comp");
        }
    };
    VoxProcessor p;
    ProgramListener listener (p);
    p.addListener (&listener);
    p.setCurrentProgram (1);
    p.removeListener (&listener);
    EXPECT_EQ (listener.notices, 1);
    // Preset 1 sets Compression to 50 and the default is 40, so a notice sent before the values
    // were applied would be caught here.
    EXPECT_FLOAT_EQ (listener.compAtNotice, 50.0f);
}
