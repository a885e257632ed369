/*
 * Prints the plug-in's identity and its parameter list. runInfo takes the render settings options
 * plus --json, applies them to a fresh processor, and builds either aligned text columns or a JSON
 * object from the same identity table and parameter helpers, so both forms show the values a
 * render with those options would use.
 */
#include "Commands.h"
#include "Settings.h"

namespace cli
{
namespace
{
juce::String infoHelp()
{
    return "Usage: vozuzi info [--json] [--state FILE] [--preset NAME] [--set ID=TEXT]...\n"
           "\n"
           "Prints the plug-in's identity (name, vendor, version, VST3 category, four-character codes,\n"
           "web address, LV2 URI) and its parameters in the order a host lists them, with range, default\n"
           "and current value. The settings options work as for 'vozuzi render', so 'info' shows the values\n"
           "a render with the same options would use.\n"
           "\n"
           "  --json  machine-readable output\n";
}

// Highest byte first: 0x41424344 gives "ABCD".
juce::String fourCharCode (int code)
{
    juce::String text;

    for (int shift = 24; shift >= 0; shift -= 8)
        text << (char) ((code >> shift) & 0xff);

    return text;
}

// label heads the text line and key names the JSON property; one table feeds both outputs, so they
// list the same fields.
struct Identity
{
    const char* label;
    const char* key;
    juce::String value;
};

std::vector<Identity> identity()
{
    return {
        { "Name", "name", JucePlugin_Name },
        { "Vendor", "vendor", JucePlugin_Manufacturer },
        { "Version", "version", JucePlugin_VersionString },
        { "VST3 category", "vst3Category", JucePlugin_Vst3Category },
        { "Manufacturer code", "manufacturerCode", fourCharCode (JucePlugin_ManufacturerCode) },
        { "Plug-in code", "pluginCode", fourCharCode (JucePlugin_PluginCode) },
        { "Web address", "website", VOZUZI_WEBSITE },
        { "Vendor URL", "vendorUrl", JucePlugin_ManufacturerWebsite },
        { "LV2 URI", "lv2Uri", JucePlugin_LV2URI },
    };
}

juce::var parameterJson (int index, juce::RangedAudioParameter& param)
{
    // min and max are the range's ends in the parameter's own units; the default and current value
    // are held from 0 to 1 and converted back through the same range.
    const auto& range = param.getNormalisableRange();
    auto* object = new juce::DynamicObject();
    object->setProperty ("index", index);
    object->setProperty ("id", parameterId (param));
    object->setProperty ("name", param.getName (64));
    object->setProperty ("min", range.start);
    object->setProperty ("max", range.end);
    object->setProperty ("range", rangeText (param));
    object->setProperty ("default", range.convertFrom0to1 (param.getDefaultValue()));
    object->setProperty ("defaultText", defaultText (param));
    object->setProperty ("value", range.convertFrom0to1 (param.getValue()));
    object->setProperty ("text", currentText (param));
    return object;
}

juce::String infoJson (DazuviVizirProcessor& processor)
{
    auto* root = new juce::DynamicObject();

    for (const auto& item : identity())
        root->setProperty (item.key, item.value);

    juce::Array<juce::var> list;
    const auto params = parameters (processor);

    for (int i = 0; i < params.size(); ++i)
        list.add (parameterJson (i, *params[i]));

    root->setProperty ("parameters", list);
    // Laid out over several lines, unlike the bench report.
    return juce::JSON::toString (juce::var (root)) + "\n";
}

juce::String infoText (DazuviVizirProcessor& processor)
{
    juce::String text;

    // Labels are padded to 19 characters so the values line up in one column.
    for (const auto& item : identity())
        text << juce::String (item.label).paddedRight (' ', 19) << item.value << "\n";

    // Header widths match the paddings below: 4, 8, 16, 24 and 12 characters.
    text << "\n#   ID      Name            Range                   Default     Value\n";
    const auto params = parameters (processor);

    for (int i = 0; i < params.size(); ++i)
        text << juce::String (i).paddedRight (' ', 4) << parameterId (*params[i]).paddedRight (' ', 8)
             << params[i]->getName (64).paddedRight (' ', 16) << rangeText (*params[i]).paddedRight (' ', 24)
             << defaultText (*params[i]).paddedRight (' ', 12) << currentText (*params[i]) << "\n";

    return text;
}
} // namespace

int runInfo (const juce::StringArray& argList)
{
    // A copy, so adding --json leaves the shared settings options alone.
    auto options = settingsOptions;
    options.push_back ({ "--json", false });
    const Arguments args (argList, options);

    if (args.help())
    {
        printOut (infoHelp() + "\n" + parameterHelp());
        return exitOk;
    }

    args.expectPositional (0, "no arguments");
    DazuviVizirProcessor processor;
    // Applied before printing, so the Value column shows what the settings options set.
    applySettings (processor, args);
    printOut (args.has ("--json") ? infoJson (processor) : infoText (processor));
    return exitOk;
}
} // namespace cli
