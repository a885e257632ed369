/*
 * Measures how fast the processor runs: one processor is prepared at 48 kHz with the chosen stack
 * and block size, ten seconds of pink noise are made, and one untimed second runs before the timed
 * runs, each feeding the noise through in blocks. Each run's thread CPU time and wall-clock time
 * are kept, and summarise turns their medians and extremes into a realtime factor and nanoseconds
 * per frame, printed as text or as one line of JSON.
 */
#include "Commands.h"
#include "RenderJob.h"
#include "Settings.h"

#include <TestSignals.h>

#include <algorithm>
#include <ctime>

namespace cli
{
namespace
{
constexpr double benchSampleRate = 48000.0;

juce::String benchHelp()
{
    return "Usage: vozuzi bench [--stack x1|x2|x3] [--block N] [--seconds S] [--runs N] [--json]\n"
           "\n"
           "Processes S seconds (default 20) of stereo pink noise at 48 kHz, -18 dBFS RMS, in blocks of N\n"
           "samples (1 to 65536, default 512) at default settings with the given number of stages (default x1), N runs\n"
           "(default 5) after a one-second warm-up. Prints, for the median run, the realtime factor\n"
           "(seconds of audio per second of processing) and nanoseconds per stereo frame, and the\n"
           "fastest and slowest run.\n"
           "\n"
           "The figures count the processing thread's CPU time, which other programs running on a busy\n"
           "machine hardly change; the wall-clock realtime factor is printed beside them.\n";
}

// One run's cost: the processing thread's CPU time and the wall-clock time, in seconds.
struct RunTime
{
    double cpu = 0.0;
    double wall = 0.0;
};

// CPU time of the calling thread alone, from the POSIX per-thread clock, so time taken by other
// threads or programs is not counted.
double threadCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

RunTime timeOneRun (DazuviVizirProcessor& processor, const juce::AudioBuffer<float>& source, int blockSize,
                    juce::int64 totalFrames)
{
    // Made before the clocks start, so its allocation is not timed.
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    const auto wallStart = juce::Time::getHighResolutionTicks();
    const auto cpuStart = threadCpuSeconds();

    for (juce::int64 done = 0; done < totalFrames; done += blockSize)
    {
        // Wraps so each block lies wholly inside the source: with 480000 samples and 512-sample
        // blocks the modulus is 479489, so at 479744 frames done the block starts at 255.
        const auto offset = (int) (done % (source.getNumSamples() - blockSize + 1));
        block.copyFrom (0, 0, source, 0, offset, blockSize);
        block.copyFrom (1, 0, source, 1, offset, blockSize);
        processor.processBlock (block, midi);
    }

    return { threadCpuSeconds() - cpuStart,
             juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - wallStart) };
}

// Sorts a copy; odd counts give the middle value, even ones the mean of the two middle ones: {3,
// 1, 4, 2} gives 2.5. runBench asks for at least one run, so values is never empty.
double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : 0.5 * (values[mid - 1] + values[mid]);
}

struct Summary
{
    double realtimeFactor, nsPerFrame, nsFastest, nsSlowest, wallRealtimeFactor;
};

Summary summarise (const std::vector<RunTime>& runs, double audioSeconds, juce::int64 frames)
{
    std::vector<double> cpu, wall;

    for (const auto& run : runs)
    {
        cpu.push_back (run.cpu);
        wall.push_back (run.wall);
    }

    // 20 s of audio over 960000 frames with a median CPU time of 0.5 s gives 40x realtime and
    // 0.5e9 / 960000 ≈ 520.8 ns per frame; fastest and slowest come from CPU time, not wall time.
    const auto perFrame = [frames] (double s) { return s * 1.0e9 / (double) frames; };
    const auto [fastest, slowest] = std::minmax_element (cpu.begin(), cpu.end());
    return { audioSeconds / median (cpu), perFrame (median (cpu)), perFrame (*fastest), perFrame (*slowest),
             audioSeconds / median (wall) };
}

juce::String jsonReport (const juce::String& stack, int blockSize, double audioSeconds, int runs, const Summary& s)
{
    auto* object = new juce::DynamicObject();
    object->setProperty (paramid::stack, stack);
    object->setProperty ("block", blockSize);
    object->setProperty ("sampleRate", benchSampleRate);
    object->setProperty ("audioSeconds", audioSeconds);
    object->setProperty ("runs", runs);
    object->setProperty ("realtimeFactor", s.realtimeFactor);
    object->setProperty ("nsPerFrame", s.nsPerFrame);
    object->setProperty ("nsPerFrameFastest", s.nsFastest);
    object->setProperty ("nsPerFrameSlowest", s.nsSlowest);
    object->setProperty ("wallRealtimeFactor", s.wallRealtimeFactor);
    // The var owns the object; true puts the JSON on one line.
    return juce::JSON::toString (juce::var (object), true) + "\n";
}

juce::String textReport (const juce::String& stack, int blockSize, double audioSeconds, int runs, const Summary& s)
{
    return "stack " + stack + ", block " + juce::String (blockSize) + ", 48 kHz stereo pink noise, "
           + juce::String (audioSeconds) + " s x " + juce::String (runs) + " runs (median, CPU time)\n"
           + "realtime factor  " + juce::String (s.realtimeFactor, 1) + "x  (wall clock "
           + juce::String (s.wallRealtimeFactor, 1) + "x)\n" + "ns per frame     " + juce::String (s.nsPerFrame, 1)
           + "  (fastest run " + juce::String (s.nsFastest, 1) + ", slowest " + juce::String (s.nsSlowest, 1) + ")\n";
}
} // namespace

int runBench (const juce::StringArray& argList)
{
    const Arguments args (
        argList,
        { { "--stack", true }, { "--block", true }, { "--seconds", true }, { "--runs", true }, { "--json", false } });

    if (args.help())
    {
        printOut (benchHelp());
        return exitOk;
    }

    args.expectPositional (0, "no arguments");
    const auto stack = args.single ("--stack", "x1");
    const auto blockSize = args.integer ("--block", 512, minBlockSize, maxBlockSize);
    const auto seconds = args.number ("--seconds", 20.0, 0.1, 3600.0);
    const auto runCount = args.integer ("--runs", 5, 1, 100);

    DazuviVizirProcessor processor;
    // The stack goes through the same setting parser as other settings, as text like "stack=x2".
    applySetting (processor, "stack=" + stack);
    processor.setRateAndBufferSizeDetails (benchSampleRate, blockSize);
    processor.prepareToPlay (benchSampleRate, blockSize);

    // Ten seconds of noise, looped, so that the signal does not repeat at the block size.
    juce::AudioBuffer<float> noise (2, (int) benchSampleRate * 10);
    testsignals::fillPinkNoise (noise, -18.0f);

    // The default 20 s gives 960000 frames per run.
    const auto frames = (juce::int64) (seconds * benchSampleRate);
    // One untimed second, its result discarded, before the timed runs.
    timeOneRun (processor, noise, blockSize, (juce::int64) benchSampleRate);

    std::vector<RunTime> runs;
    runs.reserve ((size_t) runCount);

    for (int i = 0; i < runCount; ++i)
        runs.push_back (timeOneRun (processor, noise, blockSize, frames));

    const auto summary = summarise (runs, seconds, frames);
    printOut (args.has ("--json") ? jsonReport (stack, blockSize, seconds, runCount, summary)
                                  : textReport (stack, blockSize, seconds, runCount, summary));
    return exitOk;
}
} // namespace cli
