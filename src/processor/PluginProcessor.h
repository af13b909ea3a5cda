// The plug-in's audio processor: buses, parameters, presets, the vocal chain run once per
// block, the output stage, and the values the editor displays.
#pragma once

#include "dsp/Chain.h"
#include "dsp/OutputStage.h"
#include "dsp/Rorad.h"
#include "presets/Presets.h"
#include "presets/UserPresets.h"
#include "processor/EditHistory.h"
#include "processor/Learning.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

class VoxProcessor : public juce::AudioProcessor
{
    // The parameter state's timer runs on the message thread and its destructor does not wait
    // for a callback in progress, so a processor destroyed on another thread holds the message
    // thread still while its members go. Declared first: released after every member is gone.
    class MessageThreadHold
    {
    public:
        // A message thread that does not answer within this time is busy elsewhere, perhaps
        // waiting for the thread that destroys the processor; the teardown then goes ahead
        // without it, and what the message thread may still be using is parked.
        static constexpr int kTimeoutMs = 1000;

        // True when nothing else runs on the message thread until this hold is destroyed: it
        // is held, or this is the message thread, or there is none. Waits at most kTimeoutMs,
        // on this thread alone.
        bool take() noexcept;
        ~MessageThreadHold();

    private:
        struct Gate;
        juce::ReferenceCountedObjectPtr<Gate> gate;
    } messageThreadHold;

    // Owned through a pointer so that a teardown that could not hold the message thread can
    // keep it alive for good instead of destroying it under a callback (see the destructor).
    std::unique_ptr<juce::AudioProcessorValueTreeState> parameterState;

public:
    // `defaultLayout` is the channel set of both buses until the host asks for another layout:
    // stereo for the VST3 and the standalone, mono for the LV2 mono variant.
    explicit VoxProcessor (const juce::AudioChannelSet& defaultLayout = juce::AudioChannelSet::stereo());
    ~VoxProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void reset() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Loads a user preset on the message thread, as one step of the editing history. Returns
    // why it cannot (a missing or damaged file), and then changes nothing.
    juce::String loadUserPreset (const presets::UserPreset& preset);

    // The settings in use as a user preset's file holds them: every parameter a preset sets, in
    // its own unit.
    juce::String userPresetText();

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
    static inline const juce::Identifier stateType { "KOBARRezovUduvaState" };

    juce::AudioProcessorValueTreeState& parameters;
    presets::Bank bank;
    // Undo, redo and A/B of this instance's settings; message thread only (see EditHistory.h).
    VoxHistory editHistory;
    // "Learn from the Next 10 Seconds": the input's copy, the worker and the result's application.
    VoxLearning learning { *this };

    // Scope histories: one point per 20 ms, slot historyWrite is the next to be written.
    vox::History historyIn, historyOut;
    vox::History historyLeveler, historyDeEss, historyComp, historyBreath;
    std::atomic<int> historyWrite { 0 };

    vox::Rorad rorad;

    // The largest magnitude of the last block's input and of its output (a NaN sample passed
    // over). The meters read them in dBFS, so the logarithms are taken there, not every block.
    std::atomic<float> inputPeak { 0.0f }, outputPeak { 0.0f };
    float inputPeakDb() const noexcept { return peakDb (inputPeak.load (std::memory_order_relaxed)); }
    float outputPeakDb() const noexcept { return peakDb (outputPeak.load (std::memory_order_relaxed)); }

    // A peak magnitude in dBFS as the meters show it: -100 for silence, at most +100.
    static float peakDb (float peak) noexcept;
    std::atomic<float> gainMatchDb { 0.0f };

    // The unprocessed input of the current block, and the copy processed in place.
    juce::AudioBuffer<float> dryBuffer, wetBuffer;

private:
    vox::Params readParams() const noexcept;
    vox::OutputSettings readOutputSettings() const noexcept;
    void recoverFromNonFinite (int channels, int numSamples);
    // Clears every stage's history (filters, detectors, smoothers) without allocating.
    void restartStages() noexcept;
    void keepParametersTheBlockDoesNotName (juce::ValueTree& state) const;
    void putSwitchesAndChoicesOnTheirItems();
    void parkWhatTheMessageThreadMayReach();
    float raw (int index) const noexcept { return rawValues[(size_t) index]->load (std::memory_order_relaxed); }

    // Every parameter's raw value, looked up once by ID; the pointers live as long as `parameters`.
    std::array<std::atomic<float>*, 21> rawValues {};

    vox::Chain chain;
    vox::HistoryFeed feed;
    vox::OutputStage output;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoxProcessor)
};
