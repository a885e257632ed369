#include "Widgets.h"

#include <cmath>

//==============================================================================
LabeledKnob::LabeledKnob (const juce::String& captionText, juce::Colour colour) : caption (captionText)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 74, 15);
    slider.setColour (juce::Slider::thumbColourId, colour);
    slider.setColour (juce::Slider::textBoxTextColourId, theme::textDim);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (slider);
}

LabeledKnob::~LabeledKnob() = default;

void LabeledKnob::setParameter (juce::RangedAudioParameter& param)
{
    slider.parameter = &param;
    slider.setTitle (param.getName (64));
}

void LabeledKnob::paint (juce::Graphics& g)
{
    g.setFont (theme::font (9.5f, true).withExtraKerningFactor (0.16f));
    g.setColour (theme::textDim);
    // One pixel taller than the strip resized() leaves free, so it overlaps the slider's top row.
    g.drawText (caption.toUpperCase(), juce::Rectangle<int> (0, 0, getWidth(), juce::jmin (getHeight(), 13)),
                juce::Justification::centred, true);
}

void LabeledKnob::resized()
{
    auto area = getLocalBounds();
    area.removeFromTop (juce::jmin (12, getHeight()));
    slider.setBounds (area);
}

//==============================================================================
KnobSlider::KnobSlider()
{
    // Reachable with Tab, but a click never takes the keyboard from the host.
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);

    // Tab stops at the knob, not again at its value box (which the framework makes focusable
    // while it is editable): the value is typed after a click on the box.
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
}

void KnobSlider::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() && showHostParameterMenu (*this, parameter, e.position))
        return;

    lastDragPosition = e.position;
    fineOffset = 0.0f;
    juce::Slider::mouseDown (e);
}

void KnobSlider::mouseDrag (const juce::MouseEvent& e)
{
    // The framework's drag follows the pointer's distance from where it was pressed. Fine mode
    // keeps back nine tenths of every move made while Shift is held, by handing the framework a
    // pointer that travelled less: so Shift can be pressed and released in mid-drag without a jump.
    const auto move = (e.position.x - lastDragPosition.x) + (lastDragPosition.y - e.position.y);
    lastDragPosition = e.position;

    if (e.mods.isShiftDown())
        fineOffset += (float) (1.0 - fineDragFactor) * move;

    juce::Slider::mouseDrag (e.withNewPosition (e.position.translated (-fineOffset, 0.0f)));
}

bool KnobSlider::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    if (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown() || ! isEnabled())
        return false;

    int direction = 0;

    if (key.isKeyCode (juce::KeyPress::upKey) || key.isKeyCode (juce::KeyPress::rightKey))
        direction = 1;
    else if (key.isKeyCode (juce::KeyPress::downKey) || key.isKeyCode (juce::KeyPress::leftKey))
        direction = -1;
    else
        return false; // everything else (space for the transport, say) goes on to the host

    const auto step = mods.isShiftDown() ? fineKeyStep : keyStep;
    const auto old = getValue();
    auto target =
        proportionOfLengthToValue (juce::jlimit (0.0, 1.0, valueToProportionOfLength (old) + direction * step));

    // Where the step is smaller than the parameter's own interval, move by one interval instead,
    // so a key press always does something until the end of the range.
    if (getInterval() > 0.0 && std::abs (target - old) < getInterval())
        target = juce::jlimit (getMinimum(), getMaximum(), old + direction * getInterval());

    const ScopedDragNotification gesture (*this);
    setValue (target, juce::sendNotificationSync);
    return true;
}

bool showHostParameterMenu (juce::Component& component, const juce::AudioProcessorParameter* parameter,
                            juce::Point<float> position)
{
    if (parameter == nullptr)
        return false;

    auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (&component);

    if (editor == nullptr)
        editor = component.findParentComponentOfClass<juce::AudioProcessorEditor>();

    if (editor == nullptr)
        return false;

    if (auto* context = editor->getHostContext())
        if (auto menu = context->getContextMenuForParameter (parameter))
        {
            menu->showNativeMenu (editor->getLocalPoint (&component, position).roundToInt());
            return true;
        }

    return false;
}

//==============================================================================
IconButton::IconButton() : juce::Button (juce::String()) {}

IconButton::~IconButton() = default;

void IconButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const bool on = getToggleState();
    const auto bounds = getLocalBounds().toFloat();
    const juce::Rectangle<float> face (bounds.getX() + 2.0f, bounds.getY() + 2.0f,
                                       juce::jmax (0.0f, bounds.getWidth() - 4.0f),
                                       juce::jmax (0.0f, bounds.getHeight() - 4.0f));

    if (on)
    {
        g.setColour (colour.withAlpha (0.16f));
        g.fillRoundedRectangle (face, 5.0f);
    }

    if (highlighted)
    {
        g.setColour (theme::text.withAlpha (0.06f));
        g.fillRoundedRectangle (face, 5.0f);
    }

    g.setColour (on ? colour : theme::textDim.withAlpha (highlighted ? 0.95f : 0.7f));

    const auto fw = face.getWidth();
    const auto fh = face.getHeight();
    const juce::Rectangle<float> glyph (face.getX() + 0.22f * fw, face.getY() + 0.28f * fh,
                                        juce::jmax (0.0f, fw - 0.44f * fw), juce::jmax (0.0f, fh - 0.56f * fh));

    if (icon == 0)
    {
        // Power glyph: a ring with a stem that starts above it and ends at the glyph's centre.
        // The ring is a circle whatever the glyph area's proportions.
        const auto ringArea = glyph.reduced (1.0f);
        const auto diameter = juce::jmin (ringArea.getWidth(), ringArea.getHeight());
        g.drawEllipse (ringArea.withSizeKeepingCentre (diameter, diameter), 1.6f);
        const auto cx = glyph.getX() + glyph.getWidth() / 2.0f;
        g.drawLine (cx, glyph.getY() - 2.0f, cx, glyph.getY() + glyph.getHeight() / 2.0f, 1.6f);
    }
}

//==============================================================================
OutMeter::OutMeter() = default;
OutMeter::~OutMeter() = default;

float OutMeter::levelToFraction (float value) noexcept
{
    const auto db = value > 0.0f ? juce::jmax (20.0f * std::log10 (value), -60.0f) : -60.0f;
    return juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 60.0f);
}

void OutMeter::advance (float peakL, float peakR, int ticks) noexcept
{
    const auto levelFall = ticks <= 1 ? 0.82f : std::pow (0.82f, (float) ticks);
    const auto holdFall = ticks <= 1 ? 0.995f : std::pow (0.995f, (float) ticks);

    auto tick = [levelFall, holdFall] (float& level, float& hold, float peak) {
        if (! std::isfinite (peak))
            peak = 0.0f;

        level = juce::jmax (level * levelFall, peak);
        hold = juce::jmax (hold * holdFall, level);
    };

    tick (levelL, holdL, peakL);
    tick (levelR, holdR, peakR);
}

std::array<float, 4> OutMeter::shownFractions() const noexcept
{
    return { levelToFraction (levelL), levelToFraction (levelR), levelToFraction (holdL), levelToFraction (holdR) };
}

void OutMeter::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const juce::Rectangle<float> area (bounds.getX(), bounds.getY() + 2.0f, bounds.getWidth(),
                                       juce::jmax (0.0f, bounds.getHeight() - 4.0f));
    const auto barWidth = (area.getWidth() - 3.0f) / 2.0f;
    const auto top = area.getY();
    const auto height = area.getHeight();

    auto drawBar = [&] (float x, float level, float hold) {
        g.setColour (theme::panelUp);
        g.fillRoundedRectangle (x, top, barWidth, height, 2.0f);

        const auto f = levelToFraction (level);

        if (f > 0.004f)
        {
            // The gradient spans the whole track, so a low level shows only its deep red end.
            g.setGradientFill (juce::ColourGradient (theme::accent3, x, top + height, theme::accent1, x, top, false));
            g.fillRoundedRectangle (x, top + height - f * height, barWidth, f * height, 2.0f);
        }

        const auto p = levelToFraction (hold);

        if (p > 0.004f)
        {
            g.setColour (theme::text.withAlpha (0.65f));
            g.fillRect (x, top + height - p * height - 1.0f, barWidth, 1.2f);
        }
    };

    drawBar (area.getX(), levelL, holdL);
    drawBar (area.getX() + barWidth + 3.0f, levelR, holdR);
}

//==============================================================================
CoreViz::CoreViz() = default;
CoreViz::~CoreViz() = default;

void CoreViz::advancePhase (float outRms) noexcept
{
    const auto step = 0.25f * (std::isfinite (outRms) ? outRms : 0.0f) + 0.02f;
    phase = std::fmod (phase + step, juce::MathConstants<float>::twoPi);

    if (! (phase >= 0.0f)) // a negative level, or a phase that was set from outside
        phase = std::isfinite (phase) ? phase + juce::MathConstants<float>::twoPi : 0.0f;
}

void CoreViz::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto radius = juce::jmin (bounds.getWidth(), bounds.getHeight()) / 2.0f - 3.0f;
    const auto cx = bounds.getX() + bounds.getWidth() / 2.0f;
    const auto cy = bounds.getY() + bounds.getHeight() / 2.0f;
    if (! (radius > 0.0f)) // too small to show a disc
        return;

    const juce::Rectangle<float> disc (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);

    g.setColour (theme::panelUp);
    g.fillEllipse (disc);

    const struct
    {
        float activity;
        juce::Colour colour;
        float factor;
    } glows[] {
        { lowActivity, theme::accent1, 0.3f },
        { midActivity, theme::accent2, 0.52f },
        { highActivity, theme::accent3, 0.74f },
    };

    for (const auto& glow : glows)
    {
        const auto e = juce::jlimit (0.0f, 1.0f, glow.activity * 2.2f);
        const auto glowRadius = radius * glow.factor * (0.85f + 0.25f * e);
        const auto inner = glow.colour.withAlpha (0.1f + 0.5f * e);
        g.setGradientFill (
            juce::ColourGradient (inner, cx, cy, glow.colour.withAlpha (0.0f), cx + glowRadius, cy, true));
        g.fillEllipse (cx - glowRadius, cy - glowRadius, 2.0f * glowRadius, 2.0f * glowRadius);
    }

    juce::Path arc;
    arc.addCentredArc (cx, cy, radius - 1.5f, radius - 1.5f, 0.0f, phase, phase + 1.9f, true);
    g.setColour (theme::accent1.withAlpha (0.55f));
    g.strokePath (arc, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setColour (theme::text.withAlpha (0.16f));
    g.drawEllipse (disc, 1.0f);

    const auto s = juce::jlimit (0.0f, 1.0f, (lowActivity + midActivity + highActivity) * 0.8f);
    const auto dotRadius = 2.0f + 3.0f * s;
    g.setColour (juce::Colours::white.withAlpha (0.35f + 0.6f * s));
    g.fillEllipse (cx - dotRadius, cy - dotRadius, 2.0f * dotRadius, 2.0f * dotRadius);
}
