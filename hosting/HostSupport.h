#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// A minimal plug-in host on JUCE's hosting classes, for tests and benchmarks.
class PluginHost
{
public:
    PluginHost();

    // `path` is a .vst3 bundle, an .lv2 bundle folder, or an LV2 URI. Fills `error` on failure.
    bool describe (const juce::String& path, juce::PluginDescription& result, juce::String& error);

    // Instances must be destroyed before the host that made them.
    std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& path, double sampleRate, int blockSize,
                                                     juce::String& error);

private:
    juce::AudioPluginFormat* formatFor (const juce::String& path);

    juce::AudioPluginFormatManager manager;
};
