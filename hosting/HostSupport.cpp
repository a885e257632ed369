/*
 * Turns a plug-in path into a description and then an instance through the format manager, whose
 * default formats the constructor adds. describe picks VST3 or LV2 by the path's ending. For an
 * absolute LV2 bundle path it needs the plug-in's URI, and it refuses when another bundle in the
 * LV2 search locations declares that URI. Otherwise it lets the format scan the bundle's parent
 * folder and looks the plug-in up by URI. load runs describe and builds an instance from the
 * description it fills.
 */
#include "HostSupport.h"

PluginHost::PluginHost() { manager.addDefaultFormats(); }

juce::AudioPluginFormat* PluginHost::formatFor (const juce::String& path)
{
    // Anything not ending in .vst3, ignoring case, counts as LV2, whether it is a bundle folder or
    // a bare URI.
    const juce::String wanted = path.endsWithIgnoreCase (".vst3") ? "VST3" : "LV2";

    // Returns null when the manager holds no format of the wanted name.
    for (auto* format : manager.getFormats())
        if (format->getName() == wanted)
            return format;

    return nullptr;
}

// Another bundle in the LV2 format's search locations whose manifest declares `uri`.
juce::String PluginHost::findOtherCopy (const juce::File& bundle, const juce::String& uri)
{
    auto* format = formatFor (uri);
    const auto locations = format->getDefaultLocationsToSearch();
    const auto declared = "<" + uri + ">";

    // Only the direct *.lv2 folders of each location are looked at, without recursion, and the
    // bundle itself or a link resolving to it is not counted as another copy.
    for (int i = 0; i < locations.getNumPaths(); ++i)
        for (const auto& other : locations[i].findChildFiles (juce::File::findDirectories, false, "*.lv2"))
            if (other != bundle && juce::File (other.getLinkedTarget()) != bundle
                && other.getChildFile ("manifest.ttl").loadFileAsString().contains (declared))
                return other.getFullPathName();

    // An empty result means no other copy, which describe treats as no conflict.
    return {};
}

bool PluginHost::describe (const juce::String& path, juce::PluginDescription& result, juce::String& error,
                           const juce::String& lv2Uri)
{
    auto* format = formatFor (path);

    if (format == nullptr)
    {
        error = "no plug-in format for " + path;
        return false;
    }

    auto identifier = path;

    // A relative path or a URI skips these checks and is passed on unchanged as the identifier.
    if (format->getName() == "LV2" && juce::File::isAbsolutePath (path))
    {
        if (lv2Uri.isEmpty())
        {
            error = "an LV2 bundle needs the URI of the plug-in in it: " + path;
            return false;
        }

        const juce::File bundle (path);

        if (const auto other = findOtherCopy (bundle, lv2Uri); other.isNotEmpty())
        {
            error = "another bundle declares " + lv2Uri + " and would be loaded instead of " + path + ": " + other;
            return false;
        }

        // Searching the folder that holds the bundle makes the format aware of it.
        format->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false,
                                       true);
        identifier = lv2Uri;
    }

    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, identifier);

    if (found.isEmpty())
    {
        // The message names the URI and the bundle when a URI was given, else just the path.
        error = "no plug-in found for " + (lv2Uri.isEmpty() ? path : lv2Uri + " in " + path);
        return false;
    }

    // Only the first description found is kept.
    result = *found[0];
    return true;
}

std::unique_ptr<juce::AudioPluginInstance> PluginHost::load (const juce::String& path, double sampleRate, int blockSize,
                                                             juce::String& error, const juce::String& lv2Uri)
{
    juce::PluginDescription description;

    if (! describe (path, description, error, lv2Uri))
        return nullptr;

    return manager.createPluginInstance (description, sampleRate, blockSize, error);
}
