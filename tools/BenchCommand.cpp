#include "Commands.h"
#include "Settings.h"

#include <TestSignals.h>

#include <algorithm>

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
           "samples (default 512) at default settings with the given number of stages (default x1), N runs\n"
           "(default 5) after one warm-up run. Prints the median realtime factor (seconds of audio per\n"
           "second of processing) and nanoseconds per stereo frame, and the fastest and slowest run.\n";
}


double timeOneRun (DazuviVizirProcessor& processor, juce::AudioBuffer<float>& source, int blockSize,
                   juce::int64 totalFrames)
{
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    const auto start = juce::Time::getHighResolutionTicks();

    for (juce::int64 done = 0; done < totalFrames; done += blockSize)
    {
        const auto offset = (int) (done % (source.getNumSamples() - blockSize + 1));
        block.copyFrom (0, 0, source, 0, offset, blockSize);
        block.copyFrom (1, 0, source, 1, offset, blockSize);
        processor.processBlock (block, midi);
    }

    return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : 0.5 * (values[mid - 1] + values[mid]);
}

juce::String report (const juce::String& stack, int blockSize, double audioSeconds, juce::int64 frames,
                     const std::vector<double>& runs, bool json)
{
    const auto med = median (runs);
    const auto [fastest, slowest] = std::minmax_element (runs.begin(), runs.end());
    const auto nsPerFrame = [frames] (double s) { return s * 1.0e9 / (double) frames; };

    if (json)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("stack", stack);
        object->setProperty ("block", blockSize);
        object->setProperty ("sampleRate", benchSampleRate);
        object->setProperty ("audioSeconds", audioSeconds);
        object->setProperty ("runs", (int) runs.size());
        object->setProperty ("realtimeFactor", audioSeconds / med);
        object->setProperty ("nsPerFrame", nsPerFrame (med));
        object->setProperty ("nsPerFrameFastest", nsPerFrame (*fastest));
        object->setProperty ("nsPerFrameSlowest", nsPerFrame (*slowest));
        return juce::JSON::toString (juce::var (object), true) + "\n";
    }

    return "stack " + stack + ", block " + juce::String (blockSize) + ", 48 kHz stereo pink noise, "
           + juce::String (audioSeconds) + " s x " + juce::String ((int) runs.size()) + " runs\n"
           + "realtime factor  " + juce::String (audioSeconds / med, 1) + "x (median)\n"
           + "ns per frame     " + juce::String (nsPerFrame (med), 1) + " (median; fastest "
           + juce::String (nsPerFrame (*fastest), 1) + ", slowest " + juce::String (nsPerFrame (*slowest), 1) + ")\n";
}
} // namespace

int runBench (const juce::StringArray& argList)
{
    const Arguments args (argList, { { "--stack", true }, { "--block", true }, { "--seconds", true },
                                     { "--runs", true }, { "--json", false } });

    if (args.help())
    {
        printOut (benchHelp());
        return exitOk;
    }

    args.expectPositional (0, "no arguments");
    const auto stack = args.single ("--stack", "x1");
    const auto blockSize = args.integer ("--block", 512, 16, 8192);
    const auto seconds = args.number ("--seconds", 20.0, 0.1, 3600.0);
    const auto runCount = args.integer ("--runs", 5, 1, 100);

    DazuviVizirProcessor processor;
    applySetting (processor, "stack=" + stack);
    processor.setRateAndBufferSizeDetails (benchSampleRate, blockSize);
    processor.prepareToPlay (benchSampleRate, blockSize);

    // Ten seconds of noise, looped, so that the signal is not periodic at the block size.
    juce::AudioBuffer<float> noise (2, (int) benchSampleRate * 10);
    testsignals::fillPinkNoise (noise, -18.0f);

    const auto frames = (juce::int64) (seconds * benchSampleRate);
    timeOneRun (processor, noise, blockSize, juce::jmin (frames, (juce::int64) benchSampleRate));

    std::vector<double> runs;

    for (int i = 0; i < runCount; ++i)
        runs.push_back (timeOneRun (processor, noise, blockSize, frames));

    printOut (report (stack, blockSize, seconds, frames, runs, args.has ("--json")));
    return exitOk;
}
} // namespace cli
