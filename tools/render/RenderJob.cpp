// Offline rendering through the plug-in's own processor.
#include "RenderJob.h"
#include "Loudness.h"

#include "processor/PluginProcessor.h"

#include <FLAC/stream_decoder.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <unistd.h>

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

// A file's bytes for its reader, noting a read that comes back short of what the file held when
// it was opened. The readers fill what they could not read with zeros and carry on, so a file
// cut short by another program during the render would otherwise turn into silence.
class CheckedFileInput final : public juce::InputStream
{
public:
    explicit CheckedFileInput (const juce::File& file) : in (file), size (in.openedOk() ? in.getTotalLength() : 0) {}

    bool openedOk() const { return in.openedOk(); }
    bool readFailed() const { return failed; }

    juce::int64 getTotalLength() override { return in.getTotalLength(); }
    bool isExhausted() override { return in.isExhausted(); }
    juce::int64 getPosition() override { return in.getPosition(); }
    bool setPosition (juce::int64 position) override { return in.setPosition (position); }
    int read (void* destination, int bytes) override
    {
        const auto from = in.getPosition();
        const int got = std::max (in.read (destination, bytes), 0); // an error reads nothing
        if (got < bytes && from + got < size)
            failed = true;
        return got;
    }

private:
    juce::FileInputStream in;
    const juce::int64 size;
    bool failed = false;
};

// The reader of the first format that takes the file by its name and then by its content (as
// the format manager chooses), reading through a CheckedFileInput.
struct Source
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioFormat* format = nullptr;
    const CheckedFileInput* input = nullptr; // owned by the reader
};

Source openSource (juce::AudioFormatManager& formats, const juce::File& file)
{
    for (auto* format : formats)
        if (format->canHandleFile (juce::File (shownPath (file)))) // by the name the user gave
            if (auto input = std::make_unique<CheckedFileInput> (file); input->openedOk())
                if (auto* reader = format->createReaderFor (input.get(), false))
                    return {std::unique_ptr<juce::AudioFormatReader> (reader), format, input.release()};
    return {};
}

// Where the audio data of a WAV or AIFF file starts, after its chunk's header; -1 when it has none.
juce::int64 dataStart (const juce::File& file, bool aiff)
{
    juce::FileInputStream in (file);
    const auto size = in.getTotalLength();
    juce::uint8 header[16];
    for (juce::int64 position = 12; in.openedOk() && position + 8 <= size;)
    {
        if (!in.setPosition (position) || in.read (header, 8) != 8)
            return -1;
        const auto length =
            aiff ? juce::ByteOrder::bigEndianInt (header + 4) : juce::ByteOrder::littleEndianInt (header + 4);
        if (std::memcmp (header, aiff ? "SSND" : "data", 4) == 0)
        {
            if (!aiff)
                return position + 8;
            // An AIFF's sound data chunk starts with the offset of the first frame.
            return in.read (header + 8, 8) == 8 ? position + 16 + juce::ByteOrder::bigEndianInt (header + 8) : -1;
        }
        position += 8 + (juce::int64)length + (length & 1);
    }
    return -1;
}

// True when the bytes of `file` from `position` to its end are whole chunks (a four-character
// id and a size, in the file's byte order), as a header's other chunks after the audio are.
bool onlyChunksFrom (const juce::File& file, juce::int64 position, bool bigEndian)
{
    juce::FileInputStream in (file);
    const auto size = in.getTotalLength();
    while (in.openedOk() && position + 8 <= size)
    {
        juce::uint8 header[8];
        if (!in.setPosition (position) || in.read (header, 8) != 8)
            return false;
        if (!std::all_of (header, header + 4, [] (juce::uint8 c) { return c >= 0x20 && c < 0x7f; }))
            return false;
        const auto length =
            bigEndian ? juce::ByteOrder::bigEndianInt (header + 4) : juce::ByteOrder::littleEndianInt (header + 4);
        position += 8 + (juce::int64)length + (length & 1);
    }
    return position == size || position == size + 1; // a last pad byte may be missing
}

// The frames a FLAC file's audio frames hold, decoded to the end: a file cut short keeps the
// length its stream header announces, and the framework's reader gives zeros for what is missing.
juce::int64 flacFramesHeld (const juce::File& file)
{
    std::unique_ptr<FLAC__StreamDecoder, void (*) (FLAC__StreamDecoder*)> decoder (FLAC__stream_decoder_new(),
                                                                                   FLAC__stream_decoder_delete);
    juce::int64 frames = 0;
    const auto written =
        [] (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[], void* counted)
    {
        *static_cast<juce::int64*> (counted) += frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    const auto error = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};
    if (decoder == nullptr ||
        FLAC__stream_decoder_init_file (decoder.get(), file.getFullPathName().toRawUTF8(), written, nullptr, error,
                                        &frames) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return -1;
    FLAC__stream_decoder_process_until_end_of_stream (decoder.get());
    return frames;
}

// The frames the file really holds, where its header says otherwise, with a warning. A header
// written before the recording ended (a cut-short or streamed file) can promise more than
// follows it, or announce less (even none) than the audio running to the end of the file; for
// uncompressed files the data ends where the file does, unless other chunks follow it. Then the
// reader is told the real length.
juce::int64 framesInFile (Source& source, const juce::File& file, juce::StringArray& warnings)
{
    auto& reader = *source.reader;
    const bool aiff = dynamic_cast<juce::AiffAudioFormat*> (source.format) != nullptr;
    const bool uncompressed = aiff || dynamic_cast<juce::WavAudioFormat*> (source.format) != nullptr;
    const auto frameBytes = (juce::int64) (reader.numChannels * reader.bitsPerSample / 8);
    const auto start = uncompressed && frameBytes > 0 ? dataStart (file, aiff) : -1;
    const bool flac = dynamic_cast<juce::FlacAudioFormat*> (source.format) != nullptr;
    if (start < 0 && !flac)
        return reader.lengthInSamples;

    const auto size = file.getSize();
    const auto held = flac ? flacFramesHeld (file) : std::max<juce::int64> (0, (size - start) / frameBytes);
    const auto announcedEnd = start + reader.lengthInSamples * frameBytes;
    const auto seconds = [&reader] (juce::int64 frames)
    { return juce::String ((double)frames / reader.sampleRate, 2) + " s"; };
    const auto name = "\"" + shownName (file) + "\"";
    if (held >= 0 && held < reader.lengthInSamples)
    {
        warnings.add (name + " holds " + seconds (held) + " of audio but its header announces " +
                      seconds (reader.lengthInSamples) + " (cut short?); rendering the " + seconds (held));
        return held;
    }
    if (!flac && size - announcedEnd >= frameBytes &&
        !onlyChunksFrom (file, announcedEnd + ((announcedEnd - start) & 1), aiff))
    {
        warnings.add (name + "'s header announces " + seconds (reader.lengthInSamples) + " of audio but " +
                      seconds (held) + " follow it to the end of the file (a header never finished?); rendering the " +
                      seconds (held));
        reader.lengthInSamples = held;
        return held;
    }
    return reader.lengthInSamples;
}
} // namespace

namespace
{
// The descriptors' paths and how the user named what they reach; added to while the command
// line is read, before any render starts.
std::vector<std::pair<juce::String, juce::String>>& aliases()
{
    static std::vector<std::pair<juce::String, juce::String>> list;
    return list;
}

juce::String aliasOf (const std::string& path, int flags, const std::string& shownAs)
{
#ifdef O_PATH
    const int fd = ::open (path.c_str(), flags | O_PATH | O_CLOEXEC);
#else // no descriptor paths to reach a file by (macOS): only names that are valid UTF-8 open
    const int fd = -1;
    juce::ignoreUnused (flags);
#endif
    if (fd < 0)
        return {};
    const auto alias = "/proc/self/fd/" + juce::String (fd);
    aliases().emplace_back (alias, textOfBytes (shownAs));
    return alias;
}
} // namespace

juce::String textOfBytes (const std::string& bytes)
{
    juce::String text;
    for (size_t i = 0; i < bytes.size();)
    {
        const auto lead = (juce::uint8)bytes[i];
        const size_t length = lead < 0x80         ? 1
                              : (lead >> 5) == 6  ? 2
                              : (lead >> 4) == 14 ? 3
                              : (lead >> 3) == 30 ? 4
                                                  : 0;
        if (length > 0 && i + length <= bytes.size() &&
            juce::CharPointer_UTF8::isValidString (bytes.data() + i, (int)length))
        {
            text += juce::String::fromUTF8 (bytes.data() + i, (int)length);
            i += length;
        }
        else
        {
            text += (juce::juce_wchar)0xfffd;
            ++i;
        }
    }
    return text;
}

juce::String fileFromArgument (const std::string& path, bool forWriting, juce::File& file)
{
    const auto text = textOfBytes (path);
    file = juce::File::getCurrentWorkingDirectory().getChildFile (text);
    if (text.toStdString() == path)
        return {};

    // The absolute path, for what is shown; the folder and the last part, by their bytes.
    std::error_code ec;
    const auto absolute = path.front() == '/' ? path : std::filesystem::current_path (ec).string() + "/" + path;
    const auto slash = absolute.find_last_of ('/');
    const auto folder = slash == 0 ? std::string ("/") : absolute.substr (0, slash);
    const auto name = absolute.substr (slash + 1);
    if (textOfBytes (name).toStdString() == name)
    {
        if (const auto alias = aliasOf (folder, O_DIRECTORY, folder); alias.isNotEmpty())
            file = juce::File (alias).getChildFile (juce::String::fromUTF8 (name.data(), (int)name.size()));
        return {};
    }
    if (forWriting)
        return "cannot write \"" + file.getFullPathName() + "\": its name is not valid UTF-8";
    if (const auto alias = aliasOf (absolute, 0, absolute); alias.isNotEmpty())
        file = juce::File (alias);
    return {};
}

juce::String shownPath (const juce::File& file)
{
    const auto path = file.getFullPathName();
    for (const auto& [alias, shown] : aliases())
        if (path == alias || path.startsWith (alias + "/"))
            return shown + path.substring (alias.length());
    return path;
}

juce::String shownName (const juce::File& file) { return shownPath (file).fromLastOccurrenceOf ("/", false, false); }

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
        return "cannot write \"" + shownPath (output) + "\": it is a folder";
    if (input != juce::File() && isSameFile (input, output))
        return "the output would overwrite the input \"" + shownPath (input) + "\"";
    if (!output.getParentDirectory().isDirectory())
        return "cannot write \"" + shownPath (output) + "\": its folder does not exist";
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

// Opens an input a render or a learn reads, refusing what the strip cannot take. Returns an
// error, or "" with `source` open.
juce::String openInput (juce::AudioFormatManager& formats, const juce::File& input, Source& source)
{
    if (!input.existsAsFile())
        return "cannot read \"" + shownPath (input) + "\": no such file";
    source = openSource (formats, input);
    if (source.reader == nullptr)
    {
        if (!input.hasReadAccess())
            return "cannot read \"" + shownPath (input) + "\": permission denied";
        return "\"" + shownPath (input) + "\" is not a WAV, AIFF or FLAC file";
    }
    const auto rate = source.reader->sampleRate;
    const auto channels = (int)source.reader->numChannels;
    if (rate < kMinSampleRate || rate > kMaxSampleRate)
        return "unsupported sample rate " + juce::String (rate) + " Hz (8000 to 384000 Hz)";
    if (channels != 1 && channels != 2)
        return "unsupported channel count " + juce::String (channels) + " (mono or stereo)";
    return {};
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

// Writes a block as the file holds it. A float file takes the samples as they are. For an integer
// file the framework's saturating conversion is made here, so that what is written is known:
// `block` is left holding the written values, and `clipped` counts the samples that lost more
// than one step of the format (those beyond full scale).
bool writeBlock (juce::AudioFormatWriter& writer, juce::AudioBuffer<float>& block, int n, std::vector<int>& scratch,
                 juce::int64& clipped)
{
    if (writer.isFloatingPoint())
        return writer.writeFromAudioSampleBuffer (block, 0, n);
    const int bits = writer.getBitsPerSample();
    const double step = std::ldexp (1.0, 1 - bits);
    const int* channels[3] = {};
    scratch.resize ((size_t)(block.getNumChannels() * n));
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
    {
        auto* ints = scratch.data() + ch * n;
        auto* samples = block.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
        {
            // As AudioFormatWriter::writeFromFloatArrays converts; the writer keeps the top bits.
            const double x = samples[i];
            constexpr auto top = std::numeric_limits<int>::max(), bottom = std::numeric_limits<int>::min();
            ints[i] = x <= -1.0 ? bottom : x >= 1.0 ? top : juce::roundToInt (top * x);
            const double written = (double)(ints[i] >> (32 - bits)) * step;
            if (std::abs (written - x) > step)
                ++clipped;
            samples[i] = (float)written;
        }
        channels[ch] = ints;
    }
    return writer.write (channels, n);
}

// Returns an error message: empty when the pass ran to the end, kWriteFailed, kInterrupted or
// why the input could not be read.
const juce::String kWriteFailed = "write failed";

juce::String runPass (const Source& source, const Options& options, Summary& s, const Pass& pass,
                      const Progress& progress)
{
    juce::AudioBuffer<float> buffer (s.channels, options.blockSize);
    std::vector<int> scratch;
    juce::MidiBuffer midi;
    bool anyRide = false;
    const int pointLength = (int)(0.02 * s.sampleRate);
    juce::int64 position = 0;

    while (position < s.frames)
    {
        const int n = (int)std::min<juce::int64> (options.blockSize, s.frames - position);
        buffer.setSize (s.channels, n, false, false, true);
        if (!source.reader->read (&buffer, 0, n, position, true, s.channels > 1) || source.input->readFailed())
            return "reading \"" + shownPath (options.input) + "\" failed at " +
                   juce::String ((double)position / s.sampleRate, 2) +
                   " s (was it cut short or changed during the render?)";
        if (pass.input != nullptr)
            pass.input->add (buffer.getArrayOfReadPointers(), n);

        pass.processor.processBlock (buffer, midi);
        if (pass.gain != 1.0f)
            buffer.applyGain (pass.gain);

        if (pass.writer != nullptr && !writeBlock (*pass.writer, buffer, n, scratch, s.clippedSamples))
            return kWriteFailed;
        pass.output.add (buffer.getArrayOfReadPointers(), n);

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
        return failed ("cannot read \"" + shownPath (options.input) + "\": no such file");
    if (auto error = checkOutput (options.output, options.input); error.isNotEmpty())
        return failed (error);
    if (options.blockSize < 1 || options.blockSize > kMaxBlockSize)
        return failed ("--block must be between 1 and " + juce::String (kMaxBlockSize));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    Source source;
    if (auto error = openInput (formats, options.input, source); error.isNotEmpty())
        return failed (error);
    s.sampleRate = source.reader->sampleRate;
    s.channels = (int)source.reader->numChannels;
    s.frames = framesInFile (source, options.input, s.warnings);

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
            return failed ("cannot write \"" + shownPath (options.output) + "\"");
        juce::WavAudioFormat wav;
        writer.reset (wav.createWriterFor (stream.get(), s.sampleRate, (unsigned)s.channels,
                                           options.floatOutput ? 32 : 24, {}, 0));
        if (writer == nullptr)
            return failed ("cannot write a WAV file with these settings");
        file = stream.release();
    }
    const auto passFailed = [&] (const juce::String& why) {
        return failed (why == kWriteFailed ? "writing \"" + shownPath (options.output) + "\" failed (disk full?)"
                                           : why);
    };

    Loudness inLoudness (s.channels, s.sampleRate, true), outLoudness (s.channels, s.sampleRate, true);
    if (options.target)
    {
        // A measuring pass, the gain from what it measured, then the written pass on a fresh
        // processor: the strip's output is the same both times, only scaled.
        Loudness strip (s.channels, s.sampleRate, true);
        if (auto why =
                runPass (source, options, s, {*processor, 1.0f, &inLoudness, strip, nullptr, true, 0.0, 0.5}, progress);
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
        if (auto why = runPass (source, options, s,
                                {*processor, gain, nullptr, outLoudness, writer.get(), false, 0.5, 0.5}, progress);
            why.isNotEmpty())
            return passFailed (why);
    }
    else if (auto why = runPass (source, options, s,
                                 {*processor, 1.0f, &inLoudness, outLoudness, writer.get(), true, 0.0, 1.0}, progress);
             why.isNotEmpty())
        return passFailed (why);

    // The header with the final length and the last buffered data go out here and are checked;
    // the writer's destructor only repeats the same header.
    if (!writer->flush() || !writtenCompletely (*file))
        return passFailed (kWriteFailed);
    writer.reset();
    if (!temporary.overwriteTargetFileWithTemporary())
        return failed ("cannot move the finished file to \"" + shownPath (options.output) + "\"");

    s.input = inLoudness.measures();
    s.output = outLoudness.measures();
    if (s.clippedSamples > 0)
        s.warnings.add (juce::String (s.clippedSamples) +
                        " samples clipped at 0 dBFS in the 24-bit output; --float keeps "
                        "them as they are, or bring the level down with --target-lufs or a lower output setting");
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
    text << "  clipped       " << juce::String (s.clippedSamples)
         << (s.clippedSamples == 1 ? " sample\n" : " samples\n") << "  Leveler ride  " << db (s.rideMinDb) << " .. "
         << db (s.rideMaxDb) << " dB\n"
         << "  De-Ess        " << reduction (s.deEss) << "\n"
         << "  Compressor    " << reduction (s.comp) << "\n"
         << "  De-Breath     " << reduction (s.breath) << "\n";
    return text;
}
juce::String readWhole (const juce::File& input, juce::AudioBuffer<float>& audio, double& rate,
                        juce::StringArray& warnings)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    Source source;
    if (auto error = openInput (formats, input, source); error.isNotEmpty())
        return error;
    const auto frames = framesInFile (source, input, warnings);
    constexpr juce::int64 kLongest = std::numeric_limits<int>::max();
    if (frames > kLongest)
        return "\"" + shownPath (input) + "\" is too long to learn from";
    rate = source.reader->sampleRate;
    audio.setSize ((int)source.reader->numChannels, (int)frames);
    if (!source.reader->read (&audio, 0, (int)frames, 0, true, audio.getNumChannels() > 1) ||
        source.input->readFailed())
        return "reading \"" + shownPath (input) + "\" failed";
    return {};
}
} // namespace render
