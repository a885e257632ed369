#include "Widgets.h"

//==============================================================================
LabeledKnob::LabeledKnob (const juce::String& captionText, juce::Colour colour)
    : caption (captionText)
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
                                        juce::jmax (0.0f, fw - 0.44f * fw),
                                        juce::jmax (0.0f, fh - 0.56f * fh));

    if (icon == 0)
    {
        // Power glyph: a ring with a stem that starts above it and ends at the glyph's centre.
        g.drawEllipse (glyph.reduced (1.0f), 1.6f);
        const auto cx = glyph.getX() + glyph.getWidth() / 2.0f;
        g.drawLine (cx, glyph.getY() - 2.0f, cx, glyph.getY() + glyph.getHeight() / 2.0f, 1.6f);
    }
}
