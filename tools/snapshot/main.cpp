// rorad-snapshot: renders the plug-in's editor headless into a PNG, after feeding the processor
// a few seconds of audio so that meters, scope and lanes show real activity.
#include "editor/PluginEditor.h"
#include "RenderJob.h"

#include <CLI/CLI.hpp>

#include <iostream>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    CLI::App app { "Renders the KOBAR Dazov Rorad editor at its fixed 1252 x 660 size into a PNG, after "
                   "running audio through the processor so its meters and scope show activity.",
                   "rorad-snapshot" };
    std::string out, input, preset = "Lead Vocals: Pop Lead";
    double seconds = 6.0;
    app.add_option ("OUT", out, "PNG file to write")->required();
    app.add_option ("--input", input, "Audio to feed (WAV, AIFF or FLAC); default: silence");
    app.add_option ("--preset", preset, "Factory preset, by index, \"Category: Name\" or name")->capture_default_str();
    app.add_option ("--seconds", seconds, "How much of the audio to run before the picture is taken")->capture_default_str();
    CLI11_PARSE (app, argc, argv);

    VoxProcessor processor;
    juce::StringArray warnings;
    if (auto error = render::applySettings (processor, juce::String (preset), {}, warnings); error.isNotEmpty())
    {
        std::cerr << "rorad-snapshot: " << error << std::endl;
        return 1;
    }

    std::unique_ptr<juce::AudioFormatReader> reader;
    if (! input.empty())
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        reader.reset (formats.createReaderFor (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (input))));
        if (reader == nullptr)
        {
            std::cerr << "rorad-snapshot: cannot read \"" << input << "\" as audio" << std::endl;
            return 1;
        }
    }
    const double rate = reader != nullptr ? reader->sampleRate : 48000.0;
    const int channels = reader != nullptr ? (int) std::min (2u, reader->numChannels) : 2;
    juce::AudioProcessor::BusesLayout layout;
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);

    constexpr int kBlock = 512;
    processor.prepareToPlay (rate, kBlock);
    std::unique_ptr<VoxEditor> editor (dynamic_cast<VoxEditor*> (processor.createEditorIfNeeded()));

    // Audio and editor ticks interleaved as in a host: one tick per 33 ms of audio.
    juce::AudioBuffer<float> buffer (channels, kBlock);
    juce::MidiBuffer midi;
    const auto total = (juce::int64) (seconds * rate);
    const auto tickEvery = (juce::int64) (VoxEditor::kTickMs * rate / 1000.0);
    juce::int64 nextTick = tickEvery;
    for (juce::int64 pos = 0; pos < total; pos += kBlock)
    {
        buffer.clear();
        if (reader != nullptr)
            reader->read (&buffer, 0, kBlock, pos % std::max<juce::int64> (1, reader->lengthInSamples), true, channels > 1);
        processor.processBlock (buffer, midi);
        if (pos >= nextTick)
        {
            editor->timerCallback();
            nextTick += tickEvery;
        }
    }
    editor->timerCallback();

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (out));
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::cerr << "rorad-snapshot: cannot write \"" << out << "\"" << std::endl;
        return 1;
    }
    std::cout << "wrote " << file.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    editor.reset();
    return 0;
}
