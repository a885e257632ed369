#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// A minimal plug-in host on JUCE's hosting classes, for tests and benchmarks.
//
// JUCE's LV2 format reads every bundle in ~/.lv2, /usr/lib/lv2 and /usr/local/lib/lv2 when it is
// created, and lilv keeps the first of two bundles that declare the same URI. So an LV2 plug-in
// is always chosen by its URI, and a bundle given by path is refused when another installed
// bundle declares the same URI (the other copy would be the one that runs).
class PluginHost
{
public:
    PluginHost();

    // `path` is a .vst3 bundle, an .lv2 bundle folder, or an LV2 URI; for a bundle folder,
    // `lv2Uri` names the plug-in in it. Fills `error` on failure.
    bool describe (const juce::String& path, juce::PluginDescription& result, juce::String& error,
                   const juce::String& lv2Uri = {});

    // Instances must be destroyed before the host that made them.
    std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& path, double sampleRate, int blockSize,
                                                     juce::String& error, const juce::String& lv2Uri = {});

private:
    juce::AudioPluginFormat* formatFor (const juce::String& path);
    juce::String findOtherCopy (const juce::File& bundle, const juce::String& uri);

    juce::AudioPluginFormatManager manager;
};
