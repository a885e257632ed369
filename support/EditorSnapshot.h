#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Headless pictures of the whole editor as a host would show it after some audio has played.
namespace editorsnapshot
{
// Builds a processor at 48 kHz (stereo, 512-sample blocks), applies the factory preset
// `presetIndex` unless it is negative, opens the editor at width × height, plays `seconds` of
// audio through the processor and paints the editor with the software renderer. The editor's
// timer is ticked 30 times during the last second of audio (1600 samples between ticks, as at
// 30 Hz), so the spectrum, meters and animations show a settled state.
// `input` is looped as needed (a mono input feeds both channels); without one, a music-like
// test signal is used.
juce::Image renderEditor (int width, int height, int presetIndex, const juce::AudioBuffer<float>* input,
                          double seconds);

// The same, written as a PNG to outPath (parent folders are created). False if it could not be
// written.
bool renderEditorPng (const juce::File& outPath, int width, int height, int presetIndex,
                      const juce::AudioBuffer<float>* input, double seconds);

// Installed as a component's cached image, collects the repaint requests that reach it instead
// of painting: what one timer tick asks to repaint.
struct RepaintRecorder final : juce::CachedComponentImage
{
    explicit RepaintRecorder (juce::RectangleList<int>& r) : region (r) {}
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        region.add ({ 0, 0, 1 << 15, 1 << 15 });
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        region.add (area);
        return false;
    }
    void releaseResources() override {}
    juce::RectangleList<int>& region;
};
} // namespace editorsnapshot
