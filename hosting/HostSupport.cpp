#include "HostSupport.h"

PluginHost::PluginHost() { manager.addDefaultFormats(); }

juce::AudioPluginFormat* PluginHost::formatFor (const juce::String& path)
{
    const juce::String wanted = path.endsWithIgnoreCase (".vst3") ? "VST3" : "LV2";

    for (auto* format : manager.getFormats())
        if (format->getName() == wanted)
            return format;

    return nullptr;
}

bool PluginHost::describe (const juce::String& path, juce::PluginDescription& result, juce::String& error)
{
    auto* format = formatFor (path);

    if (format == nullptr)
    {
        error = "no plug-in format for " + path;
        return false;
    }

    auto identifier = path;

    // LV2 plug-ins are identified by URI. Searching the folder that holds a bundle makes the
    // format aware of the bundle and gives the URIs it holds.
    if (format->getName() == "LV2" && juce::File::isAbsolutePath (path))
    {
        const auto folder = juce::File (path).getParentDirectory().getFullPathName();
        const auto found = format->searchPathsForPlugins (juce::FileSearchPath (folder), false, true);
        identifier = found.isEmpty() ? juce::String() : found[0];
    }

    juce::OwnedArray<juce::PluginDescription> found;

    if (identifier.isNotEmpty())
        format->findAllTypesForFile (found, identifier);

    if (found.isEmpty())
    {
        error = "no plug-in found in " + path;
        return false;
    }

    result = *found[0];
    return true;
}

std::unique_ptr<juce::AudioPluginInstance> PluginHost::load (const juce::String& path, double sampleRate,
                                                             int blockSize, juce::String& error)
{
    juce::PluginDescription description;

    if (! describe (path, description, error))
        return nullptr;

    return manager.createPluginInstance (description, sampleRate, blockSize, error);
}
