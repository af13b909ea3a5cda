// Restores thousands of random and mutated state blocks into a running instance through the VST3
// and LV2 host interfaces: none may crash or leave a parameter non-finite or outside 0..1, and a
// block the plug-in must refuse may change nothing at all.
#include "Harness.h"

#include <cmath>
#include <functional>
#include <map>
#include <thread>

using namespace validation;

namespace
{
// Each format runs the test once with this many blocks. With sixteen mutations drawn evenly, that
// is roughly 625 uses of each, which leaves plenty of room above the 50 blocks per kind demanded
// at the end.
constexpr int kBlocksPerFormat = 10000;

using Bytes = std::vector<uint8_t>;
using Rng = std::mt19937;

Bytes bytesOf (const juce::MemoryBlock& m) { return Bytes ((const uint8_t*) m.getData(), (const uint8_t*) m.getData() + m.getSize()); }
juce::MemoryBlock blockOf (const Bytes& b) { return juce::MemoryBlock (b.data(), b.size()); }
int uniform (Rng& rng, int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); }

// Overwrites bytes 4 to 7, the stored text length, and leaves everything else alone. A block too
// short to hold the whole header stays as it was.
void setLength (Bytes& b, int32_t length)
{
    if (b.size() >= 8)
        std::memcpy (b.data() + 4, &length, 4); // little-endian on every machine this runs on
}

// Returns null when the block does not decode. The XML mutations dereference the result at once,
// so they may only be given an intact saved block; the test asserts that of its seeds before using
// them.
std::unique_ptr<juce::XmlElement> xmlOf (const Bytes& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.data(), (int) block.size());
}

// Rebuilds the header around the edited text, so magic and length agree with it again. Whatever is
// wrong with the block then lies in the XML itself and gets past the header checks.
Bytes fromXml (const juce::XmlElement& xml)
{
    return bytesOf (makeBlock (xml.toString (juce::XmlElement::TextFormat().singleLine())));
}

juce::String randomValueText (Rng& rng)
{
    // Texts that number parsers treat differently: 1e39 fits a double but overflows a float,
    // 1e-320 is a denormal double, and others are only partly numeric or not at all.
    static const char* const odd[] = { "nan", "NaN", "inf", "-inf", "1e308", "-1e308", "1e39", "-1e39", "", "abc",
                                       "0x10", "1e-320", "  7", "5,5", "1.#INF", "--3", "+", "1e" };
    if (rng() % 2 == 0)
        return odd[rng() % std::size (odd)];
    // Dividing by a random power of ten spreads the magnitudes: a draw of -500000 stays as it is
    // with exponent 0 and becomes -0.5 with exponent 6. Without it nearly every number would be
    // far out of a parameter's range.
    return juce::String (std::uniform_real_distribution<double> (-1.0e6, 1.0e6) (rng) / std::pow (10.0, uniform (rng, 0, 6)));
}

// Picks among the direct children only. Returns null once the root has none left, which callers
// have to check because a mutation may remove children. The root keeps ownership.
juce::XmlElement* randomChild (juce::XmlElement& root, Rng& rng)
{
    const int n = root.getNumChildElements();
    return n > 0 ? root.getChildElement (uniform (rng, 0, n - 1)) : nullptr;
}

// One way of damaging a real saved block.
struct Mutation
{
    const char* name;
    // Takes the seed by const reference and returns a new block, so the same seed can be damaged
    // again and again.
    std::function<Bytes (const Bytes&, Rng&)> apply;
};

const std::vector<Mutation>& mutations()
{
    // The order matters: "stacked damage" draws from the first seven entries, which work on raw
    // bytes and cope with blocks that are already damaged. An entry that parses the XML must come
    // after them, or it would dereference a null document.
    static const std::vector<Mutation> table {
        { "truncated", [] (const Bytes& b, Rng& rng) { return Bytes (b.begin(), b.begin() + uniform (rng, 0, (int) b.size() - 1)); } },
        { "truncated to the header", [] (const Bytes& b, Rng& rng) { return Bytes (b.begin(), b.begin() + uniform (rng, 0, 9)); } },
        { "bits flipped",
          [] (const Bytes& b, Rng& rng) {
              // One to eight single-bit flips anywhere, header and closing zero included. Two
              // flips can hit the same bit and cancel, so the result may even equal the seed; the
              // test therefore classifies the finished block instead of deriving the outcome from
              // the mutation.
              auto m = b;
              for (int i = uniform (rng, 1, 8); i > 0; --i)
                  m[(size_t) uniform (rng, 0, (int) m.size() - 1)] ^= (uint8_t) (1u << (rng() % 8));
              return m;
          } },
        { "header bit flipped",
          [] (const Bytes& b, Rng& rng) {
              auto m = b;
              // Bytes 0 to 3 hold the magic and 4 to 7 the length, so a single flip breaks exactly
              // one of the two.
              m[(size_t) uniform (rng, 0, 7)] ^= (uint8_t) (1u << (rng() % 8));
              return m;
          } },
        { "length field changed",
          [] (const Bytes& b, Rng& rng) {
              auto m = b;
              // Eight header bytes and the closing zero are not text. A block of 509 bytes holds
              // 500 bytes of text, and the choices then include -500, 499, 501 and 1000 around the
              // true length.
              const int32_t text = (int32_t) b.size() - 9;
              const int32_t choices[] = { 0, -1, INT32_MIN, -text, 1, 7, text - 1, text + 1, text * 2, INT32_MAX, (int32_t) rng() };
              setLength (m, choices[rng() % std::size (choices)]);
              return m;
          } },
        { "random bytes",
          [] (const Bytes&, Rng& rng) {
              Bytes m ((size_t) uniform (rng, 0, 700));
              for (auto& x : m)
                  x = (uint8_t) rng();
              return m;
          } },
        { "random bytes behind the magic",
          [] (const Bytes& b, Rng& rng) {
              // At least nine bytes, so that the header fits in front of the closing byte.
              Bytes m ((size_t) uniform (rng, 9, 700));
              for (auto& x : m)
                  x = (uint8_t) rng();
              std::copy_n (b.begin(), 4, m.begin());
              // Half of the blocks get a length that matches their size, so the reader reaches the
              // random text; the others keep a random length.
              if (rng() % 2 == 0)
                  setLength (m, (int32_t) m.size() - 9);
              return m;
          } },
        { "XML root renamed",
          [] (const Bytes& b, Rng& rng) {
              auto xml = xmlOf (b);
              // Besides unrelated names, the list has two spellings that differ only in letter
              // case and some near misses, which a loose comparison of the root's name might let
              // through.
              static const char* const tags[] = { "KOBARRezovUduvaStat", "PARAM", "VST3PluginState", "x", "KOBARREZOVUDUVASTATE",
                                                  "kobarrezovuduvastate", "KOBARRezovUduvaState2" };
              xml->setTagName (tags[rng() % std::size (tags)]);
              return fromXml (*xml);
          } },
        { "XML values altered",
          [] (const Bytes& b, Rng& rng) {
              auto xml = xmlOf (b);
              for (int i = uniform (rng, 1, 6); i > 0; --i)
                  if (auto* c = randomChild (*xml, rng))
                      c->setAttribute ("value", randomValueText (rng));
              return fromXml (*xml);
          } },
        { "XML children altered",
          [] (const Bytes& b, Rng& rng) {
              auto xml = xmlOf (b);
              for (int i = uniform (rng, 1, 5); i > 0; --i)
              {
                  // Picked afresh in each round, because case 0 deletes the child it is given. The
                  // copy made in case 1 belongs to the root and gives two children with the same
                  // id.
                  auto* c = randomChild (*xml, rng);
                  if (c == nullptr)
                      break;
                  switch (rng() % 6)
                  {
                      case 0: xml->removeChildElement (c, true); break;
                      case 1: xml->addChildElement (new juce::XmlElement (*c)); break;
                      case 2: c->removeAttribute ("value"); break;
                      case 3: c->removeAttribute ("id"); break;
                      case 4: c->setAttribute ("id", "unknown_" + juce::String ((int) (rng() % 100))); break;
                      default: c->createNewChildElement ("NESTED")->setAttribute ("value", randomValueText (rng)); break;
                  }
              }
              return fromXml (*xml);
          } },
        { "XML preset attribute",
          [] (const Bytes& b, Rng& rng) {
              auto xml = xmlOf (b);
              // With the program parameter's thirteen items, 12 is the last index and 13 the first
              // one past it. The rest are the limits of a 32-bit integer, a number beyond them,
              // and texts that are no whole number.
              static const char* const presets[] = { "-1", "13", "12", "0", "2147483647", "-2147483648", "99999999999", "abc", "", "3.7", "nan" };
              xml->setAttribute ("preset", presets[rng() % std::size (presets)]);
              return fromXml (*xml);
          } },
        { "XML text edited",
          [] (const Bytes& b, Rng& rng) {
              // Skips the eight header bytes and leaves out the closing zero, hence size minus 9.
              auto text = juce::String::fromUTF8 ((const char*) b.data() + 8, (int) b.size() - 9);
              for (int i = uniform (rng, 1, 4); i > 0; --i)
              {
                  // Drawn again in each round because the text has changed length. The upper end
                  // is included, so an insertion can also land behind the last character.
                  const int at = uniform (rng, 0, text.length());
                  static const char* const inserts[] = { "<", ">", "\"", "/", "&", "<!--", "]]>", "=", " ", "<x>" };
                  text = rng() % 2 == 0 ? text.replaceSection (at, uniform (rng, 1, 12), "")
                                        : text.replaceSection (at, 0, inserts[rng() % std::size (inserts)]);
              }
              return bytesOf (makeBlock (text));
          } },
        { "XML text cut short",
          [] (const Bytes& b, Rng& rng) {
              // At least one character is lost. Unlike "truncated", the rebuilt header states the
              // shortened length, so only the XML parser can notice the cut.
              const auto text = juce::String::fromUTF8 ((const char*) b.data() + 8, (int) b.size() - 9);
              return bytesOf (makeBlock (text.substring (0, uniform (rng, 0, text.length() - 1))));
          } },
        { "invalid UTF-8",
          [] (const Bytes& b, Rng& rng) {
              // Only bytes from offset 8 on are replaced, so magic and length stay valid and the
              // damage reaches the text decoder.
              auto m = b;
              for (int i = uniform (rng, 1, 4); i > 0; --i)
                  m[(size_t) uniform (rng, 8, (int) m.size() - 1)] = (uint8_t) uniform (rng, 0x80, 0xff);
              if (rng() % 2 == 0)
                  m.back() = (uint8_t) uniform (rng, 0xc0, 0xff); // a sequence broken by the end of the block
              return m;
          } },
        { "empty text",
          [] (const Bytes& b, Rng& rng) {
              // The header still states the length of the old text, while only 1 to 16 zero bytes
              // follow it.
              auto m = Bytes (b.begin(), b.begin() + 8);
              m.resize (8 + (size_t) uniform (rng, 1, 16), 0);
              return m;
          } },
        { "stacked damage",
          [] (const Bytes& b, Rng& rng) {
              auto m = b;
              // Stops early once nine bytes or fewer are left, since the mutations picked here
              // index into the header and subtract its size.
              for (int i = uniform (rng, 2, 3); i > 0 && m.size() > 9; --i)
              {
                  const auto& pick = mutations()[rng() % 7]; // byte-level mutations only
                  m = pick.apply (m, rng);
              }
              return m;
          } },
    };
    return table;
}

class StateFuzz : public FormatTest
{
};
} // namespace

TEST_P (StateFuzz, RandomAndDamagedBlocksIntoARunningInstance)
{
    auto plugin = instantiate (format(), 48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    Faults faults;
    Track track (*plugin, isLv2(), kLayouts[1], faults);
    ASSERT_TRUE (track.configure());
    track.prepare (48000.0, 256);

    // Needs the audio thread running, otherwise the count never moves and this spins forever.
    // Callers wait for two blocks because one may already be under way when they make their
    // change.
    const auto waitForBlocks = [&] (long count) {
        const long target = track.blocks() + count;
        while (track.blocks() < target)
            std::this_thread::yield();
    };

    // Real saved blocks to start from: every preset, and presets with parameters moved.
    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        Signal signal (9);
        Channels in (2, 256), out (2, 256);
        for (int b = 0; ! stop; ++b)
        {
            // Gives 1, 38, 75 and so on. As 37 and 256 share no factor, the sequence passes
            // through all sizes from 1 to 256 before it repeats.
            const int n = 1 + (b * 37) % 256;
            signal.fill (in.get(), 2, n, 48000.0);
            track.process (in.get(), out.get(), n);
        }
    });
    std::vector<HostState> seeds;
    // A fixed seed, so that a run repeats the same sequence of draws.
    Rng rng (77);
    const auto params = pluginParameters (*plugin);
    for (int program = 0; program < plugin->getNumPrograms(); ++program)
    {
        plugin->setCurrentProgram (program);
        pump (30);
        if (program % 3 == 0)
            for (int k = 0; k < 5; ++k)
                params[rng() % params.size()]->setValueNotifyingHost (std::uniform_real_distribution<float> (0.0f, 1.0f) (rng));
        // Runs the message loop before saving, so that changes still queued there are part of the
        // state.
        pump (30);
        seeds.push_back (HostState::save (format(), *plugin));
        // Nine bytes are header and closing zero alone. The mutations count on at least one byte
        // of text behind the header and, for the XML ones, on a block that parses.
        ASSERT_GT (seeds.back().block.getSize(), 9u) << "no plug-in block found in the host's state";
        ASSERT_EQ (classify (seeds.back().block), BlockKind::accepted);
    }

    // The host's view of a value it set off the parameter's step grid follows the plug-in's
    // snapped value only after a restore; start from a view that matches the plug-in.
    plugin->setStateInformation (seeds.back().outer.getData(), (int) seeds.back().outer.getSize());
    waitForBlocks (2);

    std::map<BlockKind, long> kinds;
    std::map<std::string, long> perMutation;
    long unchangedChecks = 0;
    for (int i = 0; i < kBlocksPerFormat; ++i)
    {
        const auto& seed = seeds[(size_t) i % seeds.size()];
        const auto& mutation = mutations()[rng() % mutations().size()];
        const auto block = blockOf (mutation.apply (bytesOf (seed.block), rng));
        // The expected outcome is read from the damaged bytes themselves and decides which of the
        // checks below apply.
        const auto kind = classify (block);
        ++kinds[kind];
        ++perMutation[mutation.name];

        // An LV2 host state carries the host's port values too, which it restores whatever the
        // block: the plug-in's own values after the intact seed are what the damaged block must
        // leave as they are.
        const bool lv2 = format() == "LV2";
        if (lv2)
        {
            plugin->setStateInformation (seed.outer.getData(), (int)seed.outer.getSize());
            waitForBlocks (2);
        }
        // For VST3 this is whatever the previous round left behind, so accepted blocks keep moving
        // the starting point; for LV2 it follows the intact seed restored just above.
        const auto before = hostValues (*plugin);
        const auto ownBefore = lv2 ? pluginValues (format(), *plugin) : std::map<juce::String, float>();
        const auto host = seed.wrap (block);
        plugin->setStateInformation (host.getData(), (int) host.getSize());
        waitForBlocks (2); // the plug-in applies the restored port values in its next block
        const auto after = hostValues (*plugin);
        const auto ownAfter = lv2 ? pluginValues (format(), *plugin) : std::map<juce::String, float>();

        const auto describe = [&] (size_t p) {
            return std::string (mutation.name) + " (" + nameOf (kind) + ", block " + std::to_string (i) + ", " +
                   std::to_string (block.getSize()) + " bytes): '" + plugin->getParameters()[(int) p]->getName (100).toStdString() +
                   "' " + std::to_string (before[p]) + " -> " + std::to_string (after[p]);
        };
        for (size_t p = 0; p < after.size(); ++p)
        {
            // Applies to accepted blocks too: a state the plug-in takes may change values, but not
            // push them out of range.
            if (! std::isfinite (after[p]) || after[p] < 0.0f || after[p] > 1.0f)
                faults.add ("outside 0..1 after " + describe (p));
            else if (mustChangeNothing (kind) && !lv2 && after[p] != before[p])
                faults.add ("changed by a block that must change nothing: " + describe (p));
        }
        // Covers LV2, whose port values are exempt from the comparison above. For VST3 both maps
        // are empty and this never fires.
        if (mustChangeNothing (kind) && ownAfter != ownBefore)
            faults.add ("the plug-in's values changed by a block that must change nothing: " +
                        std::string (mutation.name) + " (" + nameOf (kind) + ", block " + std::to_string (i) + ")");
        unchangedChecks += mustChangeNothing (kind) ? 1 : 0;
        if (const int program = plugin->getCurrentProgram(); program < 0 || program >= plugin->getNumPrograms())
            faults.add (std::string ("current program ") + std::to_string (program) + " after " + mutation.name);
        // The test occupies the message thread, so messages are only delivered here: 40 times in
        // 10000 blocks.
        if (i % 250 == 0)
            pump (1);
    }
    // The thread uses the track, the faults and the flag by reference, so it has to end before the
    // totals are read and these objects go away.
    stop = true;
    audio.join();

    // Every kind of block the plug-in must refuse was among them, and so were accepted ones.
    for (const auto kind : { BlockKind::tooShort, BlockKind::badMagic, BlockKind::badLength, BlockKind::unparsable,
                             BlockKind::otherRoot, BlockKind::accepted })
        EXPECT_GE (kinds[kind], 50) << nameOf (kind);

    faults.expectNone ("state fuzz");
    std::vector<std::pair<std::string, long>> figures { { "states", kBlocksPerFormat }, { "must_change_nothing", unchangedChecks } };
    // The check above looked up all six kinds, which creates missing entries with zero, so each
    // kind gets a figure. Spaces, "<" and "=" in its name become underscores.
    for (const auto& [kind, count] : kinds)
        figures.emplace_back (std::string ("kind:") + juce::String (nameOf (kind)).replaceCharacters (" <=", "___").toStdString(), count);
    figures.emplace_back ("blocks", track.blocks());
    figures.emplace_back ("failures", faults.count.load());
    summary (testName(), figures);
}

INSTANTIATE_TEST_SUITE_P (Formats, StateFuzz, ::testing::Values ("VST3", "LV2"), formatName);
