#include "Settings.h"

#include "OutputFiles.h"

#include <FactoryPresets.h>

#include <cstring>

namespace cli
{
namespace
{
bool isTextOf (const juce::String& text, std::initializer_list<const char*> words)
{
    for (const auto* word : words)
        if (text.equalsIgnoreCase (word))
            return true;

    return false;
}

float switchValueForText (const juce::AudioParameterBool& param, const juce::String& text)
{
    if (isTextOf (text, { "on", "true", "yes", "1" }))
        return 1.0f;

    if (isTextOf (text, { "off", "false", "no", "0" }))
        return 0.0f;

    usageError ("\"" + param.getName (64) + "\" is a switch: use on/off, true/false, yes/no or 1/0, not \"" + text
                + "\"");
}

float choiceValueForText (const juce::AudioParameterChoice& param, const juce::String& text)
{
    const auto index = param.choices.indexOf (text, true);

    if (index < 0)
        usageError ("\"" + param.getName (64) + "\" takes " + param.choices.joinIntoString (", ") + ", not \"" + text
                    + "\"");

    return param.convertTo0to1 ((float) index);
}

// The units a float parameter's text may carry, known from how the parameter shows its value:
// frequencies take "Hz", "kHz" or a bare "k" (thousands), gains "dB", amounts "%".
struct UnitSuffix
{
    const char* text;
    double factor;
};

std::vector<UnitSuffix> unitsOf (const juce::RangedAudioParameter& param)
{
    const auto shown = param.getText (param.getDefaultValue(), 64);

    if (shown.endsWith ("Hz"))
        return { { "khz", 1000.0 }, { "hz", 1.0 }, { "k", 1000.0 } };

    if (shown.endsWith ("dB"))
        return { { "db", 1.0 } };

    if (shown.endsWith ("%"))
        return { { "%", 1.0 } };

    return {};
}

// The whole text as a number with an optional unit the parameter accepts: "1.2k", "1 kHz",
// "+3 dB", "150 %", "1.5e3". Anything else ("1,5k", "2k5", "--3", "3foo") is nothing.
std::optional<double> numberWithUnit (const juce::RangedAudioParameter& param, const juce::String& text)
{
    for (const auto& unit : unitsOf (param))
        if (text.endsWithIgnoreCase (unit.text))
            if (const auto number = parseDecimal (text.dropLastCharacters ((int) std::strlen (unit.text)).trimEnd()))
                return *number * unit.factor;

    return parseDecimal (text);
}

// A float parameter takes a number within its range; the text is refused, not limited to the
// range or read in part, so that what runs is what was asked for.
float floatValueForText (const juce::RangedAudioParameter& param, const juce::String& text)
{
    const auto value = numberWithUnit (param, text);
    const auto& range = param.getNormalisableRange();

    if (! value.has_value())
        usageError ("\"" + param.getName (64) + "\" takes a number (" + rangeText (param) + "), not \"" + text + "\"");

    if (*value < range.start || *value > range.end)
        usageError ("\"" + param.getName (64) + "\" takes a number within " + rangeText (param) + ", not \"" + text
                    + "\" (out of range)");

    return param.convertTo0to1 ((float) *value);
}

juce::RangedAudioParameter& findParameter (DazuviVizirProcessor& processor, const juce::String& id)
{
    if (auto* param = processor.apvts.getParameter (id))
        return *param;

    juce::StringArray ids;

    for (auto* param : parameters (processor))
        ids.add (parameterId (*param));

    usageError ("unknown parameter ID \"" + id + "\"; the IDs are " + ids.joinIntoString (", "));
}

// A host's copy of the state (JUCE's hosting classes wrap the plug-in's block in an XML document
// with the block base64-encoded under "IComponent"), or the block itself.
juce::MemoryBlock unwrapHostState (const juce::MemoryBlock& data)
{
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize()))
    {
        juce::MemoryBlock component;

        if (auto* child = xml->getChildByName ("IComponent"))
            if (component.fromBase64Encoding (child->getAllSubText()))
                return component;
    }

    return data;
}

// The VST3 wrapper follows the plug-in's block with data of its own, marked by a size field and
// "JUCEPrivateData" at the very end; the plug-in only ever sees the block before it.
size_t sizeWithoutWrapperData (const juce::MemoryBlock& data)
{
    static constexpr const char* marker = "JUCEPrivateData";
    const auto markerSize = std::strlen (marker);
    const auto size = data.getSize();

    if (size < markerSize + 2 * sizeof (juce::uint64)
        || std::memcmp (data.begin() + size - markerSize, marker, markerSize) != 0)
        return size;

    juce::uint64 privateSize = 0;
    std::memcpy (&privateSize, data.begin() + size - markerSize - sizeof (juce::uint64), sizeof (privateSize));
    privateSize = juce::ByteOrder::swapIfBigEndian (privateSize);
    const auto trailer = privateSize + markerSize + 2 * sizeof (juce::uint64);

    return trailer <= size ? size - (size_t) trailer : size;
}

} // namespace

juce::Array<juce::RangedAudioParameter*> parameters (DazuviVizirProcessor& processor)
{
    juce::Array<juce::RangedAudioParameter*> result;

    for (auto* param : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            result.add (ranged);

    return result;
}

juce::String parameterId (const juce::RangedAudioParameter& param) { return param.getParameterID(); }

juce::String rangeText (const juce::RangedAudioParameter& param)
{
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&param))
        return choice->choices.joinIntoString (" | ");

    if (dynamic_cast<const juce::AudioParameterBool*> (&param) != nullptr)
        return "off | on";

    return param.getText (0.0f, 64) + " .. " + param.getText (1.0f, 64);
}

juce::String defaultText (const juce::RangedAudioParameter& param)
{
    return param.getText (param.getDefaultValue(), 64);
}

juce::String currentText (const juce::RangedAudioParameter& param) { return param.getText (param.getValue(), 64); }

float normalisedValueForText (const juce::RangedAudioParameter& param, const juce::String& text)
{
    if (auto* toggle = dynamic_cast<const juce::AudioParameterBool*> (&param))
        return switchValueForText (*toggle, text.trim());

    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&param))
        return choiceValueForText (*choice, text.trim());

    return floatValueForText (param, text.trim());
}

void applySetting (DazuviVizirProcessor& processor, const juce::String& assignment)
{
    if (! assignment.containsChar ('='))
        usageError ("--set takes ID=TEXT (for example xhi=1.2k), not \"" + assignment + "\"");

    auto& param = findParameter (processor, assignment.upToFirstOccurrenceOf ("=", false, false).trim());
    param.setValueNotifyingHost (normalisedValueForText (param, assignment.fromFirstOccurrenceOf ("=", false, false)));
}

int presetIndex (const juce::String& name)
{
    const auto names = factoryPresetNames();
    const auto index = names.indexOf (name.trim(), true);

    if (index < 0)
        usageError ("unknown preset \"" + name + "\"; the presets are: " + names.joinIntoString (", "));

    return index;
}

void applyPreset (DazuviVizirProcessor& processor, const juce::String& name)
{
    applyFactoryPreset (processor, presetIndex (name));
}

void loadStateFile (DazuviVizirProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock data;

    if (! file.existsAsFile() || ! file.loadFileAsData (data))
        fileError ("cannot read state file " + file.getFullPathName());

    const auto block = unwrapHostState (data);
    const auto size = sizeWithoutWrapperData (block);

    // The plug-in ignores a block it cannot restore whole; a render with it would quietly use the
    // default settings.
    if (! DazuviVizirProcessor::isRestorableState (block.getData(), (int) size))
        fileError (file.getFullPathName() + " is not a valid Vozuzi Davaz state file");

    processor.setStateInformation (block.getData(), (int) size);
}

void saveStateFile (DazuviVizirProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock data;
    processor.getStateInformation (data);

    writeFileSafely (file, data.getData(), data.getSize(), "state file");
}

void applySettings (DazuviVizirProcessor& processor, const Arguments& args)
{
    if (args.has ("--state"))
        loadStateFile (processor, juce::File::getCurrentWorkingDirectory().getChildFile (args.single ("--state")));

    if (args.has ("--preset"))
        applyPreset (processor, args.single ("--preset"));

    for (const auto& assignment : args.all ("--set"))
        applySetting (processor, assignment);
}

juce::String parameterHelp()
{
    DazuviVizirProcessor processor;
    juce::String text = "Parameters (--set ID=TEXT):\n";

    for (auto* param : parameters (processor))
        text << "  " << parameterId (*param).paddedRight (' ', 8) << param->getName (64).paddedRight (' ', 16)
             << rangeText (*param).paddedRight (' ', 24) << "default " << defaultText (*param) << "\n";

    text << "\nPresets (--preset NAME):\n  " << factoryPresetNames().joinIntoString (", ") << "\n";
    return text;
}
} // namespace cli
