// What the tools' tests share: a scratch folder, audio files, and running a tool the way a shell
// does, with what a shell can set around it.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <functional>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct TempDir
{
    juce::File dir = juce::File::createTempFile ("tool-test");
    TempDir() { dir.createDirectory(); }
    ~TempDir() { dir.deleteRecursively(); }
    juce::File operator/ (const char* name) const { return dir.getChildFile (name); }
};

inline juce::AudioBuffer<float> voiceLike (int channels, int frames, double rate)
{
    juce::AudioBuffer<float> b (channels, frames);
    juce::Random random (42);
    for (int i = 0; i < frames; ++i)
    {
        const double t = i / rate;
        const double envelope = 0.5 + 0.5 * std::sin (2 * M_PI * 0.7 * t);
        const float v = (float) (envelope * (0.3 * std::sin (2 * M_PI * 180 * t) + 0.05 * std::sin (2 * M_PI * 5200 * t)))
                        + 0.01f * (random.nextFloat() - 0.5f);
        for (int ch = 0; ch < channels; ++ch)
            b.setSample (ch, i, ch == 0 ? v : 0.8f * v);
    }
    return b;
}

inline void writeFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, juce::AudioFormat&& format,
                       int bits = 24)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, (unsigned) audio.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// The audio of a file, all of it, and its rate when asked; empty when no format reads it.
inline juce::AudioBuffer<float> readAudio (const juce::File& file, double* rate = nullptr)
{
    juce::AudioFormatManager m;
    m.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> r (m.createReaderFor (file));
    if (r == nullptr)
        return {};
    juce::AudioBuffer<float> audio ((int) r->numChannels, (int) r->lengthInSamples);
    r->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    if (rate != nullptr)
        *rate = r->sampleRate;
    return audio;
}

struct ToolRun
{
    int status = -1;     // as waitpid gives it
    juce::String output; // stdout and stderr
    bool exitedWith (int code) const { return WIFEXITED (status) && WEXITSTATUS (status) == code; }
    bool succeeded() const { return exitedWith (0); }
};

// Runs `command` (the program first, each argument as the bytes given) in `folder`.
// `fileSizeLimit` is the size up to which the tool may write into any file, as when the disk fills
// up: writes past it fail (SIGXFSZ is ignored, as a shell's `trap '' XFSZ; ulimit -f` leaves it).
// `whileRunning` is called once it has started. `addressSpaceLimit` is a shell's `ulimit -v`.
inline ToolRun runToolWithBytes (std::vector<std::string> strings, const juce::File& folder, rlim_t fileSizeLimit = RLIM_INFINITY,
                                 const std::function<void (pid_t)>& whileRunning = {}, rlim_t addressSpaceLimit = RLIM_INFINITY)
{
    // All the child needs is prepared before the fork; after it, only async-signal-safe calls.
    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back (s.data());
    argv.push_back (nullptr);
    const auto path = folder.getFullPathName().toStdString();
    const auto log = juce::File::createTempFile ("tool-output");
    const int out = ::open (log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const rlimit limit { fileSizeLimit, fileSizeLimit }, space { addressSpaceLimit, addressSpaceLimit };

    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2 (out, STDOUT_FILENO);
        dup2 (out, STDERR_FILENO);
        signal (SIGXFSZ, SIG_IGN);
        signal (SIGINT, SIG_DFL);
        signal (SIGTERM, SIG_DFL);
        if (chdir (path.c_str()) == 0 && (limit.rlim_cur == RLIM_INFINITY || setrlimit (RLIMIT_FSIZE, &limit) == 0)
            && (space.rlim_cur == RLIM_INFINITY || setrlimit (RLIMIT_AS, &space) == 0))
            execv (argv[0], argv.data());
        _exit (127);
    }
    ::close (out);
    ToolRun run;
    if (pid > 0)
    {
        if (whileRunning)
            whileRunning (pid);
        waitpid (pid, &run.status, 0);
    }
    run.output = log.loadFileAsString();
    log.deleteFile();
    return run;
}

inline ToolRun runTool (const juce::StringArray& command, const juce::File& folder, rlim_t fileSizeLimit = RLIM_INFINITY,
                        const std::function<void (pid_t)>& whileRunning = {})
{
    std::vector<std::string> strings;
    for (const auto& a : command)
        strings.push_back (a.toStdString());
    return runToolWithBytes (strings, folder, fileSizeLimit, whileRunning);
}

// The names of the files and folders in `dir`, sorted, one space between them.
inline juce::String namesIn (const juce::File& dir)
{
    juce::StringArray names;
    for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (f.getFileName());
    names.sort (false);
    return names.joinIntoString (" ");
}
