// The host side of the validation suite (see Harness.h) and its entry point, which scans only the
// bundles of this build.
#include "Harness.h"
#include "../support/BundleHost.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>

namespace validation
{
namespace
{
// Plays the host for a loaded plug-in: sets its layout, feeds it test signals, checks the blocks
// it returns, and takes its saved state apart. A track is configured, then prepared, then
// processed block by block; problems go to a shared fault list that is judged at the end of a
// test. State travels as a binary block (magic, length, XML text, zero byte) inside the wrapping
// of the plug-in format. HostState pulls that block out and can put another in its place, while
// makeBlock and classify build and judge such blocks on their own.
juce::AudioProcessor::BusesLayout layoutOf (int ins, int outs)
{
    const auto set = [] (int n) { return n == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo(); };
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (set (ins));
    l.outputBuses.add (set (outs));
    return l;
}

constexpr uint32_t kMagic = 0x21324356; // "VC2!" read as a little-endian integer
// Root tag the state XML must carry; classify reports a well-formed document with another root as
// otherRoot.
const char* const kStateType = "KOBARRezovUduvaState";
} // namespace

std::unique_ptr<juce::AudioPluginInstance> instantiate (const juce::String& format, double rate, int block)
{
    return bundlehost::instantiate (format, rate, block);
}

// Leaves out the bypass parameter and each one with "program" in its name, in upper or lower case,
// so that random automation does not bypass the plug-in or switch presets. Indices into this list
// therefore need not match those of getParameters() or hostValues.
std::vector<juce::AudioProcessorParameter*> pluginParameters (juce::AudioPluginInstance& p)
{
    std::vector<juce::AudioProcessorParameter*> result;
    for (auto* param : p.getParameters())
        if (param != p.getBypassParameter() && ! param->getName (100).containsIgnoreCase ("program"))
            result.push_back (param);
    return result;
}

// Keeps the order of getParameters(), so index i here and index i there are the same parameter;
// the tests rely on this when they name a faulty value.
std::vector<float> hostValues (juce::AudioPluginInstance& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
        values.push_back (param->getValue());
    return values;
}

// Reads the values from the plug-in's own saved XML rather than from the host's parameter list, so
// the two views can be compared. The map is empty if no block was found or its XML does not parse.
std::map<juce::String, float> pluginValues (const juce::String& format, juce::AudioPluginInstance& p)
{
    std::map<juce::String, float> values;
    const auto block = HostState::save (format, p).block;
    if (block.getSize() < 9)
        return values;
    // The stored length is read as unsigned and capped at the bytes after the 8-byte header, so an
    // overlong length cannot read past the block.
    const auto length = (size_t)juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + 4);
    const auto xml = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8,
                                                             (int)std::min (length, block.getSize() - 8)));
    if (xml != nullptr)
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            values[param->getStringAttribute ("id")] = (float)param->getDoubleAttribute ("value");
    return values;
}

void pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

// For LV2 the save takes the callback lock that Track::process holds, so it waits for a running
// block to end. For VST3 it takes no lock here and may overlap the audio thread.
void saveState (juce::AudioPluginInstance& p, juce::MemoryBlock& block)
{
    if (p.getPluginDescription().pluginFormatName == "LV2")
    {
        const juce::ScopedLock callback (p.getCallbackLock());
        p.getStateInformation (block);
    }
    else
        p.getStateInformation (block);
}

// ---------------------------------------------------------------------------------------------

void Faults::add (const std::string& what)
{
    // Each fault is counted, but only the first eight texts are kept: the ninth call makes the
    // count 9 and returns before taking the lock.
    if (++count > 8)
        return;
    const std::lock_guard<std::mutex> guard (lock);
    first.push_back (what);
}

// Reads the texts without the lock, so threads that may still add faults must be joined first.
void Faults::expectNone (const char* scope)
{
    std::string text;
    for (const auto& f : first)
        text += "\n  " + f;
    EXPECT_EQ (count.load(), 0) << scope << ": first faults:" << text;
}

Track::Track (juce::AudioPluginInstance& p, bool isLv2, const LayoutCase& l, Faults& f)
    : plugin (p), lv2 (isLv2), layoutCase (l), faults (f)
{
}

// Must run before process, which sizes its storage by hostChannels. An LV2 instance is always
// asked for stereo in and out, and process then imitates a mono track by copying its one input to
// both channels. A VST3 instance must take the exact channel counts of the layout, or the result
// is false.
bool Track::configure()
{
    const bool ok = lv2 ? plugin.setBusesLayout (layoutOf (2, 2)) : plugin.setBusesLayout (layoutOf (layoutCase.ins, layoutCase.outs));
    hostChannels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    if (! lv2 && (plugin.getTotalNumInputChannels() != layoutCase.ins || plugin.getTotalNumOutputChannels() != layoutCase.outs))
        return false;
    return ok;
}

// Can be called again without a release in between, as the rate matrix does halfway through a run.
// The maximum is not enforced by process, which lets a test send longer blocks.
void Track::prepare (double rate, int newMaxBlock)
{
    maxBlock = newMaxBlock;
    plugin.prepareToPlay (rate, maxBlock);
}

void Track::release() { plugin.releaseResources(); }

// Runs one block and returns the peak of the layout's outputs. A null input means silence and a
// null output discards the result. The first fault found ends the checks: the comma expression
// records it and returns the peak so far, and nothing is copied to the caller's output.
float Track::process (const float* const* in, float* const* out, int n)
{
    const int capacity = n + kGuard;
    if (storage.getNumChannels() != hostChannels || storage.getNumSamples() < capacity)
        storage.setSize (hostChannels, capacity, false, false, false);
    // Refilled on every call, guard samples included, so that leftovers of an earlier block cannot
    // pass for fresh output.
    for (int ch = 0; ch < hostChannels; ++ch)
        std::fill_n (storage.getWritePointer (ch), capacity, kSentinel);
    const int pluginIns = plugin.getTotalNumInputChannels();
    for (int ch = 0; ch < std::min (pluginIns, hostChannels); ++ch)
    {
        float* dest = storage.getWritePointer (ch);
        // A channel beyond the layout's inputs repeats the last one: with one input, channel 1
        // also reads in[0]. Channels that get no input, such as the second of a mono-in,
        // stereo-out instance, keep the sentinel until the plug-in writes them.
        if (in != nullptr)
            std::copy_n (in[std::min (ch, layoutCase.ins - 1)], n, dest);
        else
            std::fill_n (dest, n, 0.0f);
    }

    // Refers to the storage without copying and shows the plug-in only n samples; the guard
    // samples lie just past that end.
    juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), hostChannels, n);
    {
        // A host holds the instance's callback lock while it processes, as the framework's own
        // audio player does: the LV2 host restores a state or program under that lock, because
        // LV2 forbids a restore to run at the same time as the audio callback.
        const juce::ScopedLock callback (plugin.getCallbackLock());
        plugin.processBlock (block, midi);
    }
    const long index = blockCount++;

    const auto where = [&] (const char* what, int ch, int i) {
        return std::string (what) + " (" + layoutCase.name + ", block " + std::to_string (index) + " of " + std::to_string (n) +
               " samples, channel " + std::to_string (ch) + ", sample " + std::to_string (i) + ", rate " +
               std::to_string ((int) plugin.getSampleRate()) + ")";
    };

    float peak = 0.0f;
    for (int ch = 0; ch < layoutCase.outs; ++ch)
    {
        const float* x = storage.getReadPointer (ch);
        for (int i = 0; i < n; ++i)
        {
            // Must come before the limit check, because comparing a NaN with the limit is false
            // and would let it through.
            if (! std::isfinite (x[i]))
                return faults.add (where ("non-finite output", ch, i)), peak;
            if (x[i] == kSentinel)
                return faults.add (where ("output channel not written", ch, i)), peak;
            if (std::abs (x[i]) > kSaneLimit)
                return faults.add (where ("output beyond +60 dBFS", ch, i)), peak;
            peak = std::max (peak, std::abs (x[i]));
        }
    }
    // Covers each host channel, even those the layout does not use as outputs.
    for (int ch = 0; ch < hostChannels; ++ch)
        for (int i = n; i < capacity; ++i)
            if (storage.getSample (ch, i) != kSentinel)
                return faults.add (where ("written past the end of the block", ch, i)), peak;
    // Compared for exact equality, since both sides were given the same input.
    if (layoutCase.ins == 1 && layoutCase.outs == 2)
        for (int i = 0; i < n; ++i)
            if (storage.getSample (0, i) != storage.getSample (1, i))
                return faults.add (where ("a mono track's two outputs differ", 1, i)), peak;

    if (out != nullptr)
        for (int ch = 0; ch < layoutCase.outs; ++ch)
            std::copy_n (storage.getReadPointer (ch), n, out[ch]);
    return peak;
}

// ---------------------------------------------------------------------------------------------

void Signal::fill (float* const* channels, int numChannels, int n, double rate)
{
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const double step = 2.0 * M_PI * 220.0 / rate, step2 = 2.0 * M_PI * 3100.0 / rate;
    for (int i = 0; i < n; ++i)
    {
        const double t = phase + i;
        const float tone = 0.6f * (float) std::sin (step * t) + 0.25f * (float) std::sin (step2 * t);
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][i] = gain * (tone + 0.15f * noise (rng));
    }
    // Carries the sample position into the next call, so the tones run on without a jump across
    // blocks of any size while the rate stays the same.
    phase += n;
}

void Signal::silence (float* const* channels, int numChannels, int n)
{
    for (int ch = 0; ch < numChannels; ++ch)
        std::fill_n (channels[ch], n, 0.0f);
}

// ---------------------------------------------------------------------------------------------

HostState HostState::save (const juce::String& format, juce::AudioPluginInstance& p)
{
    HostState s;
    s.format = format;
    saveState (p, s.outer);
    juce::MemoryBlock carried;
    if (format == "VST3")
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (s.outer.getData(), (int) s.outer.getSize());
        if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
            return s;
        carried.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());
    }
    else
    {
        const auto text = s.outer.toString();
        const int key = text.indexOf ("StateString>");
        const int open = text.indexOfChar (key, '"'), close = text.indexOfChar (open + 1, '"');
        if (key < 0 || open < 0 || close < 0)
            return s;
        carried.fromBase64Encoding (text.substring (open + 1, close));
    }
    if (carried.getSize() < 9 || juce::ByteOrder::littleEndianInt (carried.getData()) != kMagic)
        return s;
    const auto length = (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (carried.getData()) + 4);
    // The extra 1 is the zero byte after the text. With a length of 100 and 120 bytes carried, the
    // block takes 109 and the trailer the other 11.
    const size_t end = std::min (carried.getSize(), 8 + length + 1);
    s.block = juce::MemoryBlock (carried.getData(), end);
    s.trailer = juce::MemoryBlock (static_cast<const char*> (carried.getData()) + end, carried.getSize() - end);
    return s;
}

// Needs an outer state that save could take apart, as neither the XML element nor the quotes are
// checked again. Only the VST3 branch appends the trailer.
juce::MemoryBlock HostState::wrap (const juce::MemoryBlock& pluginBlock) const
{
    juce::MemoryBlock result;
    if (format == "VST3")
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (outer.getData(), (int) outer.getSize());
        auto stream = pluginBlock;
        stream.append (trailer.getData(), trailer.getSize());
        auto* component = xml->getChildByName ("IComponent");
        // New text is added beside existing text, so the old encoding has to go first or both
        // would be read as one.
        component->deleteAllTextElements();
        component->addTextElement (stream.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (*xml, result);
    }
    else
    {
        const auto text = outer.toString();
        const int key = text.indexOf ("StateString>");
        const int open = text.indexOfChar (key, '"'), close = text.indexOfChar (open + 1, '"');
        const auto replaced = text.substring (0, open + 1) + pluginBlock.toBase64Encoding() + text.substring (close);
        result.append (replaced.toRawUTF8(), replaced.getNumBytesAsUTF8());
    }
    return result;
}

// The first failing check decides the kind: a block with a wrong magic and a zero length is
// badMagic.
BlockKind classify (const juce::MemoryBlock& block)
{
    const auto size = (int) block.getSize();
    if (size <= 8)
        return BlockKind::tooShort;
    const auto* data = static_cast<const char*> (block.getData());
    if (juce::ByteOrder::littleEndianInt (data) != kMagic)
        return BlockKind::badMagic;
    // Read as signed, so 0xFFFFFFFF becomes -1 and counts as badLength. A length that is too large
    // is cut to what is there: 20 bytes with a length of 100 parse 12.
    const auto length = (int) juce::ByteOrder::littleEndianInt (data + 4);
    if (length <= 0)
        return BlockKind::badLength;
    // The UTF-8 decoder may look a few bytes past a broken sequence at the end: pad the copy.
    juce::MemoryBlock padded (data + 8, (size_t) std::min (size - 8, length));
    padded.setSize (padded.getSize() + 4, true);
    const auto xml = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (padded.getData()), std::min (size - 8, length)));
    if (xml == nullptr)
        return BlockKind::unparsable;
    if (! xml->hasTagName (kStateType))
        return BlockKind::otherRoot;
    return BlockKind::accepted;
}

const char* nameOf (BlockKind k)
{
    switch (k)
    {
        case BlockKind::tooShort: return "8 bytes or fewer";
        case BlockKind::badMagic: return "bad magic";
        case BlockKind::badLength: return "length <= 0";
        case BlockKind::unparsable: return "unparsable XML";
        case BlockKind::otherRoot: return "other root";
        case BlockKind::accepted: return "accepted";
    }
    return "?";
}

// The length leaves out the final zero byte: "<a/>" gives 4 + 4 + 4 + 1 = 13 bytes with a length
// of 4. An empty text gives 9 bytes, which classify calls badLength.
juce::MemoryBlock makeBlock (const juce::String& xmlText)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) kMagic);
    out.writeInt ((int) xmlText.getNumBytesAsUTF8());
    out.write (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

void summary (const std::string& test, const std::vector<std::pair<std::string, long>>& figures)
{
    std::string line = "[validation] " + test;
    for (const auto& [name, value] : figures)
    {
        // Each figure goes both to the console line and to the test's report, so summary must be
        // called while a test is running.
        line += " " + name + "=" + std::to_string (value);
        ::testing::Test::RecordProperty (name, std::to_string (value));
    }
    std::cout << line << std::endl;
}
} // namespace validation

int main (int argc, char** argv) { return bundlehost::runAllTests (argc, argv); }
