// A batch of renders on a pool of workers.
#include "Batch.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace render
{
juce::String planBatch (const std::vector<juce::File>& inputs, const juce::File& folder, const Options& common,
                        std::vector<Options>& jobs)
{
    jobs.clear();
    if (!folder.isDirectory())
        return "the output folder \"" + folder.getFullPathName() +
               (folder.exists() ? "\" is not a folder" : "\" does not exist");
    for (const auto& input : inputs)
    {
        auto job = common;
        job.input = input;
        job.output = folder.getChildFile (input.getFileNameWithoutExtension() + ".wav");
        // Names are compared without letter case: on some file systems they are one file.
        for (const auto& earlier : jobs)
            if (earlier.output.getFileName().equalsIgnoreCase (job.output.getFileName()))
                return "\"" + earlier.input.getFullPathName() + "\" and \"" + input.getFullPathName() +
                       "\" would both be written to \"" + job.output.getFullPathName() +
                       "\"; render them in separate batches";
        jobs.push_back (job);
    }
    // An existing output may be an input reached by another name (a link, another path).
    for (const auto& job : jobs)
        for (const auto& other : jobs)
            if (job.output.exists() && isSameFile (other.input, job.output))
                return "the output \"" + job.output.getFullPathName() + "\" would overwrite the input \"" +
                       other.input.getFullPathName() + "\"";
    return {};
}

juce::String checkSideOutput (const juce::File& file, const std::vector<Options>& jobs)
{
    for (const auto& job : jobs)
    {
        if (auto error = checkOutput (file, job.input); error.isNotEmpty())
            return error;
        if (file == job.output)
            return "\"" + file.getFullPathName() + "\" is also where \"" + job.input.getFileName() +
                   "\" is rendered to";
    }
    return {};
}

std::vector<Result> runBatch (const std::vector<Options>& jobs, const BatchControl& control)
{
    const auto n = jobs.size();
    std::vector<Result> results (n);
    // Each file's fraction done, written by its worker and read by the calling thread.
    const auto fractions = std::make_unique<std::atomic<double>[]> (n);
    std::vector<double> weights (n);
    double totalWeight = 0.0;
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
                    if (control.keepGoing && !control.keepGoing())
                        results[i].error = kInterrupted;
                    else if (!control.overwrite && job.output.exists())
                        results[i].error =
                            "\"" + job.output.getFullPathName() + "\" already exists (--overwrite replaces it)";
                    else
                        results[i] = run (job,
                                          [&] (double f)
                                          {
                                              fractions[i].store (f);
                                              return !control.keepGoing || control.keepGoing();
                                          });
                    fractions[i].store (1.0);
                    ++done;
                });

        const auto start = juce::Time::getMillisecondCounterHiRes();
        for (bool finished = false; !finished;)
        {
            finished = done.load() == (int)n;
            if (control.status)
            {
                BatchStatus status;
                status.files = (int)n;
                status.filesDone = done.load();
                for (size_t i = 0; i < n; ++i)
                    status.fraction += weights[i] * fractions[i].load() / totalWeight;
                const double elapsed = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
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
