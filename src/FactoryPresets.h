#pragma once

#include "PluginProcessor.h"

#include <utility>
#include <vector>

// The seven factory presets. A preset is a short list of parameter values: applying it first
// returns every parameter to its default, then sets the values it lists. They act on the live A/B
// slot only and are not offered to the host as programs. The editor's PRESETS menu offers them;
// the command-line tool and the tests apply them without an editor.
struct PresetDef
{
    const char* name;
    std::vector<std::pair<juce::String, float>> values; // (parameter ID, plain value), in order
};

// The presets in menu order, built on the first call.
const std::vector<PresetDef>& factoryPresets();

// Resets every parameter of `processor` to its default, then sets the values of preset `index`.
// An index out of range changes nothing.
void applyFactoryPreset (DazuviVizirProcessor& processor, int index);

// The presets' names in menu order.
juce::StringArray factoryPresetNames();
