// Speed of the compression engine: processBlock at 48 kHz stereo on pink noise, for each stage
// count and a small, a typical and a large host block. The "realtime" counter is seconds of
// audio processed per second of CPU time (500 means 500 times faster than real time).

#include "PluginProcessor.h"
#include "TestSignals.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;

void processBlockSpeed (benchmark::State& state)
{
    const int stack = static_cast<int> (state.range (0));
    const int blockSize = static_cast<int> (state.range (1));

    DazuviVizirProcessor processor;
    auto* stackParam = processor.apvts.getParameter (paramid::stack);
    stackParam->setValueNotifyingHost (stackParam->convertTo0to1 ((float) stack));
    processor.prepareToPlay (sampleRate, blockSize);

    // Ten seconds of noise, fed block by block, so that the engine works on changing material
    // and its envelopes and gains keep moving.
    juce::AudioBuffer<float> source (2, (int) sampleRate * 10);
    testsignals::fillPinkNoise (source, -20.0f);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;

    for (auto _ : state)
    {
        if (position + blockSize > source.getNumSamples())
            position = 0;

        // Copying the block in costs well under 1 % of processing it; pausing the timer would
        // cost more than that.
        block.copyFrom (0, 0, source, 0, position, blockSize);
        block.copyFrom (1, 0, source, 1, position, blockSize);

        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        position += blockSize;
    }

    state.counters["realtime"] =
        benchmark::Counter ((double) state.iterations() * blockSize / sampleRate, benchmark::Counter::kIsRate);
    state.SetLabel ("x" + std::to_string (stack + 1) + ", " + std::to_string (blockSize) + " samples");
}
} // namespace

BENCHMARK (processBlockSpeed)->ArgsProduct ({ { 0, 1, 2 }, { 32, 512, 4096 } })->ArgNames ({ paramid::stack, "block" });

BENCHMARK_MAIN();
