// rorad-snapshot: renders the plug-in's editor headless into a PNG, after feeding the processor
// a few seconds of audio so that meters, scope and lanes show real activity.
#include "RenderJob.h"
#include "editor/PluginEditor.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <iostream>

namespace
{
// Ten minutes of audio: far more than the scope's history shows, and still a short wait.
constexpr int kMaxSeconds = 600;
// Built from kMaxSeconds so that the help text and the error message quote the same limit the
// check applies. At namespace scope, the captureless validator lambda can use it.
const std::string kSecondsRange = "0 to " + std::to_string (kMaxSeconds);

// Returns the exit code as well as printing, so main can leave with a single "return fail (...)"
// and its locals are still destroyed in order.
int fail (const juce::String& message)
{
    std::cerr << "rorad-snapshot: " << message << std::endl;
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    // Declared first so that it is destroyed last: the processor and editor below need JUCE's GUI
    // set up for their whole lives.
    juce::ScopedJuceInitialiser_GUI juce;

    CLI::App app{"Renders the KOBAR Dazov Rorad editor into a PNG, at 1252 x 660 times the zoom, after "
                 "running audio through the processor so its meters and scope show activity.",
                 "rorad-snapshot"};
    app.set_version_flag ("--version", "rorad-snapshot " JucePlugin_VersionString);
    std::string out, input, preset = "Lead Vocals: Pop Lead";
    double seconds = 6.0, scale = 1.0;
    app.add_option ("OUT", out,
                    "PNG file to write; written beside OUT under a temporary name and renamed when "
                    "complete; never the input")
        ->required();
    app.add_option ("--input", input, "Audio to feed (WAV, AIFF or FLAC); default: silence");
    app.add_option ("--preset", preset, "Factory preset, by index, \"Category: Name\" or name")->capture_default_str();
    app.add_option ("--seconds", seconds, "How much of the audio to run before the picture is taken, " + kSecondsRange)
        ->capture_default_str()
        ->check (CLI::Validator (
            [] (const std::string& text)
            {
                // Written so that NaN fails too.
                const double value = std::strtod (text.c_str(), nullptr);
                // CLI11 takes an empty string as acceptance and any other text as the error. Zero
                // is allowed: the audio loop then runs no blocks.
                return value >= 0.0 && value <= kMaxSeconds ? std::string() : "must be a number from " + kSecondsRange;
            },
            ""));
    app.add_option ("--scale", scale, "Zoom of the editor: 0.75, 1, 1.25, 1.5, 1.75 or 2 (the steps of its menu)")
        ->capture_default_str()
        ->check (CLI::Validator (
            [] (const std::string& text)
            {
                const double value = std::strtod (text.c_str(), nullptr);
                // Rounding alone would let near misses through: 1.254 rounds to 125, which is a
                // step, but 125.4 lies 0.4 away from it and is refused. The tolerance only absorbs
                // floating-point error.
                return VoxSettings::isZoomStep ((int)std::lround (value * 100.0)) &&
                               std::abs (value * 100.0 - std::round (value * 100.0)) < 1e-6
                           ? std::string()
                           : "must be one of 0.75, 1, 1.25, 1.5, 1.75, 2";
            },
            ""));
    // The macro returns from main on a bad argument, and also after --help or --version, so
    // nothing below runs then.
    CLI11_PARSE (app, argc, argv);

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto file = cwd.getChildFile (juce::String (out));
    const auto inputFile = input.empty() ? juce::File() : cwd.getChildFile (juce::String (input));
    // Checked before any audio is run, so an unusable output path fails at once.
    if (auto error = render::checkOutput (file, inputFile); error.isNotEmpty())
        return fail (error);

    VoxProcessor processor;
    juce::StringArray warnings;
    if (auto error = render::applySettings (processor, juce::String (preset), {}, warnings); error.isNotEmpty())
        return fail (error);

    std::unique_ptr<juce::AudioFormatReader> reader;
    if (!input.empty())
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        reader.reset (formats.createReaderFor (inputFile));
        if (reader == nullptr)
            return fail ("cannot read \"" + inputFile.getFullPathName() + "\" as audio");
    }
    // The processor runs at the file's own rate, so nothing is resampled; silence uses 48 kHz
    // stereo.
    const double rate = reader != nullptr ? reader->sampleRate : 48000.0;
    const int channels = reader != nullptr ? (int)std::min (2u, reader->numChannels) : 2;
    juce::AudioProcessor::BusesLayout layout;
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    // The layout has to be in place before prepareToPlay, and it matches the channel count of the
    // buffer passed to processBlock.
    processor.setBusesLayout (layout);

    constexpr int kBlock = 512;
    processor.prepareToPlay (rate, kBlock);
    // The caller owns the editor. It is declared after the processor, so early returns destroy it
    // first, as it must be.
    std::unique_ptr<VoxEditor> editor (dynamic_cast<VoxEditor*> (processor.createEditorIfNeeded()));
    // The zoom asked for, whatever the user's own choice in the settings file.
    editor->setZoom ((int)std::lround (scale * 100.0));

    // Audio and editor ticks interleaved as in a host: one tick per 33 ms of audio.
    juce::AudioBuffer<float> buffer (channels, kBlock);
    juce::MidiBuffer midi;
    const auto total = (juce::int64) (seconds * rate);
    // In samples: 33 ms at 48 kHz is 1584. With blocks of 512, the first tick follows the block at
    // 2048, the next the one at 3584 (due at 3168).
    const auto tickEvery = (juce::int64) (VoxEditor::kTickMs * rate / 1000.0);
    juce::int64 nextTick = tickEvery;
    for (juce::int64 pos = 0; pos < total; pos += kBlock)
    {
        // processBlock works in place, so the buffer still holds the previous output; without a
        // reader, clearing it is what makes the input silent.
        buffer.clear();
        if (reader != nullptr)
            reader->read (&buffer, 0, kBlock, pos % std::max<juce::int64> (1, reader->lengthInSamples), true,
                          channels > 1);
        processor.processBlock (buffer, midi);
        if (pos >= nextTick)
        {
            // Called directly because main never runs a message loop that would fire the timer.
            editor->timerCallback();
            // Advances from the due time, not from pos, so rounding to whole blocks does not add
            // up.
            nextTick += tickEvery;
        }
    }
    // Shows the blocks processed since the last tick in the picture.
    editor->timerCallback();

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    editor.reset();
    juce::TemporaryFile temporary (file);
    {
        // The inner scope closes the stream before the rename, since an open file cannot be
        // replaced on every platform.
        juce::FileOutputStream stream (temporary.getFile());
        if (!stream.openedOk() || !juce::PNGImageFormat().writeImageToStream (image, stream) ||
            !render::writtenCompletely (stream))
            return fail ("writing \"" + file.getFullPathName() + "\" failed (disk full?)");
    }
    if (!temporary.overwriteTargetFileWithTemporary())
        return fail ("cannot move the finished file to \"" + file.getFullPathName() + "\"");
    std::cout << "wrote " << file.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    return 0;
}
