#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The editor's visual vocabulary: a fixed palette, two font functions and the band colour ramp.
// Components vary these colours with withAlpha(), brighter() and gradients; nothing here changes
// at run time.
namespace theme
{
const juce::Colour bg { 0xFF0A0708 };
const juce::Colour panel { 0xFF0E0A0B };
const juce::Colour panelUp { 0xFF181012 };
const juce::Colour grid { 0x0DFFFFFF };
const juce::Colour gridBold { 0x1AFFFFFF };
const juce::Colour text { 0xFFF2EAEA };
const juce::Colour textDim { 0xFF8A7A7C };
const juce::Colour accent1 { 0xFFFF3B30 };
const juce::Colour accent2 { 0xFFD6152E };
const juce::Colour accent3 { 0xFF8C0F26 };

// The proportional face ("Avenir Next", regular or "Demi Bold") at the given font height.
juce::Font font (float height, bool bold);

// The monospaced face ("Menlo") at the given font height, for numeric read-outs.
juce::Font mono (float height);

// The advance width of `label` in `font`: where the next text would start, which is what the
// layout places labels by (the framework's glyph bounds are the inked width instead).
float advanceWidth (const juce::Font& font, const juce::String& label);

// Eight colours from light coral to deep red. The bands use entries 1 (low), 3 (mid) and 5 (high).
const std::array<juce::Colour, 8>& bandColours();
} // namespace theme

// Restyles the framework's standard widgets with the palette and draws every rotary knob.
// The editor installs one instance on itself; children inherit it.
class VozuziLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VozuziLookAndFeel();
    ~VozuziLookAndFeel() override;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    // Track arc, value arc (from the start angle, or from the middle angle for a range that
    // spans zero) in the slider's thumb colour, and a pointer.
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VozuziLookAndFeel)
};
