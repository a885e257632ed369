/*
 * Checks the factory presets and the editor's preset menu. Each preset test first pushes every
 * parameter away from its default with messUp and then applies a preset by index. It compares the
 * displayed text of the parameters that preset lists, and the normalised value of every other
 * parameter against its default, so a preset must reset whatever it does not set. Further tests
 * cover applying twice, indices outside the list, the A/B slot presets write into, and how the
 * menu's closing callback maps a result to a preset.
 */
#include "FactoryPresets.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace
{
using Editor = DazuviVizirEditor;

juce::RangedAudioParameter& param (DazuviVizirProcessor& p, const juce::String& id)
{
    auto* parameter = p.apvts.getParameter (id);
    EXPECT_NE (parameter, nullptr) << id;
    return *parameter;
}

// Reads the value as the host displays it, so expectations are written as the same texts the
// tables use.
juce::String text (DazuviVizirProcessor& p, const juce::String& id) { return param (p, id).getCurrentValueAsText(); }

// Normalised values in host order; comparing two of these vectors compares the whole parameter
// state.
std::vector<float> parameterValues (DazuviVizirProcessor& p)
{
    std::vector<float> values;

    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());

    return values;
}

// Every parameter moved away from its default: switches flipped, "stack" at x3, each float to
// a corner of its range.
void messUp (DazuviVizirProcessor& p)
{
    // A default below 0.5 normalised goes to 0.93, any other to 0.04, so each value lands far from
    // its default. For example, mix (default 100 of 0..100, normalised 1) goes to 4 %, and power
    // (default On) goes to 0.04, which reads Off.
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 0.93f : 0.04f);
}

void expectAllDefaults (DazuviVizirProcessor& p, const char* what)
{
    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        // Compares normalised values rather than text, so this catches a parameter left off its
        // default even where the text would round the same.
        EXPECT_FLOAT_EQ (ranged->getValue(), ranged->getDefaultValue()) << what << ": " << ranged->paramID;
    }
}

// texts holds only the parameters a preset moves; every other parameter is expected at its
// default.
struct PresetCase
{
    const char* name;
    std::map<juce::String, juce::String> texts; // parameter ID -> value text
};

const std::vector<PresetCase>& expectedPresets()
{
    // Listed in menu order, and the vector index is the index passed to applyFactoryPreset.
    // "Classic Davaz" lists nothing, so it expects all defaults.
    static const std::vector<PresetCase> presets {
        { "Classic Davaz", {} },
        { "Triple Stack",
          { { "stack", "x3" },
            { "depth", "80 %" },
            { "time", "120 %" },
            { "mix", "85 %" },
            { "clip", "On" },
            { "in", "+2.0 dB" } } },
        { "Gentle Glue", { { "depth", "35 %" }, { "time", "160 %" }, { "mix", "60 %" } } },
        { "Drum Smash",
          { { "depth", "140 %" }, { "time", "55 %" }, { "clip", "On" }, { "in", "+4.0 dB" }, { "out", "-2.0 dB" } } },
        { "Bass Sustain",
          { { "L_up", "160 %" },
            { "L_down", "80 %" },
            { "M_up", "110 %" },
            { "H_down", "120 %" },
            { "depth", "90 %" },
            { "time", "130 %" } } },
        { "Vocal Air",
          { { "H_up", "165 %" },
            { "M_down", "115 %" },
            { "L_down", "120 %" },
            { "depth", "85 %" },
            { "mix", "80 %" } } },
        { "Parallel Thick", { { "depth", "150 %" }, { "mix", "45 %" }, { "time", "80 %" } } },
    };

    return presets;
}

//==============================================================================
TEST (FactoryPresets, EachSetsItsValuesAndLeavesTheRestAtDefaults)
{
    const auto& presets = expectedPresets();
    // The counts must agree before indexing, since each index serves both the name list and this
    // table.
    ASSERT_EQ (factoryPresetNames().size(), (int) presets.size());

    for (int index = 0; index < (int) presets.size(); ++index)
    {
        const auto& expected = presets[(size_t) index];
        // A fresh processor per preset keeps one preset's result from leaking into the next check.
        DazuviVizirProcessor p;
        messUp (p);
        applyFactoryPreset (p, index);

        for (auto* parameter : p.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ASSERT_NE (ranged, nullptr);
            // Parameters missing from the map fall through to the default check.
            const auto listed = expected.texts.find (ranged->paramID);

            if (listed != expected.texts.end())
                EXPECT_EQ (ranged->getCurrentValueAsText(), listed->second) << expected.name << ": " << ranged->paramID;
            else
                EXPECT_FLOAT_EQ (ranged->getValue(), ranged->getDefaultValue())
                    << expected.name << ": " << ranged->paramID;
        }
    }
}

TEST (FactoryPresets, TripleStackLeavesCrossoversAndBandAmountsAtDefaults)
{
    DazuviVizirProcessor p;
    messUp (p);
    applyFactoryPreset (p, 1);

    EXPECT_EQ (text (p, "xlo"), "88.3 Hz");
    EXPECT_EQ (text (p, "xhi"), "2.50 kHz");
    EXPECT_EQ (text (p, "power"), "On");

    for (int band = 0; band < DazuviVizirProcessor::numBands; ++band)
        for (const auto* suffix : { "up", "down" })
            EXPECT_EQ (text (p, DazuviVizirProcessor::bandId (band, suffix)), "100 %");
}

TEST (FactoryPresets, ClassicDavazRestoresAllDefaults)
{
    DazuviVizirProcessor p;
    messUp (p);
    // Confirms that messUp really flipped these two switches, so the default check after the
    // preset means something.
    ASSERT_EQ (text (p, "power"), "Off");
    ASSERT_EQ (text (p, "clip"), "On");

    applyFactoryPreset (p, 0);
    expectAllDefaults (p, "Classic Davaz");
    // 22 matches the number of rows in the parameter table.
    EXPECT_EQ (p.getParameters().size(), 22);
}

TEST (FactoryPresets, EveryPresetStartsFromTheDefaults)
{
    // Drum Smash after Triple Stack: what Drum Smash does not list goes back to its default.
    DazuviVizirProcessor p;
    applyFactoryPreset (p, 1);
    applyFactoryPreset (p, 3);

    // stack and mix were set only by Triple Stack and must be back at their defaults, while "in"
    // shows Drum Smash's own +4.0 dB rather than Triple Stack's +2.0 dB.
    EXPECT_EQ (text (p, "stack"), "x1");
    EXPECT_EQ (text (p, "mix"), "100 %");
    EXPECT_EQ (text (p, "in"), "+4.0 dB");
}

TEST (FactoryPresets, ApplyingTwiceEqualsApplyingOnce)
{
    for (int index = 0; index < (int) expectedPresets().size(); ++index)
    {
        DazuviVizirProcessor p;
        messUp (p);
        applyFactoryPreset (p, index);
        const auto once = parameterValues (p);
        applyFactoryPreset (p, index);
        // Exact equality: a second application must not move any value at all.
        EXPECT_EQ (parameterValues (p), once) << index;
    }
}

TEST (FactoryPresets, IndexOutOfRangeChangesNothing)
{
    // Covers indices just below and just past the seven presets and both int extremes; each must
    // leave every parameter as it was.
    for (const int index : { -1, 7, 100, std::numeric_limits<int>::min(), std::numeric_limits<int>::max() })
    {
        DazuviVizirProcessor p;
        messUp (p);
        const auto before = parameterValues (p);
        applyFactoryPreset (p, index);
        EXPECT_EQ (parameterValues (p), before) << index;
    }
}

// After toggleAB, slot B is live and otherSlot holds A's state. The preset must change only the
// live parameters and leave otherSlot equivalent to that stored copy. Toggling back must then
// restore A's values exactly, including the edited depth and M_gain.
TEST (FactoryPresets, ActOnTheLiveSlotOnly)
{
    DazuviVizirProcessor p;
    param (p, "depth").setValueNotifyingHost (param (p, "depth").convertTo0to1 (150.0f));
    param (p, "M_gain").setValueNotifyingHost (param (p, "M_gain").convertTo0to1 (-3.0f));
    const auto slotA = parameterValues (p);

    p.toggleAB(); // slot B live, a copy of A stored
    const auto storedA = p.otherSlot.createCopy();

    applyFactoryPreset (p, 2); // Gentle Glue into slot B
    EXPECT_TRUE (p.isB);
    EXPECT_TRUE (p.otherSlot.isEquivalentTo (storedA));
    EXPECT_EQ (text (p, "depth"), "35 %");
    // Reads 0.0 dB because the preset resets M_gain in slot B, while slot A still holds -3 dB.
    EXPECT_EQ (text (p, "M_gain"), "0.0 dB");

    p.toggleAB();
    EXPECT_FALSE (p.isB);
    EXPECT_EQ (parameterValues (p), slotA);
}

//==============================================================================
TEST (PresetMenu, ListsTheSevenNamesInOrderUnticked)
{
    const char* const names[] { "Classic Davaz", "Triple Stack", "Gentle Glue",   "Drum Smash",
                                "Bass Sustain",  "Vocal Air",    "Parallel Thick" };

    // The names list and the menu must agree in order and count.
    EXPECT_EQ (factoryPresetNames(), juce::StringArray (names, 7));

    const auto menu = Editor::buildPresetMenu();
    juce::PopupMenu::MenuItemIterator it (menu);
    int index = 0;

    while (it.next())
    {
        const auto& item = it.getItem();
        ASSERT_LT (index, 7);
        // Item IDs are the preset index plus one, so a menu result of 3 means preset 2.
        EXPECT_EQ (item.itemID, index + 1);
        EXPECT_EQ (item.text, names[index]);
        EXPECT_TRUE (item.isEnabled);
        EXPECT_FALSE (item.isTicked);
        EXPECT_FALSE (item.isSeparator);
        EXPECT_FALSE (item.isSectionHeader);
        EXPECT_EQ (item.subMenu, nullptr);
        ++index;
    }

    EXPECT_EQ (index, 7);
}

// A valid result r applies preset r − 1. A dismissed menu (0), an ID outside 1..7, or an editor
// already destroyed applies nothing. An applied preset is verified against a fresh processor with
// the same preset applied.
TEST (PresetMenu, ClosingAppliesOnlyAChoiceToAnOpenEditor)
{
    const struct
    {
        const char* what;
        int result;
        bool editorOpen;
        int applied;
    } cases[] {
        { "choice", 3, true, 2 },          { "dismissed", 0, true, -1 },
        { "editor closed", 2, false, -1 }, { "editor closed, dismissed", 0, false, -1 },
        { "unknown item", 8, true, -1 },   { "negative item", -1, true, -1 },
    };

    for (const auto& c : cases)
    {
        DazuviVizirProcessor p;
        auto editor = std::make_unique<Editor> (p);
        juce::Component::SafePointer<Editor> safe (editor.get());
        messUp (p);
        const auto before = parameterValues (p);

        // Deleting the editor clears the SafePointer before the callback receives it.
        if (! c.editorOpen)
            editor.reset();

        Editor::presetMenuFinished (safe, c.result);

        if (c.applied < 0)
        {
            EXPECT_EQ (parameterValues (p), before) << c.what;
        }
        else
        {
            // Because messUp ran first, an exact match also shows the preset reset everything it
            // does not list.
            DazuviVizirProcessor reference;
            applyFactoryPreset (reference, c.applied);
            EXPECT_EQ (parameterValues (p), parameterValues (reference)) << c.what;
        }
    }
}
} // namespace
