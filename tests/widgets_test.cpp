#include "Snapshot.h"
#include "Theme.h"
#include "Widgets.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A strongly red pixel: the value arc in the accent colour, not the grey track, the near-white
// pointer or the empty background.
bool isValueColoured (juce::Colour c)
{
    return c.getAlpha() > 60 && c.getRed() > 120 && c.getGreen() < 110;
}

struct ArcPixels
{
    int left = 0, right = 0;
};

// Counts value-coloured pixels left and right of the knob's centre line.
ArcPixels countArcPixels (const juce::Image& image, float centreX)
{
    ArcPixels counts;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (isValueColoured (image.getPixelAt (x, y)))
            {
                if ((float) x + 0.5f < centreX - 3.0f)
                    ++counts.left;
                else if ((float) x + 0.5f > centreX + 3.0f)
                    ++counts.right;
            }

    return counts;
}

juce::Image paintIconButton (IconButton& button, int size, bool highlighted, bool down)
{
    button.setSize (size, size);
    juce::Image image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    button.paintButton (g, highlighted, down);
    return image;
}

bool imagesEqual (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

void expectColourNear (juce::Colour actual, juce::Colour expected, int tolerance, const char* what)
{
    EXPECT_NEAR (actual.getAlpha(), expected.getAlpha(), tolerance) << what;

    // Pixels are stored premultiplied, so a faint pixel keeps its colour only roughly.
    if (expected.getAlpha() > 8)
    {
        const int channelTolerance = tolerance + 255 / expected.getAlpha();
        EXPECT_NEAR (actual.getRed(), expected.getRed(), channelTolerance) << what;
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), channelTolerance) << what;
        EXPECT_NEAR (actual.getBlue(), expected.getBlue(), channelTolerance) << what;
    }
}
} // namespace

//==============================================================================
TEST (LabeledKnob, CaptionStripAndSliderBounds)
{
    LabeledKnob knob ("Depth", theme::accent1);

    const struct { int height; juce::Rectangle<int> slider; } cases[] {
        { 88, { 0, 12, 62, 76 } },
        { 96, { 0, 12, 62, 84 } },
        { 12, { 0, 12, 62, 0 } },
        { 7, { 0, 7, 62, 0 } },
        { 0, { 0, 0, 62, 0 } },
    };

    for (const auto& c : cases)
    {
        knob.setSize (62, c.height);
        EXPECT_EQ (knob.slider.getBounds(), c.slider) << "height " << c.height;
    }
}

TEST (LabeledKnob, SliderSetUp)
{
    LabeledKnob knob ("Gain", theme::bandColours()[3]);

    EXPECT_EQ (knob.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_TRUE (knob.slider.isTextBoxEditable());
    EXPECT_EQ (knob.slider.getTextBoxWidth(), 74);
    EXPECT_EQ (knob.slider.getTextBoxHeight(), 15);
    EXPECT_EQ (knob.slider.findColour (juce::Slider::thumbColourId, false), theme::bandColours()[3]);
    EXPECT_EQ (knob.slider.findColour (juce::Slider::textBoxTextColourId, false), theme::textDim);
    EXPECT_TRUE (knob.slider.isVisible());
    EXPECT_EQ (knob.slider.getParentComponent(), &knob);
}

TEST (LabeledKnob, ValueArcGrowsFromTheRightOrigin)
{
    VozuziLookAndFeel lnf;
    LabeledKnob knob ("Depth", theme::accent1);
    knob.slider.setNumDecimalPlacesToDisplay (1);

    // A 78 x 96 knob: the slider is 78 x 84 at y 12; the dial is drawn in its top 69 px (the
    // text box takes 15), so the dial's centre lies at x 39.
    const float centreX = 39.0f;

    const struct { const char* name; double min, max, value; bool left, right; } cases[] {
        { "unipolar_at_start", 0.0, 100.0, 0.0, false, false },
        { "unipolar_quarter", 0.0, 100.0, 25.0, true, false },
        { "unipolar_full", 0.0, 100.0, 100.0, true, true },
        { "starts_below_zero_is_unipolar_when_max_is_zero", -60.0, 0.0, -60.0, false, false },
        { "bipolar_at_zero", -24.0, 24.0, 0.0, false, false },
        { "bipolar_up", -24.0, 24.0, 12.0, false, true },
        { "bipolar_down", -24.0, 24.0, -12.0, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        knob.slider.setRange (c.min, c.max);
        knob.slider.setValue (c.value, juce::dontSendNotification);
        const auto image = snapshot::renderToTestOutput (knob, 78, 96, juce::String ("knob_") + c.name, &lnf);
        const auto counts = countArcPixels (image, centreX);

        EXPECT_EQ (counts.left > 20, c.left) << counts.left;
        EXPECT_EQ (counts.right > 20, c.right) << counts.right;

        if (! c.left)
        {
            EXPECT_EQ (counts.left, 0);
        }

        if (! c.right)
        {
            EXPECT_EQ (counts.right, 0);
        }
    }
}

TEST (LabeledKnob, PointerIsDrawnWithoutAnArc)
{
    VozuziLookAndFeel lnf;
    LabeledKnob knob ("In", theme::accent1);
    knob.slider.setRange (-24.0, 24.0);
    knob.slider.setValue (0.0, juce::dontSendNotification);
    const auto image = snapshot::render (knob, 78, 96, &lnf);

    // At 0 dB the pointer points to twelve o'clock: from 0.35 R to R - 7.5 above the centre
    // (centre (39, 46.5), R 28.5), in the near-white text colour.
    const auto pointer = image.getPixelAt (39, 46 - 15);
    EXPECT_GT (pointer.getAlpha(), 150);
    EXPECT_GT (pointer.getGreen(), 150);

    // The track (radius 26.5) is there at the same height, in the dark track colour.
    const auto track = image.getPixelAt (39, 20);
    EXPECT_GT (track.getAlpha(), 100);
    EXPECT_LT (track.getBrightness(), 0.3f);
}

//==============================================================================
TEST (IconButton, FaceAndGlyphColours)
{
    const auto band = theme::bandColours()[1];
    IconButton button;
    button.colour = band;

    // A 23 px button: face (2, 2, 19, 19), glyph stem centred at x 11.5 from y 5.32, so pixel
    // (11, 6) lies wholly inside the stem and above the ring; pixel (3, 11) is face only.
    const auto text = theme::text;
    const auto dim = theme::textDim;

    const struct { const char* name; bool on, hover; juce::Colour face, glyph; } cases[] {
        { "off", false, false, juce::Colours::transparentBlack, dim.withAlpha (0.7f) },
        { "off_hover", false, true, text.withAlpha (0.06f), text.withAlpha (0.06f).overlaidWith (dim.withAlpha (0.95f)) },
        { "on", true, false, band.withAlpha (0.16f), band },
        { "on_hover", true, true, band.withAlpha (0.16f).overlaidWith (text.withAlpha (0.06f)), band },
    };

    juce::Image strip (juce::Image::ARGB, 4 * 46, 46, true);
    int column = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        button.setToggleState (c.on, juce::dontSendNotification);
        const auto image = paintIconButton (button, 23, c.hover, false);

        expectColourNear (image.getPixelAt (3, 11), c.face, 3, "face");
        expectColourNear (image.getPixelAt (11, 6), c.glyph, 3, "glyph");

        // Pressing without moving looks exactly like hovering.
        EXPECT_TRUE (imagesEqual (image, paintIconButton (button, 23, c.hover, true)));

        juce::Graphics g (strip);
        g.setColour (theme::panel);
        g.fillRect (column * 46, 0, 46, 46);
        g.drawImageTransformed (paintIconButton (button, 22, c.hover, false),
                                juce::AffineTransform::scale (2.0f).translated ((float) column * 46.0f, 0.0f));
        ++column;
    }

    snapshot::writePng (snapshot::forViewing (strip, theme::panel, 2),
                        snapshot::testOutputDir().getChildFile ("icon_button_states.png"));
}

TEST (IconButton, PowerGlyphGeometryOnABandButton)
{
    IconButton button;
    button.colour = theme::accent1;
    button.setToggleState (true, juce::dontSendNotification);
    const auto image = paintIconButton (button, 22, false, false);

    // The stem runs from y 5.04 to 11 at x 11 (width 1.6): nothing above it, ink from row 5.
    EXPECT_LT (image.getPixelAt (10, 4).getAlpha(), 45); // only the face tint
    EXPECT_EQ (image.getPixelAt (10, 5).getRed(), 255);
    EXPECT_GT (image.getPixelAt (10, 6).getAlpha(), 200);

    // The ring spans x 6.96 … 15.04 and y 8.04 … 13.96: its left and right sides at mid-height.
    EXPECT_GT (image.getPixelAt (7, 11).getAlpha(), 120);
    EXPECT_GT (image.getPixelAt (14, 11).getAlpha(), 120);

    // Below the stem's end, inside the ring, only the tint shows.
    EXPECT_LT (image.getPixelAt (10, 12).getAlpha(), 45);

    // Outside the face nothing is drawn.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (21, 21).getAlpha(), 0);
}
