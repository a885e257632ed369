// The band view's controls and drawing: bound knobs and buttons, lanes, bars, texts, the spectrum and
// the grid.
#include "BandViewTest.h"

using namespace bandviewtest;

//==============================================================================
TEST_F (BandViewTest, ChildControlsAreBoundToTheirBandParameters)
{
    static const char* const suffixes[] { "up", "down", "gain" };

    // First the backdrop and the overlay (the view's own drawing, in two layers), then up, down,
    // gain and the on/off button of each band, in that order; then the two crossover handles
    // (keyboard and screen-reader stand-ins, painting nothing) and the hidden text field for
    // typed crossover values.
    constexpr int first = 2;
    ASSERT_EQ (view->getNumChildComponents(), first + 15);
    EXPECT_EQ (view->getChildComponent (first + 12), &view->crossoverHandle (0));
    EXPECT_EQ (view->getChildComponent (first + 13), &view->crossoverHandle (1));
    EXPECT_EQ (view->getChildComponent (first + 14), &view->crossoverEditor());
    EXPECT_FALSE (view->crossoverEditor().isVisible());

    for (int i = 0; i < first; ++i)
    {
        bool self = true, children = true;
        view->getChildComponent (i)->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self) << i;
        EXPECT_EQ (view->getChildComponent (i)->getBounds(), view->getLocalBounds()) << i;
    }

    // The backdrop is opaque: nothing of the window below it needs painting. (It is drawn rather
    // than kept as an image: in the ARGB buffer of a Linux window the renderer copies an image
    // pixel by pixel, at several times the cost of filling its rows.)
    EXPECT_TRUE (view->getChildComponent (0)->isOpaque());

    for (int band = 0; band < 3; ++band)
    {
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ (view->getChildComponent (first + 4 * band + k), &view->knob (band, k));
            EXPECT_TRUE (view->knob (band, k).isVisible());
            EXPECT_EQ (view->knob (band, k).slider.findColour (juce::Slider::thumbColourId), bandColour (band));
        }

        auto& button = view->onButton (band);
        EXPECT_EQ (view->getChildComponent (first + 4 * band + 3), &button);
        EXPECT_TRUE (button.isVisible());
        EXPECT_EQ (button.colour, bandColour (band));
        EXPECT_EQ (button.icon, 0);
        EXPECT_TRUE (button.getClickingTogglesState());
        EXPECT_EQ (button.getTooltip(), "Band on/off");
        EXPECT_TRUE (button.getButtonText().isEmpty());
    }

    // A different value on every knob's parameter shows up on that knob alone.
    for (int band = 0; band < 3; ++band)
        for (int k = 0; k < 3; ++k)
            processor->apvts.getParameter (DazuviVizirProcessor::bandId (band, suffixes[k]))
                ->setValueNotifyingHost (0.1f + 0.08f * (float) (3 * band + k));

    for (int band = 0; band < 3; ++band)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR (view->knob (band, k).slider.getValue(),
                         parameter (DazuviVizirProcessor::bandId (band, suffixes[k])), 1.0e-4)
                << "band " << band << " knob " << k;

    view->knob (2, 1).slider.setValue (150.0, juce::sendNotificationSync);
    EXPECT_NEAR (parameter ("H_down"), 150.0f, 1.0e-3f);

    // The buttons follow their "on" parameters and switch them.
    setParameter ("M_on", 0.0f);
    EXPECT_TRUE (view->onButton (0).getToggleState());
    EXPECT_FALSE (view->onButton (1).getToggleState());
    EXPECT_TRUE (view->onButton (2).getToggleState());

    view->onButton (2).setToggleState (false, juce::sendNotificationSync);
    EXPECT_LT (parameter ("H_on"), 0.5f);
    EXPECT_GT (parameter ("L_on"), 0.5f);
}

TEST_F (BandViewTest, LayoutOfKnobsAndButtons)
{
    const struct
    {
        int width, height;
        int lane, margin;
        int offsets[3], widths[3];
    } cases[] {
        { 1160, 470, 386, 100, { 0, 64, 128 }, { 62, 62, 58 } },
        { 900, 470, 300, 57, { 0, 64, 128 }, { 62, 62, 58 } },
        { 1179, 520, 393, 103, { 0, 64, 128 }, { 62, 62, 59 } },
        { 570, 300, 190, 4, { 0, 64, 128 }, { 62, 62, 54 } },
        { 450, 300, 150, 4, { 0, 64, 128 }, { 62, 62, 14 } },
        { 60, 200, 20, 4, { 0, 12, 12 }, { 12, 0, 0 } }, // too narrow: the row runs out after the first knob
    };

    for (const auto& c : cases)
    {
        view->setBounds (0, 0, c.width, c.height);

        for (int band = 0; band < 3; ++band)
        {
            EXPECT_EQ (view->onButton (band).getBounds(), juce::Rectangle<int> (band * c.lane + 8, 4, 22, 22))
                << c.width << " band " << band;

            for (int k = 0; k < 3; ++k)
                EXPECT_EQ (
                    view->knob (band, k).getBounds(),
                    juce::Rectangle<int> (band * c.lane + c.margin + c.offsets[k], c.height - 88, c.widths[k], 88))
                    << c.width << " band " << band << " knob " << k;
        }
    }

    // The positions listed for the editor's usual size, spelled out.
    view->setBounds (0, 0, 1160, 470);
    const int xs[3][3] { { 100, 164, 228 }, { 486, 550, 614 }, { 872, 936, 1000 } };

    for (int band = 0; band < 3; ++band)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ (view->knob (band, k).getBounds().getTopLeft(), juce::Point<int> (xs[band][k], 382));
}

//==============================================================================
TEST_F (BandViewTest, LaneGeometryAndLevelBars)
{
    const auto quiet = render();
    const float L = kWidth / 3.0f;

    // The zero line at y = 201 across the middle of each lane, in the faint separator colour.
    for (int band = 0; band < 3; ++band)
    {
        const auto x0 = (float) band * L;
        const auto x = (int) (x0 + 0.3f * L);
        expectColourNear (quiet.getPixelAt (x, 201), quiet.getPixelAt (x, 199).overlaidWith (theme::gridBold), 2,
                          "zero line, band " + std::to_string (band));
        EXPECT_GT (brightness (quiet.getPixelAt (x, 201)), brightness (quiet.getPixelAt (x, 203)) + 10);
        EXPECT_EQ (quiet.getPixelAt ((int) (x0 + 0.25f * L), 201), quiet.getPixelAt ((int) (x0 + 0.25f * L), 199));
    }

    // Level bar: 0 dB fills from 34 to 368, -60 dB and below shows nothing, one hundredth of the
    // range or less neither.
    const struct
    {
        float levelDb;
        float top; // negative: no bar
    } cases[] {
        { 0.0f, 34.0f }, { 6.0f, 34.0f }, { -30.0f, 201.0f }, { -54.0f, 334.6f }, { -59.5f, -1.0f }, { -60.0f, -1.0f },
    };

    for (const auto& c : cases)
    {
        for (int band = 0; band < 3; ++band)
            setBand (band, 0.0f, c.levelDb);

        const auto image = render();

        for (int band = 0; band < 3; ++band)
        {
            const auto x = (int) ((float) band * L + 0.22f * L) + 2;
            const auto what = std::to_string (c.levelDb) + " dB, band " + std::to_string (band);

            if (c.top < 0.0f)
            {
                for (const int y : { 40, 300, 366 })
                    EXPECT_EQ (image.getPixelAt (x, y), quiet.getPixelAt (x, y)) << what;
                continue;
            }

            const auto barColour = bandColour (band).withAlpha (0.18f);

            for (const int y : { (int) c.top + 2, 366 })
                expectColourNear (image.getPixelAt (x, y), quiet.getPixelAt (x, y).overlaidWith (barColour), 2,
                                  what + " y " + std::to_string (y));

            for (const int y : { (int) c.top - 2, 370 })
                EXPECT_EQ (image.getPixelAt (x, y), quiet.getPixelAt (x, y)) << what << " y " << y;
        }
    }
}

TEST_F (BandViewTest, GainBarsAndValueTexts)
{
    const auto quiet = render();
    const float L = kWidth / 3.0f;

    const struct
    {
        float gainDb;
        bool bar;
        float top, bottom;
        bool boost; // band colour; otherwise the third accent
    } cases[] {
        { 30.0f, true, 34.0f, 201.0f, true }, // the full half span
        { 24.0f, true, 34.0f, 201.0f, true },
        { 12.0f, true, 117.5f, 201.0f, true },
        { -6.0f, true, 201.0f, 242.75f, false }, // a quarter of the half span, downward
        { -30.0f, true, 201.0f, 368.0f, false },
        { 0.0f, false, 0, 0, true },
        { 0.06f, false, 0, 0, true }, // shorter than half a pixel
        { -0.06f, false, 0, 0, false },
    };

    for (const auto& c : cases)
    {
        for (int band = 0; band < 3; ++band)
            setBand (band, c.gainDb, -90.0f);

        const auto image = render();

        for (int band = 0; band < 3; ++band)
        {
            const auto x = (int) ((float) band * L + 0.42f * L); // inside the bar, clear of the value text
            const auto what = std::to_string (c.gainDb) + " dB, band " + std::to_string (band);

            if (! c.bar)
            {
                for (int y = 30; y < 372; ++y)
                    EXPECT_EQ (image.getPixelAt (x, y), quiet.getPixelAt (x, y)) << what << " y " << y;
                continue;
            }

            const auto base = c.boost ? bandColour (band) : theme::accent3;
            const auto bar = [&] (int y) {
                return quiet.getPixelAt (x, y)
                    .overlaidWith (base.withAlpha (0.22f))
                    .overlaidWith (base.withAlpha (0.85f));
            };
            const auto glow = [&] (int y) { return quiet.getPixelAt (x, y).overlaidWith (base.withAlpha (0.22f)); };

            for (const int y : { (int) c.top + 2, (int) c.bottom - 3 })
                expectColourNear (image.getPixelAt (x, y), bar (y), 3, what + " bar at y " + std::to_string (y));

            expectColourNear (image.getPixelAt (x, (int) c.top - 2), glow ((int) c.top - 2), 3, what + " glow above");
            expectColourNear (image.getPixelAt (x, (int) c.bottom + 2), glow ((int) c.bottom + 2), 3,
                              what + " glow below");

            for (const int y : { (int) c.top - 5, (int) c.bottom + 5 })
                EXPECT_EQ (image.getPixelAt (x, y), quiet.getPixelAt (x, y)) << what << " outside at y " << y;
        }
    }

    // Beyond ±24 dB only the text and the bar stop growing: +30 draws exactly what +24 does.
    for (int band = 0; band < 3; ++band)
        setBand (band, 30.0f, -90.0f);
    const auto at30 = render();
    for (int band = 0; band < 3; ++band)
        setBand (band, 24.0f, -90.0f);
    EXPECT_TRUE (sameImages (at30, render()));
    for (int band = 0; band < 3; ++band)
        setBand (band, 23.0f, -90.0f);
    EXPECT_FALSE (sameImages (at30, render()));
}

TEST (BandViewText, GainValueText)
{
    const struct
    {
        float gainDb;
        const char* text;
    } cases[] {
        { 30.0f, "+24.0" },
        { 24.0f, "+24.0" },
        { 12.34f, "+12.3" },
        { 0.0f, "+0.0" },
        { -0.0f, "+0.0" },
        { -6.0f, "-6.0" },
        { -30.0f, "-24.0" },
        { 1.0e9f, "+24.0" },
        // Values that round to zero read "+0.0" from either side, so the text cannot flicker.
        { -0.01f, "+0.0" },
        { -0.049f, "+0.0" },
        { 0.049f, "+0.0" },
        { -0.051f, "-0.1" },
        { -0.96f, "-1.0" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (BandView::gainValueText (c.gainDb), c.text) << c.gainDb;
}

TEST_F (BandViewTest, BandSwitchedOffIsDimmedWithoutBars)
{
    const float L = kWidth / 3.0f;
    const auto nameBox = [&] (int band) { return juce::Rectangle<int> ((int) ((float) band * L) + 34, 8, 80, 14); };
    const auto quiet = render();

    // The value text of a rising bar sits below the zero line (y 201), clear of the bar.
    const auto valueBox = [&] (int band) { return view->gainTextBounds (band, 12.0f); };
    ASSERT_GE (valueBox (0).getY(), 203);

    for (int band = 0; band < 3; ++band)
        setBand (band, 12.0f, 0.0f);

    const auto on = render();
    setParameter ("M_on", 0.0f);
    const auto off = render();

    for (int band = 0; band < 3; ++band)
    {
        const bool isOn = band != 1;
        const auto& image = isOn ? on : off;

        // Name in the band colour when on, in a dim grey when off; the value text likewise
        // bright or dim. (JUCE 8 rasterises small text a little softer than JUCE 7: its brightest
        // pixel of the value text reads 190 where JUCE 7's reads above 200.)
        const auto name = maxBrightnessIn (image, nameBox (band));
        const auto value = maxBrightnessIn (image, valueBox (band));
        EXPECT_TRUE (isOn ? name > 200 : name < 90) << band << ": " << name;
        EXPECT_TRUE (isOn ? value > 160 : value < 90) << band << ": " << value;
        EXPECT_GT (maxBrightnessIn (image, valueBox (band)), maxBrightnessIn (quiet, valueBox (band).withY (300)))
            << band;

        // The bars (level bar and gain bar with its glow) only when on.
        const auto x0 = (float) band * L;
        const struct
        {
            int x, y;
        } barPixels[] {
            { (int) (x0 + 0.22f * L) + 2, 60 },
            { (int) (x0 + 0.22f * L) + 2, 300 }, // level bar
            { (int) (x0 + 0.42f * L), 150 },
            { (int) (x0 + 0.42f * L), 190 }, // gain bar
        };

        for (const auto& p : barPixels)
            EXPECT_EQ (image.getPixelAt (p.x, p.y) != quiet.getPixelAt (p.x, p.y), isOn)
                << band << " " << p.x << "," << p.y;
    }
}

TEST_F (BandViewTest, SpectrumCurveSpansMinus78ToPlus12Decibels)
{
    const auto empty = render(); // every point at -120 dB

    const auto renderAt = [this] (float db) {
        setSpectrum (db);
        return render();
    };

    // At and below -78 dB the curve lies on the bottom edge, at and above +12 dB on the top edge.
    EXPECT_TRUE (sameImages (renderAt (-78.0f), empty));
    EXPECT_FALSE (sameImages (renderAt (-77.0f), empty));
    const auto top = renderAt (12.0f);
    EXPECT_TRUE (sameImages (renderAt (40.0f), top));
    EXPECT_FALSE (sameImages (renderAt (11.0f), top));

    // Curve heights: the area below the curve is tinted, the area above is not. Column 700 is
    // clear of grid lines, crossovers, bars and texts.
    const struct
    {
        float db;
        int curveY;
    } cases[] { { -33.0f, 235 }, { -60.0f, 376 }, { 3.0f, 47 }, { 12.0f, 0 } };

    for (const auto& c : cases)
    {
        const auto image = renderAt (c.db);
        EXPECT_NE (image.getPixelAt (700, c.curveY + 4), empty.getPixelAt (700, c.curveY + 4)) << c.db;
        const auto below = (c.curveY + kHeight) / 2;
        EXPECT_NE (image.getPixelAt (700, below), empty.getPixelAt (700, below)) << c.db;

        if (c.curveY >= 4)
        {
            EXPECT_EQ (image.getPixelAt (700, c.curveY - 4), empty.getPixelAt (700, c.curveY - 4)) << c.db;
        }
    }

    // Point i sits at x = i × W / 239: a single raised point makes a narrow spike there.
    setSpectrum (-120.0f);
    spectrum->bins[120] = 12.0f;
    const auto spike = render();
    const auto spikeX = (int) (120.0f * kWidth / 239.0f);
    EXPECT_NE (spike.getPixelAt (spikeX, 300), empty.getPixelAt (spikeX, 300));
    EXPECT_EQ (spike.getPixelAt (spikeX - 8, 300), empty.getPixelAt (spikeX - 8, 300));
    EXPECT_EQ (spike.getPixelAt (spikeX + 8, 300), empty.getPixelAt (spikeX + 8, 300));
}

TEST_F (BandViewTest, GridLabelsAndCrossoverLines)
{
    const auto image = render();

    // Grid lines over the full height, lane separators in a stronger colour.
    for (const double hz : { 30.0, 50.0, 100.0, 500.0, 1000.0, 5000.0, 10000.0, 15000.0 })
    {
        const auto x = (int) (kWidth * std::log (hz / 20.0) / std::log (1000.0));
        expectColourNear (image.getPixelAt (x, 300), image.getPixelAt (x + 3, 300).overlaidWith (theme::grid), 1,
                          std::to_string (hz) + " Hz");
        EXPECT_NE (image.getPixelAt (x, 300), image.getPixelAt (x + 3, 300)) << hz;
    }

    for (const int x : { kWidth / 3, 2 * kWidth / 3 })
        EXPECT_GT (brightness (image.getPixelAt (x, 300)), brightness (image.getPixelAt (x + 3, 300)) + 10) << x;

    // Frequency labels in their own row just above the knob row (y 371 … 382), on the 200 Hz and
    // 2 kHz lines where no knob lies; nothing of them in the knobs' value text row at the bottom.
    for (const double hz : { 200.0, 2000.0 })
    {
        const auto x = (int) (kWidth * std::log (hz / 20.0) / std::log (1000.0));
        EXPECT_EQ (view->axisLabelBox (hz), juce::Rectangle<int> (x - 16, 371, 32, 11)) << hz;
        EXPECT_GT (maxBrightnessIn (image, { x - 16, 371, 32, 11 }), 60) << hz;
        EXPECT_LT (maxBrightnessIn (image, { x - 16, kHeight - 15, 32, 12 }), 60) << hz;
    }

    // Crossover lines from the top down to y 370, ending above the frequency labels, each labelled
    // with its frequency beside it.
    EXPECT_EQ (view->crossoverLineBottom(), 370.0f);

    for (const char* id : { "xlo", "xhi" })
    {
        const auto x = (int) BandView::frequencyToX (parameter (id), kWidth);

        for (const int y : { 5, 150, 368 })
            EXPECT_GT (brightness (image.getPixelAt (x, y)), brightness (image.getPixelAt (x - 6, y)) + 20)
                << id << " " << y;

        EXPECT_LT (std::abs (brightness (image.getPixelAt (x, 373)) - brightness (image.getPixelAt (x - 6, 373))), 4)
            << id;
        EXPECT_GT (maxBrightnessIn (image, view->crossoverLabelBounds (id[1] == 'h' ? 1 : 0)), 120) << id;
    }
}

// A crossover line that runs through a band's gain read-out breaks around it: the digits look
// exactly as they do with the line elsewhere.
TEST_F (BandViewTest, CrossoverLineDoesNotStrikeThroughAGainText)
{
    setBand (2, 12.0f, -90.0f);
    const auto away = render();
    const auto text = view->gainTextBounds (2, 12.0f);

    // The high crossover straight through the middle of the lane's text.
    setParameter ("xhi", (float) BandView::xToFrequency (text.getCentreX(), kWidth));
    ASSERT_LT (std::abs (lineX ("xhi") - (float) text.getCentreX()), 2.0f);
    const auto through = render();

    for (int y = text.getY() - 1; y < text.getBottom() + 1; ++y)
        for (int x = text.getX() - 1; x < text.getRight() + 1; ++x)
            ASSERT_EQ (through.getPixelAt (x, y), away.getPixelAt (x, y)) << x << ", " << y;

    // Above the bar and below the text the line is drawn.
    const auto x = (int) lineX ("xhi");
    EXPECT_GT (brightness (through.getPixelAt (x, 60)), brightness (away.getPixelAt (x, 60)) + 20);
    EXPECT_GT (brightness (through.getPixelAt (x, text.getBottom() + 6)),
               brightness (away.getPixelAt (x, text.getBottom() + 6)) + 20);
}

//==============================================================================
// Pink noise through the processor, the analyser updated as the editor's timer would (30 times
// per second of audio); the picture is written for a person to look at.
TEST_F (BandViewTest, LiveSpectrumRendering)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 1600; // one timer tick of audio

    processor->prepareToPlay (sampleRate, blockSize);
    setParameter ("M_gain", 4.0f);
    setParameter ("H_on", 0.0f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int tick = 0; tick < 60; ++tick)
    {
        testsignals::fillPinkNoise (buffer, -18.0f, tick + 1);
        processor->processBlock (buffer, midi);
        spectrum->update (processor->ring, sampleRate);
    }

    const auto image = snapshot::renderToTestOutput (*view, kWidth, kHeight, "bandview_live", &lookAndFeel);
    ASSERT_TRUE (image.isValid());

    // Close-ups of the low lane and the high lane (switched off), for a look at the details.
    snapshot::writePng (snapshot::forViewing (image.getClippedImage ({ 0, 0, 400, kHeight }), theme::panel, 2),
                        snapshot::testOutputDir().getChildFile ("bandview_live_low.png"));
    snapshot::writePng (snapshot::forViewing (image.getClippedImage ({ 760, 0, 400, kHeight }), theme::panel, 2),
                        snapshot::testOutputDir().getChildFile ("bandview_live_high.png"));

    // Pink noise tilted by +4.5 dB per octave stands well above the floor in the low and mid
    // bands (the high band is switched off).
    for (const int point : { 40, 120 })
        EXPECT_GT (spectrum->bins[point], -60.0f) << point;

    setSpectrum (-120.0f);
    EXPECT_FALSE (sameImages (image, render()));
}
