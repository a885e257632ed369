/*
 * Builds the factory preset table once and applies a chosen preset to a processor.
 * factoryPresets() owns the list in a function-local static, and both factoryPresetNames() and
 * applyFactoryPreset() read it by position, so a menu index from the names matches the same preset
 * when applied.
 */
#include "FactoryPresets.h"

const std::vector<PresetDef>& factoryPresets()
{
    // The immediately invoked lambda runs only on the first call, and the language makes that
    // one-time initialisation safe across threads.
    static const std::vector<PresetDef> presets = [] {
        using P = DazuviVizirProcessor;
        // "Classic Davaz" lists no values, so applying it leaves every parameter at its default.
        return std::vector<PresetDef> {
            { "Classic Davaz", {} },
            { "Triple Stack",
              { { paramid::stack, 2.0f },
                { paramid::depth, 80.0f },
                { paramid::time, 120.0f },
                { paramid::mix, 85.0f },
                { paramid::clip, 1.0f },
                { paramid::in, 2.0f } } },
            { "Gentle Glue", { { paramid::depth, 35.0f }, { paramid::time, 160.0f }, { paramid::mix, 60.0f } } },
            { "Drum Smash",
              { { paramid::depth, 140.0f },
                { paramid::time, 55.0f },
                { paramid::clip, 1.0f },
                { paramid::in, 4.0f },
                { paramid::out, -2.0f } } },
            { "Bass Sustain",
              { { P::bandId (0, paramid::up), 160.0f },
                { P::bandId (0, paramid::down), 80.0f },
                { P::bandId (1, paramid::up), 110.0f },
                { P::bandId (2, paramid::down), 120.0f },
                { paramid::depth, 90.0f },
                { paramid::time, 130.0f } } },
            { "Vocal Air",
              { { P::bandId (2, paramid::up), 165.0f },
                { P::bandId (1, paramid::down), 115.0f },
                { P::bandId (0, paramid::down), 120.0f },
                { paramid::depth, 85.0f },
                { paramid::mix, 80.0f } } },
            { "Parallel Thick", { { paramid::depth, 150.0f }, { paramid::mix, 45.0f }, { paramid::time, 80.0f } } },
        };
    }();

    return presets;
}

juce::StringArray factoryPresetNames()
{
    juce::StringArray names;

    for (const auto& preset : factoryPresets())
        names.add (preset.name);

    return names;
}

void applyFactoryPreset (DazuviVizirProcessor& processor, int index)
{
    const auto& presets = factoryPresets();

    // The check comes before the reset, so an index out of range leaves every parameter as it was.
    if (index < 0 || index >= (int) presets.size())
        return;

    // Every parameter back to its default first, so a preset is the same whatever came before.
    for (auto* param : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());

    // Values are plain units, turned by convertTo0to1 into the 0..1 value that
    // setValueNotifyingHost takes; an ID that apvts does not know is skipped without error.
    for (const auto& [id, value] : presets[(size_t) index].values)
        if (auto* param = processor.apvts.getParameter (id))
            param->setValueNotifyingHost (param->convertTo0to1 (value));
}
