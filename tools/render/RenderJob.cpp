// Offline rendering through the plug-in's own processor.
#include "RenderJob.h"
#include "Loudness.h"

#include "processor/PluginProcessor.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace render
{
namespace
{
bool parseNumber (const juce::String& text, float& value)
{
    const auto t = text.trim();
    if (t.isEmpty())
        return false;
    const auto* start = t.toRawUTF8();
    char* end = nullptr;
    const double v = std::strtod (start, &end);
    if (end == start || *end != '\0' || !std::isfinite (v))
        return false;
    value = (float)v;
    return true;
}

juce::String rangeText (const juce::RangedAudioParameter& p)
{
    const auto& r = p.getNormalisableRange();
    return juce::String (r.start) + " .. " + juce::String (r.end);
}

Result failed (const juce::String& message)
{
    Result r;
    r.error = message;
    return r;
}

// The frames the file really holds. A header written before the recording ended (a cut-short or
// streamed file) can promise more than follows it. For uncompressed files the data ends where the
// file ends: a map of the data is clipped to the file, and cannot be made when no data follows
// the header at all.
juce::int64 framesInFile (const juce::AudioFormatManager& formats, const juce::AudioFormatReader& reader,
                          const juce::File& file)
{
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        if (auto* format = formats.getKnownFormat (i); format->getFormatName() == reader.getFormatName())
            if (std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format->createMemoryMappedReader (file));
                mapped != nullptr)
                return mapped->mapEntireFile() ? mapped->getMappedSection().getEnd() : 0;
    return reader.lengthInSamples;
}
} // namespace

bool isSameFile (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;
    std::error_code ec;
    return b.exists() &&
           std::filesystem::equivalent (a.getFullPathName().toStdString(), b.getFullPathName().toStdString(), ec);
}

juce::String checkOutput (const juce::File& output, const juce::File& input)
{
    if (output.isDirectory())
        return "cannot write \"" + output.getFullPathName() + "\": it is a folder";
    if (input != juce::File() && isSameFile (input, output))
        return "the output would overwrite the input \"" + input.getFullPathName() + "\"";
    if (!output.getParentDirectory().isDirectory())
        return "cannot write \"" + output.getFullPathName() + "\": its folder does not exist";
    return {};
}

bool writtenCompletely (juce::FileOutputStream& stream)
{
    // A short write (a full disk, a file-size limit) leaves the stream's status untouched, so the
    // file's size is checked as well.
    stream.flush();
    return stream.getStatus().wasOk() && stream.getFile().getSize() >= stream.getPosition();
}

void Reduction::add (float db)
{
    maxDb = std::max (maxDb, db);
    sumDb += db;
    ++points;
}

std::optional<int> findPreset (const VoxProcessor& processor, const juce::String& nameOrIndex)
{
    const auto& list = processor.bank.presets;
    const auto text = nameOrIndex.trim();
    if (text.containsOnly ("0123456789") && text.isNotEmpty())
    {
        const int index = text.getIntValue();
        if (text.length() <= 4 && index < (int)list.size())
            return index;
        return std::nullopt;
    }
    for (size_t i = 0; i < list.size(); ++i)
        if (text.equalsIgnoreCase (list[i].category + ": " + list[i].name) || text.equalsIgnoreCase (list[i].name))
            return (int)i;
    return std::nullopt;
}

juce::String applySettings (VoxProcessor& processor, const juce::String& preset,
                            const std::vector<std::pair<juce::String, juce::String>>& settings,
                            juce::StringArray& warnings)
{
    if (preset.isNotEmpty())
    {
        const auto index = findPreset (processor, preset);
        if (!index)
            return "unknown preset \"" + preset + "\" (see --list-presets)";
        processor.bank.load (*index);
    }

    for (const auto& [id, text] : settings)
    {
        auto* param = processor.parameters.getParameter (id);
        if (param == nullptr)
            return "unknown parameter id \"" + id + "\" (see --list-params)";

        float value = 0.0f;
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param);
            choice != nullptr && choice->choices.contains (text.trim()))
            value = (float)choice->choices.indexOf (text.trim());
        else if (!parseNumber (text, value))
            return "value \"" + text + "\" for " + id + " is not a number";

        const auto& range = param->getNormalisableRange();
        const float clamped = juce::jlimit (range.start, range.end, value);
        if (clamped != value)
            warnings.add (id + " = " + text + " is outside " + rangeText (*param) + "; using " +
                          juce::String (clamped));
        param->setValueNotifyingHost (param->convertTo0to1 (clamped));
    }
    return {};
}

namespace
{
// The processor as a host would set it up for this file: its layout, the settings, then prepared.
std::unique_ptr<VoxProcessor> makeProcessor (const Options& options, const Summary& s, juce::StringArray& warnings,
                                             juce::String& error)
{
    auto processor = std::make_unique<VoxProcessor>();
    const auto layout = s.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout);
    buses.outputBuses.add (layout);
    processor->setBusesLayout (buses);

    // Settings first, then prepare: the render starts at its settings without any ramp.
    error = applySettings (*processor, options.preset, options.settings, warnings);
    if (error.isNotEmpty())
        return nullptr;
    processor->setRateAndBufferSizeDetails (s.sampleRate, options.blockSize);
    processor->prepareToPlay (s.sampleRate, options.blockSize);
    return processor;
}

// One run of the whole file through a freshly prepared processor, with a constant gain after it.
struct Pass
{
    VoxProcessor& processor;
    float gain = 1.0f;
    Loudness* input = nullptr;                 // measures the input when set
    Loudness& output;                          // measures what the pass produces
    juce::AudioFormatWriter* writer = nullptr; // writes it when set
    bool collectStages = false;                // takes the stage figures from the scope's history
    double progressStart = 0.0, progressSpan = 1.0;
};

// Returns an error message: empty when the pass ran to the end, kWriteFailed or kInterrupted.
const juce::String kWriteFailed = "write failed";

juce::String runPass (juce::AudioFormatReader& reader, const Options& options, Summary& s, const Pass& pass,
                      const Progress& progress)
{
    juce::AudioBuffer<float> buffer (s.channels, options.blockSize);
    juce::MidiBuffer midi;
    bool anyRide = false;
    const int pointLength = (int)(0.02 * s.sampleRate);
    juce::int64 position = 0;

    while (position < s.frames)
    {
        const int n = (int)std::min<juce::int64> (options.blockSize, s.frames - position);
        buffer.setSize (s.channels, n, false, false, true);
        reader.read (&buffer, 0, n, position, true, s.channels > 1);
        if (pass.input != nullptr)
            pass.input->add (buffer.getArrayOfReadPointers(), n);

        pass.processor.processBlock (buffer, midi);
        if (pass.gain != 1.0f)
            buffer.applyGain (pass.gain);

        pass.output.add (buffer.getArrayOfReadPointers(), n);
        if (pass.writer != nullptr && !pass.writer->writeFromAudioSampleBuffer (buffer, 0, n))
            return kWriteFailed;

        // The history points this block finished, oldest first.
        const auto newPoints = (int)((position + n) / pointLength - position / pointLength);
        const int write = pass.processor.historyWrite.load();
        for (int k = pass.collectStages ? newPoints : 0; k > 0; --k)
        {
            const auto slot = (size_t)((write - k + 720) % 360);
            const float ride = pass.processor.historyLeveler[slot];
            s.rideMinDb = anyRide ? std::min (s.rideMinDb, ride) : ride;
            s.rideMaxDb = anyRide ? std::max (s.rideMaxDb, ride) : ride;
            anyRide = true;
            s.deEss.add (pass.processor.historyDeEss[slot]);
            s.comp.add (pass.processor.historyComp[slot]);
            s.breath.add (pass.processor.historyBreath[slot]);
        }

        position += n;
        if (progress && !progress (pass.progressStart + pass.progressSpan * (double)position / (double)s.frames))
            return kInterrupted;
    }
    return {};
}
} // namespace

std::vector<std::pair<juce::String, juce::String>> settingsOf (VoxProcessor& processor)
{
    std::vector<std::pair<juce::String, juce::String>> values;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            values.emplace_back (
                ranged->paramID,
                valueText (*ranged, processor.parameters.getRawParameterValue (ranged->paramID)->load()));
    return values;
}

juce::String valueText (const juce::RangedAudioParameter& parameter, float value)
{
    // A value set from text goes through the parameter's normalised range, which can move it by
    // a rounding step: the text is the shortest that lands on `value` again.
    char text[64] = {};
    for (int decimals = 0; decimals <= 9; ++decimals)
    {
        std::snprintf (text, sizeof (text), "%.*f", decimals, (double)value);
        if (const auto v = (float)std::strtod (text, nullptr);
            parameter.convertFrom0to1 (parameter.convertTo0to1 (v)) == value)
            return juce::String (text) == "-0" ? juce::String ("0") : juce::String (text);
    }
    const auto end = std::to_chars (text, text + sizeof (text) - 1, value).ptr;
    return juce::String (text, (size_t)(end - text));
}

Result run (const Options& options, const Progress& progress)
{
    Result result;
    auto& s = result.summary;

    if (!options.input.existsAsFile())
        return failed ("cannot read \"" + options.input.getFullPathName() + "\": no such file");
    if (auto error = checkOutput (options.output, options.input); error.isNotEmpty())
        return failed (error);
    if (options.blockSize < 1 || options.blockSize > kMaxBlockSize)
        return failed ("--block must be between 1 and " + juce::String (kMaxBlockSize));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (options.input));
    if (reader == nullptr)
    {
        if (!options.input.hasReadAccess())
            return failed ("cannot read \"" + options.input.getFullPathName() + "\": permission denied");
        return failed ("\"" + options.input.getFullPathName() + "\" is not a WAV, AIFF or FLAC file");
    }

    s.sampleRate = reader->sampleRate;
    s.channels = (int)reader->numChannels;
    s.frames = framesInFile (formats, *reader, options.input);
    if (s.sampleRate < kMinSampleRate || s.sampleRate > kMaxSampleRate)
        return failed ("unsupported sample rate " + juce::String (s.sampleRate) + " Hz (8000 to 384000 Hz)");
    if (s.channels != 1 && s.channels != 2)
        return failed ("unsupported channel count " + juce::String (s.channels) + " (mono or stereo)");
    if (s.frames < reader->lengthInSamples)
    {
        const auto held = juce::String ((double)s.frames / s.sampleRate, 2) + " s";
        s.warnings.add ("\"" + options.input.getFileName() + "\" holds " + held +
                        " of audio but its header announces " +
                        juce::String ((double)reader->lengthInSamples / s.sampleRate, 2) +
                        " s (cut short?); rendering the " + held);
    }

    juce::String error;
    auto processor = makeProcessor (options, s, s.warnings, error);
    if (processor == nullptr)
        return failed (error);
    if (const auto index = findPreset (*processor, options.preset); index && options.preset.isNotEmpty())
        s.preset = processor->getProgramName (*index);
    s.applied = settingsOf (*processor);

    juce::TemporaryFile temporary (options.output);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::FileOutputStream* file = nullptr; // owned by the writer
    {
        auto stream = temporary.getFile().createOutputStream();
        if (stream == nullptr)
            return failed ("cannot write \"" + options.output.getFullPathName() + "\"");
        juce::WavAudioFormat wav;
        writer.reset (wav.createWriterFor (stream.get(), s.sampleRate, (unsigned)s.channels,
                                           options.floatOutput ? 32 : 24, {}, 0));
        if (writer == nullptr)
            return failed ("cannot write a WAV file with these settings");
        file = stream.release();
    }
    const auto passFailed = [&] (const juce::String& why)
    {
        return failed (
            why == kInterrupted ? why : "writing \"" + options.output.getFullPathName() + "\" failed (disk full?)");
    };

    Loudness inLoudness (s.channels, s.sampleRate, true), outLoudness (s.channels, s.sampleRate, true);
    if (options.target)
    {
        // A measuring pass, the gain from what it measured, then the written pass on a fresh
        // processor: the strip's output is the same both times, only scaled.
        Loudness strip (s.channels, s.sampleRate, true);
        if (auto why = runPass (*reader, options, s, {*processor, 1.0f, &inLoudness, strip, nullptr, true, 0.0, 0.5},
                                progress);
            why.isNotEmpty())
            return passFailed (why);
        s.target = targetGain (strip.measures(), *options.target);
        if (s.target->warning.isNotEmpty())
            s.warnings.add (s.target->warning);
        else if (s.target->ceilingBinds)
            s.warnings.add ("the true-peak ceiling of " + juce::String (options.target->truePeakMaxDb, 1) +
                            " dBTP leaves the output " + juce::String (s.target->missedLu, 1) +
                            " LU below the target of " + juce::String (options.target->lufs, 1) + " LUFS");
        juce::StringArray again; // the first processor already reported these
        processor = makeProcessor (options, s, again, error);
        const auto gain = (float)juce::Decibels::decibelsToGain (s.target->gainDb, -1000.0);
        if (auto why = runPass (*reader, options, s,
                                {*processor, gain, nullptr, outLoudness, writer.get(), false, 0.5, 0.5}, progress);
            why.isNotEmpty())
            return passFailed (why);
    }
    else if (auto why = runPass (*reader, options, s,
                                 {*processor, 1.0f, &inLoudness, outLoudness, writer.get(), true, 0.0, 1.0}, progress);
             why.isNotEmpty())
        return passFailed (why);

    // The header with the final length and the last buffered data go out here and are checked;
    // the writer's destructor only repeats the same header.
    if (!writer->flush() || !writtenCompletely (*file))
        return passFailed (kWriteFailed);
    writer.reset();
    if (!temporary.overwriteTargetFileWithTemporary())
        return failed ("cannot move the finished file to \"" + options.output.getFullPathName() + "\"");

    s.input = inLoudness.measures();
    s.output = outLoudness.measures();
    return result;
}

juce::String describePresets()
{
    VoxProcessor processor;
    juce::String text;
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        text << juce::String (i).paddedLeft (' ', 2) << "  " << processor.getProgramName (i) << "\n";
    return text;
}

juce::String describeParameters()
{
    VoxProcessor processor;
    std::vector<juce::StringArray> rows{{"id", "name", "range", "default", "unit"}};
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        juce::String range = rangeText (*ranged);
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (ranged))
            range = "0 .. " + juce::String (choice->choices.size() - 1) + " (" + choice->choices.joinIntoString (", ") +
                    ")";
        else if (dynamic_cast<juce::AudioParameterBool*> (ranged) != nullptr)
            range = "0 .. 1 (Off, On)";
        rows.push_back ({ranged->paramID, ranged->getName (64), range, ranged->getText (ranged->getDefaultValue(), 32),
                         ranged->getLabel()});
    }

    // Each column as wide as its widest entry, and two spaces between columns.
    std::vector<int> widths (5, 0);
    for (const auto& row : rows)
        for (int c = 0; c < row.size(); ++c)
            widths[(size_t)c] = std::max (widths[(size_t)c], row[c].length());
    juce::String text;
    for (const auto& row : rows)
    {
        juce::String line;
        for (int c = 0; c < row.size(); ++c)
            line << (c + 1 < row.size() ? row[c].paddedRight (' ', widths[(size_t)c] + 2) : row[c]);
        text << line.trimEnd() << "\n";
    }
    return text;
}

juce::String formatSummary (const Summary& s)
{
    auto db = [] (double v) { return juce::String (v, 1); };
    auto lufs = [&] (double v) { return std::isfinite (v) ? db (v) + " LUFS" : juce::String ("silent"); };
    auto reduction = [&] (const Reduction& r)
    { return "max " + db (r.maxDb) + " dB, mean " + db (r.meanDb()) + " dB"; };
    juce::String text;
    text << "  length        " << juce::String ((double)s.frames / s.sampleRate, 2) << " s, " << s.channels
         << (s.channels == 1 ? " channel, " : " channels, ") << juce::String (s.sampleRate, 0) << " Hz\n"
         << "  peak          in " << db (s.inputPeakDb()) << " dBFS, out " << db (s.outputPeakDb()) << " dBFS\n"
         << "  true peak     in " << db (s.input.truePeakDb) << " dBTP, out " << db (s.output.truePeakDb) << " dBTP\n"
         << "  loudness      in " << lufs (s.inputLufs()) << ", out " << lufs (s.outputLufs()) << "\n"
         << "  range         in " << db (s.input.rangeLu) << " LU, out " << db (s.output.rangeLu) << " LU\n";
    if (s.target)
        text << "  target gain   " << (s.target->gainDb >= 0.0 ? "+" : "") << db (s.target->gainDb) << " dB"
             << (s.target->ceilingBinds
                     ? ", held by the true-peak ceiling: " + db (s.target->missedLu) + " LU below the target"
                     : juce::String())
             << "\n";
    text << "  Leveler ride  " << db (s.rideMinDb) << " .. " << db (s.rideMaxDb) << " dB\n"
         << "  De-Ess        " << reduction (s.deEss) << "\n"
         << "  Compressor    " << reduction (s.comp) << "\n"
         << "  De-Breath     " << reduction (s.breath) << "\n";
    return text;
}
} // namespace render
