// rorad-render: runs an audio file through the plug-in offline and reports what it did.
#include "RenderJob.h"

#include <juce_events/juce_events.h>

#include <CLI/CLI.hpp>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace
{
std::atomic<int> stopSignal { 0 };
static_assert (std::atomic<int>::is_always_lock_free, "set from a signal handler");

extern "C" void requestStop (int signal) { stopSignal.store (signal); }

// SIGINT and SIGTERM stop the render between two blocks, so that it removes its temporary file.
// A signal that was ignored when the tool started (a background job's SIGINT) stays ignored.
void catchStopSignals()
{
    for (const int signal : { SIGINT, SIGTERM })
    {
        struct sigaction current {};
        if (sigaction (signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            std::signal (signal, requestStop);
    }
}

// A one-line progress bar on a terminal; silent when stderr is not one.
class ProgressBar
{
public:
    explicit ProgressBar (bool show) : enabled (show) {}
    ~ProgressBar() { finish(); }

    // Clears the bar so that what follows starts on a clean line.
    void finish()
    {
        if (drawn)
            std::fputs ("\r\033[K", stderr);
        drawn = false;
        enabled = false;
    }

    void draw (double fraction)
    {
        constexpr int kWidth = 40;
        const int percent = (int) (fraction * 100.0);
        if (! enabled || percent == lastPercent)
            return;
        lastPercent = percent;
        drawn = true;
        const int filled = (int) (fraction * kWidth);
        std::fprintf (stderr, "\r  [%.*s%*s] %3d%%", filled, "########################################", kWidth - filled, "", percent);
        std::fflush (stderr);
    }

private:
    bool enabled;
    bool drawn = false;
    int lastPercent = -1;
};

int fail (const juce::String& message)
{
    std::cerr << "rorad-render: " << message << std::endl;
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    CLI::App app { "Renders an audio file through KOBAR Dazov Rorad, the vocal channel strip, exactly as the plug-in "
                   "would process it in a host, and prints a summary of levels and gain changes.",
                   "rorad-render" };
    app.get_formatter()->column_width (28);
    app.set_version_flag ("--version", "rorad-render " JucePlugin_VersionString);

    std::string in, out, preset;
    std::vector<std::string> sets;
    int block = 512;
    bool asFloat = false, listPresets = false, listParams = false;

    app.add_option ("IN", in, "Input file: WAV, AIFF or FLAC, mono or stereo, 8 to 384 kHz");
    app.add_option ("OUT", out, "Output file: WAV with the input's channels and sample rate (24-bit unless --float). "
                                "Written beside OUT under a temporary name and renamed when complete; never the input");
    app.add_option ("--preset", preset, "Factory preset to start from, by index (0-12), \"Category: Name\" or name, "
                                        "e.g. \"Pop Lead\" (see --list-presets)")
        ->type_name ("NAME|INDEX");
    app.add_option ("--set", sets, "Set a parameter after the preset, in its own unit: Hz, dB, %, 0-100 for speed, "
                                   "the index or name of a choice, 0/1 for a switch. Repeatable; values outside the "
                                   "range are clamped with a warning (see --list-params)")
        ->type_name ("ID=VALUE");
    app.add_option ("--block", block, "Block size in samples the plug-in is called with (the last block is shorter)")
        ->default_val (512)
        ->check (CLI::Range (1, render::kMaxBlockSize));
    app.add_flag ("--float", asFloat, "Write 32-bit float WAV instead of 24-bit");
    app.add_flag ("--list-presets", listPresets, "List the factory presets and exit");
    app.add_flag ("--list-params", listParams, "List the parameters (id, name, range, default, unit) and exit");

    try
    {
        app.parse (argc, argv);
    }
    catch (const CLI::ParseError& e)
    {
        return app.exit (e);
    }

    if (listPresets || listParams)
    {
        std::cout << (listPresets ? render::describePresets() : juce::String()) << (listParams ? render::describeParameters() : juce::String());
        return 0;
    }
    if (in.empty() || out.empty())
        return fail ("needs an input and an output file (see --help)");

    render::Options options;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    options.input = cwd.getChildFile (juce::String (in));
    options.output = cwd.getChildFile (juce::String (out));
    options.preset = juce::String (preset);
    options.blockSize = block;
    options.floatOutput = asFloat;
    for (const auto& s : sets)
    {
        const juce::String text (s);
        if (! text.containsChar ('='))
            return fail ("--set needs ID=VALUE, got \"" + text + "\"");
        options.settings.emplace_back (text.upToFirstOccurrenceOf ("=", false, false).trim(), text.fromFirstOccurrenceOf ("=", false, false));
    }

    ProgressBar bar (isatty (STDERR_FILENO) != 0);
    catchStopSignals();
    const auto result = render::run (options, [&bar] (double f)
    {
        bar.draw (f);
        return stopSignal.load() == 0;
    });
    bar.finish();

    for (const auto& w : result.summary.warnings)
        std::cerr << "rorad-render: warning: " << w << std::endl;
    if (result.error == render::kInterrupted)
    {
        // Nothing is left behind; end the way the signal would have ended the tool.
        fail ("interrupted; nothing was written");
        std::signal (stopSignal, SIG_DFL);
        std::raise (stopSignal);
    }
    if (! result.ok())
        return fail (result.error);

    std::cout << "Rendered " << options.input.getFileName() << " -> " << options.output.getFullPathName() << "\n"
              << render::formatSummary (result.summary);
    return 0;
}
