// The JSON report of rendered files.
#include "Report.h"

#include <cmath>

namespace render
{
namespace
{
// The var holds a counted reference to the new object, so a finished tree frees itself, and copies
// of a var share the one object.
juce::var object() { return new juce::DynamicObject(); }

// A level with two decimals; null for minus infinity (silence).
juce::var level (double v) { return std::isfinite (v) ? juce::var (std::round (v * 100.0) / 100.0) : juce::var(); }

// Serves the input and the output alike, so both objects carry the same four keys and can be
// compared field by field.
juce::var loudness (const Measures& m)
{
    auto o = object();
    o.getDynamicObject()->setProperty ("integrated_lufs", level (m.integratedLufs));
    o.getDynamicObject()->setProperty ("loudness_range_lu", level (m.rangeLu));
    o.getDynamicObject()->setProperty ("sample_peak_dbfs", level (m.samplePeakDb));
    o.getDynamicObject()->setProperty ("true_peak_dbtp", level (m.truePeakDb));
    return o;
}

// The framework's JSON text with every control character escaped as \u00XX: it writes BEL as
// "\a", which JSON does not have. Every backslash in that text starts an escape (a backslash of
// the data is written as "\\"), so escapes are taken two characters at a time.
juce::String withPlainEscapes (const juce::String& json)
{
    // The two strings run in parallel: the letter at a position in `named` is the escape for the
    // control character at that position in `codes`, as 'n' at index 3 stands for code 10.
    // Changing the order of one alone would give wrong characters.
    static const juce::String named ("abfnrt"), codes ("\a\b\f\n\r\t");
    juce::String text;
    text.preallocateBytes (json.getNumBytesAsUTF8() + 16);
    for (auto p = json.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // A backslash that ends the text has no second character to pair with, so it is copied
        // like ordinary text.
        if (c != '\\' || p.isEmpty())
        {
            text += c;
            continue;
        }
        // Taking the second character here keeps an escaped backslash whole: in `\\n`, a backslash
        // of the data before the letter n, the pair is the two backslashes, and the n that follows
        // is copied as a plain letter.
        const auto next = p.getAndAdvance();
        const int i = named.indexOfChar (next);
        text << "\\";
        if (i >= 0)
            text << "u" << juce::String::toHexString ((int)codes[i]).paddedLeft ('0', 4);
        else
            text += next;
    }
    return text;
}

// A stage without history points reports 0 for both figures, not null, since meanDb() does not
// divide by a count of zero.
juce::var reduction (const Reduction& r)
{
    auto o = object();
    o.getDynamicObject()->setProperty ("max_db", level (r.maxDb));
    o.getDynamicObject()->setProperty ("mean_db", level (r.meanDb()));
    return o;
}
} // namespace

juce::var reportOf (const Options& job, const Result& result)
{
    auto report = object();
    auto* r = report.getDynamicObject();
    const auto& s = result.summary;
    r->setProperty ("input", shownPath (job.input));
    r->setProperty ("output", shownPath (job.output));
    r->setProperty ("error", result.ok() ? juce::var() : juce::var (result.error));
    juce::Array<juce::var> warnings;
    for (const auto& w : s.warnings)
        warnings.add (w);
    r->setProperty ("warnings", warnings);
    // A failed file's object ends here with input, output, error and warnings. Going on could
    // divide by a sample rate of 0, the value a Summary starts with.
    if (!result.ok())
        return report;

    r->setProperty ("sample_rate", s.sampleRate);
    r->setProperty ("channels", s.channels);
    r->setProperty ("frames", s.frames);
    // Rounded to the millisecond: 100000 frames at 44100 Hz are 2.26757 s, reported as 2.268.
    r->setProperty ("seconds", std::round ((double)s.frames / s.sampleRate * 1000.0) / 1000.0);
    r->setProperty ("format", job.floatOutput ? "float32" : "int24");
    r->setProperty ("preset", s.preset.isEmpty() ? juce::var() : juce::var (s.preset));
    auto settings = object();
    // The applied values are text; reading them as doubles makes them numbers in the JSON, not
    // strings.
    for (const auto& [id, value] : s.applied)
        settings.getDynamicObject()->setProperty (id, value.getDoubleValue());
    r->setProperty ("settings", settings);
    r->setProperty ("clipped_samples", s.clippedSamples);
    r->setProperty ("input_loudness", loudness (s.input));
    r->setProperty ("output_loudness", loudness (s.output));

    // Stays void, written as null, unless the job had a target and the summary holds its gain, so
    // the key is there in each successful report.
    juce::var target;
    if (s.target && job.target)
    {
        target = object();
        auto* t = target.getDynamicObject();
        t->setProperty ("integrated_lufs", job.target->lufs);
        t->setProperty ("true_peak_max_dbtp", job.target->truePeakMaxDb);
        t->setProperty ("gain_db", level (s.target->gainDb));
        t->setProperty ("ceiling_binds", s.target->ceilingBinds);
        t->setProperty ("missed_lu", level (s.target->missedLu));
    }
    else if (s.target && job.rmsTarget)
    {
        target = object();
        auto* t = target.getDynamicObject();
        t->setProperty ("rms_dbfs", job.rmsTarget->rmsDb);
        t->setProperty ("sample_peak_max_dbfs", job.rmsTarget->samplePeakMaxDb);
        t->setProperty ("gain_db", level (s.target->gainDb));
        t->setProperty ("ceiling_binds", s.target->ceilingBinds);
        // The same field as in the loudness branch, under a key that names dB because RMS is not
        // measured in LU.
        t->setProperty ("missed_db", level (s.target->missedLu));
    }
    r->setProperty ("target", target);
    // Null means that no check was asked for, which a reader can tell from checks that passed.
    r->setProperty ("checks", s.checks.empty() ? juce::var() : checksReport (s.checks));

    juce::var limiter;
    if (s.limiter)
    {
        limiter = object();
        auto* l = limiter.getDynamicObject();
        l->setProperty ("true_peak_max_dbtp", s.limiter->ceilingDb);
        l->setProperty ("max_reduction_db", level (s.limiter->maxReductionDb));
        l->setProperty ("reduced_percent", level (s.limiter->reducedPercent));
        l->setProperty ("passes", s.limiter->passes);
    }
    r->setProperty ("limiter", limiter);

    auto stages = object();
    auto ride = object();
    ride.getDynamicObject()->setProperty ("min_db", level (s.rideMinDb));
    ride.getDynamicObject()->setProperty ("max_db", level (s.rideMaxDb));
    stages.getDynamicObject()->setProperty ("leveler_ride", ride);
    stages.getDynamicObject()->setProperty ("de_ess", reduction (s.deEss));
    stages.getDynamicObject()->setProperty ("compressor", reduction (s.comp));
    stages.getDynamicObject()->setProperty ("de_breath", reduction (s.breath));
    r->setProperty ("stages", stages);
    return report;
}

juce::String reportText (const std::vector<Options>& jobs, const std::vector<Result>& results, bool asArray)
{
    juce::Array<juce::var> reports;
    // Jobs and results are paired by index; the shorter list ends the loop.
    for (size_t i = 0; i < jobs.size() && i < results.size(); ++i)
        reports.add (reportOf (jobs[i], results[i]));
    // A bare object comes out only for exactly one report with asArray false; no reports at all
    // give an empty array.
    return jsonText (asArray || reports.size() != 1 ? juce::var (reports) : reports[0]);
}

juce::String jsonText (const juce::var& value)
{
    // Only the raw carriage returns of the framework's line ends are removed. One inside a string
    // value is already an escape at this point and survives.
    return withPlainEscapes (juce::JSON::toString (value).removeCharacters ("\r")) + "\n";
}
} // namespace render
