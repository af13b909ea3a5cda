// Delivery checks: each delivery's criteria and limits, judged on what the file holds.
#include "Check.h"

#include <cmath>
#include <limits>

namespace render
{
namespace
{
// Compares measured audio levels with the limits of a delivery and presents the verdicts as text
// and as a JSON-like report. check picks the criteria for a delivery and rounds each figure as it
// stores it, so the verdict, the summary and the report all work from the same number.
// formatChecks and checksReport then read the stored criteria and ask passed() for each verdict,
// without measuring anything again.
constexpr auto kNoLimit = std::nullopt;

// Figures are judged as they are shown and reported: to 0.01 dB.
double shown (double v) { return std::isfinite (v) ? std::round (v * 100.0) / 100.0 : v; }

juce::String valueText (double v) { return std::isfinite (v) ? juce::String (v, 2) : juce::String ("-inf"); }

// The case with both limits has to come first, or a range such as "-17.00 .. -15.00 LUFS" would be
// shown as its upper limit alone.
juce::String limitText (const Criterion& c)
{
    if (c.min && c.max)
        return valueText (*c.min) + " .. " + valueText (*c.max) + " " + c.unit;
    if (c.max)
        return "at most " + valueText (*c.max) + " " + c.unit;
    if (c.min)
        return "at least " + valueText (*c.min) + " " + c.unit;
    return "reported, not judged";
}

// JSON has no number for infinity, so the level of silence becomes an empty var, which is written
// as null.
juce::var levelOrNull (double v) { return std::isfinite (v) ? juce::var (v) : juce::var(); }
juce::var limitOrNull (const std::optional<double>& v) { return v ? juce::var (*v) : juce::var(); }
} // namespace

bool Criterion::passed() const { return (!min || measured >= *min) && (!max || measured <= *max); }

// Criteria without limits pass, so a figure that is just reported cannot fail the delivery.
bool CheckResult::passed() const
{
    for (const auto& c : criteria)
        if (!c.passed())
            return false;
    return true;
}

const char* nameOf (Delivery delivery)
{
    switch (delivery)
    {
    case Delivery::podcast:
        return "podcast";
    case Delivery::audiobook:
        return "audiobook";
    case Delivery::broadcast:
        return "broadcast";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

// Matches the exact spelling, letter case included. A new Delivery must be added to this list as
// well as to nameOf, or its name will not be found.
std::optional<Delivery> deliveryNamed (const juce::String& name)
{
    for (const auto d : {Delivery::podcast, Delivery::audiobook, Delivery::broadcast})
        if (name == nameOf (d))
            return d;
    return std::nullopt;
}

CheckResult check (Delivery delivery, const Measures& m)
{
    CheckResult r{delivery, {}};
    // Criterion keeps the key, label and unit as bare pointers, so pass string literals or other
    // text that outlives the result.
    auto add = [&r] (const char* key, const char* label, const char* unit, double value, std::optional<double> min,
                     std::optional<double> max) {
        r.criteria.push_back ({key, label, unit, shown (value), min, max});
    };
    switch (delivery)
    {
    case Delivery::podcast: // -16 LUFS within 1 LU, true peak at most -1 dBTP
        add ("integrated_lufs", "integrated loudness", "LUFS", m.integratedLufs, -17.0, -15.0);
        add ("true_peak_dbtp", "true peak", "dBTP", m.truePeakDb, kNoLimit, -1.0);
        break;
    case Delivery::audiobook: // RMS -23 to -18 dBFS, sample peak at most -3 dBFS, noise floor at most -60 dBFS
        add ("rms_dbfs", "RMS", "dBFS", m.rmsDb, -23.0, -18.0);
        add ("sample_peak_dbfs", "sample peak", "dBFS", m.samplePeakDb, kNoLimit, -3.0);
        add ("noise_floor_dbfs", "noise floor", "dBFS", m.noiseFloorDb, kNoLimit, -60.0);
        break;
    case Delivery::broadcast: // EBU R 128: -23 LUFS within 0.5 LU, true peak at most -1 dBTP
        add ("integrated_lufs", "integrated loudness", "LUFS", m.integratedLufs, -23.5, -22.5);
        add ("true_peak_dbtp", "true peak", "dBTP", m.truePeakDb, kNoLimit, -1.0);
        add ("loudness_range_lu", "loudness range", "LU", m.rangeLu, kNoLimit, kNoLimit);
        break;
    }
    return r;
}

juce::String formatChecks (const std::vector<CheckResult>& checks)
{
    juce::String text;
    for (const auto& r : checks)
    {
        text << "  check " << juce::String (nameOf (r.delivery)).paddedRight (' ', 10) << (r.passed() ? "PASS" : "FAIL")
             << "\n";
        // The padding keeps the columns aligned: the longest label, "integrated loudness", has 19
        // of its 21 characters, and an unjudged criterion gets six blanks, the width of "PASS  ".
        for (const auto& c : r.criteria)
            text << "    " << juce::String (c.label).paddedRight (' ', 21) << valueText (c.measured).paddedLeft (' ', 7)
                 << " " << juce::String (c.unit).paddedRight (' ', 6)
                 << (c.judged() ? (c.passed() ? "PASS  " : "FAIL  ") : "      ") << limitText (c) << "\n";
    }
    return text;
}

// Deliveries and criteria are stored by name, so a delivery listed twice keeps just its last
// result, and no criterion may use the key "passed". Each new object is reference counted and is
// owned by the var it is put into.
juce::var checksReport (const std::vector<CheckResult>& checks)
{
    auto* all = new juce::DynamicObject();
    for (const auto& r : checks)
    {
        auto* one = new juce::DynamicObject();
        one->setProperty ("passed", r.passed());
        for (const auto& c : r.criteria)
        {
            auto* criterion = new juce::DynamicObject();
            criterion->setProperty ("value", levelOrNull (c.measured));
            criterion->setProperty ("min", limitOrNull (c.min));
            criterion->setProperty ("max", limitOrNull (c.max));
            // Null tells a figure without limits from one that met them, although passed() is true
            // for both.
            criterion->setProperty ("passed", c.judged() ? juce::var (c.passed()) : juce::var());
            one->setProperty (c.key, criterion);
        }
        all->setProperty (nameOf (r.delivery), one);
    }
    return all;
}
} // namespace render
