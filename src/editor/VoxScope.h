// The editor's scope: the last 7.2 seconds of input and output level, the Leveler's ride and the
// three reducers' gain reduction, with a legend and the current figures. Also the editor's own
// accent colours, which the scope shares.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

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

    // Repaints when anything the scope shows has changed since it last asked for a repaint: a
    // history point, a figure, the Leveler's target or range. Returns whether it did. In silence
    // the histories hold the same floor values point after point, and nothing is repainted.
    bool refresh();

    // The current figures as shown beside the plot: the Leveler's gain ("+1.5 dB"), then the
    // de-esser's, the compressor's and De-Breath's reductions ("-3.0 dB").
    std::array<juce::String, 4> readouts() const;

private:
    // Everything the picture is drawn from: the six histories oldest point first, then the
    // Leveler's target and ride range; the figures; where the next point will be written.
    struct Shown
    {
        std::vector<float> points;
        std::array<juce::String, 4> figures;
        int write = 0;
    };
    Shown current() const;

    // The plot and the lanes with their glass, grid and curves, kept between paints on whole
    // device pixels (opaque, so drawing it is a copy): when the histories have moved on, the
    // picture moves left and only its two ends are drawn again.
    struct Picture
    {
        juce::Image image;
        float scale = 0.0f;
        juce::Point<float> offset; // of the picture's first pixel from the scope's, in device pixels
        float phase = 0.0f;        // how far the curves sit right of their exact place, under half a pixel
        std::vector<float> points;
        int write = 0;
    };
    void updatePicture (float scale, juce::Point<float> offset, const Shown& now);

    VoxProcessor& processor;
    Shown shown;
    Picture picture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoxScope)
};
