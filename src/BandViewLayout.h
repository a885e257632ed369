#pragma once

#include "Parameters.h"
#include "Theme.h"

#include <cmath>

// Where the band view draws what, shared by its sources (BandView.cpp draws, CrossoverControl.cpp
// handles the crossovers, BandViewRepaints.cpp works out what a refresh repaints).
namespace bandlayout
{
inline constexpr double minFrequency = 20.0;
inline constexpr double maxFrequency = 20000.0;
inline constexpr float crossoverGrabDistance = 8.0f;

// Top of the lane bars, and the gap between the bars and the knob row.
inline constexpr float barsTop = 34.0f;

// Where the part of a lane that moves begins: the bars' top less the gain bar's glow (3 px) and a
// pixel of antialiasing, with one to spare. The band switches and names above it stay still.
inline constexpr int lanesTop = (int) barsTop - 5;
inline constexpr float barsBottomGap = 14.0f;

// The frequency labels sit in a row of their own just above the knob row; the crossover lines
// end a pixel above that row.
inline constexpr int axisLabelHeight = 11;
inline constexpr int crossoverLineGap = 1;

// Crossover labels sit beside their line, in the header row when that is clear, else just below it.
inline constexpr float crossoverLabelGap = 4.0f;
inline constexpr int crossoverLabelHeight = 12;
inline constexpr int crossoverLabelRows[] { 20, 30 };

// A band's gain text sits this far above or below the zero line, on the side away from the bar.
inline constexpr int gainTextGap = 4;
inline constexpr int gainTextHeight = 12;

// Bars span ±24 dB from the zero line.
inline constexpr float gainBarRangeDb = 24.0f;

// The spectrum curve shows -78 dB at the bottom edge and +12 dB at the top.
inline constexpr float spectrumFloorDb = -78.0f;
inline constexpr float spectrumCeilingDb = 12.0f;

// How far the pixels of the spectrum's fill and outline can reach beyond the points of its
// lines: half the outline's width, its mitred corners (up to three widths past a point) and a
// pixel of antialiasing, rounded up.
inline constexpr float curveMargin = 5.0f;

// The parameters of crossover 0 (low) and 1 (high).
inline constexpr const char* crossoverIds[] { paramid::xlo, paramid::xhi };

struct GridLine
{
    double hz;
    const char* label; // null: a line without a label
};

inline constexpr GridLine gridLines[] { { 30.0, nullptr },  { 50.0, "50" },      { 100.0, "100" }, { 200.0, "200" },
                                        { 500.0, "500" },   { 1000.0, "1k" },    { 2000.0, "2k" }, { 5000.0, "5k" },
                                        { 10000.0, "10k" }, { 15000.0, nullptr } };

inline juce::Colour bandColour (int band) { return theme::bandColours()[2 * (size_t) band + 1]; }

// Fraction of the width at which a frequency sits on the log axis.
inline double axisFraction (double hz) { return std::log (hz / minFrequency) / std::log (maxFrequency / minFrequency); }
} // namespace bandlayout
