#pragma once

#include "Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The knob's rotary slider, with what the framework's slider leaves out: a fine mode while Shift
// is held (a tenth of the speed, for dragging and for the arrow keys), arrow keys that move by a
// hundredth of the travel whatever the parameter's step, and the host's own parameter menu on a
// right-click where the host offers one.
class KnobSlider : public juce::Slider
{
public:
    KnobSlider();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    // The parameter the knob controls: what the host's context menu is asked for.
    juce::AudioProcessorParameter* parameter = nullptr;

    static constexpr double keyStep = 0.01; // of the knob's travel
    static constexpr double fineKeyStep = 0.001;
    static constexpr double fineDragFactor = 0.1;

private:
    juce::Point<float> lastDragPosition;
    float fineOffset = 0.0f; // pointer travel, in pixels, that fine mode kept from the drag

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobSlider)
};

// Asks the host for its context menu of `parameter` and shows it at `position` (in `component`'s
// coordinates). False when the host offers none (or the component is in no plug-in editor).
bool showHostParameterMenu (juce::Component& component, const juce::AudioProcessorParameter* parameter,
                            juce::Point<float> position);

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
    KnobSlider slider;

    // Names the knob after its parameter for screen readers and lets the host's parameter menu
    // open on a right-click.
    void setParameter (juce::RangedAudioParameter&);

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
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Colour colour { theme::accent1 }; // face tint, and glyph colour while on
    int icon = 0;                           // glyph kind: 0 is the power glyph

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};

// Output level of the left and right channels as two bars on a -60 … 0 dBFS scale, each with a
// slowly falling peak-hold mark. Values are linear peak amplitudes (1 = full scale); the editor's
// timer feeds them through advance() and repaints.
class OutMeter : public juce::Component
{
public:
    OutMeter();
    ~OutMeter() override;

    void paint (juce::Graphics&) override;

    // One timer tick with the newest block peaks: each level falls by a factor 0.82 per tick
    // unless the new peak is higher, and each hold mark falls by 0.995 per tick but never below
    // its level. A non-finite peak counts as silence, so it cannot stick on the display. `ticks`
    // above 1 makes up for ticks that were missed (an editor that was not showing): the falls
    // of that many ticks in one step.
    void advance (float peakL, float peakR, int ticks = 1) noexcept;

    // Height fraction of a linear value: 0 at -60 dBFS and below, 1 at 0 dBFS and above,
    // linear in dB in between.
    static float levelToFraction (float value) noexcept;

    // The bars' and hold marks' heights as paint() draws them (left level, right level, left
    // hold, right hold): the same four values draw the same pixels.
    std::array<float, 4> shownFractions() const noexcept;

    float levelL = 0.0f;
    float levelR = 0.0f;
    float holdL = 0.0f;
    float holdR = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutMeter)
};

// The circular core display: three glows (low, mid, high) that swell with the analyser's region
// activities, a short arc circling the rim at a speed set by the output level, and a centre dot
// that brightens with the total activity. The editor's timer copies the activities in, calls
// advancePhase() and repaints.
class CoreViz : public juce::Component
{
public:
    CoreViz();
    ~CoreViz() override;

    void paint (juce::Graphics&) override;

    // One timer tick: moves the arc by 0.25 × outRms + 0.02 radians. The phase is kept within
    // 0 … 2π (only its value modulo 2π shows), so it keeps its precision however long the
    // editor stays open; a non-finite level counts as silence.
    void advancePhase (float outRms) noexcept;

    float lowActivity = 0.0f;
    float midActivity = 0.0f;
    float highActivity = 0.0f;
    float phase = 0.0f; // start angle of the arc, radians clockwise from twelve o'clock

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CoreViz)
};
