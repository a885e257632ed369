// What plug-in validators and demanding hosts do to a plug-in, done to the processor in-process:
// odd sample rates and block sizes, random parameter values from another thread while audio
// runs, repeated prepare/release, many instances, and the editor opened and closed while
// processing.
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
// Finite and not subnormal: what a host must never be handed.
bool isCleanSample (float v) { return std::isfinite (v) && std::fpclassify (v) != FP_SUBNORMAL; }

::testing::AssertionResult allSamplesClean (const juce::AudioBuffer<float>& buffer)
{
    // Returns at the first bad sample and reports its index, its channel and its value in the
    // failure message.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! isCleanSample (buffer.getSample (ch, i)))
                return ::testing::AssertionFailure()
                       << "sample " << i << " of channel " << ch << " is " << buffer.getSample (ch, i);

    return ::testing::AssertionSuccess();
}

// Each call passes a new, empty MIDI buffer.
void process (DazuviVizirProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

void setRandomParameters (DazuviVizirProcessor& p, juce::Random& random)
{
    // Normalised values: picks 0 and 1 give the two ends and picks 2 and 3 a random value, so
    // about half of all settings sit at an end of their range.
    for (auto* param : p.getParameters())
    {
        // The ends of every range come up often: that is where faults hide.
        const auto pick = random.nextInt (4);
        const auto value = pick == 0 ? 0.0f : pick == 1 ? 1.0f : random.nextFloat();
        param->setValueNotifyingHost (value);
    }
}
} // namespace

TEST (Validator, SampleRatesAndBlockSizesGiveCleanOutput)
{
    // Four rates times five block sizes give twenty runs, each on a fresh processor.
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (const int block : { 1, 64, 250, 512, 1024 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, block " + juce::String (block));
            DazuviVizirProcessor p;
            // Normalised 1.0 puts "stack" at the top of its range.
            p.apvts.getParameter ("stack")->setValueNotifyingHost (1.0f);
            p.apvts.getParameter ("in")->setValueNotifyingHost (0.75f);
            p.prepareToPlay (rate, block);

            // A quarter of a second of loud music-like audio, then silence (where a careless
            // engine would decay into subnormals), then one block longer than announced.
            juce::AudioBuffer<float> signal (2, (int) (rate * 0.25));
            testsignals::fillMusicLike (signal, rate);
            signal.applyGain (4.0f);

            // Only whole blocks are processed and any shorter remainder is skipped: 44100 Hz gives
            // 11025 samples, so block 250 runs 44 times and leaves 25 samples.
            for (int start = 0; start + block <= signal.getNumSamples(); start += block)
            {
                // The view points into signal's channels at the given start, so processing writes
                // into signal itself.
                juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), 2, start, block);
                process (p, view);
                ASSERT_TRUE (allSamplesClean (view));
            }

            juce::AudioBuffer<float> silence (2, block);

            // Half a second of silence in whole blocks: at 48000 Hz and block 512, 24000 / 512
            // gives 46 blocks.
            for (int i = 0; i < (int) (rate * 0.5) / block; ++i)
            {
                // Cleared every time, because processing writes its output into this buffer.
                silence.clear();
                process (p, silence);
                ASSERT_TRUE (allSamplesClean (silence));
            }

            // Three prepared blocks plus 7 samples: block 1 gives 10 samples, block 1024 gives
            // 3079.
            juce::AudioBuffer<float> longer (2, block * 3 + 7);
            testsignals::fillPinkNoise (longer, -12.0f);
            process (p, longer);
            // EXPECT rather than ASSERT, so one bad long block does not stop the remaining runs.
            EXPECT_TRUE (allSamplesClean (longer));
        }
    }
}

TEST (Validator, RandomParameterValuesGiveCleanOutput)
{
    DazuviVizirProcessor p;
    p.prepareToPlay (48000.0, 256);
    // A fixed seed makes every run of these 400 rounds the same.
    juce::Random random (42);
    juce::AudioBuffer<float> buffer (2, 256);

    for (int round = 0; round < 400; ++round)
    {
        setRandomParameters (p, random);
        // The level is drawn from -6 to +6, and the last argument changes with every round.
        testsignals::fillPinkNoise (buffer, -6.0f + 12.0f * random.nextFloat(), round + 1);
        process (p, buffer);
        ASSERT_TRUE (allSamplesClean (buffer)) << "round " << round;
    }
}

TEST (Validator, ParametersChangedFromAnotherThreadWhileProcessing)
{
    DazuviVizirProcessor p;
    p.prepareToPlay (48000.0, 128);
    std::atomic<bool> running { true };
    std::atomic<bool> clean { true };
    std::atomic<int> blocks { 0 };

    // A failure is only recorded in the atomic flag here and checked after the join, on the test's
    // own thread.
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 128);

        while (running.load())
        {
            // The last argument follows the block count, so consecutive blocks get different
            // noise.
            testsignals::fillPinkNoise (buffer, -12.0f, blocks.load() + 1);
            process (p, buffer);

            if (! allSamplesClean (buffer))
                clean = false;

            ++blocks;
        }
    });

    juce::Random random (7);
    // About one second of parameter changes from the main thread while the audio thread keeps
    // running.
    const auto end = juce::Time::getMillisecondCounter() + 1000;

    while (juce::Time::getMillisecondCounter() < end)
        setRandomParameters (p, random);

    running = false;
    audio.join();

    EXPECT_TRUE (clean.load());
    // More than ten blocks shows that the audio thread really overlapped the changes.
    EXPECT_GT (blocks.load(), 10);
}

TEST (Validator, RepeatedPrepareAndRelease)
{
    DazuviVizirProcessor p;
    juce::AudioBuffer<float> buffer (2, 512);

    for (int round = 0; round < 50; ++round)
    {
        const auto rate = round % 2 == 0 ? 44100.0 : 96000.0;
        // Shifts of 0 to 4 give blocks of 32, 64, 128, 256 and 512, so the largest still fits the
        // buffer allocated above.
        const auto block = 32 << (round % 5);
        p.prepareToPlay (rate, block);

        // Resizes to the new block length without keeping content and without reallocating,
        // because the buffer never has to grow beyond its first 512 samples.
        buffer.setSize (2, block, false, false, true);
        testsignals::fillPinkNoise (buffer, -12.0f, round + 1);
        process (p, buffer);
        ASSERT_TRUE (allSamplesClean (buffer));

        // Releasing every round means each prepare after the first follows a release.
        p.releaseResources();
    }
}

TEST (Validator, TwentyInstancesInOneProcess)
{
    std::vector<std::unique_ptr<DazuviVizirProcessor>> instances;

    for (int i = 0; i < 20; ++i)
    {
        instances.push_back (std::make_unique<DazuviVizirProcessor>());
        instances.back()->prepareToPlay (48000.0, 256);
        // Normalised depth i / 19 runs from 0 for the first instance to 1 for the last, which the
        // text checks below read as 0 % and 200 %.
        instances.back()->apvts.getParameter ("depth")->setValueNotifyingHost ((float) i / 19.0f);
    }

    juce::AudioBuffer<float> input (2, 256);
    testsignals::fillPinkNoise (input, -12.0f);

    for (auto& instance : instances)
    {
        // A copy for each instance, so every one processes the same input.
        juce::AudioBuffer<float> buffer (input);
        process (*instance, buffer);
        EXPECT_TRUE (allSamplesClean (buffer));
    }

    // Each instance keeps its own settings.
    EXPECT_EQ (instances.front()->apvts.getParameter ("depth")->getCurrentValueAsText(), "0 %");
    EXPECT_EQ (instances.back()->apvts.getParameter ("depth")->getCurrentValueAsText(), "200 %");
}

TEST (Validator, EditorOpenedAndClosedWhileProcessing)
{
    DazuviVizirProcessor p;
    p.prepareToPlay (48000.0, 256);
    std::atomic<bool> running { true };
    std::atomic<bool> clean { true };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        int seed = 1;

        while (running.load())
        {
            testsignals::fillMusicLike (buffer, 48000.0, seed++);
            process (p, buffer);

            if (! allSamplesClean (buffer))
                clean = false;
        }
    });

    // Each pass creates an editor and destroys it at the end of the pass, one hundred times while
    // the audio thread runs.
    for (int i = 0; i < 100; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        // One display refresh runs against the live processor before the editor goes away.
        if (auto* ours = dynamic_cast<DazuviVizirEditor*> (editor.get()))
            ours->timerCallback();
    }

    running = false;
    audio.join();
    EXPECT_TRUE (clean.load());
    // Once the last editor is destroyed, the processor must no longer report an active editor.
    EXPECT_EQ (p.getActiveEditor(), nullptr);
}
