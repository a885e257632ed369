/*
 * Draws a one-line bar on standard error, rewritten in place after a carriage return, while long
 * work reports the fraction it has done. update() draws nothing off a terminal, nothing in the
 * first 500 ms after construction, and nothing within 100 ms of the last draw; the destructor
 * blanks the line only if something was drawn.
 */
#pragma once

#include "Commands.h"
#include "Platform.h"

// A progress bar on standard error, shown only on a terminal and only once the work has taken
// longer than a moment.
namespace cli
{
class ProgressBar
{
public:
    ProgressBar() = default;
    ProgressBar (const ProgressBar&) = delete;
    ProgressBar& operator= (const ProgressBar&) = delete;

    void update (double fraction, const juce::String& detail = {})
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (! enabled || now - startMs < 500.0 || now - lastDrawMs < 100.0)
            return;

        lastDrawMs = now;
        // The fraction is clamped before scaling, so 0.5 fills round(0.5 × 40) = 20 of the 40
        // cells and 1.3 fills all 40; the percentage after the bar is rounded from the fraction as
        // given.
        const int filled = juce::roundToInt (juce::jlimit (0.0, 1.0, fraction) * width);
        printErr ("\rrendering [" + juce::String::repeatedString ("#", filled)
                  + juce::String::repeatedString ("-", width - filled) + "] "
                  + juce::String (juce::roundToInt (fraction * 100.0)).paddedLeft (' ', 3) + " %" + detail);
        shown = true;
    }

    ~ProgressBar()
    {
        if (shown)
            printErr ("\r" + juce::String::repeatedString (" ", width + 40) + "\r");
    }

private:
    static constexpr int width = 40;
    const bool enabled = platform::standardErrorIsTerminal();
    const double startMs = juce::Time::getMillisecondCounterHiRes();
    double lastDrawMs = 0.0;
    bool shown = false;
};
} // namespace cli
