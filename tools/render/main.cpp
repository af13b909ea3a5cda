// rorad-render: runs audio files through the plug-in offline and reports what it did.
#include "Batch.h"
#include "LearnJob.h"
#include "Report.h"
#include "SettingsFile.h"

#include <juce_events/juce_events.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <unistd.h>

namespace
{
// Zero until a stop signal arrives, then that signal's number: the batch is told to stop when it
// is not zero, and main raises the same signal again at the end.
std::atomic<int> stopSignal{0};
static_assert (std::atomic<int>::is_always_lock_free, "set from a signal handler");

// Only stores the number, because a handler can interrupt the program anywhere, even inside an
// allocation; the stopping itself is left to code that polls the value.
extern "C" void requestStop (int signal) { stopSignal.store (signal); }

// SIGINT and SIGTERM stop the render between two blocks, so that it removes its temporary file.
// A signal that was ignored when the tool started (a background job's SIGINT) stays ignored.
void catchStopSignals()
{
    for (const int signal : {SIGINT, SIGTERM})
    {
        // The `struct` keyword is needed because `sigaction` is also the name of the function
        // called below.
        struct sigaction current
        {
        };
        // With a null new action, sigaction() only reports the present handler, so an ignored
        // signal is found without being touched.
        if (sigaction (signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            std::signal (signal, requestStop);
    }
}

// One progress line for the whole run on a terminal; silent when stderr is not one.
class ProgressBar
{
public:
    explicit ProgressBar (bool show) : enabled (show) {}
    // After an explicit finish() this second call writes nothing, since `drawn` is false by then.
    ~ProgressBar() { finish(); }

    // Clears the bar so that what follows starts on a clean line.
    void finish()
    {
        // The carriage return goes to the start of the line and the escape sequence erases from
        // there to its end.
        if (drawn)
            std::fputs ("\r\033[K", stderr);
        drawn = false;
        // Turns drawing off for good, so a later status cannot put the bar back among the
        // summaries.
        enabled = false;
    }

    void draw (const render::BatchStatus& status)
    {
        constexpr int kWidth = 40;
        if (!enabled)
            return;
        // Expects a fraction from 0 to 1. The cast rounds down, so the last mark appears only at
        // 1: 0.5 gives 20 marks of 40, and 0.99 gives 39.
        const int filled = (int)(status.fraction * kWidth);
        auto text = juce::String ("  [") + juce::String::repeatedString ("#", filled) +
                    juce::String::repeatedString (" ", kWidth - filled) + "] " +
                    juce::String ((int)(status.fraction * 100.0)).paddedLeft (' ', 3) + "%";
        if (status.files > 1)
            text << "  " << status.filesDone << "/" << status.files << " files";
        // A negative value means that there is no estimate, and the time is left out.
        if (status.secondsLeft >= 0.0)
        {
            // Rounded up, so that 0:00 is not shown while time remains: 61.2 s becomes 62 and
            // prints as 1:02.
            const auto seconds = (int)std::ceil (status.secondsLeft);
            text << "  " << seconds / 60 << ":" << juce::String (seconds % 60).paddedLeft ('0', 2) << " left";
        }
        // A status that gives the same text is not written again, so frequent calls cost the
        // terminal nothing.
        if (text == last)
            return;
        last = text;
        drawn = true;
        // Overwrites the line in place. The erase sequence at the end removes what a longer text
        // left behind, as when the time goes from 10:00 to 9:59. Without a newline the stream may
        // hold the text back, hence the flush.
        std::fprintf (stderr, "\r%s\033[K", text.toRawUTF8());
        std::fflush (stderr);
    }

private:
    bool enabled;
    // True while a bar stands on the terminal, so finish() erases only a line drawn here.
    bool drawn = false;
    juce::String last;
};

// NaN and the infinities in any spelling ("nan", "-NaN", "nan(0x1)", "inf", "infinity") and numbers
// beyond a double's range ("1e999"), refused as an out-of-range value is: a range check alone lets
// NaN through, since no comparison with it is true.
const CLI::Validator finiteNumber (
    [] (std::string& text) -> std::string
    {
        char* end = nullptr;
        const double value = std::strtod (text.c_str(), &end);
        // Refuses only text that strtod() reads to its end as a value that is not finite. Other
        // text, such as "abc", passes with an empty string, meaning valid, and is left to the
        // option's other checks and conversion.
        if (end != text.c_str() && *end == '\0' && !std::isfinite (value))
            return "Value " + text + " is not a finite number";
        return {};
    },
    "");

// Returns 1 so that a caller can print and leave with one `return fail (...)`. Where main goes on
// or ends with another status, it calls this for the message alone.
int fail (const juce::String& message)
{
    std::cerr << "rorad-render: " << message << std::endl;
    return 1;
}

// The preset and values of the settings file, then those of the command line.
juce::String gatherSettings (const std::string& name, const juce::File& file, const std::string& preset,
                             const std::vector<std::string>& sets, render::Settings& settings)
{
    if (!name.empty())
        if (auto error = render::readSettings (file, render::textOfBytes (name), settings); error.isNotEmpty())
            return error;
    // Replaces the file's preset but keeps the file's values, which then apply on top of the new
    // preset.
    if (!preset.empty())
        settings.preset = juce::String (preset);
    // These go behind the file's values in the list. Settings are applied in order, so for an id
    // given in both places the command line's value is the one that remains.
    for (const auto& s : sets)
    {
        const juce::String text (s);
        if (!text.containsChar ('='))
            return "--set needs ID=VALUE, got \"" + text + "\"";
        // Only the first equals sign splits the text, so a value may contain one itself. Spaces
        // around the id are dropped; the value is kept as typed.
        settings.values.emplace_back (text.upToFirstOccurrenceOf ("=", false, false).trim(),
                                      text.fromFirstOccurrenceOf ("=", false, false));
    }
    return {};
}

// Every file named on the command line, by the bytes given (see render::fileFromArgument).
struct Files
{
    std::vector<juce::File> inputs; // IN OUT, the inputs of a batch, or takes to learn from
    juce::File folder, settings, report, exported;

    // Resolves the names in a fixed order and returns the first error. `onlyInputs` is for
    // --learn, where the second file is a take and not an output.
    juce::String name (const std::vector<std::string>& files, const std::string& outDir,
                       const std::string& settingsFile, const std::string& reportFile, const std::string& exportFile,
                       bool onlyInputs = false)
    {
        juce::String error;
        const auto add = [&error] (const std::string& path, bool forWriting, juce::File& file)
        {
            // After an error the remaining names are skipped, so the first message is not
            // overwritten. An option that was not given leaves its File default-constructed, which
            // checkWrites() reads as "not named".
            if (error.isEmpty() && !path.empty())
                error = render::fileFromArgument (path, forWriting, file);
        };
        // Has the size and order of `files`, so one index finds both the name as typed and its
        // file.
        inputs.resize (files.size());
        // Only the second name of an IN OUT pair is going to be written; with --out-dir or --learn
        // it is an input like the others.
        for (size_t i = 0; i < files.size(); ++i)
            add (files[i], outDir.empty() && i == 1 && !onlyInputs, inputs[i]);
        add (outDir, false, folder);
        add (settingsFile, false, settings);
        // A report of "-" goes to standard output, so it is passed as an empty name and no file
        // called "-" is resolved.
        add (reportFile == "-" ? std::string() : reportFile, true, report);
        add (exportFile, true, exported);
        return error;
    }

    // Adds the report and the exported settings, when named, to `writes`, and checks that no file
    // written is one read or another written, and that the side files can be written.
    juce::String checkWrites (std::vector<render::FileUse>& writes, const std::vector<render::FileUse>& reads) const
    {
        if (report != juce::File())
            writes.push_back ({report, "the report"});
        if (exported != juce::File())
            writes.push_back ({exported, "the exported settings"});
        if (auto error = render::checkWrites (writes, reads); error.isNotEmpty())
            return error;
        // The empty second argument leaves out the comparison with an input, since the call above
        // has already compared the side files with those read.
        for (const auto& side : {report, exported})
            if (side != juce::File())
                if (auto error = render::checkOutput (side, {}); error.isNotEmpty())
                    return error;
        return {};
    }
};

// --learn: the inputs are takes of one voice; prints the learned settings (to the error stream
// when the report goes to standard output) and writes the settings file and the report asked for.
int learnFromTakes (const std::vector<std::string>& files, const Files& named, const std::string& report,
                    const std::string& exportFile)
{
    if (named.inputs.empty())
        return fail ("--learn needs one or more takes to learn from (see --help)");
    std::vector<render::FileUse> writes, reads;
    // Takes are only read. `writes` starts empty and gets its entries, the report and the exported
    // settings, inside checkWrites().
    for (const auto& input : named.inputs)
        reads.push_back ({input, "a take"});
    // Comes before the learning, so that a report or settings file named like a take is refused
    // before a take could be overwritten.
    if (auto error = named.checkWrites (writes, reads); error.isNotEmpty())
        return fail (error);

    const auto learned = render::learnFrom (named.inputs);
    for (const auto& w : learned.warnings)
        std::cerr << "rorad-render: warning: " << w << std::endl;
    // Written before the error is looked at, so a failed learning still leaves its report, while
    // the settings file further down is written only after a success.
    if (report == "-")
        std::cout << render::learnReportText (named.inputs, learned) << std::flush;
    else if (!report.empty() &&
             !named.report.replaceWithText (render::learnReportText (named.inputs, learned), false, false, "\n"))
        return fail ("cannot write the report \"" + render::shownPath (named.report) + "\"");
    if (learned.error.isNotEmpty())
        return fail ("cannot learn from " + juce::String (files.size() == 1 ? "this take" : "these takes") + ": " +
                     learned.error);

    auto& out = report == "-" ? std::cerr : std::cout;
    out << "Learned from " << (int)files.size() << (files.size() == 1 ? " take" : " takes") << ", "
        << juce::String (learned.proposal.voicedSeconds, 1) << " s of voice:\n"
        << learned.lines.joinIntoString ("\n") << "\n"
        << std::flush;
    // The empty first argument is the preset: the file names none and holds the learned values
    // alone.
    if (!exportFile.empty() &&
        !named.exported.replaceWithText (render::settingsText ({}, learned.values), false, false, "\n"))
        return fail ("cannot write \"" + render::shownPath (named.exported) + "\"");
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // Sets up the framework's message manager on this thread and shuts it down when main returns.
    // As the first local it is destroyed last, after the objects below that may depend on it.
    juce::ScopedJuceInitialiser_GUI juce;

    CLI::App app{"Renders audio files through KOBAR Dazov Rorad, the vocal channel strip, exactly as the plug-in "
                 "would process them in a host, and prints a summary of levels and gain changes.",
                 "rorad-render"};
    app.get_formatter()->column_width (28);
    app.set_version_flag ("--version", "rorad-render " JucePlugin_VersionString);

    std::vector<std::string> files, sets;
    std::string outDir, preset, report, settingsFile, exportFile;
    int block = 512, workers = juce::SystemStats::getNumCpus();
    double truePeakMax = -1.0;
    // Optional, because 0 is a valid target and could not also stand for "not given".
    std::optional<double> targetLufs;
    std::optional<double> targetRms;
    double samplePeakMax = -3.0;
    std::vector<std::string> checks;
    bool asFloat = false, overwrite = false, listPresets = false, listParams = false, limit = false, learn = false;

    app.add_option ("FILES", files,
                    "IN OUT: one input and its output file. With --out-dir: one or more inputs. Inputs are WAV, "
                    "AIFF or FLAC, mono or stereo, 8 to 384 kHz. Outputs are WAV with the input's channels and "
                    "rate (24-bit unless --float), written under a temporary name and renamed when complete; "
                    "never an input")
        ->type_name ("");
    app.add_option ("--out-dir", outDir,
                    "Render every input into DIR under its own name with .wav; an existing file there "
                    "is kept (that input fails) unless --overwrite")
        ->type_name ("DIR");
    app.add_option ("--jobs", workers, "Files rendered at the same time (default: the number of cores)")
        ->check (finiteNumber)
        ->check (CLI::Range (1, 256));
    app.add_flag ("--overwrite", overwrite, "With --out-dir, replace outputs that already exist");
    app.add_option ("--preset", preset,
                    "Preset to start from: a factory preset by index (0-12), \"Category: Name\" or name, "
                    "e.g. \"Pop Lead\", else one of your user presets by NAME or CATEGORY/NAME "
                    "(see --list-presets)")
        ->type_name ("NAME|INDEX");
    app.add_option ("--set", sets,
                    "Set a parameter after the preset, in its own unit: Hz, dB, %, 0-100 for speed, "
                    "the index or name of a choice, 0/1 for a switch. Repeatable; values outside the "
                    "range are clamped with a warning (see --list-params)")
        ->type_name ("ID=VALUE");
    app.add_option ("--settings", settingsFile,
                    "Read the preset and values from a settings file (id = value lines); "
                    "--preset and --set apply after it")
        ->type_name ("FILE");
    app.add_option ("--export-settings", exportFile, "Write the settings the render uses as a settings file")
        ->type_name ("FILE");
    app.add_option ("--target-lufs", targetLufs,
                    "Bring each output's integrated loudness to L LUFS with one constant gain "
                    "after the strip (e.g. -16 for podcasts, -23 for broadcast)")
        ->type_name ("L")
        ->check (finiteNumber)
        ->check (CLI::Range (-70.0, 0.0));
    app.add_option ("--true-peak-max", truePeakMax,
                    "With --target-lufs: the true-peak ceiling in dBTP; the gain stays under it "
                    "even where the target is then missed (with --limit the limiter holds it instead)")
        ->type_name ("T")
        ->default_val (-1.0)
        ->check (finiteNumber)
        ->check (CLI::Range (-70.0, 0.0));
    app.add_option ("--target-rms", targetRms,
                    "Bring each output's RMS (unweighted, over the whole file) to R dBFS with one constant "
                    "gain after the strip (e.g. -20 for audiobooks); not with --target-lufs")
        ->type_name ("R")
        ->check (finiteNumber)
        ->check (CLI::Range (-70.0, 0.0));
    app.add_option ("--sample-peak-max", samplePeakMax,
                    "With --target-rms: the sample-peak ceiling in dBFS; the gain stays under it "
                    "even where the target is then missed")
        ->type_name ("P")
        ->default_val (-3.0)
        ->check (finiteNumber)
        ->check (CLI::Range (-70.0, 0.0));
    // With the comma as delimiter, `--check podcast,audiobook` gives two entries, each tested
    // against the list of names.
    app.add_option ("--check", checks,
                    "Check each written output against a delivery's levels and print PASS or FAIL per "
                    "criterion: podcast, audiobook or broadcast; repeatable. A failed check ends with "
                    "exit status 3")
        ->type_name ("DELIVERY")
        ->delimiter (',')
        ->check (CLI::IsMember ({"podcast", "audiobook", "broadcast"}));
    app.add_flag ("--limit", limit,
                  "After any --target-lufs gain, a look-ahead true-peak limiter holds the output at or under "
                  "--true-peak-max (-20 to 0 dBTP), and the gain is chosen so that the limited output reaches the "
                  "target");
    app.add_option ("--report", report,
                    "Write a JSON report (one object per file; an array with --out-dir) to FILE, or - for "
                    "standard output")
        ->type_name ("FILE|-");
    app.add_option ("--block", block, "Block size in samples the plug-in is called with (the last block is shorter)")
        ->default_val (512)
        ->check (finiteNumber)
        ->check (CLI::Range (1, render::kMaxBlockSize));
    app.add_flag ("--float", asFloat, "Write 32-bit float WAV instead of 24-bit");
    // --report and --export-settings are not among the excluded options, since learning uses both.
    app.add_flag ("--learn", learn,
                  "Learn every setting from FILES, takes of one voice (at least 3 s of voice in all), and "
                  "print each with its reason; with --export-settings, write them as a settings file")
        ->excludes ("--out-dir", "--preset", "--set", "--settings", "--target-lufs", "--true-peak-max", "--jobs",
                    "--overwrite", "--float", "--block", "--limit", "--target-rms", "--sample-peak-max", "--check");
    app.add_flag ("--list-presets", listPresets,
                  "List the factory presets, then the user presets (marked user), and exit");
    app.add_flag ("--list-params", listParams, "List the parameters (id, name, range, default, unit) and exit");

    // Requests for help and the version arrive as a ParseError too; app.exit() prints their text
    // or the error's message.
    try
    {
        app.parse (argc, argv);
    }
    catch (const CLI::ParseError& e)
    {
        // Help and version end with 0; a command line that cannot be used is an error like any other.
        return app.exit (e) == 0 ? 0 : 1;
    }

    // Ends before any file name is resolved, so the lists need no FILES and ignore those given.
    // With both flags the presets come first.
    if (listPresets || listParams)
    {
        std::cout << (listPresets ? render::describePresets (presets::UserPresets()) : juce::String())
                  << (listParams ? render::describeParameters() : juce::String());
        return 0;
    }

    Files named;
    if (auto error = named.name (files, outDir, settingsFile, report, exportFile, learn); error.isNotEmpty())
        return fail (error);
    if (learn)
        return learnFromTakes (files, named, report, exportFile);
    render::Settings settings;
    // Must come before takeUserPreset(), which looks up the preset name left after file and
    // command line are merged.
    if (auto error = gatherSettings (settingsFile, named.settings, preset, sets, settings); error.isNotEmpty())
        return fail (error);
    juce::String userPreset;
    // A user preset's own values are put in front of those gathered so far, so the settings file
    // and --set still have the last word.
    if (auto error = render::takeUserPreset (presets::UserPresets(), settings, userPreset); error.isNotEmpty())
        return fail (error);
    // Holds what the jobs share; input and output are set for each job further down.
    render::Options common;
    common.preset = settings.preset;
    common.userPreset = userPreset;
    common.settings = settings.values;
    common.blockSize = block;
    common.floatOutput = asFloat;
    // The ceiling has a default, so its value cannot show whether it was asked for; count() can,
    // as a default does not count. Given with neither a target nor the limiter it would do
    // nothing, so it is refused.
    if (targetLufs)
        common.target = render::Target{*targetLufs, truePeakMax};
    else if (app.count ("--true-peak-max") > 0 && !limit)
        return fail ("--true-peak-max needs --target-lufs or --limit");
    if (limit)
    {
        if (targetRms)
            return fail ("--limit holds a true peak for --target-lufs; it does not work with --target-rms");
        // The option itself accepts -70 to 0 dBTP, but the limiter's range is narrower: -30 passes
        // the parser and is refused here.
        if (auto error = render::checkLimitCeiling (truePeakMax); error.isNotEmpty())
            return fail (error);
        // Set with or without --target-lufs; without one, the limiter works on the strip's output
        // with no target gain before it.
        common.limitCeilingDb = truePeakMax;
    }
    if (targetRms && targetLufs)
        return fail ("--target-rms and --target-lufs cannot be combined: one gain meets one target");
    if (targetRms)
        common.rmsTarget = render::RmsTarget{*targetRms, samplePeakMax};
    else if (app.count ("--sample-peak-max") > 0)
        return fail ("--sample-peak-max needs --target-rms");
    // A delivery named twice is kept once, at its first place, so its results are not printed or
    // counted twice.
    for (const auto& name : checks)
        if (const auto delivery = render::deliveryNamed (name);
            delivery && std::find (common.checks.begin(), common.checks.end(), *delivery) == common.checks.end())
            common.checks.push_back (*delivery);

    const auto& inputs = named.inputs;
    // The folder makes a batch, not the number of files: a single input with --out-dir still gets
    // an array as its report and its name before messages.
    const bool batch = !outDir.empty();
    std::vector<render::Options> jobs;
    if (batch)
    {
        if (inputs.empty())
            return fail ("--out-dir needs one or more input files (see --help)");
        if (auto error = render::planBatch (inputs, named.folder, common, jobs); error.isNotEmpty())
            return fail (error);
    }
    else if (inputs.size() == 2)
    {
        // The pair becomes a list of one job, so from here on single files and batches take the
        // same path.
        jobs.push_back (common);
        jobs[0].input = inputs[0];
        jobs[0].output = inputs[1];
    }
    else
        return fail (inputs.size() > 2 ? "several inputs need --out-dir DIR (see --help)"
                                       : "needs an input and an output file (see --help)");

    // No file the tool writes may be one it reads, or another it writes.
    std::vector<render::FileUse> writes, reads;
    for (const auto& job : jobs)
    {
        writes.push_back ({job.output, "the output"});
        reads.push_back ({job.input, "the input"});
    }
    if (!settingsFile.empty())
        reads.push_back ({named.settings, "the settings file"});
    // Has to stand before the export and the render, the first steps that write: a settings file
    // exported over an input would destroy it before it was read.
    if (auto error = named.checkWrites (writes, reads); error.isNotEmpty())
        return fail (error);
    // Written before rendering starts, so the file exists even when a render then fails or is
    // interrupted.
    if (!exportFile.empty())
        if (auto error = render::exportSettings (named.exported, common); error.isNotEmpty())
            return fail (error);

    ProgressBar bar (isatty (STDERR_FILENO) != 0);
    // Until here a signal ends the tool at once, which is fine with no render under way. From here
    // on the batch needs the chance to stop by itself.
    catchStopSignals();
    render::BatchControl control;
    control.workers = workers;
    control.overwrite = overwrite || !batch; // IN OUT replaces OUT, as it always has
    // Turns false once a stop signal has been stored, and stays so, since nothing sets the value
    // back to zero.
    control.keepGoing = [] { return stopSignal.load() == 0; };
    // The bar is held by reference and has to outlive the batch thread, which the join() below
    // makes certain.
    control.status = [&bar] (const render::BatchStatus& status) { bar.draw (status); };
    // The batch runs beside the message loop, which the processors' teardown relies on.
    std::vector<render::Result> results;
    std::thread batchThread (
        [&]
        {
            // Written on the batch thread and read by main only after join(), so it needs no lock.
            results = render::runBatch (jobs, control);
            // Without this the loop below would go on after the last file and main would not get
            // to the summaries.
            juce::MessageManager::getInstance()->stopDispatchLoop();
        });
    // The loop belongs on the thread that initialised the framework, which is this one; that is
    // why the batch is the part moved to another thread.
    juce::MessageManager::getInstance()->runDispatchLoop();
    batchThread.join();
    // Clears the bar before the first warning or summary, which would otherwise start in the
    // middle of its line.
    bar.finish();

    // With the report on standard output, the summaries go to the error stream.
    auto& summaries = report == "-" ? std::cerr : std::cout;
    juce::StringArray failedNames, failedChecks;
    // One index serves jobs, results and files, so job i has to come from files[i]. Without a
    // batch the only job is 0, and files[0] is its input.
    for (size_t i = 0; i < jobs.size(); ++i)
    {
        const auto& r = results[i];
        const auto prefix = batch ? render::textOfBytes (files[i]) + ": " : juce::String();
        // Warnings are printed for failed files as well, ahead of the error.
        for (const auto& w : r.summary.warnings)
            std::cerr << "rorad-render: warning: " << prefix << w << std::endl;
        if (r.ok() && !r.summary.checksPassed())
            failedChecks.add (render::textOfBytes (files[i]));
        // An interrupted file takes neither branch: it gets no summary and is not counted as
        // failed, and the one message after the loop speaks for it.
        if (r.ok())
            summaries << "Rendered " << render::shownName (jobs[i].input) << " -> "
                      << render::shownPath (jobs[i].output) << "\n"
                      << render::formatSummary (r.summary) << render::formatChecks (r.summary.checks) << std::flush;
        else if (r.error != render::kInterrupted)
        {
            fail (prefix + r.error);
            failedNames.add (render::textOfBytes (files[i]));
        }
    }
    if (stopSignal.load() != 0)
    {
        // Unfinished files leave nothing behind; end the way the signal would have ended the tool.
        fail (batch ? "interrupted; unfinished files were not written" : "interrupted; nothing was written");
        // With the default action restored, raising the signal again ends the process here, so the
        // calling shell sees a death by signal and not an ordinary exit status. The report below
        // is then not written.
        std::signal (stopSignal, SIG_DFL);
        std::raise (stopSignal);
    }
    // Comes before the returns for failed files and checks, so the report is written in those
    // cases too, with each failed file's error in it.
    if (report == "-")
        std::cout << render::reportText (jobs, results, batch) << std::flush;
    else if (!report.empty() &&
             !named.report.replaceWithText (render::reportText (jobs, results, batch), false, false, "\n"))
        return fail ("cannot write the report \"" + render::shownPath (named.report) + "\"");
    // Gives a batch its closing count, since single errors may have scrolled away among the
    // summaries. Without a batch the one error is already printed and only the status is left to
    // return.
    if (batch && !failedNames.isEmpty())
        return fail (juce::String (failedNames.size()) + " of " + juce::String ((int)jobs.size()) +
                     " files failed: " + failedNames.joinIntoString (", "));
    // Tested before the checks, so a run with both a failed file and a failed check ends with 1
    // and not 3.
    if (!failedNames.isEmpty())
        return 1;
    // A file that does not meet a delivery's levels is not an error: status 3 tells them apart.
    if (!failedChecks.isEmpty())
    {
        fail (batch ? juce::String (failedChecks.size()) + " of " + juce::String ((int)jobs.size()) +
                          " files failed a check: " + failedChecks.joinIntoString (", ")
                    : juce::String ("the output failed a check"));
        return 3;
    }
    return 0;
}
