// A batch of renders: where each input's output goes, what is refused before anything runs, and
// the workers that render the files side by side.
#pragma once

#include "RenderJob.h"

#include <functional>
#include <vector>

namespace render
{
// The renders of `inputs` into `folder`, each under its input's name with ".wav", with the
// settings of `common`. Returns the reason the batch is refused, or an empty string: the folder
// does not exist, two inputs would write the same file, or an output would replace an input.
juce::String planBatch (const std::vector<juce::File>& inputs, const juce::File& folder, const Options& common,
                        std::vector<Options>& jobs);

// A file the tool reads or writes, and what it is in messages ("the input", "the report").
struct FileUse
{
    juce::File file;
    juce::String role;
};

// Empty when no file the tool writes (`writes`: the renders, a report, exported settings) is a
// file it reads (`reads`: the inputs, a settings file) or another file it writes, under any name
// (a link, another path); else why not.
juce::String checkWrites (const std::vector<FileUse>& writes, const std::vector<FileUse>& reads);

struct BatchStatus
{
    int filesDone = 0, files = 0;
    double fraction = 0.0;     // of the work, each file weighed by its size
    double secondsLeft = -1.0; // estimated; negative while too little is done to tell
};

struct BatchControl
{
    int workers = 1;
    bool overwrite = false;                          // an existing output is replaced; without it, that file fails
    std::function<bool()> keepGoing;                 // polled by the workers; false stops every render
    std::function<void (const BatchStatus&)> status; // called on the calling thread a few times a second
};

// Renders every job, `workers` at a time; the results in the order of `jobs`. A file that fails
// fails alone. Each output is what run() gives for that job alone. Called off the message
// thread while that thread dispatches messages: a processor destroyed on a worker holds the
// message thread for a moment, as it would in a host.
std::vector<Result> runBatch (const std::vector<Options>& jobs, const BatchControl& control);
} // namespace render
