#pragma once

#include "BandView.h"

#include <memory>

// An invisible child of the band view over a crossover line. It takes no mouse events (the view
// handles those), but Tab reaches it, the arrow keys nudge its crossover (Shift finer), Return
// opens the typed entry, and a screen reader finds a slider named after the parameter with its
// frequency. CrossoverControl.cpp holds it with the rest of the crossovers' handling.
class BandView::CrossoverHandle final : public juce::Component
{
public:
    CrossoverHandle (BandView& view, int index);

    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    BandView& view;
    const int index;
};
