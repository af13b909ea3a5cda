// The editor's scope: the last 7.2 seconds of input and output level, the Leveler's ride and the
// three reducers' gain reduction, with a legend and the current figures. Also the editor's own
// accent colours, which the scope shares.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VoxProcessor;

inline const juce::Colour kAccent{0xFFFF8FA3};
inline const juce::Colour kRide{0xFF8CBCFF};
inline const juce::Colour kEss{0xFFFFB347};
inline const juce::Colour kComp{0xFF3EE0C5};
inline const juce::Colour kBreath{0xFFC79BF2};

class VoxScope : public juce::Component
{
public:
    explicit VoxScope (VoxProcessor& processor);
    ~VoxScope() override;

    void paint (juce::Graphics& g) override;

private:
    VoxProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoxScope)
};
