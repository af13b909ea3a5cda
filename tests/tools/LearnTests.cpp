// Voice learn on voices generated here: espeak-ng speaks, sox adds rumble, moves the sibilants,
// dulls the top or swings the level; the learned settings are judged by what they do to that
// voice and by renders with them.
#include "LearnJob.h"
#include "RenderJob.h"
#include "SettingsFile.h"
#include "ToolTestSupport.h"

#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
// SetUpTestSuite walks these with a literal bound of 4, so a sentence added or removed here needs
// that bound changed too. Their position matters: in swings.wav the ones at odd positions are made
// quieter.
constexpr const char* kSentences[] = {
    "The quick brown fox jumps over the lazy dog near the river bank.",
    "She sells sea shells by the sea shore every single summer morning.",
    "Peter Piper picked a peck of pickled peppers from the garden today.",
    "How much wood would a woodchuck chuck if a woodchuck could chuck wood.",
};

// Takes the left list by value and returns the extended copy, so a shared start of a command, such
// as `base` in the command line test, stays unchanged for the next run.
juce::StringArray operator+ (juce::StringArray a, const juce::StringArray& b)
{
    a.addArray (b);
    return a;
}

// The commands name their files without a path, so they are read and written in `folder`. The
// tool's output is dropped; a caller learns only whether it succeeded.
bool run (const juce::StringArray& command, const juce::File& folder) { return runTool (command, folder).succeeded(); }

// Sets `rate` to the file's own sample rate. An empty string from readWhole means no error. A
// failure is recorded but does not stop the test, because googletest's ASSERT macros cannot be
// used in a function that returns a value.
juce::AudioBuffer<float> readAll (const juce::File& file, double& rate)
{
    juce::AudioBuffer<float> audio;
    juce::StringArray warnings;
    EXPECT_EQ (render::readWhole (file, audio, rate, warnings), "");
    return audio;
}

// The takes every test learns from, made once: the four sentences spoken one after another (a
// male voice whose pitch runs from about 95 Hz up), and that voice changed the way each judged
// case needs.
class Learn : public testing::Test
{
protected:
    // Shared by the whole suite and alive from SetUpTestSuite to TearDownTestSuite. The tests
    // write their renders and settings into the same folder, so a new output must not take the
    // name of one of the takes.
    static inline TempDir* tmp = nullptr;

    // The steps build on each other: the parts make voice.wav, its length sets the length of the
    // hum, and the rumble, sibilant and dull takes are made from the finished voice. A failing
    // ASSERT leaves the function at once, with the later takes not made.
    static void SetUpTestSuite()
    {
        tmp = new TempDir();
        const auto& dir = tmp->dir;
        juce::StringArray parts, swung;
        for (int i = 0; i < 4; ++i)
        {
            const auto part = "part" + juce::String (i) + ".wav";
            ASSERT_TRUE (run ({"/usr/bin/espeak-ng", "-p", "65", "-w", part, kSentences[i]}, dir));
            parts.add (part);
            // Every other sentence 20 dB down.
            const auto level = "level" + juce::String (i) + ".wav";
            // A change of -20 dB is a factor of 0.1. Sentences 0 and 2 keep their level and 1 and
            // 3 drop, so swings.wav goes loud, quiet, loud, quiet.
            ASSERT_TRUE (run ({"/usr/bin/sox", part, level, "vol", i % 2 == 0 ? "0dB" : "-20dB"}, dir));
            swung.add (level);
        }
        // Given several inputs and no combining option, sox plays them one after another into the
        // last file named.
        ASSERT_TRUE (run (juce::StringArray ("/usr/bin/sox") + parts + juce::StringArray ("voice.wav"), dir));
        ASSERT_TRUE (run (juce::StringArray ("/usr/bin/sox") + swung + juce::StringArray ("swings.wav"), dir));
        double seconds = 0.0;
        {
            double rate = 0.0;
            const auto voice = readAll (dir.getChildFile ("voice.wav"), rate);
            seconds = voice.getNumSamples() / rate;
        }
        // The hum has to last as long as the speech, whose length depends on the synthesiser, so
        // it is measured from voice.wav and passed on to the millisecond.
        const auto length = juce::String (seconds, 3);
        // A 50 Hz sine of amplitude 0.03, about -30 dB below full scale. Rate and channel count
        // are spelled out because sox mixes only inputs of the same sample rate, and this one
        // joins the voice in the next command.
        ASSERT_TRUE (run (
            {"/usr/bin/sox", "-n", "-r", "22050", "-c", "1", "hum.wav", "synth", length, "sine", "50", "vol", "0.03"},
            dir));
        // Without the explicit `-v 1` on each input, sox would scale both down when mixing, and
        // the voice in rumble.wav would no longer have the level of the one in voice.wav.
        ASSERT_TRUE (run ({"/usr/bin/sox", "-m", "-v", "1", "voice.wav", "-v", "1", "hum.wav", "rumble.wav"}, dir));
        // The gain of -8 dB comes before the boost to make room for it; in the other order the +18
        // dB could clip. The net change is about +10 dB at the chosen frequency and -8 dB far away
        // from it.
        for (const char* hz : {"5000", "9000"})
            ASSERT_TRUE (run ({"/usr/bin/sox", "voice.wav", juce::String ("sibilants") + hz + ".wav", "gain", "-8",
                               "equalizer", hz, "1.5q", "+18"},
                              dir));
        // Two low-passes in series fall twice as steeply as one, about 24 dB per octave, and leave
        // 3000 Hz itself about 6 dB down.
        ASSERT_TRUE (run ({"/usr/bin/sox", "voice.wav", "dull.wav", "lowpass", "3000", "lowpass", "3000"}, dir));
    }

    static void TearDownTestSuite()
    {
        delete tmp;
        tmp = nullptr;
    }

    static juce::File file (const juce::String& name) { return tmp->dir.getChildFile (name); }

    // Calls the learning code directly, without the command line. An error is only recorded, so a
    // test goes on with whatever values came back, and `value` then reports each id it misses.
    static render::Learned learned (const juce::String& name)
    {
        auto l = render::learnFrom (std::vector<juce::File>{file (name)});
        EXPECT_EQ (l.error, "") << name;
        return l;
    }

    // The learned values are pairs of id and text, hence the parsing. A missing id must be
    // recorded as a failure: the 0 returned for it could otherwise satisfy a check such as
    // "low_cut lies under the voice".
    static float value (const render::Learned& l, const char* id)
    {
        for (const auto& [i, v] : l.values)
            if (i == id)
                return v.getFloatValue();
        ADD_FAILURE() << "no " << id;
        return 0.0f;
    }

    // Renders `name` with the learned settings into `out`.
    static render::Result render (const juce::String& name, const render::Learned& l, const juce::String& out)
    {
        render::Options o;
        o.input = file (name);
        o.output = file (out);
        o.settings = l.values;
        auto result = render::run (o);
        EXPECT_TRUE (result.ok()) << result.error;
        return result;
    }
};

// The lowest fundamental of a voice, found independently of the analysis under test: normalised
// autocorrelation in the time domain over 40 ms frames, the lowest pitch of the frames whose
// period repeats clearly (correlation above 0.8) within 30 dB of the loudest frame, at its 1st
// percentile.
double lowestFundamental (const juce::AudioBuffer<float>& audio, double rate)
{
    const float* x = audio.getReadPointer (0);
    // At 22050 Hz a frame is 882 samples, the step 220, and the lags run from 55 to 367, which
    // covers pitches from 400 down to 60 Hz. A 40 ms frame holds more than two periods even at 60
    // Hz.
    const int n = (int)(0.04 * rate), step = (int)(0.01 * rate);
    const int shortest = (int)(rate / 400.0), longest = (int)(rate / 60.0);
    std::vector<double> levels, pitches;
    // The bound leaves room for the longest lag after the frame, so the comparison below stays
    // inside the buffer. Both loops use the same bound and step, which is what makes levels[frame]
    // belong to the right start. The audio must be longer than one frame plus the longest lag, or
    // there is no loudest frame to take.
    for (int start = 0; start + n + longest < audio.getNumSamples(); start += step)
    {
        double energy = 0.0;
        for (int i = 0; i < n; ++i)
            energy += x[start + i] * x[start + i];
        levels.push_back (energy);
    }
    const double loudest = *std::max_element (levels.begin(), levels.end());
    for (int start = 0, frame = 0; start + n + longest < audio.getNumSamples(); start += step, ++frame)
    {
        // These are energies, not amplitudes, so 30 dB is a factor of 1000.
        if (levels[(size_t)frame] < loudest * 1e-3)
            continue;
        double best = 0.0;
        int bestLag = 0;
        for (int lag = shortest; lag <= longest; ++lag)
        {
            double xy = 0.0, yy = 0.0;
            for (int i = 0; i < n; ++i)
            {
                xy += x[start + i] * x[start + i + lag];
                yy += x[start + i + lag] * x[start + i + lag];
            }
            // Dividing by the energies of both stretches makes the result 1 for a perfect repeat
            // at any level. The tiny constant keeps a silent lagged stretch from giving a division
            // by zero.
            const double r = xy / std::sqrt (levels[(size_t)frame] * yy + 1e-30);
            // A voice at 200 Hz repeats about equally well at lags near 110, 220 and 331 samples
            // (at 22050 Hz). A later lag must win by more than 0.02, so the frame counts as about
            // 200 Hz and not as 100 or 67 Hz.
            if (r > best + 0.02) // the shortest period wins over its multiples
            {
                best = r;
                bestLag = lag;
            }
        }
        if (best > 0.8)
            pitches.push_back (rate / bestLag);
    }
    std::sort (pitches.begin(), pitches.end());
    // With 500 voiced frames this picks index 5, passing over the five lowest as possible strays;
    // with fewer than 100 it is the lowest itself. The 0 for no voiced frame at all is caught by
    // the caller's check against 60 Hz.
    return pitches.empty() ? 0.0 : pitches[pitches.size() / 100];
}

// The amplitude of the `hz` component of the whole signal.
double amplitudeAt (const juce::AudioBuffer<float>& audio, double rate, double hz)
{
    // Correlates the signal with a cosine and a sine, so the phase of the component does not
    // matter. The factor 2 over the length turns the sum into an amplitude: the hum of 0.03 reads
    // as about 0.03.
    double re = 0.0, im = 0.0;
    const float* x = audio.getReadPointer (0);
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        re += x[i] * std::cos (2.0 * M_PI * hz * i / rate);
        im -= x[i] * std::sin (2.0 * M_PI * hz * i / rate);
    }
    return 2.0 * std::hypot (re, im) / audio.getNumSamples();
}

// The RMS level of what lies above 200 Hz: the voice without the rumble.
double voiceDb (const juce::AudioBuffer<float>& audio, double rate)
{
    // Two filters because each keeps the state of its own pass. Together they take 50 Hz, two
    // octaves under the corner, down by about 48 dB, so the hum hardly counts in the level.
    juce::IIRFilter a, b;
    a.setCoefficients (juce::IIRCoefficients::makeHighPass (rate, 200.0));
    b.setCoefficients (juce::IIRCoefficients::makeHighPass (rate, 200.0));
    juce::AudioBuffer<float> copy (audio);
    a.processSamples (copy.getWritePointer (0), copy.getNumSamples());
    b.processSamples (copy.getWritePointer (0), copy.getNumSamples());
    return juce::Decibels::gainToDecibels (copy.getRMSLevel (0, 0, copy.getNumSamples()));
}
} // namespace

TEST_F (Learn, LowCutStaysUnderTheVoiceAndTakesTheRumbleDown)
{
    double rate = 0.0;
    const auto voice = readAll (file ("voice.wav"), rate);
    const double lowest = lowestFundamental (voice, rate);
    ASSERT_GT (lowest, 60.0);

    struct Case
    {
        const char* take;
        bool rumble;
    };
    for (const auto& c : {Case{"voice.wav", false}, Case{"rumble.wav", true}})
    {
        SCOPED_TRACE (c.take);
        const auto l = learned (c.take);
        // For the rumble take the limit is still the pitch measured on the clean voice, so the hum
        // cannot mislead the yardstick.
        EXPECT_LT (value (l, "low_cut"), lowest);
        EXPECT_EQ (value (l, "steep"), c.rumble ? 1.0f : 0.0f);
        if (!c.rumble)
            continue;
        render (c.take, l, "rumble-out.wav");
        double outRate = 0.0;
        const auto in = readAll (file (c.take), rate), out = readAll (file ("rumble-out.wav"), outRate);
        // Input over output, so a fall is positive: from 0.03 to 0.003 is 20 dB. The learned
        // settings may also change the overall level, so the voice's own drop is subtracted; with
        // 3 dB off the voice, that leaves 17 dB against the 12 asked for.
        const double rumbleDrop =
            juce::Decibels::gainToDecibels (amplitudeAt (in, rate, 50.0) / amplitudeAt (out, rate, 50.0));
        const double voiceDrop = voiceDb (in, rate) - voiceDb (out, rate);
        EXPECT_GE (rumbleDrop - voiceDrop, 12.0) << "rumble " << rumbleDrop << " dB, voice " << voiceDrop << " dB";
    }
}

TEST_F (Learn, DeEssFrequencyFollowsWhereTheSibilantsPeak)
{
    std::map<int, float> freq;
    for (const int peak : {5000, 9000})
    {
        SCOPED_TRACE (peak);
        const auto l = learned ("sibilants" + juce::String (peak) + ".wav");
        freq[peak] = value (l, "ess_freq");
        // A third of an octave is a factor of about 1.26: from 3969 to 6300 Hz around 5000, and
        // from 7143 to 11339 Hz around 9000.
        EXPECT_LE (std::abs (std::log2 (freq[peak] / peak)), 1.0 / 3.0) << freq[peak];
    }
    EXPECT_GT (freq[9000], freq[5000]);
}

TEST_F (Learn, DullTakeGetsMoreAir)
{
    EXPECT_GT (value (learned ("dull.wav"), "air"), value (learned ("voice.wav"), "air"));
}

TEST_F (Learn, LevelSwingsLeaveAtMostHalfTheirLoudnessRange)
{
    const auto result = render ("swings.wav", learned ("swings.wav"), "swings-out.wav");
    // Makes sure the take really swings before the halving is judged. An input range of 18 LU, for
    // example, allows at most 9 LU in the output.
    EXPECT_GT (result.summary.input.rangeLu, 15.0);
    EXPECT_LE (result.summary.output.rangeLu, 0.5 * result.summary.input.rangeLu);
}

// The command line: the same takes give the same lines and the same settings file, which a
// render reads back; every value lies inside its parameter's range.
TEST_F (Learn, CommandLineIsDeterministicAndWritesAValidSettingsFile)
{
    // Ends with the option that expects a file name, so each run only appends its own. Both takes
    // are learned from together, giving one set of settings.
    const juce::StringArray base{RORAD_RENDER, "--learn", "voice.wav", "swings.wav", "--export-settings"};
    const auto first = runTool (base + juce::StringArray ("first.txt"), tmp->dir);
    const auto second = runTool (base + juce::StringArray ("second.txt"), tmp->dir);
    ASSERT_TRUE (first.succeeded()) << first.output;
    // The two runs write to different files yet must print the same text, so the output must not
    // mention the name of the settings file.
    EXPECT_EQ (first.output, second.output);
    EXPECT_EQ (file ("first.txt").loadFileAsString(), file ("second.txt").loadFileAsString());
    EXPECT_TRUE (first.output.contains ("Low Cut ")) << first.output;
    // One line more than the 21 settings checked below. A change in the number of learned settings
    // has to be made in this count and in both of those.
    EXPECT_EQ (juce::StringArray::fromLines (first.output.trim()).size(), 22) << first.output;

    render::Settings settings;
    ASSERT_EQ (render::readSettings (file ("first.txt"), "first.txt", settings), "");
    EXPECT_EQ (settings.values.size(), 21u);
    const auto report = runTool ({RORAD_RENDER, "--learn", "voice.wav", "swings.wav", "--report", "-"}, tmp->dir);
    // With `-` the report goes to the standard output; only the part from the first to the last
    // brace is parsed, so text around the JSON does no harm.
    const auto json = juce::JSON::parse (
        report.output.fromFirstOccurrenceOf ("{", true, false).upToLastOccurrenceOf ("}", true, false));
    ASSERT_TRUE (json.isObject()) << report.output;
    const auto* list = json["settings"].getArray();
    ASSERT_NE (list, nullptr);
    ASSERT_EQ (list->size(), 21);
    for (const auto& s : *list)
        EXPECT_TRUE (s["reason"].toString().isNotEmpty()) << s["id"].toString();
}

// What is not a voice, or too little of one: a message, no settings, exit status 1.
TEST_F (Learn, RefusesWhatIsNotEnoughVoice)
{
    struct Case
    {
        const char* name;
        juce::StringArray make; // the sox or espeak-ng command that makes it
        const char* says;
    };
    // The takes made with sox last more than the 3 s minimum (silence, noise and tone 5 s, the
    // beeps 9 times 0.8 s, the melody 6 times 0.75 s), so they have to be refused for what they
    // contain. `says` is a fragment of the message expected.
    const Case cases[] = {
        {"silence.wav", {"/usr/bin/sox", "-n", "-r", "22050", "-c", "1", "silence.wav", "trim", "0", "5"}, "silent"},
        {"noise.wav",
         {"/usr/bin/sox", "-n", "-r", "22050", "-c", "1", "noise.wav", "synth", "5", "whitenoise", "vol", "0.3"},
         "no voice"},
        {"tone.wav",
         {"/usr/bin/sox", "-n", "-r", "22050", "-c", "1", "tone.wav", "synth", "5", "sine", "220", "vol", "0.3"},
         "no voice"},
        {"beeps.wav",
         {"/usr/bin/sox", "-n", "-r", "22050", "-c", "1", "beeps.wav", "synth", "0.5", "sawtooth", "150", "vol", "0.3",
          "pad", "0", "0.3", "repeat", "8"},
         "steady pitch"},
        {"melody.wav",
         {"/usr/bin/sox", "-n",       "-r",  "22050", "-c", "1",    "melody.wav", "synth",
          "0.6",          "sawtooth", "131", "pad",   "0",  "0.15", ":",          "synth",
          "0.6",          "sawtooth", "165", "pad",   "0",  "0.15", ":",          "synth",
          "0.6",          "sawtooth", "196", "pad",   "0",  "0.15", ":",          "synth",
          "0.6",          "sawtooth", "262", "pad",   "0",  "0.15", ":",          "synth",
          "0.6",          "sawtooth", "220", "pad",   "0",  "0.15", ":",          "synth",
          "0.6",          "sawtooth", "175", "pad",   "0",  "0.15", "vol",        "0.3"},
         "notes of music"},
        {"short.wav", {"/usr/bin/espeak-ng", "-w", "short.wav", "Hello there, my friend."}, "at least 3 s"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (run (c.make, tmp->dir));
        const auto r = runTool ({RORAD_RENDER, "--learn", c.name, "--export-settings", "refused.txt"}, tmp->dir);
        // The exact status tells a refusal from a crash, which would also count as not succeeding.
        EXPECT_TRUE (r.exitedWith (1)) << r.output;
        EXPECT_TRUE (r.output.contains (c.says)) << r.output;
        EXPECT_FALSE (r.output.contains ("Low Cut")) << r.output;
        EXPECT_FALSE (file ("refused.txt").exists());
    }
}

namespace
{
// Runs `frames` frames of `audio` from `from` (silence past its end) through the processor in
// blocks of 512, as a host would.
void play (VoxProcessor& p, const juce::AudioBuffer<float>& audio, int from, int frames)
{
    constexpr int kBlock = 512;
    juce::AudioBuffer<float> block (2, kBlock);
    juce::MidiBuffer midi;
    for (int done = 0; done < frames;)
    {
        const int n = std::min (kBlock, frames - done);
        // Shrinks the block for the last stretch without a new allocation. Three seconds at 22050
        // Hz are 66150 frames: 129 blocks of 512 and one of 102.
        block.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const int at = from + done + i;
                // A mono source feeds both channels, because the channel index is capped at the
                // last one it has.
                block.setSample (ch, i,
                                 at < audio.getNumSamples()
                                     ? audio.getSample (std::min (ch, audio.getNumChannels() - 1), at)
                                     : 0.0f);
            }
        p.processBlock (block, midi);
        done += n;
    }
}

// Waits (at most 10 s) until the processor's learn has left the phases before a result.
VoxLearning::Phase settle (VoxProcessor& p)
{
    using Phase = VoxLearning::Phase;
    for (int i = 0; i < 1000; ++i)
    {
        const auto phase = p.learning.phase();
        // Returns at once for phases such as armed, so call it only when the take is complete or
        // was cancelled. On a timeout the unfinished phase comes back and the caller's comparison
        // fails instead of hanging.
        if (phase != Phase::heard && phase != Phase::analysing)
            return phase;
        juce::Thread::sleep (10);
    }
    return p.learning.phase();
}

// The values come in the order of vox::ids::all, so two snapshots compare element by element, and
// exactly.
std::vector<float> valuesOf (VoxProcessor& p)
{
    std::vector<float> values;
    for (const auto* id : vox::ids::all)
        values.push_back (p.parameters.getRawParameterValue (id)->load());
    return values;
}
} // namespace

// The same ten seconds through processBlock and through the renderer's path give the same
// settings, applied as one undo step.
TEST_F (Learn, PlugInLearnsWhatTheRendererLearnsAsOneUndoStep)
{
    ASSERT_TRUE (run ({"/usr/bin/sox", "swings.wav", "ten.wav", "trim", "0", "10"}, tmp->dir));
    const auto fromFile = learned ("ten.wav");
    double rate = 0.0;
    const auto audio = readAll (file ("ten.wav"), rate);
    // A shorter file would be filled up with silence by `play`, and the plug-in would then hear
    // something other than what the renderer learned from.
    ASSERT_EQ (audio.getNumSamples(), (int)(10 * rate));

    VoxProcessor p;
    p.prepareToPlay (rate, 512);
    const auto before = valuesOf (p);
    const auto steps = p.editHistory.stepCount();
    ASSERT_TRUE (p.learning.start());
    EXPECT_TRUE (p.learning.busy());
    play (p, audio, 0, (int)(3 * rate));
    EXPECT_EQ (p.learning.secondsLeft(), 7);
    // The extra 2048 frames are silence after the end of the take. They must not change the
    // result, since the settings are compared exactly with those from the file.
    play (p, audio, (int)(3 * rate), audio.getNumSamples() - (int)(3 * rate) + 2048); // and on past the ten seconds
    ASSERT_EQ (settle (p), VoxLearning::Phase::done);
    // The result is ready at this point, but the parameters must not move until applyIfReady is
    // called, here from the test's own thread.
    EXPECT_EQ (valuesOf (p), before) << "applied only on the message thread";
    ASSERT_TRUE (p.learning.applyIfReady());
    EXPECT_EQ (p.learning.phase(), VoxLearning::Phase::learned);

    EXPECT_EQ (render::settingsOf (p), fromFile.values);
    EXPECT_TRUE (p.learning.message().contains ("Low Cut")) << p.learning.message();
    EXPECT_EQ (p.editHistory.stepCount(), steps + 1);
    // A single undo has to bring back every value, which together with the step count shows that
    // the settings went in as one edit.
    p.editHistory.undo();
    EXPECT_EQ (valuesOf (p), before);
}

// Cancelling or removing the plug-in while it listens or analyses leaves the settings as they
// were; a refused take changes nothing either.
TEST_F (Learn, CancelRemoveOrRefusalLeaveTheSettings)
{
    double rate = 0.0;
    const auto voice = readAll (file ("voice.wav"), rate);
    const int ten = (int)(10 * rate);
    enum class End
    {
        cancelListening,
        cancelHeard,
        removeListening,
        removeHeard,
        silence
    };
    for (const auto end :
         {End::cancelListening, End::cancelHeard, End::removeListening, End::removeHeard, End::silence})
    {
        SCOPED_TRACE ((int)end);
        // Held by pointer so that the processor can be destroyed in the middle of learning.
        auto p = std::make_unique<VoxProcessor>();
        p->prepareToPlay (rate, 512);
        const auto before = valuesOf (*p);
        ASSERT_TRUE (p->learning.start());
        // One silent frame is enough, since `play` gives silence past the end of its source.
        juce::AudioBuffer<float> silent (1, 1);
        silent.clear();
        // Five seconds leave it still listening; the full ten complete the take, so the cancel or
        // removal comes once everything is heard.
        play (*p, end == End::silence ? silent : voice, 0,
              end == End::cancelListening || end == End::removeListening ? ten / 2 : ten);
        if (end == End::removeListening || end == End::removeHeard)
        {
            p.reset(); // joins or drops the worker
            continue;
        }
        if (end != End::silence)
            p->learning.cancel();
        // Only the cancelled cases must be idle straight away; the silent take may still be in
        // analysis here.
        EXPECT_FALSE (p->learning.busy() && end != End::silence);
        settle (*p);
        // Gives a late result time to turn up. Without the wait, applyIfReady could return false
        // merely because it was asked too early.
        juce::Thread::sleep (50);
        if (end == End::silence)
        {
            // A refusal also counts as something to apply: the call returns true and sets the
            // phase and message, while the values stay the same.
            ASSERT_TRUE (p->learning.applyIfReady());
            EXPECT_EQ (p->learning.phase(), VoxLearning::Phase::refused);
            EXPECT_TRUE (p->learning.message().contains ("silent")) << p->learning.message();
        }
        else
            EXPECT_FALSE (p->learning.applyIfReady());
        EXPECT_EQ (valuesOf (*p), before);
        // Listening again after a cancel works.
        if (end == End::cancelHeard)
        {
            // start() may return false for a while after a cancel, so it is tried for up to a
            // second.
            for (int i = 0; i < 100 && !p->learning.start(); ++i)
                juce::Thread::sleep (10);
            EXPECT_EQ (p->learning.phase(), VoxLearning::Phase::armed);
        }
    }
}
