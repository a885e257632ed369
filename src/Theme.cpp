#include "Theme.h"

#include "VozuziFontData.h"

#include <cmath>

namespace
{
// Where the faces come from. The editor asks for "Avenir Next" (regular and "Demi Bold") and
// "Menlo". Where a family is installed it is used by name. Elsewhere (Linux, most of all) the
// framework would substitute a face without a bold weight and a proportional face for "Menlo",
// so faces embedded at build time stand in: Lato Regular and Semibold for "Avenir Next", DejaVu
// Sans Mono for "Menlo". This is the only place that knows about the substitution and about the
// font API differences between JUCE 7 and JUCE 8.
const juce::String sansFamily { "Avenir Next" };
const juce::String sansBoldStyle { "Demi Bold" };
const juce::String monoFamily { "Menlo" };

bool familyInstalled (const juce::String& family, const juce::String& style = {})
{
    if (! juce::Font::findAllTypefaceNames().contains (family, true))
        return false;

    return style.isEmpty() || juce::Font::findAllTypefaceStyles (family).contains (style, true);
}

// Each answer is worked out once per process; a font lookup per paint would be far too slow.
struct FaceChoice
{
    bool useSystemSans = familyInstalled (sansFamily);
    bool useSystemSansBold = familyInstalled (sansFamily, sansBoldStyle);
    bool useSystemMono = familyInstalled (monoFamily);
};

const FaceChoice& faceChoice()
{
    static const FaceChoice choice;
    return choice;
}

juce::Typeface::Ptr embeddedSans()
{
    static const juce::Typeface::Ptr face = juce::Typeface::createSystemTypefaceFor (
        VozuziFontData::LatoRegular_ttf, (size_t) VozuziFontData::LatoRegular_ttfSize);
    return face;
}

juce::Typeface::Ptr embeddedSansBold()
{
    static const juce::Typeface::Ptr face = juce::Typeface::createSystemTypefaceFor (
        VozuziFontData::LatoSemibold_ttf, (size_t) VozuziFontData::LatoSemibold_ttfSize);
    return face;
}

juce::Typeface::Ptr embeddedMono()
{
    static const juce::Typeface::Ptr face = juce::Typeface::createSystemTypefaceFor (
        VozuziFontData::DejaVuSansMono_ttf, (size_t) VozuziFontData::DejaVuSansMono_ttfSize);
    return face;
}

// A font of an installed family, addressed by name (an empty style means the default style).
juce::Font namedFont (const juce::String& family, float height, const juce::String& style)
{
#if JUCE_MAJOR_VERSION >= 8
    auto options = juce::FontOptions {}.withName (family).withHeight (height);
    return juce::Font (style.isEmpty() ? options : options.withStyle (style));
#else
    return style.isEmpty() ? juce::Font (family, height, juce::Font::plain) : juce::Font (family, style, height);
#endif
}

// A font of one of the embedded faces.
juce::Font embeddedFont (const juce::Typeface::Ptr& face, float height)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions { face }.withHeight (height));
#else
    return juce::Font (face).withHeight (height);
#endif
}
} // namespace

namespace theme
{
juce::Font font (float height, bool bold)
{
    const auto& choice = faceChoice();

    if (bold)
        return choice.useSystemSansBold ? namedFont (sansFamily, height, sansBoldStyle)
                                        : embeddedFont (embeddedSansBold(), height);

    return choice.useSystemSans ? namedFont (sansFamily, height, {}) : embeddedFont (embeddedSans(), height);
}

juce::Font mono (float height)
{
    return faceChoice().useSystemMono ? namedFont (monoFamily, height, {}) : embeddedFont (embeddedMono(), height);
}

const std::array<juce::Colour, 8>& bandColours()
{
    static const std::array<juce::Colour, 8> colours { juce::Colour (0xFFFFA892), juce::Colour (0xFFFF816D),
                                                       juce::Colour (0xFFFF5C4C), juce::Colour (0xFFFF372F),
                                                       juce::Colour (0xFFF62040), juce::Colour (0xFFDD1838),
                                                       juce::Colour (0xFFC11532), juce::Colour (0xFFA4142E) };
    return colours;
}

float advanceWidth (const juce::Font& font, const juce::String& label)
{
    // JUCE 8 deprecates this measure in favour of glyph bounds, but it is still the advance
    // width, and the same number on both frameworks.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    return font.getStringWidthFloat (label);
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}
} // namespace theme

//==============================================================================
VozuziLookAndFeel::VozuziLookAndFeel()
{
    setColour (juce::Slider::textBoxTextColourId, theme::textDim);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::TextButton::buttonColourId, theme::panelUp);
    setColour (juce::TextButton::buttonOnColourId, theme::accent1.withAlpha (0.22f));
    setColour (juce::TextButton::textColourOffId, theme::textDim);
    setColour (juce::TextButton::textColourOnId, theme::accent1);
    setColour (juce::PopupMenu::backgroundColourId, theme::panelUp);
    setColour (juce::PopupMenu::textColourId, theme::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, theme::accent2.withAlpha (0.35f));
    setColour (juce::PopupMenu::highlightedTextColourId, theme::text);
    setColour (juce::Label::textColourId, theme::text);
    setColour (juce::TooltipWindow::backgroundColourId, theme::panelUp);
}

VozuziLookAndFeel::~VozuziLookAndFeel() = default;

juce::Font VozuziLookAndFeel::getTextButtonFont (juce::TextButton&, int) { return theme::font (11.0f, true); }

void VozuziLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float startAngle, float endAngle, juce::Slider& slider)
{
    const auto w = (float) juce::jmax (width - 12, 0);
    const auto h = (float) juce::jmax (height - 12, 0);
    const auto cx = (float) x + 6.0f + w / 2.0f;
    const auto cy = (float) y + 6.0f + h / 2.0f;
    const auto radius = juce::jmin (w, h) / 2.0f;
    const auto arcRadius = radius - 2.0f;

    // The knob's own colour only: an unset thumb colour must not be taken from a parent.
    const auto valueColour = slider.findColour (juce::Slider::thumbColourId, false);
    const juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::curved;
    const juce::PathStrokeType::EndCapStyle cap = juce::PathStrokeType::rounded;

    juce::Path track;
    track.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, startAngle, endAngle, true);
    g.setColour (theme::panelUp.brighter (0.15f));
    g.strokePath (track, juce::PathStrokeType (3.0f, joint, cap));

    // A range that spans zero (the In and Out gains) grows its arc from the middle of the sweep.
    const bool bipolar = slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0;
    const auto origin = bipolar ? (startAngle + endAngle) / 2.0f : startAngle;
    const auto angle = startAngle + sliderPos * (endAngle - startAngle);

    if (std::abs (angle - origin) > 0.01f)
    {
        juce::Path value;
        value.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, juce::jmin (angle, origin), juce::jmax (angle, origin),
                             true);
        g.setColour (valueColour.withAlpha (0.28f));
        g.strokePath (value, juce::PathStrokeType (6.5f, joint, cap));
        g.setColour (valueColour);
        g.strokePath (value, juce::PathStrokeType (2.6f, joint, cap));
    }

    const auto sinA = std::sin (angle);
    const auto cosA = std::cos (angle);
    g.setColour (theme::text.withAlpha (0.92f));
    g.drawLine (cx + 0.35f * radius * sinA, cy - 0.35f * radius * cosA, cx + (radius - 7.5f) * sinA,
                cy - (radius - 7.5f) * cosA, 2.0f);
}
