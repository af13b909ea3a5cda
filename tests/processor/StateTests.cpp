// The host state block: its byte layout, round trips, and what bad blocks may and may not change.
#include "processor/PluginProcessor.h"
#include "processor/XmlLimits.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace
{
// Asks the processor for its state exactly as a host would, so the tests below compare the real
// bytes and not an internal tree.
juce::MemoryBlock save (VoxProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// The host call takes its size as an int, hence the cast. The size always comes from the block
// itself, so a test that wants a wrong length has to write it inside the header.
void restore (VoxProcessor& p, const juce::MemoryBlock& block) { p.setStateInformation (block.getData(), (int) block.getSize()); }

// Returns the value in the parameter's own units (62.4 for mix), not the normalised 0..1 position.
// The id must exist: the lookup gives a null pointer for an unknown one, and it is read unchecked.
float valueOf (VoxProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

// Takes real units and converts them, because setValueNotifyingHost expects a normalised value.
// What the parameter then holds may be the nearest step and not `value` itself.
void set (VoxProcessor& p, const char* id, float value)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Every parameter's raw value and normalised position, for before/after comparisons.
std::vector<std::pair<float, float>> snapshot (VoxProcessor& p)
{
    std::vector<std::pair<float, float>> s;
    for (auto* param : p.getParameters())
    {
        // The id and the range live in RangedAudioParameter, not in the base class the processor
        // lists. The cast is not checked, so a parameter of another kind added to the processor
        // would crash here.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        // Both numbers are needed because they can disagree: a switch written with 0.56 reads 1 in
        // the raw value while its normalised position stays 0.56.
        s.emplace_back (p.parameters.getRawParameterValue (ranged->paramID)->load(), ranged->getValue());
    }
    return s;
}

// Every parameter lies inside its range and on its step grid.
void expectAllValid (VoxProcessor& p)
{
    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        const auto& range = ranged->getNormalisableRange();
        const float raw = p.parameters.getRawParameterValue (ranged->paramID)->load();
        SCOPED_TRACE (ranged->paramID + " = " + juce::String (raw));
        // Stops this helper before the range checks, which say little about a NaN. An ASSERT
        // leaves only the function it stands in, so the calling test goes on.
        ASSERT_TRUE (std::isfinite (raw));
        EXPECT_GE (raw, range.start);
        EXPECT_LE (raw, range.end);
        // Snapping a value that is already on the grid must give back the identical float, so an
        // exact comparison is right here.
        EXPECT_EQ (range.snapToLegalValue (raw), raw);
        EXPECT_TRUE (ranged->getValue() >= 0.0f && ranged->getValue() <= 1.0f);
    }
}

// Builds a block by hand in the layout FreshBlockLayout pins down: 4 bytes of magic, a
// little-endian 32-bit length, the UTF-8 text and a zero byte. The size is therefore the text
// length plus 9, and an empty text gives 9 bytes.
juce::MemoryBlock blockFromXml (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.write ("VC2!", 4);
    const auto utf8 = xmlText.toUTF8();
    // sizeInBytes counts the terminating zero, which the length field must leave out; the zero is
    // written separately below.
    const auto length = (juce::uint32) utf8.sizeInBytes() - 1;
    out.writeInt ((int) length);
    out.write (utf8.getAddress(), length);
    out.writeByte (0);
    // A stream over a MemoryBlock may have grown it beyond what was written. Flushing trims it to
    // the real size, which has to happen before the block is returned.
    out.flush();
    return block;
}

// `levels` elements, each inside the one before.
juce::String nested (int levels)
{
    // The attribute value holds "/>" on purpose: a depth count that ignored quotes would take each
    // opening tag for a self-closing one. For 2 levels the result is two opening tags followed by
    // two closing ones.
    return juce::String::repeatedString ("<N a=\"/>\">", levels) + juce::String::repeatedString ("</N>", levels);
}

// Puts the declaration and the root on one line, as a saved block has them. `rootAttributes` is
// pasted straight after the tag name, so a non-empty one must begin with a space, as in "
// preset=\"99\"".
juce::String paramsXml (const juce::String& rootTag, const juce::String& rootAttributes, const juce::String& children)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + rootTag + rootAttributes + ">" + children + "</" + rootTag + ">";
}
} // namespace

TEST (State, FreshBlockLayout)
{
    VoxProcessor p;
    const auto block = save (p);
    const auto* bytes = static_cast<const char*> (block.getData());
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    // The 9 bytes taken off are the magic (4), the length field (4) and the final zero (1), so the
    // stored length counts the text alone.
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const juce::String text (juce::CharPointer_UTF8 (bytes + 8), block.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KOBARRezovUduvaState"));
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("KOBARRezovUduvaState"));
    // A new instance writes no preset attribute at all, whereas one with a program chosen does, as
    // the round trip test shows with preset="3".
    EXPECT_FALSE (xml->hasAttribute ("preset"));
    // Adding or removing a parameter changes this count, and with it what older and newer sessions
    // hold.
    EXPECT_EQ (xml->getNumChildElements(), 21);

    juce::StringArray ids;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_TRUE (child->hasTagName ("PARAM"));
        ids.add (child->getStringAttribute ("id"));
        auto* param = p.parameters.getParameter (ids.strings.getLast());
        ASSERT_NE (param, nullptr);
        // The stored value is in real units, so the normalised default has to be converted before
        // the two can be compared.
        EXPECT_FLOAT_EQ ((float) child->getDoubleAttribute ("value"), param->convertFrom0to1 (param->getDefaultValue()));
    }
    auto sorted = ids;
    // The false asks for a case-sensitive sort. Children in a fixed order keep the bytes of equal
    // states equal.
    sorted.sort (false);
    EXPECT_EQ (ids, sorted);
}

TEST (State, RoundTripReproducesEverySettingAndThePreset)
{
    VoxProcessor a;
    // The program comes first because it moves the parameters itself; chosen after the changes it
    // could overwrite them. The block then has to carry both the program and the edits made on top
    // of it.
    a.setCurrentProgram (3);
    const std::pair<const char*, float> changes[] = { { "body", -3.7f }, { "compare", 1 }, { "gain_match", 1 }, { "mix", 62.4f },
                                                       { "ess_freq", 7770 }, { "low_cut", 133 }, { "speed", 23.2f },
                                                       { "level_on", 0 }, { "steep", 1 } };
    for (auto [id, v] : changes)
        set (a, id, v);

    const auto block = save (a);
    // Skipping 8 bytes passes the magic and the length. The text can then be read as a C string
    // because the block ends in a zero.
    EXPECT_TRUE (juce::String (juce::CharPointer_UTF8 (static_cast<const char*> (block.getData()) + 8)).contains ("preset=\"3\""));

    VoxProcessor b;
    restore (b, block);
    EXPECT_EQ (snapshot (b), snapshot (a));
    EXPECT_EQ (b.getCurrentProgram(), 3);
    // The snapshots agree exactly, but the literals may differ from the snapped floats in the last
    // digits, so this comparison needs a tolerance. It also shows that the changes took effect in
    // the first place, which two equal snapshots alone would not.
    for (auto [id, v] : changes)
        EXPECT_NEAR (valueOf (b, id), v, 1e-4f) << id;
    expectAllValid (b);

    // Saving the restored instance gives the same bytes.
    EXPECT_EQ (save (b), block);
}

TEST (State, PartialAndCaseVariantBlocks)
{
    VoxProcessor source;
    set (source, "mix", 40);
    set (source, "comp", 80);
    // The temporary block lives until the end of this full statement, long enough for the String
    // to copy its text. Each part below edits its own copy of this tree.
    const auto xml = juce::parseXML (juce::String (juce::CharPointer_UTF8 (static_cast<const char*> (save (source).getData()) + 8)));

    // No PARAM for "mix": everything else restores, mix keeps its value.
    {
        auto copy = std::make_unique<juce::XmlElement> (*xml);
        for (auto* child : copy->getChildIterator())
            if (child->getStringAttribute ("id") == "mix")
            {
                // The true deletes the child as well, so the loop must break at once: stepping the
                // iterator on would read the deleted element.
                copy->removeChildElement (child, true);
                break;
            }
        VoxProcessor p;
        // 55 is neither the 40 in the source state nor the default of 100, so the check below can
        // tell a kept value from a restored one and from a reset.
        set (p, "mix", 55);
        restore (p, blockFromXml (copy->toString (juce::XmlElement::TextFormat().singleLine())));
        EXPECT_FLOAT_EQ (valueOf (p, "mix"), 55.0f);
        EXPECT_FLOAT_EQ (valueOf (p, "comp"), 80.0f);
    }
    // Root in another letter case is accepted and saved again under the state's own type.
    {
        auto copy = std::make_unique<juce::XmlElement> (*xml);
        copy->setTagName ("kobarrezovuduvastate");
        VoxProcessor p;
        restore (p, blockFromXml (copy->toString (juce::XmlElement::TextFormat().singleLine())));
        EXPECT_FLOAT_EQ (valueOf (p, "comp"), 80.0f);
        const auto again = save (p);
        // The first 60 characters are just enough: the declaration and its space take 39, and
        // "<KOBARRezovUduvaState" takes the other 21.
        EXPECT_TRUE (juce::String (static_cast<const char*> (again.getData()) + 8, 60).contains ("<KOBARRezovUduvaState"));
    }
    // Unknown children and attributes are kept and written out again.
    {
        auto copy = std::make_unique<juce::XmlElement> (*xml);
        auto* extra = copy->createNewChildElement ("PARAM");
        extra->setAttribute ("id", "future_knob");
        extra->setAttribute ("value", 3.0);
        copy->setAttribute ("note", "kept");
        VoxProcessor p;
        restore (p, blockFromXml (copy->toString (juce::XmlElement::TextFormat().singleLine())));
        const auto text = juce::String (juce::CharPointer_UTF8 (static_cast<const char*> (save (p).getData()) + 8));
        EXPECT_TRUE (text.contains ("future_knob"));
        EXPECT_TRUE (text.contains ("note=\"kept\""));
    }
}

TEST (State, BadBlocksNeverCrashAndKeepEveryParameterValid)
{
    const juce::String good = paramsXml ("KOBARRezovUduvaState", "", "<PARAM id=\"comp\" value=\"75\"/>");
    const auto goodBlock = blockFromXml (good);

    // Changes only the length field of a copy; the text behind it stays whole. A case such as -20
    // therefore tests how the length is judged, with content that would otherwise load.
    auto withLength = [&] (int length) {
        auto b = goodBlock;
        juce::ByteOrder::littleEndianInt (b.begin() + 4); // layout check only
        const auto le = juce::ByteOrder::swapIfBigEndian ((juce::uint32) length);
        std::memcpy (b.begin() + 4, &le, 4);
        return b;
    };
    auto bytes = [] (std::initializer_list<unsigned char> list) { return juce::MemoryBlock (list.begin(), list.size()); };

    // The fixed seed gives the same garbage on each run, so a failure can be repeated.
    std::mt19937 rng (7);
    juce::MemoryBlock garbage (4096);
    for (auto& c : garbage)
        c = (char) (rng() & 0xff);
    auto garbageAfterMagic = garbage;
    std::memcpy (garbageAfterMagic.begin(), "VC2!", 4);

    // Says how strict the checks at the end of the loop are for a case.
    enum class Expect
    {
        unchanged,   // the instance must stay exactly as it was
        valid        // something may change, but every parameter stays in range and on its step
    };
    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
        Expect expect;
    };
    // Some cases depend on where the cut falls. A length of 30 ends inside the 38-character XML
    // declaration, before any root. Dropping 12 bytes takes the final zero and 11 characters of
    // the closing root tag, so the PARAM before it is still complete. 300,000 copies of the 4-byte
    // "<X/>" make 1,200,000 bytes. Nesting kMaxDepth elements inside the root makes the whole one
    // level deeper than the limit.
    const Case cases[] = {
        { "empty", {}, Expect::unchanged },
        { "5 bytes", bytes ({ 'V', 'C', '2', '!', 1 }), Expect::unchanged },
        { "8 bytes", bytes ({ 'V', 'C', '2', '!', 0, 0, 0, 0 }), Expect::unchanged },
        { "wrong magic", [&] { auto b = goodBlock; b[0] = 'X'; return b; }(), Expect::unchanged },
        { "length 0", withLength (0), Expect::unchanged },
        { "negative length", withLength (-20), Expect::unchanged },
        { "length far beyond the block", withLength (0x7ffffff0), Expect::valid },
        { "length shorter than the text", withLength (30), Expect::unchanged },
        { "empty text", blockFromXml (""), Expect::unchanged },
        { "random garbage", garbage, Expect::unchanged },
        { "garbage after the magic", garbageAfterMagic, Expect::valid },
        { "other root", blockFromXml (paramsXml ("SomethingElse", "", "<PARAM id=\"comp\" value=\"75\"/>")), Expect::unchanged },
        { "unknown PARAM id", blockFromXml (paramsXml ("KOBARRezovUduvaState", "", "<PARAM id=\"nope\" value=\"1\"/>")), Expect::valid },
        { "non-numeric value", blockFromXml (paramsXml ("KOBARRezovUduvaState", "", "<PARAM id=\"low_cut\" value=\"loud\"/>")), Expect::valid },
        { "value far above range", blockFromXml (paramsXml ("KOBARRezovUduvaState", "", "<PARAM id=\"output\" value=\"1e30\"/>")), Expect::valid },
        { "value off the step grid", blockFromXml (paramsXml ("KOBARRezovUduvaState", "", "<PARAM id=\"ess_freq\" value=\"5555.5\"/>")), Expect::valid },
        { "nan value", blockFromXml (paramsXml ("KOBARRezovUduvaState", "", "<PARAM id=\"mix\" value=\"nan\"/>")), Expect::valid },
        { "inf value", blockFromXml (paramsXml ("KOBARRezovUduvaState", "", "<PARAM id=\"body\" value=\"-inf\"/>")), Expect::valid },
        { "choice index out of range", blockFromXml (paramsXml ("KOBARRezovUduvaState", "", "<PARAM id=\"style\" value=\"7\"/>")), Expect::valid },
        { "PARAM without value", blockFromXml (paramsXml ("KOBARRezovUduvaState", "", "<PARAM id=\"comp\"/>")), Expect::valid },
        { "negative preset", blockFromXml (paramsXml ("KOBARRezovUduvaState", " preset=\"-4\"", "")), Expect::valid },
        { "huge preset", blockFromXml (paramsXml ("KOBARRezovUduvaState", " preset=\"99999999999999999999999\"", "")), Expect::valid },
        { "preset 99", blockFromXml (paramsXml ("KOBARRezovUduvaState", " preset=\"99\"", "")), Expect::valid },
        { "non-numeric preset", blockFromXml (paramsXml ("KOBARRezovUduvaState", " preset=\"pop\"", "")), Expect::valid },
        { "truncated XML", [&] { auto b = goodBlock; b.setSize (b.getSize() - 12); return b; }(), Expect::valid },
        // Deeper or larger than any block of ours: refused before the parser's recursion meets it.
        { "nested 200,000 deep", blockFromXml (paramsXml ("KOBARRezovUduvaState", "", nested (200000))), Expect::unchanged },
        { "nested one level too deep", blockFromXml (paramsXml ("KOBARRezovUduvaState", "", "<PARAM id=\"comp\" value=\"75\"/>" + nested (vox::xml::kMaxDepth))), Expect::unchanged },
        { "text over a megabyte", blockFromXml (paramsXml ("KOBARRezovUduvaState", "", "<PARAM id=\"comp\" value=\"75\"/>" + juce::String::repeatedString ("<X/>", 300000))), Expect::unchanged },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VoxProcessor p;
        // Program 2 and a mix of 70 give the instance something to lose, so a bad block that reset
        // it to a fresh state would show up.
        p.setCurrentProgram (2);
        set (p, "mix", 70);
        const auto before = snapshot (p);
        const auto stateBefore = save (p);

        p.setStateInformation (c.block.getData(), (int) c.block.getSize());

        expectAllValid (p);
        const int program = p.getCurrentProgram();
        // Holds for the "valid" cases too: a preset of -4, 99 or "pop" must not leave an index
        // outside the program list.
        EXPECT_TRUE (program >= 0 && program < p.getNumPrograms()) << program;
        if (c.expect == Expect::unchanged)
        {
            EXPECT_EQ (snapshot (p), before);
            // The saved bytes cover more than the snapshot, such as the preset attribute and
            // foreign children, so a block that touched only those is caught as well.
            EXPECT_EQ (save (p), stateBefore);
        }
    }
}

TEST (State, BlocksNestedAsDeepAsTheLimitStillRestore)
{
    // Elements a later version may add stay readable up to the limit: root, PARAM, and the rest.
    VoxProcessor p;
    // The root counts as one level, so kMaxDepth - 1 nested elements inside it reach exactly
    // kMaxDepth. One more is the refused case in the test above.
    const auto block = blockFromXml (paramsXml ("KOBARRezovUduvaState", "",
                                                "<PARAM id=\"comp\" value=\"75\"/>" + nested (vox::xml::kMaxDepth - 1)));
    restore (p, block);
    EXPECT_EQ (valueOf (p, "comp"), 75.0f);
}

TEST (State, NonFiniteValuesFallBackToTheDefault)
{
    VoxProcessor p;
    // Starting away from the defaults separates a fall back to the default (100 and 0) from simply
    // keeping the old values (30 and 4).
    set (p, "mix", 30);
    set (p, "body", 4);
    restore (p, blockFromXml (paramsXml ("KOBARRezovUduvaState", "",
                                         "<PARAM id=\"mix\" value=\"nan\"/><PARAM id=\"body\" value=\"inf\"/>")));
    EXPECT_FLOAT_EQ (valueOf (p, "mix"), 100.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "body"), 0.0f);
}

// A host may write any normalised value: a switch keeps 0.56 as it came, a choice and a float
// snap to their items and steps. After a restore every parameter must hold exactly the
// normalised value of what was restored, even when the host's value lay on the same item, and
// the host must be told that value for every switch and choice.
TEST (State, RestoreSetsSwitchesAndChoicesExactlyAndTellsTheHost)
{
    // Keeps the latest value reported for each parameter index. Earlier reports are overwritten,
    // so the test judges what the host ends up believing.
    struct Heard : juce::AudioProcessorListener
    {
        std::map<int, float> last;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { last[index] = value; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    };
    struct Case
    {
        const char* id;
        float saved;   // in the parameter's own units
        float written; // normalised, read as the same item or step as `saved`
    };
    // Each `written` differs from the exact position yet reads as `saved`. For mix, 0.6242 stands
    // for 62.42, which snaps to 62.4; for gain_match, 0.5 already reads as on.
    const Case cases[] = {
        { "level_on", 1.0f, 0.56f },   { "level_on", 0.0f, 0.42f },  { "ess_listen", 0.0f, 0.42f },
        { "ess_listen", 1.0f, 0.77f }, { "gain_match", 1.0f, 0.5f }, { "compare", 0.0f, 0.0001f },
        { "steep", 1.0f, 0.7f },       { "style", 0.0f, 0.3f },      { "low_cut", 133.0f, 0.6157f },
        { "mix", 62.4f, 0.6242f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " saved as " + juce::String (c.saved) + ", host wrote " + juce::String (c.written));
        VoxProcessor p;
        auto* param = p.parameters.getParameter (c.id);
        set (p, c.id, c.saved);
        const auto block = save (p);
        // Taken before the host's write, from the value the parameter really holds, so it is the
        // position the restore has to bring back.
        const float exact = param->convertTo0to1 (valueOf (p, c.id));

        param->setValueNotifyingHost (c.written);
        // Guards the case itself: if the written value read as another item, the restore would
        // change the value anyway and the test would prove nothing about equal items.
        ASSERT_FLOAT_EQ (valueOf (p, c.id), c.saved) << "the written value must read as the saved one";
        if (! param->isDiscrete())
        {
            EXPECT_EQ (param->getValue(), exact) << "a float snaps to its step as it is written";
        }

        Heard heard;
        // Attached only now, so the reports from the set and from the host's write above cannot be
        // mistaken for the restore's.
        p.addListener (&heard);
        restore (p, block);
        // `heard` is destroyed before `p`, so it must be off the processor's listener list by
        // then.
        p.removeListener (&heard);

        EXPECT_EQ (param->getValue(), exact);
        if (param->isDiscrete())
        {
            // Only discrete parameters must be reported. Floats already sat on the exact position
            // before the restore, so no report is demanded for them.
            const auto told = heard.last.find (param->getParameterIndex());
            EXPECT_TRUE (told != heard.last.end() && told->second == exact) << "the host was not told the restored value";
        }
    }
}
