#pragma once

// The plug-in's 22 parameters: their IDs, display names, ranges and defaults, in the order in
// which the host lists them. DazuviVizirProcessor::createLayout builds the parameters from these
// tables; everything else that reaches a parameter by ID uses the names below. A band parameter's
// ID is its band's prefix, "_" and a suffix (DazuviVizirProcessor::bandId (band, paramid::up)).
namespace paramid
{
// Suffixes of the band parameters.
inline constexpr const char* up = "up";
inline constexpr const char* down = "down";
inline constexpr const char* gain = "gain";
inline constexpr const char* on = "on";

// The global parameters.
inline constexpr const char* xlo = "xlo";
inline constexpr const char* xhi = "xhi";
inline constexpr const char* depth = "depth";
inline constexpr const char* time = "time";
inline constexpr const char* in = "in";
inline constexpr const char* out = "out";
inline constexpr const char* mix = "mix";
inline constexpr const char* stack = "stack";
inline constexpr const char* clip = "clip";
inline constexpr const char* power = "power";
} // namespace paramid

namespace paramtable
{
// How a parameter's value is shown: a float as percent, decibels or frequency, or a choice or a
// switch with the framework's own texts.
enum class Text
{
    percent,
    decibel,
    frequency,
    choice,
    toggle
};

// A float parameter's range. `centre` is the value at the middle of the control's travel for a
// skewed range, 0 for a linear one.
struct Range
{
    float start, end, interval;
    double centre;
};

struct Parameter
{
    const char* id;   // for a band parameter, the suffix
    const char* name; // for a band parameter, what follows the band's name
    Text text;
    Range range;        // float parameters only
    float defaultValue; // plain value; 0 or 1 for a switch, the item index for a choice
};

inline constexpr Range percentRange { 0.0f, 200.0f, 0.1f, 0.0 };

// Each band's parameters, in order, for the low, then the mid, then the high band.
inline constexpr Parameter bandParameters[] {
    { paramid::up, " Upward", Text::percent, percentRange, 100.0f },
    { paramid::down, " Downward", Text::percent, percentRange, 100.0f },
    { paramid::gain, " Gain", Text::decibel, { -12.0f, 12.0f, 0.01f, 0.0 }, 0.0f },
    { paramid::on, " On", Text::toggle, {}, 1.0f },
};

// The global parameters, after the bands' ones.
inline constexpr Parameter globalParameters[] {
    { paramid::xlo, "Crossover Low", Text::frequency, { 40.0f, 400.0f, 0.1f, 120.0 }, 88.3f },
    { paramid::xhi, "Crossover High", Text::frequency, { 800.0f, 8000.0f, 1.0f, 2500.0 }, 2500.0f },
    { paramid::depth, "Depth", Text::percent, percentRange, 100.0f },
    { paramid::time, "Time", Text::percent, { 10.0f, 400.0f, 0.1f, 100.0 }, 100.0f },
    { paramid::in, "Input Gain", Text::decibel, { -24.0f, 24.0f, 0.01f, 0.0 }, 0.0f },
    { paramid::out, "Output Gain", Text::decibel, { -24.0f, 24.0f, 0.01f, 0.0 }, 0.0f },
    { paramid::mix, "Mix", Text::percent, { 0.0f, 100.0f, 0.1f, 0.0 }, 100.0f },
    { paramid::stack, "Stack", Text::choice, {}, 0.0f },
    { paramid::clip, "Soft Clip", Text::toggle, {}, 0.0f },
    { paramid::power, "Power", Text::toggle, {}, 1.0f },
};

// The items of "stack": one, two or three stages.
inline constexpr const char* stackItems[] { "x1", "x2", "x3" };
} // namespace paramtable
