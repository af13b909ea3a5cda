// Offline rendering through the plug-in's own processor.
#include "RenderJob.h"
#include "Loudness.h"

#include "presets/PresetFile.h"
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
    return presets::findFactory (processor.bank.presets, nameOrIndex);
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
        if (auto error = presets::readValue (*param, text, value); error.isNotEmpty())
            return error;

        const auto& range = param->getNormalisableRange();
        const float clamped = juce::jlimit (range.start, range.end, value);
        if (clamped != value)
            warnings.add (id + " = " + text + " is outside " + presets::rangeText (*param) + "; using " +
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
    Limiter* limiter = nullptr; // after the gain, when set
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
    juce::AudioBuffer<float> limited (
        s.channels, pass.limiter != nullptr ? std::max (options.blockSize, pass.limiter->latency()) : 0);
    const auto emit = [&] (juce::AudioBuffer<float>& block, int frames)
    {
        if (frames == 0)
            return true;
        if (pass.writer != nullptr && !writeBlock (*pass.writer, block, frames, scratch, s.clippedSamples))
            return false;
        pass.output.add (block.getArrayOfReadPointers(), frames);
        return true;
    };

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

        if (pass.limiter != nullptr)
        {
            const int ready =
                pass.limiter->process (buffer.getArrayOfReadPointers(), n, limited.getArrayOfWritePointers());
            if (!emit (limited, ready))
                return kWriteFailed;
        }
        else if (!emit (buffer, n))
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
    if (pass.limiter != nullptr && !emit (limited, pass.limiter->finish (limited.getArrayOfWritePointers())))
        return kWriteFailed;
    return {};
}

// How a render that writes more than once reaches its output file.
struct Writes
{
    std::function<juce::String()> open; // starts the file afresh; returns why it could not
    std::function<bool()> close;        // finishes it; false when not all of it was written
    std::unique_ptr<juce::AudioFormatWriter>& writer;
};

// The limiter's ceiling lies this far under the one the file must keep, because the gain's own
// movement and the quantisation of the written samples can lift the true peak a little.
constexpr double kLimitMarginDb = 0.01;

// With --limit: a measuring pass, then written passes with the limiter after the gain until the
// file measures on the target (when there is one) and at or under the ceiling. A pass where the
// ceiling does not bind runs without the limiter and writes what a render without --limit does.
juce::String runLimited (const Source& source, const Options& options, Summary& s, Loudness& input,
                         std::unique_ptr<VoxProcessor>& processor, const Writes& writes, const Progress& progress)
{
    const double ceilingDb = *options.limitCeilingDb;
    Loudness strip (s.channels, s.sampleRate, true);
    if (auto why = runPass (source, options, s, {*processor, 1.0f, &input, strip, nullptr, true, 0.0, 0.25}, progress);
        why.isNotEmpty())
        return why;
    const auto measured = strip.measures();

    double gainDb = 0.0;
    if (options.target)
    {
        if (auto why = checkLimitedGain (measured, options.target->lufs); why.isNotEmpty())
            return why;
        s.target = targetGain (measured, {options.target->lufs, std::numeric_limits<double>::infinity()});
        if (s.target->warning.isNotEmpty())
            s.warnings.add (s.target->warning);
        gainDb = s.target->gainDb;
    }
    const bool seekTarget = options.target && s.target->warning.isEmpty();
    const double firstGainDb = gainDb;
    bool limiting = measured.truePeakDb + gainDb > ceilingDb;
    double thresholdDb = ceilingDb - kLimitMarginDb;
    std::vector<LimitedPass> passes;
    LimiterFigures figures;
    figures.ceilingDb = ceilingDb;

    for (int pass = 0;; ++pass)
    {
        juce::StringArray again; // the first processor already reported these
        juce::String error;
        processor = makeProcessor (options, s, again, error);
        if (processor == nullptr)
            return error;
        if (auto why = writes.open(); why.isNotEmpty())
            return why;
        s.clippedSamples = 0;
        Loudness output (s.channels, s.sampleRate, true);
        std::optional<Limiter> limiter;
        if (limiting)
            limiter.emplace (s.channels, s.sampleRate, thresholdDb);
        const double start = 1.0 - 0.75 * std::ldexp (1.0, -pass), span = 0.75 * std::ldexp (1.0, -pass - 1);
        const auto gain = (float)juce::Decibels::decibelsToGain (gainDb, -1000.0);
        if (auto why = runPass (source, options, s,
                                {*processor, gain, nullptr, output, writes.writer.get(), false, start, span,
                                 limiter ? &*limiter : nullptr},
                                progress);
            why.isNotEmpty())
            return why;
        if (!writes.close())
            return kWriteFailed;

        s.output = output.measures();
        figures.passes = pass + 1;
        figures.maxReductionDb = limiter ? limiter->maxReductionDb() : 0.0;
        figures.reducedPercent =
            limiter ? 100.0 * (double)limiter->framesReduced() / (double)std::max<juce::int64> (1, limiter->framesOut())
                    : 0.0;
        const bool underCeiling = !(s.output.truePeakDb > ceilingDb);
        const double missedLu = seekTarget ? options.target->lufs - s.output.integratedLufs : 0.0;
        const bool onTarget = !limiter || std::abs (missedLu) <= kLimitToleranceLu;
        if (underCeiling && onTarget)
            break;
        if (pass + 1 == kLimitMaxPasses)
        {
            if (!underCeiling)
                s.warnings.add ("the limiter left a true peak of " + juce::String (s.output.truePeakDb, 2) +
                                " dBTP, over the ceiling of " + juce::String (ceilingDb, 1) + " dBTP");
            if (!onTarget)
                s.warnings.add ("with the limiter the output stays " + juce::String (missedLu, 1) +
                                " LU from the target of " + juce::String (options.target->lufs, 1) + " LUFS");
            break;
        }
        if (limiter && !underCeiling) // the gain's movement lifted a peak: a lower ceiling for the limiter
            thresholdDb -= s.output.truePeakDb - ceilingDb + kLimitMarginDb;
        if (limiter && seekTarget)
        {
            passes.push_back ({gainDb, s.output.integratedLufs});
            // Limiting that costs more loudness than this is the strip's work, not the limiter's:
            // the gain goes no further and the target is missed, with a warning.
            const double next = std::min (
                {nextLimitedGain (passes, options.target->lufs), firstGainDb + kHeavyLimitingDb, kLimitMaxGainDb});
            if (next == gainDb && underCeiling)
            {
                s.warnings.add ("with the limiter the output stays " + juce::String (missedLu, 1) +
                                " LU from the target of " + juce::String (options.target->lufs, 1) +
                                " LUFS: limiting costs it more loudness than " + juce::String (kHeavyLimitingDb, 0) +
                                " dB more gain gives back");
                break;
            }
            gainDb = next;
        }
        limiting = true;
    }

    if (s.target)
    {
        s.target->gainDb = gainDb;
        s.target->missedLu = seekTarget && options.target->lufs - s.output.integratedLufs > kLimitToleranceLu
                                 ? options.target->lufs - s.output.integratedLufs
                                 : 0.0;
    }
    if (figures.maxReductionDb > kHeavyLimitingDb)
        s.warnings.add ("the limiter took off up to " + juce::String (figures.maxReductionDb, 1) + " dB (more than " +
                        juce::String (kHeavyLimitingDb, 0) +
                        " dB): lower the peaks with the strip's own settings (Comp, De-Ess, Output) and leave the "
                        "limiter the last few dB");
    s.limiter = figures;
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
                presets::valueText (*ranged, processor.parameters.getRawParameterValue (ranged->paramID)->load()));
    return values;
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
    if (options.limitCeilingDb)
        if (auto why = checkLimitCeiling (*options.limitCeilingDb); why.isNotEmpty())
            return failed (why);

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
    if (options.userPreset.isNotEmpty())
        s.preset = options.userPreset;
    s.applied = settingsOf (*processor);

    juce::TemporaryFile temporary (options.output);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::FileOutputStream* file = nullptr; // owned by the writer
    // Starts the temporary file (again, for a render that writes more than once).
    const auto openWriter = [&]() -> juce::String
    {
        writer.reset();
        temporary.getFile().deleteFile();
        auto stream = temporary.getFile().createOutputStream();
        if (stream == nullptr)
            return "cannot write \"" + shownPath (options.output) + "\"";
        juce::WavAudioFormat wav;
        writer.reset (wav.createWriterFor (stream.get(), s.sampleRate, (unsigned)s.channels,
                                           options.floatOutput ? 32 : 24, {}, 0));
        if (writer == nullptr)
            return "cannot write a WAV file with these settings";
        file = stream.release();
        return {};
    };
    // The header with the final length and the last buffered data go out here and are checked;
    // the writer's destructor only repeats the same header.
    const auto closeWriter = [&]
    {
        const bool written = writer->flush() && writtenCompletely (*file);
        writer.reset();
        return written;
    };
    if (auto why = openWriter(); why.isNotEmpty())
        return failed (why);
    const auto passFailed = [&] (const juce::String& why) {
        return failed (why == kWriteFailed ? "writing \"" + shownPath (options.output) + "\" failed (disk full?)"
                                           : why);
    };

    Loudness inLoudness (s.channels, s.sampleRate, true), outLoudness (s.channels, s.sampleRate, true);
    if (options.limitCeilingDb)
    {
        if (auto why =
                runLimited (source, options, s, inLoudness, processor, {openWriter, closeWriter, writer}, progress);
            why.isNotEmpty())
            return passFailed (why);
    }
    else if (options.target || options.rmsTarget)
    {
        // A measuring pass, the gain from what it measured, then the written pass on a fresh
        // processor: the strip's output is the same both times, only scaled.
        Loudness strip (s.channels, s.sampleRate, true);
        if (auto why =
                runPass (source, options, s, {*processor, 1.0f, &inLoudness, strip, nullptr, true, 0.0, 0.5}, progress);
            why.isNotEmpty())
            return passFailed (why);
        s.target = options.rmsTarget ? rmsTargetGain (strip.measures(), *options.rmsTarget)
                                     : targetGain (strip.measures(), *options.target);
        if (s.target->warning.isNotEmpty())
            s.warnings.add (s.target->warning);
        else if (s.target->ceilingBinds && options.rmsTarget)
            s.warnings.add ("the sample-peak ceiling of " + juce::String (options.rmsTarget->samplePeakMaxDb, 1) +
                            " dBFS leaves the output " + juce::String (s.target->missedLu, 1) +
                            " dB below the RMS target of " + juce::String (options.rmsTarget->rmsDb, 1) + " dBFS");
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

    if (writer != nullptr && !closeWriter())
        return passFailed (kWriteFailed);
    if (!temporary.overwriteTargetFileWithTemporary())
        return failed ("cannot move the finished file to \"" + shownPath (options.output) + "\"");

    s.input = inLoudness.measures();
    if (!options.limitCeilingDb) // a limited render keeps the measures of the pass it wrote last
        s.output = outLoudness.measures();
    for (const auto delivery : options.checks)
        s.checks.push_back (check (delivery, s.output));
    if (s.clippedSamples > 0)
        s.warnings.add (juce::String (s.clippedSamples) +
                        " samples clipped at 0 dBFS in the 24-bit output; --float keeps "
                        "them as they are, or bring the level down with --target-lufs or a lower output setting");
    return result;
}

juce::String takeUserPreset (const presets::UserPresets& store, presets::Settings& settings, juce::String& key)
{
    const VoxProcessor processor;
    if (settings.preset.isEmpty() || presets::findFactory (processor.bank.presets, settings.preset))
        return {};
    juce::String error;
    const auto found = store.find (settings.preset, error);
    if (!found)
        return error.isNotEmpty() ? error : "unknown preset \"" + settings.preset + "\" (see --list-presets)";
    presets::Settings own;
    if (auto problem = presets::UserPresets::read (*found, processor.bank, own); problem.isNotEmpty())
        return "user preset \"" + found->key() + "\" (" + shownPath (found->file) + "): " + problem;
    own.values.insert (own.values.end(), settings.values.begin(), settings.values.end());
    settings = std::move (own);
    key = found->key();
    return {};
}

juce::String describePresets (const presets::UserPresets& store)
{
    VoxProcessor processor;
    juce::String text;
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        text << juce::String (i).paddedLeft (' ', 4) << "  " << processor.getProgramName (i) << "\n";
    for (const auto& preset : store.list (&processor.bank))
    {
        text << "user  " << preset.key();
        if (preset.problem.isNotEmpty())
            text << "  (cannot be loaded: " << preset.problem << ")";
        text << "\n";
    }
    return text;
}

juce::String describeParameters()
{
    VoxProcessor processor;
    std::vector<juce::StringArray> rows{{"id", "name", "range", "default", "unit"}};
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        juce::String range = presets::rangeText (*ranged);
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
             << (s.target->ceilingBinds && s.target->rms
                     ? ", held by the sample-peak ceiling: " + db (s.target->missedLu) + " dB below the RMS target"
                 : s.target->ceilingBinds
                     ? ", held by the true-peak ceiling: " + db (s.target->missedLu) + " LU below the target"
                     : juce::String())
             << "\n";
    if (s.limiter)
        text << "  limiter       max " << db (s.limiter->maxReductionDb) << " dB, "
             << juce::String (s.limiter->reducedPercent, 1) << " % of the time over " << db (kTouchedDb)
             << " dB (ceiling " << db (s.limiter->ceilingDb) << " dBTP, " << s.limiter->passes
             << (s.limiter->passes == 1 ? " pass)\n" : " passes)\n");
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
