// The processor frame: buses, the block flow around the vocal chain, state and host programs.
#include "processor/PluginProcessor.h"
#include "processor/Parameters.h"
#include "processor/XmlLimits.h"
#include "dsp/Sections.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace
{
constexpr float kSilentPeakDb = -100.0f;

// Index of a parameter in parameter order, resolved at compile time.
consteval int at (const char* id) { return vox::ids::indexOf (id); }

// What one pass over a block's samples found: the largest magnitude (a NaN sample passed over)
// and whether every sample is finite.
struct BlockScan
{
    float peak = 0.0f;
    bool finite = true;

    void merge (BlockScan other) noexcept
    {
        peak = std::max (peak, other.peak);
        finite = finite && other.finite;
    }
};

// Copies `n` samples of `from` to each of `to` and scans them on the way, in four-sample
// vectors: with short blocks, a call per copy and per scan costs more than the samples. A float
// is NaN or infinite exactly when its exponent bits are all set; testing the bits keeps the
// loop a vector loop.
template <size_t kCopies>
BlockScan copyScanning (const float* from, const std::array<float*, kCopies>& to, int n) noexcept
{
    using vox::Float4;
    typedef std::uint32_t Bits4 __attribute__ ((vector_size (16)));
    constexpr std::uint32_t kMagnitudeBits = 0x7fffffffu, kExponentBits = 0x7f800000u;
    const std::array<float*, kCopies> outs = to; // in registers: the stores cannot move them
    Float4 largest {};
    Bits4 nonFinite {};
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        Float4 v;
        std::memcpy (&v, from + i, sizeof v);
        for (float* out : outs)
            std::memcpy (out + i, &v, sizeof v);
        const Bits4 magnitude = (Bits4) v & kMagnitudeBits;
        nonFinite |= (Bits4) (magnitude >= kExponentBits);
        largest = largest < (Float4) magnitude ? (Float4) magnitude : largest;
    }
    BlockScan scan;
    for (; i < n; ++i)
    {
        const float x = from[i];
        for (float* out : outs)
            out[i] = x;
        scan.finite = scan.finite && std::isfinite (x);
        scan.peak = scan.peak < std::abs (x) ? std::abs (x) : scan.peak;
    }
    for (int k = 0; k < 4; ++k)
    {
        scan.peak = std::max (scan.peak, largest[k]);
        scan.finite = scan.finite && nonFinite[k] == 0;
    }
    return scan;
}

BlockScan scanOf (const float* x, int n) noexcept { return copyScanning<0> (x, {}, n); }

// Writes the wet signal (`channels` channels) to the host's first `outs` channels: a mono
// result to both sides, a stereo one on a single output as the mean of its sides, nothing to
// channels past the second. Returns the peak of what was written and whether the wet signal
// is finite.
BlockScan writeOutput (const juce::AudioBuffer<float>& wet, int channels, juce::AudioBuffer<float>& buffer, int outs,
                       int n) noexcept
{
    const float* left = wet.getReadPointer (0);
    const float* right = wet.getReadPointer (channels - 1);
    if (outs >= 2)
    {
        float* out0 = buffer.getWritePointer (0);
        float* out1 = buffer.getWritePointer (1);
        BlockScan scan;
        if (channels == 1)
        {
            scan = copyScanning<2> (left, { out0, out1 }, n);
        }
        else
        {
            scan = copyScanning<1> (left, { out0 }, n);
            scan.merge (copyScanning<1> (right, { out1 }, n));
        }
        for (int ch = 2; ch < outs; ++ch)
            buffer.clear (ch, 0, n);
        return scan;
    }
    if (outs == 1 && channels == 1)
        return copyScanning<1> (left, { buffer.getWritePointer (0) }, n);

    // The mean of the two sides on one output, or no output: the wet signal is scanned apart.
    BlockScan wetScan = scanOf (left, n);
    if (channels == 2)
        wetScan.merge (scanOf (right, n));
    float peak = 0.0f;
    if (outs == 1)
    {
        float* out = buffer.getWritePointer (0);
        for (int i = 0; i < n; ++i)
            out[i] = 0.5f * (left[i] + right[i]);
        peak = scanOf (out, n).peak;
    }
    return { peak, wetScan.finite };
}

// A state block's XML text, as the framework's decoder takes it from the block, must be no
// larger and nest no deeper than any block of ours could be before it is parsed: the parser's
// recursion would overflow the stack on a deep enough one. A block too short to hold any text
// passes here and is refused by the decoder.
bool withinStateLimits (const void* data, int sizeInBytes)
{
    constexpr int kHeaderBytes = 8;
    constexpr std::int32_t kMaxTextBytes = 1 << 20; // ours are about 2 KB
    if (sizeInBytes <= kHeaderBytes)
        return true;
    const auto* bytes = static_cast<const char*> (data);
    const auto stored = (std::int32_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    const std::int32_t length = std::min (stored, (std::int32_t) (sizeInBytes - kHeaderBytes));
    if (length <= 0)
        return true;
    return length <= kMaxTextBytes && vox::xml::nestsWithin (bytes + kHeaderBytes, (size_t) length);
}

// Makes sure a restored value can never carry NaN or infinity into a parameter: such a value
// is dropped, so the parameter takes its default as it does for a missing value.
void dropNonFiniteValues (juce::ValueTree& state)
{
    static const juce::Identifier valueId { "value" };
    for (auto child : state)
        if (child.hasProperty (valueId) && ! std::isfinite ((double) child.getProperty (valueId)))
            child.removeProperty (valueId, nullptr);
}
} // namespace

VoxProcessor::VoxProcessor (const juce::AudioChannelSet& defaultLayout)
    : juce::AudioProcessor (
          BusesProperties().withInput ("Input", defaultLayout, true).withOutput ("Output", defaultLayout, true)),
      parameterState (std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr, stateType, createLayout())),
      parameters (*parameterState), bank (parameters, presets::factoryPresets()), editHistory (*this)
{
    for (auto& slot : historyIn) slot = -100.0f;
    for (auto& slot : historyOut) slot = -100.0f;
    for (auto* h : { &historyLeveler, &historyDeEss, &historyComp, &historyBreath })
        for (auto& slot : *h)
            slot = 0.0f;

    for (size_t i = 0; i < vox::ids::all.size(); ++i)
    {
        rawValues[i] = parameters.getRawParameterValue (vox::ids::all[i]);
        jassert (rawValues[i] != nullptr);
    }

    feed = { &historyIn, &historyOut, &historyLeveler, &historyDeEss, &historyComp, &historyBreath, &historyWrite };

    editHistory.takePosition = [this] { return std::any (bank.position()); };
    editHistory.putPosition = [this] (const std::any& position)
    {
        if (const auto* p = std::any_cast<presets::Bank::Position> (&position))
            bank.setPosition (*p);
    };
}

VoxProcessor::~VoxProcessor()
{
    if (! messageThreadHold.take())
        parkWhatTheMessageThreadMayReach();
}

namespace
{
// What teardowns that could not hold the message thread left behind: never destroyed, so a
// timer callback still running on them, or one more that starts, finds them as they were.
struct Parked
{
    std::unique_ptr<juce::AudioProcessorValueTreeState> state;
    std::unique_ptr<juce::AudioProcessorParameterGroup> parameters;
};

void park (Parked parked)
{
    static auto* const guard = new std::mutex;
    static auto* const all = new std::vector<Parked>; // never freed, like what it holds
    const std::scoped_lock lock (*guard);
    all->push_back (std::move (parked));
}
} // namespace

void VoxProcessor::parkWhatTheMessageThreadMayReach()
{
    // The parameter state's timer callback writes the parameters' values into the state tree
    // through its adapters, calls the tree's listeners, and reaches a parameter itself when a
    // value moved meanwhile: the state (its adapters, its timer and, through them, the tree)
    // and the parameters go to the parked list. The parameters are moved out of the group the
    // processor owns, which then destroys an empty group; the processor's flat list of them
    // is not owned, and nothing reads it any more.
    auto& ownedParameters = const_cast<juce::AudioProcessorParameterGroup&> (getParameterTree());
    park ({ std::move (parameterState),
            std::make_unique<juce::AudioProcessorParameterGroup> (std::move (ownedParameters)) });
}

// Holds the message thread by posting it a message that waits, inside the message loop, until
// the hold is released: the framework's message-thread lock, with a deadline of our own instead
// of a second thread to enforce one. The message decides once, under `stage`, whether it still
// holds the thread or has been given up.
struct VoxProcessor::MessageThreadHold::Gate : juce::MessageManager::MessageBase
{
    enum Stage
    {
        waiting,
        holding,
        givenUp
    };
    std::atomic<int> stage { waiting };
    juce::WaitableEvent entered, released;

    void messageCallback() override
    {
        int expected = waiting;
        if (! stage.compare_exchange_strong (expected, holding))
            return;
        entered.signal();
        released.wait (-1);
    }
};

bool VoxProcessor::MessageThreadHold::take() noexcept
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->currentThreadHasLockedMessageManager())
        return true;

    gate = new (std::nothrow) Gate();
    if (gate == nullptr || ! gate->post())
    {
        gate = nullptr;
        return false;
    }
    if (gate->entered.wait (kTimeoutMs))
        return true;
    int expected = Gate::waiting;
    if (gate->stage.compare_exchange_strong (expected, Gate::givenUp))
    {
        gate = nullptr; // the message, when it comes, finds itself given up and returns at once
        return false;
    }
    gate->entered.wait (-1); // it began to hold the thread just as the wait ran out
    return true;
}

VoxProcessor::MessageThreadHold::~MessageThreadHold()
{
    if (gate != nullptr)
        gate->released.signal();
}

const juce::String VoxProcessor::getName() const { return "KOBAR Dazov Rorad"; }

vox::Params VoxProcessor::readParams() const noexcept
{
    namespace id = vox::ids;
    constexpr float kPercent = 0.01f;
    vox::Params p;
    p.lowCut = raw (at (id::lowCut));
    p.steep = raw (at (id::steep)) > 0.5f;
    p.breath = raw (at (id::breath)) * kPercent;
    p.levelOn = raw (at (id::levelOn)) > 0.5f;
    p.target = raw (at (id::target));
    p.range = raw (at (id::range));
    p.speed = raw (at (id::speed)) * kPercent;
    p.essFreq = raw (at (id::essFreq));
    p.ess = raw (at (id::ess)) * kPercent;
    p.essListen = raw (at (id::essListen)) > 0.5f;
    p.comp = raw (at (id::comp)) * kPercent;
    p.opto = raw (at (id::style)) < 0.5f;
    p.body = raw (at (id::body));
    p.mud = raw (at (id::mud));
    p.presence = raw (at (id::presence));
    p.air = raw (at (id::air));
    p.warmth = raw (at (id::warmth)) * kPercent;
    return p;
}

vox::OutputSettings VoxProcessor::readOutputSettings() const noexcept
{
    namespace id = vox::ids;
    vox::OutputSettings s;
    s.mix = raw (at (id::mix));
    s.output = raw (at (id::output));
    s.compare = raw (at (id::compare)) > 0.5f;
    s.gainMatch = raw (at (id::gainMatch)) > 0.5f;
    s.listen = raw (at (id::essListen)) > 0.5f;
    return s;
}

void VoxProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    rorad.sampleRate = sampleRate;
    rorad.clearSections();
    chain.prepare (sampleRate);
    rorad.set (rorad.params, true);

    const int size = std::max (1, maximumExpectedSamplesPerBlock);
    dryBuffer.setSize (2, size, false, false, true);
    wetBuffer.setSize (2, size, false, false, true);

    output.prepare (sampleRate, readOutputSettings());
    learning.prepare (sampleRate);
}

void VoxProcessor::releaseResources() {}

void VoxProcessor::reset()
{
    // Everything the voice heard before is forgotten, as after prepareToPlay, without its
    // allocations: hosts reset on their audio thread (an LV2 activate, a VST3 reset).
    restartStages();
}

void VoxProcessor::restartStages() noexcept
{
    rorad.clearSections();
    chain.prepare (rorad.sampleRate);
    output.prepare (rorad.sampleRate, readOutputSettings());
}

void VoxProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int ins = std::min (getTotalNumInputChannels(), buffer.getNumChannels());
    const int outs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
    if (n == 0 || ins == 0)
        return;

    if (dryBuffer.getNumSamples() < n)
        dryBuffer.setSize (2, n, false, false, true);
    if (wetBuffer.getNumSamples() != dryBuffer.getNumSamples() || wetBuffer.getNumChannels() != 2)
        wetBuffer.setSize (2, dryBuffer.getNumSamples(), false, false, true);

    // A mono input runs the chain's one-channel form, which gives exactly what the two-channel
    // form gives each of two channels carrying the voice, and is copied to both sides.
    const bool mono = ins == 1;
    const int channels = mono ? 1 : 2;
    BlockScan inputScan;
    for (int ch = 0; ch < channels; ++ch)
    {
        float* dry = dryBuffer.getWritePointer (ch);
        float* wet = wetBuffer.getWritePointer (ch);
        if (buffer.hasBeenCleared())
        {
            std::fill_n (dry, n, 0.0f);
            std::fill_n (wet, n, 0.0f);
        }
        else
        {
            inputScan.merge (copyScanning<2> (buffer.getReadPointer (ch), { dry, wet }, n));
        }
    }
    inputPeak.store (inputScan.peak, std::memory_order_relaxed);
    learning.capture (dryBuffer.getArrayOfReadPointers(), channels, n); // a learn in progress hears the input

    rorad.set (readParams(), false);

    float* left = wetBuffer.getWritePointer (0);
    float* right = wetBuffer.getWritePointer (1);
    const float* dryLeft = dryBuffer.getReadPointer (0);
    if (mono)
    {
        chain.processMono (rorad, left, n, feed); // also stores the strip's four readouts
        gainMatchDb.store (output.processMono (left, dryLeft, n, readOutputSettings()), std::memory_order_relaxed);
    }
    else
    {
        chain.process (rorad, left, right, n, feed);
        gainMatchDb.store (output.process (left, right, dryLeft, dryBuffer.getReadPointer (1), n, readOutputSettings()),
                           std::memory_order_relaxed);
    }

    // A non-finite sample, from the host or grown in the chain, is found on the way out.
    BlockScan outputScan = writeOutput (wetBuffer, channels, buffer, outs, n);
    if (! (inputScan.finite && outputScan.finite))
    {
        recoverFromNonFinite (channels, n);
        outputScan = writeOutput (wetBuffer, channels, buffer, outs, n);
    }
    outputPeak.store (outputScan.peak, std::memory_order_relaxed);
}

float VoxProcessor::peakDb (float peak) noexcept
{
    constexpr float kLoudestPeakDb = 100.0f; // keeps an infinite sample from reaching the meters
    return peak > 0.0f ? std::clamp (20.0f * std::log10 (peak), kSilentPeakDb, kLoudestPeakDb) : kSilentPeakDb;
}

void VoxProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The host's bypass passes the voice through untouched, placed as processBlock places it: a
    // mono input on a stereo output goes to both sides (the framework's default would leave the
    // right side silent), and channels past the layout's are cleared.
    const int n = buffer.getNumSamples();
    const int ins = std::min (getTotalNumInputChannels(), buffer.getNumChannels());
    const int outs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
    for (int ch = ins; ch < outs; ++ch)
    {
        if (ins > 0 && ch < 2)
            buffer.copyFrom (ch, 0, buffer, 0, 0, n);
        else
            buffer.clear (ch, 0, n);
    }
}

void VoxProcessor::recoverFromNonFinite (int channels, int numSamples)
{
    // A NaN or an infinity from the host, or one grown inside the chain, would stay in the
    // filters, detectors, ramps and averages for ever. The damaged samples of this block are
    // silenced and every stage starts over as after prepareToPlay, so the next block is clean.
    for (int ch = 0; ch < channels; ++ch)
    {
        float* x = wetBuffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (x[i]))
                x[i] = 0.0f;
    }
    restartStages();

    auto keepFinite = [] (std::atomic<float>& v, float fallback) {
        if (! std::isfinite (v.load()))
            v = fallback;
    };
    keepFinite (gainMatchDb, 0.0f);
    for (auto* readout : { &rorad.levelerGainDb, &rorad.deEssGrDb, &rorad.compGrDb, &rorad.breathGrDb })
        keepFinite (*readout, 0.0f);
    for (auto* history : { &historyIn, &historyOut })
        for (auto& slot : *history)
            keepFinite (slot, kSilentPeakDb);
    for (auto* history : { &historyLeveler, &historyDeEss, &historyComp, &historyBreath })
        for (auto& slot : *history)
            keepFinite (slot, 0.0f);
}

double VoxProcessor::getTailLengthSeconds() const { return 0.0; }
bool VoxProcessor::acceptsMidi() const { return false; }
bool VoxProcessor::producesMidi() const { return false; }
bool VoxProcessor::isMidiEffect() const { return false; }
bool VoxProcessor::hasEditor() const { return true; }

int VoxProcessor::getNumPrograms() { return std::max (1, (int) bank.presets.size()); }

int VoxProcessor::getCurrentProgram()
{
    // A restored block may name a preset this build does not have; hosts must still see a
    // program from the list.
    const int index = bank.current();
    return index > 0 && index < getNumPrograms() ? index : 0;
}

void VoxProcessor::setCurrentProgram (int index)
{
    // On the message thread a program is the user's choice, one step in the editing history.
    const bool oneStep = juce::MessageManager::existsAndIsCurrentThread();
    if (oneStep)
        editHistory.beginStep ("Preset " + getProgramName (index));
    bank.load (index);
    if (oneStep)
        editHistory.endStep();

    // The notice makes a VST3 host read every value again. The wrapper passes it on at once only
    // on the plug-in's message thread, which is then the host's UI thread (the main thread, or on
    // Linux the thread whose run loop drives the open editor); called from any other thread it
    // would post the notice to its message thread, on Linux with no editor open a thread of the
    // plug-in's own, where a VST3 host must never be called. There the new values reach the host
    // with the next audio callback only, which both formats allow from any thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
        updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

const juce::String VoxProcessor::getProgramName (int index)
{
    if (index < 0 || index >= (int) bank.presets.size())
        return {};
    const auto& preset = bank.presets[(size_t) index];
    return preset.category + ": " + preset.name;
}

void VoxProcessor::changeProgramName (int, const juce::String&) {}

juce::String VoxProcessor::loadUserPreset (const presets::UserPreset& preset)
{
    presets::Settings settings;
    if (auto error = presets::UserPresets::read (preset, bank, settings); error.isNotEmpty())
        return error;
    const int factory = settings.preset.isEmpty() ? -1 : presets::findFactory (bank.presets, settings.preset).value_or (-1);
    editHistory.beginStep ("Preset " + preset.key());
    bank.loadUser (preset.key(), factory, presets::valuesOf (settings, bank));
    editHistory.endStep();
    return {};
}

juce::String VoxProcessor::userPresetText()
{
    presets::ValueTexts values;
    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ! bank.excludedIds.contains (ranged->paramID))
            values.emplace_back (ranged->paramID, presets::valueText (*ranged, ranged->convertFrom0to1 (ranged->getValue())));
    return presets::settingsText ({}, values);
}

void VoxProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The bank owns the preset index; the live tree is never written with it, so the copy takes it.
    auto state = parameters.copyState();
    if (const int current = bank.current(); current >= 0)
        state.setProperty (presets::Bank::presetProperty, current, nullptr);
    else
        state.removeProperty (presets::Bank::presetProperty, nullptr);
    editHistory.writeSlots (state);
    bank.writeUser (state);
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void VoxProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    // The decoder may step up to three bytes past a broken UTF-8 sequence at the end of the
    // text; a zero-padded copy keeps that inside memory we own.
    constexpr size_t kDecoderSlackBytes = 4;
    if (! withinStateLimits (data, sizeInBytes))
        return;
    juce::MemoryBlock padded (data, (size_t) sizeInBytes);
    padded.setSize ((size_t) sizeInBytes + kDecoderSlackBytes, true);
    const auto xml = getXmlFromBinary (padded.getData(), sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (stateType.toString()))
        return;

    // The root is accepted in any letter case but always kept under the state's own type.
    juce::ValueTree state (stateType);
    state.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (*xml), nullptr);
    dropNonFiniteValues (state);
    keepParametersTheBlockDoesNotName (state);
    // The A/B slots live in the history; the live tree does not carry a copy that would go stale.
    const auto slots = state.getChildWithName (VoxHistory::slotsType);
    state.removeChild (slots, nullptr);
    const auto user = state.getChildWithName (presets::Bank::userType);
    state.removeChild (user, nullptr);
    parameters.replaceState (state);
    putSwitchesAndChoicesOnTheirItems();
    const int index = presets::Bank::indexIn (state);
    bank.restore (index);
    if (index < 0)
        bank.restoreUser (user);
    editHistory.restoreSlots (slots);
}

bool VoxProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    const auto in = layouts.getMainInputChannelSet();
    if (out != juce::AudioChannelSet::stereo() && out != juce::AudioChannelSet::mono())
        return false;
    if (in == out)
        return true;
    return in == juce::AudioChannelSet::mono() && out == juce::AudioChannelSet::stereo();
}

void VoxProcessor::keepParametersTheBlockDoesNotName (juce::ValueTree& state) const
{
    // The state object would give such a parameter its default; a block from an older build
    // that lacks a parameter must leave that parameter where it is instead.
    static const juce::Identifier paramType { "PARAM" }, idKey { "id" }, valueKey { "value" };
    for (size_t i = 0; i < vox::ids::all.size(); ++i)
    {
        const juce::String id (vox::ids::all[i]);
        bool named = false;
        for (const auto& child : state)
            named = named || child.getProperty (idKey).toString() == id;
        if (! named)
            state.appendChild (juce::ValueTree (paramType, { { idKey, id }, { valueKey, rawValues[i]->load() } }), nullptr);
    }
}

void VoxProcessor::putSwitchesAndChoicesOnTheirItems()
{
    // A switch keeps the raw normalised value a host wrote (0.56 reads as on), and the parameter
    // state passes over a restored item the parameter already reads as, which would leave a host
    // showing and automating a value that was never saved. Every switch and choice is set to the
    // exact position of its restored item, and the host is told even when the value already sat
    // there: an LV2 host keeps the raw value it sent until the plug-in reports one. (A float
    // snaps to its step when it is written and reads back as the snapped value.)
    for (size_t i = 0; i < vox::ids::all.size(); ++i)
        if (auto* param = parameters.getParameter (vox::ids::all[i]); param->isDiscrete())
            param->setValueNotifyingHost (param->convertTo0to1 (raw ((int) i)));
}
