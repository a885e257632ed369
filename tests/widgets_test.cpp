#include "Snapshot.h"
#include "Theme.h"
#include "Widgets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// A strongly red pixel: the value arc in the accent colour, not the grey track, the near-white
// pointer or the empty background.
bool isValueColoured (juce::Colour c) { return c.getAlpha() > 60 && c.getRed() > 120 && c.getGreen() < 110; }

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

    const struct
    {
        int height;
        juce::Rectangle<int> slider;
    } cases[] {
        { 88, { 0, 12, 62, 76 } }, { 96, { 0, 12, 62, 84 } }, { 12, { 0, 12, 62, 0 } },
        { 7, { 0, 7, 62, 0 } },    { 0, { 0, 0, 62, 0 } },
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

    const struct
    {
        const char* name;
        double min, max, value;
        bool left, right;
    } cases[] {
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

    const struct
    {
        const char* name;
        bool on, hover;
        juce::Colour face, glyph;
    } cases[] {
        { "off", false, false, juce::Colours::transparentBlack, dim.withAlpha (0.7f) },
        { "off_hover", false, true, text.withAlpha (0.06f),
          text.withAlpha (0.06f).overlaidWith (dim.withAlpha (0.95f)) },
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

    // The glyph area is 10.08 x 7.92, but the ring is a circle: 5.92 across both ways, centred at
    // (11, 11), so x 8.04 … 13.96 like y (stroke 1.6). Its left and right sides at mid-height, and
    // nothing beyond them where an oval filling the glyph area would reach (x 6.96 … 15.04).
    EXPECT_GT (image.getPixelAt (7, 11).getAlpha(), 120);
    EXPECT_GT (image.getPixelAt (14, 11).getAlpha(), 120);
    EXPECT_LT (image.getPixelAt (6, 11).getAlpha(), 45);
    EXPECT_LT (image.getPixelAt (15, 11).getAlpha(), 45);
    EXPECT_GT (image.getPixelAt (11, 14).getAlpha(), 120); // the bottom of the ring

    // Below the stem's end, inside the ring, only the tint shows.
    EXPECT_LT (image.getPixelAt (10, 12).getAlpha(), 45);

    // Outside the face nothing is drawn.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (21, 21).getAlpha(), 0);
}

//==============================================================================
TEST (OutMeter, LevelToFraction)
{
    const struct
    {
        float value, fraction;
    } cases[] {
        { 0.0f, 0.0f },   { -1.0f, 0.0f },        { 0.0005f, 0.0f },
        { 0.001f, 0.0f }, { 0.01f, 1.0f / 3.0f }, { 0.5f, 0.89966f },
        { 1.0f, 1.0f },   { 4.0f, 1.0f },         { std::numeric_limits<float>::quiet_NaN(), 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (OutMeter::levelToFraction (c.value), c.fraction, 1.0e-4f) << c.value;
}

TEST (OutMeter, BallisticsAfterTheOutputStops)
{
    OutMeter meter;
    meter.advance (1.0f, 0.25f);
    EXPECT_EQ (meter.levelL, 1.0f);
    EXPECT_EQ (meter.holdL, 1.0f);
    EXPECT_EQ (meter.levelR, 0.25f);

    int levelTicks = 0, holdTicks = 0;

    for (int tick = 1; tick <= 2000; ++tick)
    {
        meter.advance (0.0f, 0.0f);
        EXPECT_GE (meter.holdL, meter.levelL);
        EXPECT_GE (meter.holdR, meter.levelR);

        if (levelTicks == 0 && std::fpclassify (OutMeter::levelToFraction (meter.levelL)) == FP_ZERO)
            levelTicks = tick;

        if (holdTicks == 0 && std::fpclassify (OutMeter::levelToFraction (meter.holdL)) == FP_ZERO)
            holdTicks = tick;
    }

    // 0.82 per tick: below -60 dBFS after 35 ticks (1.2 s); 0.995 per tick: after 1379 ticks.
    EXPECT_EQ (levelTicks, 35);
    EXPECT_EQ (holdTicks, 1379);
}

TEST (OutMeter, PeaksRaiseLevelAndHoldAtOnce)
{
    OutMeter meter;
    meter.levelL = 0.5f;
    meter.holdL = 0.6f;
    meter.levelR = 0.5f;
    meter.holdR = 0.9f;

    meter.advance (0.45f, 0.95f);
    EXPECT_FLOAT_EQ (meter.levelL, 0.45f); // 0.5 × 0.82 = 0.41 < 0.45
    EXPECT_FLOAT_EQ (meter.holdL, 0.6f * 0.995f);
    EXPECT_FLOAT_EQ (meter.levelR, 0.95f);
    EXPECT_FLOAT_EQ (meter.holdR, 0.95f); // raised to the new level, not 0.9 × 0.995

    // A non-finite peak counts as silence and never sticks.
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        meter.advance (bad, bad);
        EXPECT_TRUE (std::isfinite (meter.levelL) && std::isfinite (meter.holdL));
        EXPECT_TRUE (std::isfinite (meter.levelR) && std::isfinite (meter.holdR));
    }
}

// Ticks that were missed (an editor that was not showing) are made up in one step: the falls of
// that many ticks, for bars and hold marks alike.
TEST (OutMeter, MissedTicksAreMadeUpInOneStep)
{
    for (const float peak : { 0.0f, 0.05f, 0.3f })
    {
        OutMeter oneByOne, atOnce;

        for (auto* meter : { &oneByOne, &atOnce })
            meter->advance (0.9f, 0.5f);

        for (int tick = 0; tick < 25; ++tick)
            oneByOne.advance (peak, peak);

        atOnce.advance (peak, peak, 25);
        EXPECT_NEAR (atOnce.levelL, oneByOne.levelL, 1.0e-5f) << peak;
        EXPECT_NEAR (atOnce.levelR, oneByOne.levelR, 1.0e-5f) << peak;
        EXPECT_NEAR (atOnce.holdL, oneByOne.holdL, 1.0e-5f) << peak;
        EXPECT_NEAR (atOnce.holdR, oneByOne.holdR, 1.0e-5f) << peak;
    }
}

TEST (OutMeter, BarHeightsAndHoldMarks)
{
    // 16 x 88 as in the editor: track from y 2 to 86 (84 high), bars 6.5 wide at x 0 and 9.5.
    OutMeter meter;
    meter.levelL = 0.5f; // 0.8997 of 84 = 75.6: the bar's top edge at y 10.4
    meter.holdL = 0.5f;
    meter.levelR = 0.1f; // -20 dBFS: 2/3 of the track, top edge at y 30
    meter.holdR = 0.5f;  // hold mark from y 9.43 to 10.63
    const auto image = snapshot::renderToTestOutput (meter, 16, 88, "meter_half_and_hold");

    auto isBar = [] (juce::Colour c) { return c.getRed() > 100 && c.getGreen() < 80; };
    // The hold mark (alpha 0.65) covers 0.57 of row 9 and 0.63 of row 10.
    const auto holdRow9 = theme::panelUp.overlaidWith (theme::text.withAlpha (0.65f * 0.57f));
    const auto holdRow10 = theme::panelUp.overlaidWith (theme::text.withAlpha (0.65f * 0.63f));
    auto isTrack = [] (juce::Colour c) { return c.getAlpha() == 255 && c.getRed() < 40 && c.getGreen() < 30; };

    // Left bar (x 3): level reaches row 11 fully, row 10 partly; above it the hold mark.
    EXPECT_TRUE (isTrack (image.getPixelAt (3, 5)));
    expectColourNear (image.getPixelAt (3, 9), holdRow9, 4, "left hold");
    EXPECT_TRUE (isBar (image.getPixelAt (3, 11)));
    EXPECT_TRUE (isBar (image.getPixelAt (3, 50)));

    // The gradient belongs to the track: deep red at the bottom, bright red near the top.
    expectColourNear (image.getPixelAt (3, 85), theme::accent3, 8, "bottom");
    expectColourNear (image.getPixelAt (3, 12),
                      theme::accent3.interpolatedWith (theme::accent1, (86.0f - 12.5f) / 84.0f), 4, "row 12");

    // Right bar (x 13): empty track up to row 29, bar from row 30, hold mark at rows 9 and 10.
    expectColourNear (image.getPixelAt (13, 9), holdRow9, 4, "right hold");
    expectColourNear (image.getPixelAt (13, 10), holdRow10, 4, "right hold");
    EXPECT_TRUE (isTrack (image.getPixelAt (13, 12)));
    EXPECT_TRUE (isTrack (image.getPixelAt (13, 29)));
    EXPECT_TRUE (isBar (image.getPixelAt (13, 31)));

    // The 3 px gap between the bars stays empty.
    EXPECT_EQ (image.getPixelAt (8, 50).getAlpha(), 0);

    // Above the track and below it nothing is drawn.
    EXPECT_EQ (image.getPixelAt (3, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (3, 87).getAlpha(), 0);
}

TEST (OutMeter, FullAndOverFullScaleFillTheTrackOnly)
{
    OutMeter meter;
    meter.levelL = 1.0f;
    meter.levelR = 3.0f;
    const auto image = snapshot::renderToTestOutput (meter, 16, 88, "meter_full_scale");

    for (int x : { 3, 13 })
    {
        EXPECT_GT (image.getPixelAt (x, 2).getRed(), 200) << x; // top row of the track is bar
        EXPECT_EQ (image.getPixelAt (x, 1).getAlpha(), 0) << x; // nothing above it
    }

    // Quiet levels draw no bar at all.
    meter.levelL = 0.001f;
    meter.levelR = 0.0f;
    const auto quiet = snapshot::render (meter, 16, 88);

    for (int y = 2; y < 86; ++y)
        EXPECT_LT (quiet.getPixelAt (3, y).getRed(), 40) << y;
}

//==============================================================================
namespace
{
// Expected colour inside the visualiser's disc at distance d from the centre, away from the
// arc, the rim and the centre dot: the disc colour under the three radial glows.
juce::Colour expectedDiscColour (float d, float radius, float activity)
{
    const auto e = juce::jlimit (0.0f, 1.0f, activity * 2.2f);
    auto colour = theme::panelUp;
    const struct
    {
        juce::Colour c;
        float factor;
    } glows[] { { theme::accent1, 0.3f }, { theme::accent2, 0.52f }, { theme::accent3, 0.74f } };

    for (const auto& glow : glows)
    {
        const auto g = radius * glow.factor * (0.85f + 0.25f * e);
        const auto t = juce::jlimit (0.0f, 1.0f, d / g);
        colour = colour.overlaidWith (glow.c.withAlpha ((0.1f + 0.5f * e) * (1.0f - t)));
    }

    return colour;
}
} // namespace

TEST (CoreViz, GlowsAndCentreDot)
{
    // The colour profile along a radius pins each glow's radius and centre alpha: at rest the
    // radii are 0.255, 0.442 and 0.629 R at alpha 0.1, at full activity 0.33, 0.572 and 0.814 R
    // at alpha 0.6. 200 x 200: R = 97 around (100, 100). The arc starts at twelve o'clock and runs clockwise,
    // so the left half of the horizontal diameter shows only the glows.
    const float radius = 97.0f;

    const struct
    {
        const char* name;
        float activity;
        float dotRadius, dotAlpha;
    } cases[] {
        { "viz_idle", 0.0f, 2.0f, 0.35f },
        { "viz_full", 1.0f / 2.2f + 0.01f, 5.0f, 0.95f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CoreViz viz;
        viz.lowActivity = viz.midActivity = viz.highActivity = c.activity;
        const auto image = snapshot::renderToTestOutput (viz, 200, 200, c.name);

        // Pixel centres along the left radius: distance = 100 - (x + 0.5).
        for (float fraction : { 0.15f, 0.25f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f })
        {
            const int x = (int) (100.0f - fraction * radius);
            const auto d = 100.0f - ((float) x + 0.5f);
            expectColourNear (image.getPixelAt (x, 99), expectedDiscColour (d, radius, c.activity), 3,
                              juce::String (fraction).toRawUTF8());
        }

        // The centre dot: pixel (102, 99) (centre 2.5 px right of the middle, 0.5 up) is inside
        // the dot only when it has grown to radius 5.
        const auto nearCentre = image.getPixelAt (102, 99);
        const auto inside = c.dotRadius > 3.0f;
        EXPECT_EQ (nearCentre.getBrightness() > 0.8f, inside);

        // The middle pixel is white at the dot's alpha over the glows.
        const auto middle = image.getPixelAt (99, 99);
        const auto under = expectedDiscColour (0.7f, radius, c.activity);
        expectColourNear (middle, under.overlaidWith (juce::Colours::white.withAlpha (c.dotAlpha)), 6, "dot");
    }
}

TEST (CoreViz, PhaseAdvancesAndStaysWrapped)
{
    CoreViz viz;
    viz.advancePhase (0.0f);
    EXPECT_FLOAT_EQ (viz.phase, 0.02f);
    viz.advancePhase (1.0f);
    EXPECT_FLOAT_EQ (viz.phase, 0.29f);

    // Three days at 30 ticks per second: the phase stays in 0 … 2π and each tick still moves
    // the arc by 0.02 radians (an unwrapped float near 10^5 would move in steps of 0.0078).
    for (int tick = 0; tick < 3 * 24 * 3600 * 30; ++tick)
    {
        viz.advancePhase (0.1f);
        ASSERT_GE (viz.phase, 0.0f);
        ASSERT_LT (viz.phase, juce::MathConstants<float>::twoPi);
    }

    viz.phase = 1.0f;
    viz.advancePhase (0.0f);
    EXPECT_NEAR (viz.phase, 1.02f, 1.0e-6f);

    // Wrapping leaves the angle unchanged modulo 2π.
    viz.phase = 6.27f;
    viz.advancePhase (0.0f);
    EXPECT_NEAR (viz.phase, 6.29f - juce::MathConstants<float>::twoPi, 1.0e-5f);

    // A non-finite level counts as silence.
    viz.advancePhase (std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE (std::isfinite (viz.phase));
    viz.advancePhase (std::numeric_limits<float>::infinity());
    EXPECT_TRUE (std::isfinite (viz.phase));
}

TEST (CoreViz, NarrowComponentCentresItsDiscVertically)
{
    CoreViz viz;
    const auto image = snapshot::renderToTestOutput (viz, 60, 120, "viz_narrow");

    // R = 27 around (30, 60): the disc covers y 33 … 87 and nothing above or below it.
    EXPECT_GT (image.getPixelAt (30, 40).getAlpha(), 200);
    EXPECT_GT (image.getPixelAt (30, 80).getAlpha(), 200);
    EXPECT_EQ (image.getPixelAt (30, 30).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (30, 90).getAlpha(), 0);

    // Too small for a disc: nothing is drawn, nothing breaks.
    const auto tiny = snapshot::render (viz, 5, 5);
    EXPECT_EQ (tiny.getPixelAt (2, 2).getAlpha(), 0);
}
