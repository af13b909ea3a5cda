// The user's own editor settings, kept outside every session: one small file under the user's
// configuration folder, shared by all instances and plug-in formats. Today it holds the zoom.
#pragma once

#include <juce_core/juce_core.h>

#include <array>

class VoxSettings
{
public:
    // The zoom steps the editor offers, in percent of its 1252 x 660 layout.
    static constexpr std::array<int, 6> kZoomSteps{75, 100, 125, 150, 175, 200};
    static constexpr int kDefaultZoom = 100;

    // A store in `folder`; by default the user's configuration folder (see userFolder).
    explicit VoxSettings (juce::File folder = userFolder());

    // ~/.config/KOBAR on Linux, ~/Library/Application Support/KOBAR on macOS, %APPDATA%\KOBAR on
    // Windows.
    static juce::File userFolder();

    juce::File file() const;

    // The remembered zoom; kDefaultZoom when there is none, or the file is unreadable or damaged,
    // or the value is not one of kZoomSteps.
    int zoomPercent() const;

    // Remembers a zoom for every editor opened from now on. False, and nothing written, when the
    // value is not a step or the file cannot be written; the caller carries on either way.
    bool setZoomPercent (int percent) const;

    static bool isZoomStep (int percent);

private:
    juce::File folder;
};
