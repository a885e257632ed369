/*
 * Checks the processor's parameter list against a fixed table: order, IDs, names, kinds, ranges,
 * skews, defaults and the default value text. It then checks value-to-text formatting, text
 * parsing and how band IDs are built. The helpers in the anonymous namespace look a parameter up
 * by ID in the processor's apvts and convert through the normalised 0..1 scale, so each text check
 * runs plain → normalised → text or text → normalised → plain. Every test builds its own
 * processor, so no state carries over between tests.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// One expected parameter. start, end, interval and skew describe its normalisable range,
// defaultValue is in plain units, and defaultText is what getCurrentValueAsText must show at that
// default. Interval and skew are only checked for floating rows.
struct ParamRow
{
    const char* id;
    const char* name;
    // Selects which concrete JUCE parameter class the dynamic_cast in the table test must find.
    enum Kind
    {
        floating,
        boolean,
        choice
    } kind;
    float start, end, interval, skew, defaultValue;
    const char* defaultText;
};

// The full parameter table, in the order the host sees it.
const ParamRow table[] {
    { "L_up", "Low Upward", ParamRow::floating, 0, 200, 0.1f, 1, 100, "100 %" },
    { "L_down", "Low Downward", ParamRow::floating, 0, 200, 0.1f, 1, 100, "100 %" },
    { "L_gain", "Low Gain", ParamRow::floating, -12, 12, 0.01f, 1, 0, "0.0 dB" },
    { "L_on", "Low On", ParamRow::boolean, 0, 1, 1, 1, 1, "On" },
    { "M_up", "Mid Upward", ParamRow::floating, 0, 200, 0.1f, 1, 100, "100 %" },
    { "M_down", "Mid Downward", ParamRow::floating, 0, 200, 0.1f, 1, 100, "100 %" },
    { "M_gain", "Mid Gain", ParamRow::floating, -12, 12, 0.01f, 1, 0, "0.0 dB" },
    { "M_on", "Mid On", ParamRow::boolean, 0, 1, 1, 1, 1, "On" },
    { "H_up", "High Upward", ParamRow::floating, 0, 200, 0.1f, 1, 100, "100 %" },
    { "H_down", "High Downward", ParamRow::floating, 0, 200, 0.1f, 1, 100, "100 %" },
    { "H_gain", "High Gain", ParamRow::floating, -12, 12, 0.01f, 1, 0, "0.0 dB" },
    { "H_on", "High On", ParamRow::boolean, 0, 1, 1, 1, 1, "On" },
    { "xlo", "Crossover Low", ParamRow::floating, 40, 400, 0.1f, 0.460845411f, 88.3f, "88.3 Hz" },
    { "xhi", "Crossover High", ParamRow::floating, 800, 8000, 1.0f, 0.480200797f, 2500, "2.50 kHz" },
    { "depth", "Depth", ParamRow::floating, 0, 200, 0.1f, 1, 100, "100 %" },
    { "time", "Time", ParamRow::floating, 10, 400, 0.1f, 0.472706586f, 100, "100 %" },
    { "in", "Input Gain", ParamRow::floating, -24, 24, 0.01f, 1, 0, "0.0 dB" },
    { "out", "Output Gain", ParamRow::floating, -24, 24, 0.01f, 1, 0, "0.0 dB" },
    { "mix", "Mix", ParamRow::floating, 0, 100, 0.1f, 1, 100, "100 %" },
    { "stack", "Stack", ParamRow::choice, 0, 2, 1, 1, 0, "x1" },
    { "clip", "Soft Clip", ParamRow::boolean, 0, 1, 1, 1, 0, "Off" },
    { "power", "Power", ParamRow::boolean, 0, 1, 1, 1, 1, "On" },
};

// Looks a parameter up by ID and records a non-fatal failure, tagged with the ID, when it is
// absent.
juce::RangedAudioParameter& param (DazuviVizirProcessor& p, const char* id)
{
    auto* result = p.apvts.getParameter (id);
    EXPECT_NE (result, nullptr) << id;
    return *result;
}

// getText takes a normalised value, so the plain value is converted first; 1024 is the maximum
// string length. Example: L_gain 0.5 → (0.5 + 12) / 24 ≈ 0.5208 → "+0.5 dB".
juce::String textFor (DazuviVizirProcessor& p, const char* id, float plain)
{
    auto& prm = param (p, id);
    return prm.getText (prm.convertTo0to1 (plain), 1024);
}

// getValueForText yields a normalised value, which convertFrom0to1 maps back into plain units
// within the range. This is why out-of-range texts come back as range ends in the parse cases
// below.
float plainFromText (DazuviVizirProcessor& p, const char* id, const char* text)
{
    auto& prm = param (p, id);
    return prm.convertFrom0to1 (prm.getValueForText (text));
}
} // namespace

// Walks the host-visible list in order and checks each entry against its row, so adding, removing
// or reordering a parameter fails here.
TEST (Parameters, TableOrderRangesDefaultsAndTexts)
{
    DazuviVizirProcessor p;
    const auto& params = p.getParameters();
    // Fatal, so the indexed loop below never reads past the end of either list.
    ASSERT_EQ (params.size(), (int) std::size (table));

    for (size_t i = 0; i < std::size (table); ++i)
    {
        const auto& row = table[i];
        SCOPED_TRACE (row.id);
        // Every parameter must be a RangedAudioParameter; the check is fatal because the rest of
        // the loop dereferences the result.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]);
        ASSERT_NE (ranged, nullptr);

        EXPECT_EQ (ranged->getParameterID(), row.id);
        EXPECT_EQ (ranged->getName (100), row.name);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_EQ (ranged->getLabel(), "");
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_FALSE (ranged->isOrientationInverted());
        EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);

        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);

        switch (row.kind)
        {
            case ParamRow::floating:
                EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (ranged), nullptr);
                EXPECT_FLOAT_EQ (range.interval, row.interval);
                EXPECT_EQ (range.skew, row.skew); // the exact single-precision factor
                EXPECT_FALSE (range.symmetricSkew);
                break;
            case ParamRow::boolean: EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (ranged), nullptr); break;
            case ParamRow::choice: EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (ranged), nullptr); break;
        }

        // The default is checked three ways: the normalised default mapped back to plain units,
        // the value the apvts publishes through its raw atomic, and the displayed text.
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), row.defaultValue);
        EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue (row.id)->load(), row.defaultValue);
        EXPECT_EQ (ranged->getCurrentValueAsText(), row.defaultText);
    }
}

// Skewed ranges must map normalised 0.5 to their chosen centre within a relative 1e-5. For
// example, xlo's mid travel is 120 Hz, not its 88.3 Hz default. Linear ranges (skew 1) must map
// 0.5 to the arithmetic midpoint of start and end.
TEST (Parameters, SkewedRangesPutTheirCentreAtMidTravel)
{
    DazuviVizirProcessor p;

    for (auto [id, centre] : { std::pair { "xlo", 120.0f }, { "xhi", 2500.0f }, { "time", 100.0f } })
        EXPECT_NEAR (param (p, id).getNormalisableRange().convertFrom0to1 (0.5f), centre, centre * 1.0e-5f) << id;

    for (auto* id : { "L_up", "depth", "in", "mix", "H_gain" })
    {
        const auto& range = param (p, id).getNormalisableRange();
        EXPECT_NEAR (range.convertFrom0to1 (0.5f), (range.start + range.end) / 2, 1.0e-4f) << id;
    }
}

// Cases pin the rounding at display precision. Percents round to whole numbers (12.5 → "13 %",
// 99.5 → "100 %"). Gains show one decimal and a sign when positive, and ±0.04 dB shows an unsigned
// "0.0 dB". The stack index is shown one-based (2 → "x3").
TEST (Parameters, ValueTexts)
{
    DazuviVizirProcessor p;

    const struct
    {
        const char* id;
        float plain;
        const char* text;
    } cases[] {
        { "L_up", 100.0f, "100 %" },    { "L_up", 12.5f, "13 %" },      { "L_up", 0.4f, "0 %" },
        { "mix", 99.5f, "100 %" },      { "time", 10.0f, "10 %" },      { "depth", 200.0f, "200 %" },
        { "L_gain", 0.04f, "0.0 dB" },  { "L_gain", -0.04f, "0.0 dB" }, { "L_gain", 0.5f, "+0.5 dB" },
        { "L_gain", 3.0f, "+3.0 dB" },  { "L_gain", -6.0f, "-6.0 dB" }, { "out", -24.0f, "-24.0 dB" },
        { "in", 24.0f, "+24.0 dB" },    { "xlo", 88.3f, "88.3 Hz" },    { "xlo", 120.0f, "120 Hz" },
        { "xlo", 40.0f, "40.0 Hz" },    { "xlo", 400.0f, "400 Hz" },    { "xhi", 2500.0f, "2.50 kHz" },
        { "xhi", 1000.0f, "1.00 kHz" }, { "xhi", 8000.0f, "8.00 kHz" }, { "stack", 2.0f, "x3" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (textFor (p, c.id, c.plain), c.text) << c.id << " " << c.plain;
}

// Calls the formatter directly. Below 100 Hz it uses one decimal, up to 1 kHz whole hertz, from 1
// kHz two decimals in kHz, and from 10 kHz one decimal. 99.96 → "100.0 Hz" shows that the format
// is picked from the unrounded value.
TEST (Parameters, FrequencyTextFormatting)
{
    const struct
    {
        double hz;
        const char* text;
    } cases[] {
        { 12000.0, "12.0 kHz" }, { 10000.0, "10.0 kHz" }, { 2500.0, "2.50 kHz" }, { 1000.0, "1.00 kHz" },
        { 999.4, "999 Hz" },     { 120.0, "120 Hz" },     { 100.0, "100 Hz" },    { 120.5, "121 Hz" },
        { 88.3, "88.3 Hz" },     { 99.96, "100.0 Hz" },   { 20.0, "20.0 Hz" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (eqmath::freqToText (c.hz), c.text) << c.hz;
}

// Parsing goes through the parameter, so results are clamped. "2k" on xlo gives 400. "-100" gives
// 100, so the sign is dropped. Text without digits gives 0, which clamps to the range start (40 or
// 800). A "k" or "K" suffix multiplies by 1000, and "2.5.7k" reads as 2.5k.
TEST (Parameters, FrequencyParse)
{
    DazuviVizirProcessor p;

    const struct
    {
        const char* id;
        const char* text;
        float plain;
    } cases[] {
        { "xhi", "1.2k", 1200.0f }, { "xhi", "1 kHz", 1000.0f },    { "xlo", "150hz", 150.0f },
        { "xlo", "-100", 100.0f },  { "xlo", "no digits", 40.0f },  { "xhi", "", 800.0f },
        { "xlo", "2k", 400.0f },    { "xlo", "  90.5 Hz ", 90.5f }, { "xhi", "2.5.7k", 2500.0f },
        { "xhi", "3K", 3000.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (plainFromText (p, c.id, c.text), c.plain, 1.0e-3f) << c.id << " '" << c.text << "'";

    // The bare parser, without clamping: "2k" is 2000 and text without digits is 0.
    EXPECT_FLOAT_EQ (eqmath::textToFreq ("2k"), 2000.0f);
    EXPECT_FLOAT_EQ (eqmath::textToFreq ("abc"), 0.0f);
}

// A band ID is the band's prefix (L, M or H for bands 0, 1 and 2), an underscore and the suffix,
// matching the table's IDs.
TEST (Parameters, BandIds)
{
    EXPECT_EQ (DazuviVizirProcessor::bandPrefix (0), "L");
    EXPECT_EQ (DazuviVizirProcessor::bandPrefix (1), "M");
    EXPECT_EQ (DazuviVizirProcessor::bandPrefix (2), "H");
    EXPECT_EQ (DazuviVizirProcessor::bandId (0, "up"), "L_up");
    EXPECT_EQ (DazuviVizirProcessor::bandId (1, "gain"), "M_gain");
    EXPECT_EQ (DazuviVizirProcessor::bandId (2, "on"), "H_on");
}
