// Voice learn: frame-by-frame measurements (level, pitch and its clarity, a 1/12-octave
// spectrum), the frames sorted into voiced, sibilant and pause, and each setting derived from
// the measurements of its kind of frame.
#include "learn/Learn.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <numeric>

namespace vox::learn
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

// ---- Frame analysis ------------------------------------------------------------------------

// At least 80 ms (a power of two in samples), so that the window's main lobe (four bins)
// stays within about 25 Hz and the energy under a low voice's fundamental is told from it.
constexpr double kFrameSeconds = 0.08;
constexpr double kLowestPitchHz = 55.0, kHighestPitchHz = 500.0;
constexpr double kGridLowestHz = 20.0;   // the 1/12-octave grid starts here
constexpr int kGridBands = 12 * 10;      // ten octaves: 20 Hz .. 20.5 kHz
constexpr double kUsableFraction = 0.45; // of the sample rate, for the grid's bands
constexpr double kBrightFromHz = 3000.0; // "bright" energy, for sibilants
// Levels leave out what lies under any voice's fundamental, so rumble and hum do not pass for
// sound or lift the noise floor.
constexpr double kLevelFromHz = 70.0;
constexpr double kSilentBelowDb = -70.0;
constexpr double kFloorPercentile = 0.1;

// The grid's edges and centres, worked out once: the measures look them up per frame and band.
struct Grid
{
    std::array<double, kGridBands> lowEdge{}, centre{};
    Grid()
    {
        for (int b = 0; b < kGridBands; ++b)
        {
            lowEdge[(size_t)b] = kGridLowestHz * std::pow (2.0, b / 12.0);
            centre[(size_t)b] = kGridLowestHz * std::pow (2.0, (b + 0.5) / 12.0);
        }
    }
};
const Grid& grid()
{
    static const Grid g;
    return g;
}
double gridLowEdge (int band) { return grid().lowEdge[(size_t)band]; }
double gridCentre (int band) { return grid().centre[(size_t)band]; }
int gridBandOf (double hz) { return (int)std::floor (12.0 * std::log2 (hz / kGridLowestHz)); }

struct Frame
{
    double seconds = 0.0; // the frame's hop
    double levelDb = 0.0; // mean square of the frame from kLevelFromHz up, dBFS
    double clarity = 0.0; // normalised autocorrelation at the pitch period, 0..1
    double f0 = 0.0;      // Hz; 0 when none was found in range
    double brightFraction = 0.0;
    std::array<double, kGridBands> bands{}; // mean power per grid band; -1 above the usable range
    bool voiced = false, sibilant = false, pause = false;
};

void fft (std::vector<std::complex<double>>& a, bool inverse)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = 2.0 * kPi / (double)len * (inverse ? 1.0 : -1.0);
        const std::complex<double> step (std::cos (angle), std::sin (angle));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w (1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k)
            {
                const auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

// The power spectrum of `x` zero-padded to twice its length, and the autocorrelation of what lies
// from bin `lowestBin` up (rumble under the voice would otherwise hide its period).
struct Spectrum
{
    std::vector<double> power, autocorrelation;
};

Spectrum spectrumOf (const std::vector<double>& x, size_t lowestBin = 0)
{
    std::vector<std::complex<double>> a (2 * x.size());
    for (size_t i = 0; i < x.size(); ++i)
        a[i] = x[i];
    fft (a, false);
    Spectrum s;
    s.power.resize (a.size() / 2 + 1);
    for (size_t k = 0; k < a.size(); ++k)
        a[k] = std::norm (a[k]);
    for (size_t k = 0; k < s.power.size(); ++k)
        s.power[k] = a[k].real();
    for (size_t k = 0; k < lowestBin; ++k)
    {
        a[k] = 0.0;
        if (k > 0)
            a[a.size() - k] = 0.0;
    }
    fft (a, true);
    s.autocorrelation.resize (x.size());
    for (size_t k = 0; k < x.size(); ++k)
        s.autocorrelation[k] = a[k].real() / (double)a.size();
    return s;
}

// Frames of one take, its channels mixed to their mean. False when `keepGoing` asked to stop.
bool analyseTake (const Take& take, std::vector<Frame>& frames, const std::function<bool()>& keepGoing)
{
    const double fs = take.sampleRate;
    size_t n = 1;
    while ((double)n < kFrameSeconds * fs)
        n <<= 1;
    const size_t hop = n / 4;
    if (take.frames < n || take.channels.empty())
        return true;

    std::vector<double> mono (take.frames);
    for (size_t i = 0; i < take.frames; ++i)
    {
        double sum = 0.0;
        for (const float* channel : take.channels)
            sum += std::isfinite (channel[i]) ? (double)channel[i] : 0.0; // a broken sample is silence
        mono[i] = sum / (double)take.channels.size();
    }

    std::vector<double> window (n);
    double windowPower = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        window[i] = 0.5 - 0.5 * std::cos (2.0 * kPi * ((double)i + 0.5) / (double)n);
        windowPower += window[i] * window[i];
    }
    const auto windowAcf = spectrumOf (window).autocorrelation;

    // Each FFT bin's grid band, or -1.
    const size_t bins = n + 1;
    const double binHz = fs / (double)(2 * n);
    std::vector<int> bandOfBin (bins, -1);
    for (size_t k = 1; k < bins; ++k)
    {
        const double hz = (double)k * binHz;
        const int band = gridBandOf (hz);
        if (hz < kUsableFraction * fs && band >= 0 && band < kGridBands)
            bandOfBin[k] = band;
    }
    const int usableBands = std::min (kGridBands, gridBandOf (kUsableFraction * fs));
    const auto lagMin = (size_t)std::ceil (fs / kHighestPitchHz);
    const auto lagMax = std::min (n / 2, (size_t)std::floor (fs / kLowestPitchHz));

    std::vector<double> x (n);
    for (size_t start = 0; start + n <= take.frames; start += hop)
    {
        if (keepGoing && !keepGoing())
            return false;
        Frame f;
        f.seconds = (double)hop / fs;
        for (size_t i = 0; i < n; ++i)
            x[i] = mono[start + i] * window[i];
        const auto s = spectrumOf (x, (size_t)std::ceil (kLevelFromHz / binHz));

        // Power per band, scaled so that a band's sum is the signal's mean square in it.
        const double scale = 2.0 / (windowPower * (double)n);
        double total = 0.0, bright = 0.0;
        for (size_t k = 1; k < bins; ++k)
            if (const int band = bandOfBin[k]; band >= 0)
            {
                const double p = s.power[k] * scale;
                f.bands[(size_t)band] += p;
                if ((double)k * binHz >= kLevelFromHz)
                    total += p;
                if ((double)k * binHz >= kBrightFromHz)
                    bright += p;
            }
        f.levelDb = 10.0 * std::log10 (total + 1e-20);
        for (int band = std::max (usableBands, 0); band < kGridBands; ++band)
            f.bands[(size_t)band] = -1.0;
        f.brightFraction = total > 0.0 ? bright / total : 0.0;

        // Pitch: the shortest lag whose normalised autocorrelation comes within 10 % of the
        // best in range (so the period wins over its multiples), refined by a parabola.
        const double r0 = s.autocorrelation[0];
        if (r0 > 0.0 && lagMax > lagMin + 2)
        {
            std::vector<double> r (lagMax + 2, 0.0);
            double best = 0.0;
            for (size_t lag = lagMin - 1; lag <= lagMax + 1; ++lag)
            {
                r[lag] = s.autocorrelation[lag] / r0 / (windowAcf[lag] / windowAcf[0]);
                if (lag >= lagMin && lag <= lagMax)
                    best = std::max (best, r[lag]);
            }
            for (size_t lag = lagMin; lag <= lagMax; ++lag)
                if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1])
                {
                    const double denominator = r[lag - 1] - 2.0 * r[lag] + r[lag + 1];
                    const double shift = denominator < 0.0 ? 0.5 * (r[lag - 1] - r[lag + 1]) / denominator : 0.0;
                    f.clarity = std::min (r[lag], 1.0);
                    f.f0 = fs / ((double)lag + std::clamp (shift, -0.5, 0.5));
                    break;
                }
        }
        frames.push_back (f);
    }
    return true;
}

// ---- Statistics ----------------------------------------------------------------------------

double percentile (std::vector<double> v, double p)
{
    if (v.empty())
        return 0.0;
    std::sort (v.begin(), v.end());
    const double at = p * (double)(v.size() - 1);
    const auto i = (size_t)at;
    const double frac = at - (double)i;
    return i + 1 < v.size() ? v[i] + (v[i + 1] - v[i]) * frac : v[i];
}

double toDb (double power) { return 10.0 * std::log10 (power + 1e-20); }

// Mean power in [lowHz, highHz) over the frames `use` picks; a band straddling an edge counts if
// its centre lies inside. Negative when the range lies above every frame's usable bands.
template <typename Pick> double bandPower (const std::vector<Frame>& frames, double lowHz, double highHz, Pick use)
{
    double sum = 0.0;
    int count = 0;
    for (const auto& f : frames)
    {
        if (!use (f))
            continue;
        double p = 0.0;
        bool any = false;
        for (int b = 0; b < kGridBands; ++b)
            if (const double c = gridCentre (b); c >= lowHz && c < highHz && f.bands[(size_t)b] >= 0.0)
            {
                p += f.bands[(size_t)b];
                any = true;
            }
        if (any)
        {
            sum += p;
            ++count;
        }
    }
    return count > 0 ? sum / count : -1.0;
}

std::string format (const char* pattern, double a, double b = 0.0, double c = 0.0, double d = 0.0)
{
    char text[256];
    std::snprintf (text, sizeof text, pattern, a, b, c, d);
    return text;
}

float onStep (const Range& range, double value)
{
    const double clamped = std::clamp (value, (double)range.min, (double)range.max);
    const double steps = std::round ((clamped - range.min) / range.step);
    return (float)std::clamp ((double)range.min + steps * range.step, (double)range.min, (double)range.max);
}

// The long-term speech spectrum the tone settings compare a take with: one-third-octave band
// levels of male speech at normal vocal effort 1 m from the mouth, as ANSI S3.5 publishes them
// (the long-term rms levels plus 12 dB), 200 Hz .. 5 kHz. Only differences between bands are used.
struct ReferenceBand
{
    double hz, db;
};
constexpr ReferenceBand kSpeechReference[] = {{200, 67.0},  {250, 68.0},  {315, 69.0},  {400, 70.0},  {500, 68.5},
                                              {630, 66.5},  {800, 65.0},  {1000, 64.0}, {1250, 62.0}, {1600, 60.5},
                                              {2000, 59.5}, {2500, 58.0}, {3150, 56.0}, {4000, 53.0}, {5000, 51.0}};

// The reference's level at `hz`: below 200 Hz the first band's level; above 5 kHz the table's top
// octave's slope (-7 dB/octave) continued.
double referenceDb (double hz)
{
    constexpr size_t last = std::size (kSpeechReference) - 1;
    const auto& top = kSpeechReference[last];
    if (hz >= top.hz)
        return top.db + (top.db - kSpeechReference[last - 3].db) * std::log2 (hz / top.hz);
    if (hz <= kSpeechReference[0].hz)
        return kSpeechReference[0].db;
    size_t i = 0;
    while (kSpeechReference[i + 1].hz < hz)
        ++i;
    const auto &a = kSpeechReference[i], &b = kSpeechReference[i + 1];
    return a.db + (b.db - a.db) * std::log2 (hz / a.hz) / std::log2 (b.hz / a.hz);
}

// The reference's power summed over the grid bands with centres in [lowHz, highHz), in dB.
double referenceBandDb (double lowHz, double highHz)
{
    // The reference is in one-third-octave bands; a 1/12-octave band holds a quarter of one.
    double sum = 0.0;
    for (int b = 0; b < kGridBands; ++b)
        if (const double c = gridCentre (b); c >= lowHz && c < highHz)
            sum += std::pow (10.0, referenceDb (c) / 10.0) / 4.0;
    return toDb (sum);
}

constexpr double kMidLowHz = 630.0, kMidHighHz = 2500.0; // the band the tone settings level to

// ---- The proposal ------------------------------------------------------------------------

class Learner
{
public:
    explicit Learner (std::vector<Frame>& f) : frames (f) {}

    Proposal run()
    {
        Proposal p;
        if (frames.empty())
            return refuse ("no audio to analyse");
        std::vector<double> levels;
        for (const auto& f : frames)
            levels.push_back (f.levelDb);
        const double peak = *std::max_element (levels.begin(), levels.end());
        if (peak < kSilentBelowDb)
            return refuse ("the takes are silent (loudest moment " + format ("%.0f dBFS)", std::max (peak, -200.0)));
        floorDb = percentile (levels, kFloorPercentile);
        classify (peak);
        double voicedSeconds = 0.0;
        for (const auto& f : frames)
            voicedSeconds += f.voiced ? f.seconds : 0.0;
        if (voicedSeconds <= 0.0)
            return refuse ("no voice found: nothing pitched stands 12 dB above the take's floor (" +
                           format ("%.0f dBFS), as in steady noise or a held tone", floorDb));
        if (const auto steady = steadyPitch(); !steady.empty())
            return refuse (steady);
        if (voicedSeconds < kMinVoicedSeconds)
            return refuse (format ("only %.1f s of voice found; learning needs at least %.0f s", voicedSeconds,
                                   kMinVoicedSeconds));

        p.ok = true;
        p.voicedSeconds = voicedSeconds;
        for (const auto& r : kRanges)
            p.settings.push_back ({r.id, 0.0f, {}});
        settings = &p.settings;
        lowCut();
        levelerAndDynamics();
        deEsser();
        tone();
        deBreath();
        set ("level_on", 1.0, "the Leveler rides the voiced level");
        set ("ess_listen", 0.0, "off: it is for listening to what the De-Esser removes");
        set ("warmth", 15.0, "as the Default preset: nothing measured calls for more or less");
        set ("mix", 100.0, "as the Default preset: the whole voice through the strip");
        set ("output", 0.0, "as the Default preset: the Leveler sets the level");
        set ("gain_match", 0.0, "off, as the Default preset");
        set ("compare", 0.0, "off: the processed voice is heard");
        return p;
    }

private:
    std::vector<Frame>& frames;
    std::vector<Setting>* settings = nullptr;
    double floorDb = 0.0;
    double voicedMedianDb = 0.0;

    static Proposal refuse (const std::string& message)
    {
        Proposal p;
        p.message = message;
        return p;
    }

    void set (const char* id, double value, const std::string& reason)
    {
        for (size_t i = 0; i < kRanges.size(); ++i)
            if (std::string_view (kRanges[i].id) == id)
            {
                (*settings)[i].value = onStep (kRanges[i], value);
                (*settings)[i].reason = reason;
            }
    }

    void classify (double peak)
    {
        // Sound is what stands 12 dB above the floor and within 50 dB of the loudest moment.
        const double activeDb = std::max ({floorDb + 12.0, peak - 50.0, kSilentBelowDb});
        std::vector<double> voicedLevels;
        for (auto& f : frames)
        {
            const bool active = f.levelDb > activeDb;
            f.voiced = active && f.clarity >= 0.6 && f.brightFraction < 0.5 && f.f0 > 0.0;
            if (f.voiced)
                voicedLevels.push_back (f.levelDb);
        }
        voicedMedianDb = percentile (voicedLevels, 0.5);
        for (auto& f : frames)
        {
            f.sibilant =
                !f.voiced && f.levelDb > voicedMedianDb - 30.0 && f.levelDb > activeDb - 6.0 && f.brightFraction >= 0.5;
            f.pause = !f.voiced && !f.sibilant && f.levelDb < voicedMedianDb - 15.0;
        }
    }

    // A voice's pitch moves, and glides as it moves; a tone's stays within a fraction of a
    // semitone, and music's holds still for each note.
    std::string steadyPitch() const
    {
        std::vector<double> semitones;
        for (const auto& f : frames)
            if (f.voiced)
                semitones.push_back (12.0 * std::log2 (f.f0 / 100.0));
        const double spread = percentile (semitones, 0.9) - percentile (semitones, 0.1);
        if (spread < 1.0)
            return format ("no voice found: a steady pitch of %.0f Hz (it moves %.2f semitones), a tone rather than "
                           "speech",
                           100.0 * std::pow (2.0, percentile (semitones, 0.5) / 12.0), spread);

        // Speech glides from frame to frame; notes of music hold their pitch until the next.
        constexpr double kHeldStepSemitones = 0.1, kHeldAbove = 0.8;
        int held = 0, steps = 0;
        for (size_t i = 1; i < frames.size(); ++i)
            if (frames[i].voiced && frames[i - 1].voiced)
            {
                ++steps;
                held += std::abs (12.0 * std::log2 (frames[i].f0 / frames[i - 1].f0)) < kHeldStepSemitones ? 1 : 0;
            }
        const double heldFraction = steps > 0 ? (double)held / steps : 0.0;
        if (heldFraction > kHeldAbove)
            return format (
                "no voice found: the pitch holds still from frame to frame %.0f %% of the time, as notes of music do "
                "(speech glides)",
                100.0 * heldFraction);
        return {};
    }

    // Frames inside runs of at least three voiced frames.
    std::vector<double> sustainedPitches() const
    {
        std::vector<double> pitches;
        size_t runStart = 0;
        for (size_t i = 0; i <= frames.size(); ++i)
            if (i == frames.size() || !frames[i].voiced)
            {
                if (i - runStart >= 3)
                    for (size_t j = runStart; j < i; ++j)
                        pitches.push_back (frames[j].f0);
                runStart = i + 1;
            }
        return pitches;
    }

    void lowCut()
    {
        auto pitches = sustainedPitches();
        if (pitches.empty())
            for (const auto& f : frames)
                if (f.voiced)
                    pitches.push_back (f.f0);
        const double lowest = percentile (pitches, 0.02);
        const double under = 0.7 * lowest;
        // Energy under the voice (rumble, handling, hum) against the fundamental's, over all sound.
        const double belowDb =
            toDb (bandPower (frames, kGridLowestHz, under, [] (const Frame& f) { return !f.pause; }));
        const double fundamentalDb =
            toDb (bandPower (frames, 0.9 * lowest, 2.0 * lowest, [] (const Frame& f) { return f.voiced; }));
        const double excess = belowDb - fundamentalDb;
        constexpr double kRumbleAboveDb = -12.0;
        const bool rumble = excess > kRumbleAboveDb;
        // With rumble the corner goes close under the voice and the slope steepens; otherwise it
        // stays further down, where it only clears what lies under the voice.
        const double corner = (rumble ? 0.9 : 0.7) * lowest;
        const auto measured = format ("energy below %.0f Hz stands %+.0f dB against the fundamental's", under, excess);
        set ("low_cut", corner, format ("lowest sustained pitch %.0f Hz; ", lowest) + measured);
        set ("steep", rumble ? 1.0 : 0.0,
             measured + (rumble ? ": rumble under the voice, a steeper cut" : ": the gentle slope is enough"));
    }

    // The voiced level, smoothed over about 0.4 s, one value per voiced frame.
    std::vector<double> slowVoicedLevels() const
    {
        std::vector<double> slow;
        double power = -1.0;
        for (const auto& f : frames)
            if (f.voiced)
            {
                const double p = std::pow (10.0, f.levelDb / 10.0);
                const double a = 1.0 - std::exp (-f.seconds / 0.4);
                power = power < 0.0 ? p : power + (p - power) * a;
                slow.push_back (toDb (power));
            }
        return slow;
    }

    void levelerAndDynamics()
    {
        const auto slow = slowVoicedLevels();
        const double low = percentile (slow, 0.1), high = percentile (slow, 0.9);
        const double middle = 0.5 * (low + high), spread = high - low;
        set ("target", std::clamp (middle, -24.0, -12.0),
             format ("voiced level %.1f .. %.1f dB (10th..90th percentile); the target sits between them", low, high));
        set ("range", spread / 2.0 + 3.0,
             format ("the voiced level moves %.1f dB: half of it either way, and 3 dB more", spread));

        // How long the level stays put: the lag at which the slow level's deviations lose half
        // their correlation. The Leveler rides in half of that.
        double mean = 0.0;
        for (double v : slow)
            mean += v;
        mean /= (double)std::max<size_t> (slow.size(), 1);
        double r0 = 0.0;
        for (double v : slow)
            r0 += (v - mean) * (v - mean);
        const double hop = frames.front().seconds;
        size_t lag = 1;
        for (; lag < slow.size() / 2; ++lag)
        {
            double r = 0.0;
            for (size_t i = 0; i + lag < slow.size(); ++i)
                r += (slow[i] - mean) * (slow[i + lag] - mean);
            if (r0 <= 0.0 || r / r0 < 0.5)
                break;
        }
        const double holds = (double)lag * hop;
        constexpr double kSteadyBelowDb = 4.0, kSteadyRideSeconds = 1.5;
        if (spread < kSteadyBelowDb)
            set ("speed", ridePosition (kSteadyRideSeconds),
                 format ("the voiced level is steady (it moves %.1f dB): a slow ride of %.1f s", spread,
                         kSteadyRideSeconds));
        else
        {
            const double ride = std::clamp (holds / 2.0, 0.2, 2.0);
            set ("speed", ridePosition (ride),
                 format ("the voiced level holds for about %.2f s at a time: a ride of %.2f s", holds, ride));
        }

        // The dynamics the Leveler leaves: the fast level about the slow one.
        std::vector<double> left;
        size_t k = 0;
        for (const auto& f : frames)
            if (f.voiced)
                left.push_back (f.levelDb - slow[k++]);
        const double fastSpread = percentile (left, 0.9) - percentile (left, 0.1);
        const double crest = percentile (left, 0.99) - percentile (left, 0.5);
        set ("comp", std::clamp (10.0 + 3.0 * fastSpread, 10.0, 80.0),
             format ("%.1f dB of syllable-to-syllable dynamics left after levelling (10th..90th percentile)",
                     fastSpread));
        const bool fet = crest > 6.0;
        set ("style", fet ? 1.0 : 0.0,
             fet ? format ("peaks stand %.1f dB above the levelled voice: the faster FET catches them", crest)
                 : format ("peaks stand only %.1f dB above the levelled voice: the smooth Opto", crest));
    }

    void deEsser()
    {
        // The sibilants' long-term spectrum from 3 to 10 kHz, smoothed over a quarter of an octave.
        const int first = gridBandOf (3000.0), last = gridBandOf (10000.0);
        // Bands above a take's usable range count for nothing, neither power nor weight.
        std::vector<double> power ((size_t)(last - first + 1), 0.0), weight (power.size(), 0.0);
        int sibilants = 0;
        for (const auto& f : frames)
            if (f.sibilant)
            {
                ++sibilants;
                for (int b = first; b <= last; ++b)
                    if (f.bands[(size_t)b] >= 0.0)
                    {
                        power[(size_t)(b - first)] += f.bands[(size_t)b];
                        weight[(size_t)(b - first)] += 1.0;
                    }
            }
        if (sibilants == 0)
        {
            set ("ess_freq", 5500.0, "no sibilants found: as the Default preset");
            set ("ess", 10.0, "no sibilants found: a light touch");
            return;
        }
        int peakBand = first;
        double best = -1.0;
        for (int b = first; b <= last; ++b)
        {
            double sum = 0.0, count = 0.0;
            for (int j = std::max (first, b - 1); j <= std::min (last, b + 1); ++j)
            {
                sum += power[(size_t)(j - first)];
                count += weight[(size_t)(j - first)];
            }
            if (weight[(size_t)(b - first)] > 0.0 && sum / count > best)
            {
                best = sum / count;
                peakBand = b;
            }
        }
        const double peakHz = gridCentre (peakBand);
        set ("ess_freq", peakHz, format ("the sibilants' energy peaks at %.0f Hz", peakHz));

        const double low = peakHz / std::sqrt (2.0), high = peakHz * std::sqrt (2.0);
        const double sibilantDb = toDb (bandPower (frames, low, high, [] (const Frame& f) { return f.sibilant; }));
        const double vowelDb = toDb (bandPower (frames, low, high, [] (const Frame& f) { return f.voiced; }));
        const double above = sibilantDb - vowelDb;
        set ("ess", 10.0 + 2.0 * above,
             format ("sibilants stand %.1f dB above the vowels from %.0f to %.0f Hz", above, low, high));
    }

    void tone()
    {
        const auto voiced = [] (const Frame& f) { return f.voiced; };
        const double midDb = toDb (bandPower (frames, kMidLowHz, kMidHighHz, voiced));
        const double referenceMidDb = referenceBandDb (kMidLowHz, kMidHighHz);
        // How far the take's band stands from the reference's, both levelled at the mid band.
        const auto against = [&] (double lowHz, double highHz, bool& measured)
        {
            const double p = bandPower (frames, lowHz, highHz, voiced);
            measured = p > 0.0;
            return (toDb (p) - midDb) - (referenceBandDb (lowHz, highHz) - referenceMidDb);
        };
        bool measured = false;
        const double body = against (140.0, 250.0, measured);
        set ("body", -0.5 * body, format ("140..250 Hz stands %+.1f dB from the speech reference", body));
        const double mud = against (250.0, 560.0, measured);
        set ("mud", 0.5 * mud, format ("250..560 Hz stands %+.1f dB from the speech reference", mud));
        const double presence = against (3000.0, 5600.0, measured);
        set ("presence", -0.5 * presence,
             measured ? format ("3..5.6 kHz stands %+.1f dB from the speech reference", presence)
                      : std::string ("the takes hold nothing from 3 kHz up: left flat"));
        const double air = against (7000.0, 16000.0, measured);
        set ("air", measured ? -0.25 * air : 0.0,
             measured ? format ("7..16 kHz stands %+.1f dB from the speech reference", air)
                      : std::string ("the takes hold nothing from 7 kHz up: left flat"));
    }

    void deBreath()
    {
        // Breaths: pauses with sound in them, well above the floor, and mostly above 1 kHz.
        double breathSeconds = 0.0, pauseSeconds = 0.0;
        std::vector<double> breathLevels;
        for (const auto& f : frames)
        {
            if (!f.pause)
                continue;
            pauseSeconds += f.seconds;
            double total = 0.0, upper = 0.0;
            for (int b = 0; b < kGridBands; ++b)
                if (f.bands[(size_t)b] > 0.0)
                {
                    total += f.bands[(size_t)b];
                    upper += gridLowEdge (b) >= 1000.0 ? f.bands[(size_t)b] : 0.0;
                }
            if (f.levelDb > floorDb + 10.0 && total > 0.0 && upper / total > 0.5)
            {
                breathSeconds += f.seconds;
                breathLevels.push_back (f.levelDb);
            }
        }
        if (breathSeconds < 0.25)
        {
            set ("breath", 0.0, format ("no breaths found in %.1f s of pauses", pauseSeconds));
            return;
        }
        const double under = voicedMedianDb - percentile (breathLevels, 0.5);
        set ("breath", 100.0 - 2.0 * under,
             format ("%.1f s of breaths in the pauses, %.0f dB under the voice", breathSeconds, under));
    }
};
} // namespace

double ridePosition (double seconds)
{
    constexpr double kSlowestSeconds = 2.0, kFastestRatio = 0.05;
    return 100.0 * std::log (seconds / kSlowestSeconds) / std::log (kFastestRatio);
}

Proposal propose (const std::vector<Take>& takes, const std::function<bool()>& keepGoing)
{
    std::vector<Frame> frames;
    for (const auto& take : takes)
        if (take.sampleRate > 0.0 && !take.channels.empty() && !analyseTake (take, frames, keepGoing))
        {
            Proposal stopped;
            stopped.message = "stopped";
            return stopped;
        }
    return Learner (frames).run();
}
} // namespace vox::learn
