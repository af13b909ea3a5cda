// A batch of renders on a pool of workers.
#include "Batch.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace render
{
// Turns a list of inputs into one render job each, refuses file combinations that would overwrite
// one another, and renders the jobs on a thread pool. planBatch copies the common settings into
// each job, derives its output path and hands all the paths to checkWrites before anything is
// rendered. runBatch takes such a list: each task fills its own result slot and publishes its
// progress through atomics, which the calling thread polls until all tasks have counted themselves
// done.
juce::String planBatch (const std::vector<juce::File>& inputs, const juce::File& folder, const Options& common,
                        std::vector<Options>& jobs)
{
    jobs.clear();
    if (!folder.isDirectory())
        return "the output folder \"" + shownPath (folder) +
               (folder.exists() ? "\" is not a folder" : "\" does not exist");
    for (const auto& input : inputs)
    {
        auto job = common;
        job.input = input;
        const auto name = shownName (input); // as the user named it
        const auto dot = name.lastIndexOfChar ('.');
        // Just the last extension is replaced: "take.1.aif" gives "take.1.wav", and a name without
        // a dot gains ".wav". So "a.aif" and "a.flac" both give "a.wav", which the loop below
        // refuses.
        job.output = folder.getChildFile ((dot >= 0 ? name.substring (0, dot) : name) + ".wav");
        // Names are compared without letter case: on some file systems they are one file.
        for (const auto& earlier : jobs)
            if (earlier.output.getFileName().equalsIgnoreCase (job.output.getFileName()))
                return "\"" + shownPath (earlier.input) + "\" and \"" + shownPath (input) +
                       "\" would both be written to \"" + shownPath (job.output) +
                       "\"; render them in separate batches";
        jobs.push_back (job);
    }
    // An existing output may be an input reached by another name (a link, another path).
    std::vector<FileUse> outputs, readFiles;
    // Outputs are compared with the inputs of the whole batch, since one job's output could be a
    // file that a later job has yet to read.
    for (const auto& job : jobs)
    {
        outputs.push_back ({job.output, "the output"});
        readFiles.push_back ({job.input, "the input"});
    }
    return checkWrites (outputs, readFiles);
}

juce::String checkWrites (const std::vector<FileUse>& writes, const std::vector<FileUse>& reads)
{
    const auto named = [] (const FileUse& use) { return use.role + " \"" + shownPath (use.file) + "\""; };
    for (size_t w = 0; w < writes.size(); ++w)
    {
        for (const auto& read : reads)
            if (isSameFile (read.file, writes[w].file))
                return named (writes[w]) + " would overwrite " + named (read);
        // Starting after w compares each pair once and keeps a file from being matched with
        // itself.
        for (size_t other = w + 1; other < writes.size(); ++other)
            if (isSameFile (writes[other].file, writes[w].file))
                return named (writes[other]) + " is also where " + writes[w].role + " is written";
    }
    return {};
}

// Blocks until every job has a result. `results` gets its full size up front, so workers can write
// separate elements without a lock. `keepGoing` may be called from several workers at once and
// must allow that.
std::vector<Result> runBatch (const std::vector<Options>& jobs, const BatchControl& control)
{
    const auto n = jobs.size();
    std::vector<Result> results (n);
    // Each file's fraction done, written by its worker and read by the calling thread.
    const auto fractions = std::make_unique<std::atomic<double>[]> (n);
    std::vector<double> weights (n);
    double totalWeight = 0.0;
    // An empty or unreadable file counts as one byte, so the total is above zero whenever there
    // are jobs to divide by it.
    for (size_t i = 0; i < n; ++i)
        totalWeight += weights[i] = (double)std::max<juce::int64> (jobs[i].input.getSize(), 1);
    std::atomic<int> done{0};

    {
        juce::ThreadPool pool (std::clamp (control.workers, 1, std::max (1, (int)n)));
        for (size_t i = 0; i < n; ++i)
            pool.addJob (
                [&, i]
                {
                    const auto& job = jobs[i];
                    // Asked again as each task starts: after a stop, queued jobs end here with
                    // kInterrupted but still count as done, which lets the polling loop finish.
                    if (control.keepGoing && !control.keepGoing())
                        results[i].error = kInterrupted;
                    else if (!control.overwrite && job.output.exists())
                        results[i].error =
                            "\"" + shownPath (job.output) + "\" already exists (--overwrite replaces it)";
                    else
                        results[i] = run (job,
                                          [&] (double f)
                                          {
                                              fractions[i].store (f);
                                              return !control.keepGoing || control.keepGoing();
                                          });
                    fractions[i].store (1.0);
                    // Counted last, after the result and the fraction are stored, so a full count
                    // means both are in place for every job.
                    ++done;
                });

        const auto start = juce::Time::getMillisecondCounterHiRes();
        for (bool finished = false; !finished;)
        {
            // Read before the fractions are summed, so the pass that sees the full count also
            // reports the finished state before the loop ends.
            finished = done.load() == (int)n;
            if (control.status)
            {
                BatchStatus status;
                status.files = (int)n;
                status.filesDone = done.load();
                // With files of 30 MB half done and 10 MB finished, this gives (30 * 0.5 + 10) /
                // 40 = 0.625.
                for (size_t i = 0; i < n; ++i)
                    status.fraction += weights[i] * fractions[i].load() / totalWeight;
                const double elapsed = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
                // Assumes the pace so far holds: 0.625 done after 50 s leaves 50 * 0.375 / 0.625 =
                // 30 s.
                if (status.fraction > 0.01 && elapsed > 1.0)
                    status.secondsLeft = elapsed * (1.0 - status.fraction) / status.fraction;
                control.status (status);
            }
            if (!finished)
                juce::Thread::sleep (20);
        }
    }
    return results;
}
} // namespace render
