#pragma once

#include "Arguments.h"

#include <PluginProcessor.h>

// The processor's settings as the tool's options reach them: parameter texts, factory presets and
// saved states.
namespace cli
{
// The options shared by every subcommand that sets up a processor.
inline const std::vector<OptionSpec> settingsOptions { { "--state", true }, { "--preset", true }, { "--set", true } };

// Applies --state, then --preset, then each --set in order. Throws cli::Error on any problem.
void applySettings (DazuviVizirProcessor&, const Arguments&);

// Restores a state file saved by the plug-in or the tool, or a host's copy of one.
void loadStateFile (DazuviVizirProcessor&, const juce::File&);

// Writes the processor's saved state (getStateInformation's bytes) to the file.
void saveStateFile (DazuviVizirProcessor&, const juce::File&);

// The index of the factory preset with this name (case does not matter); a usage error if none.
int presetIndex (const juce::String& name);

// Applies the factory preset with this name.
void applyPreset (DazuviVizirProcessor&, const juce::String& name);

// Sets a parameter from "ID=TEXT", reading TEXT as a host's text entry would.
void applySetting (DazuviVizirProcessor&, const juce::String& assignment);

// The normalised value that a text gives the parameter; throws a usage error for a text that the
// parameter does not read (no number for a float, not on/off for a switch, not an item of a choice).
float normalisedValueForText (const juce::RangedAudioParameter&, const juce::String& text);

// The processor's parameters in host order.
juce::Array<juce::RangedAudioParameter*> parameters (DazuviVizirProcessor&);

juce::String parameterId (const juce::RangedAudioParameter&);
juce::String rangeText (const juce::RangedAudioParameter&);
juce::String defaultText (const juce::RangedAudioParameter&);
juce::String currentText (const juce::RangedAudioParameter&);

// A help section listing every parameter with its range and default, then the factory presets.
juce::String parameterHelp();
} // namespace cli
