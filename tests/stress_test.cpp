// Three threads on one processor at once, as a busy host drives it: the audio thread processes
// blocks of random length, the message thread runs the open editor (its display refresh, the
// A/B and COPY buttons, factory presets, the window's painting) and saves and restores the state,
// and an automation thread moves random parameters. Built with ThreadSanitizer this finds data
// races between the threads; in every build it checks that the audio stays clean and that the
// audio thread never allocates.
//
// The run lasts VOZUZI_STRESS_SECONDS seconds (default 2; the ThreadSanitizer suite runs it
// longer).
#include "AllocationCounter.h"
#include "FactoryPresets.h"
#include "MessageLoop.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
double stressSeconds()
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("VOZUZI_STRESS_SECONDS", {});
    const auto seconds = text.getDoubleValue();
    return text.isNotEmpty() && std::isfinite (seconds) && seconds > 0.0 ? seconds : 2.0;
}

// Delivers what the other threads queued for the message thread: the attachments' updates,
// the parameter tree's flush timer and the editor's own timer.
void deliverPendingMessages() { messageloop::deliverPending (1000); }

bool isCleanSample (float v) { return std::isfinite (v) && std::fpclassify (v) != FP_SUBNORMAL; }

bool allSamplesClean (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! isCleanSample (buffer.getSample (ch, i)))
                return false;

    return true;
}

constexpr int maxBlock = 4096;
constexpr int numFactoryPresets = 7;
} // namespace

TEST (Stress, AudioEditorAndAutomationThreadsTogether)
{
    const auto seconds = stressSeconds();

    DazuviVizirProcessor p;
    p.prepareToPlay (48000.0, maxBlock);

    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
    auto* ours = dynamic_cast<DazuviVizirEditor*> (editor.get());
    ASSERT_NE (ours, nullptr);

    std::atomic<bool> running { true };
    std::atomic<bool> clean { true };
    std::atomic<int> blocks { 0 };
    std::atomic<int> parameterChanges { 0 };
    std::atomic<std::size_t> audioAllocations { 0 };

    std::thread audio ([&] {
        // Signals are made up front: making them allocates, and the audio thread is checked
        // for allocations below.
        juce::AudioBuffer<float> source (2, maxBlock * 2);
        testsignals::fillMusicLike (source, 48000.0);
        source.applyGain (3.0f);
        juce::AudioBuffer<float> buffer (2, maxBlock);
        juce::MidiBuffer midi;
        juce::Random random (1);

        while (running.load())
        {
            const int length = 1 + random.nextInt (maxBlock);
            const int offset = random.nextInt (maxBlock);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, 0, length);

            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, source, ch, offset, length);

            {
                alloccount::ScopedAllocationCounter counter;
                p.processBlock (block, midi);
                audioAllocations += counter.count();
            }

            if (! allSamplesClean (block))
                clean = false;

            ++blocks;
        }
    });

    std::thread automation ([&] {
        const auto& parameters = p.getParameters();
        juce::Random random (2);

        while (running.load())
        {
            // The ends of each range come up often.
            const auto pick = random.nextInt (4);
            const auto value = pick == 0 ? 0.0f : pick == 1 ? 1.0f : random.nextFloat();
            parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (value);
            ++parameterChanges;

            if (pick == 0)
                std::this_thread::yield();
        }
    });

    juce::Image canvas (juce::Image::ARGB, DazuviVizirEditor::defaultWidth, DazuviVizirEditor::defaultHeight, true,
                        juce::SoftwareImageType());
    juce::Random random (3);
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    int operations = 0;
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;

    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        ours->timerCallback();

        // Painting the whole window (default) is slow next to the rest, so it comes up less often.
        switch (random.nextInt (21) / 4) // 0 to 4 each four times in 21, 5 once
        {
            case 0: p.toggleAB(); break;
            case 1: p.copyToOtherSlot(); break;
            case 2: applyFactoryPreset (p, random.nextInt (numFactoryPresets)); break;
            case 3:
                saved.reset();
                p.getStateInformation (saved);
                break;
            case 4: p.setStateInformation (saved.getData(), (int) saved.getSize()); break;
            default:
            {
                juce::Graphics g (canvas);
                ours->paintEntireComponent (g, true);
                break;
            }
        }

        deliverPendingMessages();
        ++operations;
    }

    running = false;
    audio.join();
    automation.join();
    deliverPendingMessages();

    EXPECT_TRUE (clean.load());
    EXPECT_EQ (audioAllocations.load(), 0u);
    EXPECT_GT (blocks.load(), 10);
    EXPECT_GT (parameterChanges.load(), 10);
    EXPECT_GT (operations, 10);

    // The editor still follows the processor, and the last saved state still restores.
    ours->timerCallback();
    juce::MemoryBlock before;
    p.getStateInformation (before);
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    p.setStateInformation (before.getData(), (int) before.getSize());
    juce::MemoryBlock after;
    p.getStateInformation (after);
    EXPECT_EQ (before, after);

    editor.reset();
    EXPECT_EQ (p.getActiveEditor(), nullptr);
}

namespace
{
// The values of every slider in the component's tree.
void collectSliderValues (juce::Component& component, std::vector<double>& values)
{
    if (auto* slider = dynamic_cast<juce::Slider*> (&component))
        values.push_back (slider->getValue());

    for (auto* child : component.getChildren())
        collectSliderValues (*child, values);
}

juce::MemoryBlock stateWith (float depth, float time)
{
    DazuviVizirProcessor source;
    source.apvts.getParameter ("depth")->setValueNotifyingHost (
        source.apvts.getParameter ("depth")->convertTo0to1 (depth));
    source.apvts.getParameter ("time")->setValueNotifyingHost (
        source.apvts.getParameter ("time")->convertTo0to1 (time));
    juce::MemoryBlock state;
    source.getStateInformation (state);
    return state;
}
} // namespace

// Hosts restore a saved state from a worker thread (on project load; validators do it on
// purpose) while the editor is open and the audio runs. The audio thread must not notice (clean
// output, no allocation), and the open editor must end up showing the restored values.
TEST (Stress, StateRestoredFromAWorkerThreadWhileTheEditorIsOpen)
{
    // A few seconds find what this can find; the long runs belong to the three-thread test above.
    const auto seconds = juce::jmin (stressSeconds(), 5.0);
    const auto first = stateWith (37.5f, 250.0f), last = stateWith (162.5f, 20.0f);

    DazuviVizirProcessor p;
    p.prepareToPlay (48000.0, 512);
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
    auto* ours = dynamic_cast<DazuviVizirEditor*> (editor.get());
    ASSERT_NE (ours, nullptr);

    std::atomic<bool> running { true }, restoring { true }, clean { true };
    std::atomic<int> blocks { 0 }, restores { 0 };
    std::atomic<std::size_t> audioAllocations { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> source (2, 512);
        testsignals::fillMusicLike (source, 48000.0);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        while (running.load())
        {
            buffer.makeCopyOf (source, true);

            {
                alloccount::ScopedAllocationCounter counter;
                p.processBlock (buffer, midi);
                audioAllocations += counter.count();
            }

            if (! allSamplesClean (buffer))
                clean = false;

            ++blocks;
        }
    });

    std::thread worker ([&] {
        const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;

        for (int i = 0; i < 4 || juce::Time::getMillisecondCounterHiRes() < end; ++i)
        {
            // Ends on `last`.
            const auto& state = i % 2 == 0 ? first : last;
            p.setStateInformation (state.getData(), (int) state.getSize());
            ++restores;
        }

        p.setStateInformation (last.getData(), (int) last.getSize());
        restoring = false;
    });

    juce::Image canvas (juce::Image::ARGB, DazuviVizirEditor::defaultWidth, DazuviVizirEditor::defaultHeight, true,
                        juce::SoftwareImageType());
    int frames = 0;

    while (restoring.load())
    {
        ours->timerCallback();

        if (++frames % 8 == 0)
        {
            juce::Graphics g (canvas);
            ours->paintEntireComponent (g, true);
        }

        deliverPendingMessages();
    }

    worker.join();
    running = false;
    audio.join();
    deliverPendingMessages();
    ours->timerCallback();

    EXPECT_TRUE (clean.load());
    EXPECT_EQ (audioAllocations.load(), 0u);
    EXPECT_GT (blocks.load(), 10);
    EXPECT_GT (restores.load(), 3);

    EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue ("depth")->load(), 162.5f);
    EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue ("time")->load(), 20.0f);

    std::vector<double> shown;
    collectSliderValues (*ours, shown);
    EXPECT_NE (std::find (shown.begin(), shown.end(), 162.5), shown.end()) << "Depth knob";
    EXPECT_NE (std::find (shown.begin(), shown.end(), 20.0), shown.end()) << "Time knob";

    editor.reset();
}

// Some hosts save from a worker thread while the editor's A/B and COPY buttons swap and copy the
// slots on the message thread. Built with ThreadSanitizer this finds any unguarded access to the
// slots; in every build each save must hold a complete state.
TEST (Stress, SaveOnAWorkerThreadWhileABAndCopyRun)
{
    const auto seconds = juce::jmin (stressSeconds(), 1.0);
    DazuviVizirProcessor p;
    std::atomic<bool> running { true };
    std::atomic<bool> complete { true };
    std::atomic<int> saves { 0 };

    std::thread saver ([&] {
        while (running.load())
        {
            juce::MemoryBlock block;
            p.getStateInformation (block);
            const auto tree = juce::ValueTree::readFromData (block.getData(), block.getSize());

            if (! tree.hasType ("VCRoot") || tree.getNumChildren() < 1)
                complete = false;

            ++saves;
        }
    });

    int operations = 0;
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;

    while (juce::Time::getMillisecondCounterHiRes() < end || saves.load() < 10)
    {
        if (operations % 3 == 2)
            p.copyToOtherSlot();
        else
            p.toggleAB();

        deliverPendingMessages();
        ++operations;
    }

    running = false;
    saver.join();
    deliverPendingMessages();

    EXPECT_TRUE (complete.load());
    EXPECT_GT (operations, 10);
}
