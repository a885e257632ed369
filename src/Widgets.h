#pragma once

#include "Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A rotary knob with its caption (upper case) above it and its value in an editable text box
// below it. The dial is drawn by VozuziLookAndFeel::drawRotarySlider in the knob's colour.
class LabeledKnob : public juce::Component
{
public:
    LabeledKnob (const juce::String& caption, juce::Colour colour);
    ~LabeledKnob() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Public so that owners can attach it to a parameter.
    juce::Slider slider;

private:
    juce::String caption;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabeledKnob)
};

// A toggle button drawn as a glyph on a rounded face tinted with its colour while it is on.
// The owner sets the colour, turns on clicking-toggles-state and attaches it to a parameter.
class IconButton : public juce::Button
{
public:
    IconButton();
    ~IconButton() override;

    // Pressing draws exactly like hovering, so the "down" flag is ignored.
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

    juce::Colour colour { theme::accent1 }; // face tint, and glyph colour while on
    int icon = 0;                           // glyph kind: 0 is the power glyph

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};
