/*
 * Renders the plug-in editor headlessly after feeding the processor real blocks of audio.
 * renderEditor prepares a processor, applies an optional preset and picks the input (the caller's
 * or a generated signal). It then opens the editor, pre-rolls audio through Player, and
 * interleaves the last stretch of audio with editor timer ticks before taking a snapshot.
 */
#include "EditorSnapshot.h"

#include "FactoryPresets.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "Snapshot.h"
#include "TestSignals.h"

namespace editorsnapshot
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int ticks = 30;
constexpr int samplesPerTick = 1600; // 48 kHz / 30 Hz

// Plays the input through the processor block by block, looping it, and remembers where it is.
struct Player
{
    Player (DazuviVizirProcessor& p, const juce::AudioBuffer<float>& source) : processor (p), input (source)
    {
        block.setSize (2, blockSize);
    }

    void play (int numSamples)
    {
        while (numSamples > 0)
        {
            const int n = juce::jmin (numSamples, blockSize);
            // The last block of a call may be shorter than blockSize; resizing without
            // reallocating reuses the buffer made in the constructor.
            block.setSize (2, n, false, false, true);

            for (int ch = 0; ch < 2; ++ch)
            {
                // Clamped to the last channel, so a mono input feeds both output channels.
                const int sourceChannel = juce::jmin (ch, input.getNumChannels() - 1);

                for (int i = 0; i < n; ++i)
                    block.setSample (ch, i, input.getSample (sourceChannel, (position + i) % input.getNumSamples()));
            }

            processor.processBlock (block, midi);
            position = (position + n) % input.getNumSamples();
            numSamples -= n;
        }
    }

    DazuviVizirProcessor& processor;
    const juce::AudioBuffer<float>& input;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    int position = 0;
};
} // namespace

juce::Image renderEditor (int width, int height, int presetIndex, const juce::AudioBuffer<float>* input, double seconds)
{
    DazuviVizirProcessor processor;
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    if (presetIndex >= 0)
        applyFactoryPreset (processor, presetIndex);

    // A negative length plays nothing.
    const int totalSamples = juce::jmax (0, (int) (seconds * sampleRate));

    juce::AudioBuffer<float> generated;

    if (input == nullptr || input->getNumChannels() == 0 || input->getNumSamples() == 0)
    {
        // At least one block long, so looping has samples to read even when seconds is zero.
        generated.setSize (2, juce::jmax (totalSamples, blockSize));
        testsignals::fillMusicLike (generated, sampleRate);
        input = &generated;
    }

    DazuviVizirEditor editor (processor);
    editor.setSize (width, height);

    Player player (processor, *input);
    // Pre-rolls all but the ticked stretch: 2 s is 96000 samples, minus 30 × 1600 = 48000, leaving
    // 48000 samples of pre-roll.
    player.play (juce::jmax (0, totalSamples - ticks * samplesPerTick));

    // Shorter runs space the ticks closer: 0.5 s gives 24000 / 30 = 800 samples per tick.
    const int tickSamples = juce::jmin (samplesPerTick, totalSamples / ticks);

    for (int t = 0; t < ticks; ++t)
    {
        player.play (tickSamples);
        editor.timerCallback();
    }

    auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    processor.releaseResources();
    return image;
}

bool renderEditorPng (const juce::File& outPath, int width, int height, int presetIndex,
                      const juce::AudioBuffer<float>* input, double seconds)
{
    const auto image = renderEditor (width, height, presetIndex, input, seconds);
    return image.isValid() && snapshot::writePng (image, outPath);
}
} // namespace editorsnapshot
