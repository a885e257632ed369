// The band view's crossovers: the frequency axis, hit testing, dragging, the wheel, double-clicks and
// typed values.
#include "BandViewTest.h"

using namespace bandviewtest;

TEST (BandViewAxis, FrequencyToXAndBack)
{
    const struct
    {
        double hz, fraction;
    } points[] {
        { 20.0, 0.0 },
        { 30.0, 0.05869708635 },
        { 50.0, 0.1326466696 },
        { 100.0, 0.2329900014 },
        { 200.0, 1.0 / 3.0 },
        { 500.0, 0.4659800029 },
        { 1000.0, 0.5663233348 },
        { 2000.0, 2.0 / 3.0 },
        { 5000.0, 0.7993133362 },
        { 10000.0, 0.8996566681 },
        { 15000.0, 0.9583537545 },
        { 20000.0, 1.0 },
    };

    for (const double width : { 1160.0, 777.0 })
        for (const auto& p : points)
        {
            EXPECT_NEAR (BandView::frequencyToX (p.hz, width), width * p.fraction, 2.0e-4) << p.hz << " Hz, " << width;
            EXPECT_NEAR (BandView::xToFrequency (width * p.fraction, width), p.hz, p.hz * 1.0e-6) << p.hz << " Hz";
        }

    // Both ends are limited to the axis.
    EXPECT_FLOAT_EQ (BandView::frequencyToX (10.0, 1160.0), 0.0f);
    EXPECT_FLOAT_EQ (BandView::frequencyToX (30000.0, 1160.0), 1160.0f);
    EXPECT_DOUBLE_EQ (BandView::xToFrequency (-25.0, 1160.0), 20.0);
    EXPECT_DOUBLE_EQ (BandView::xToFrequency (1500.0, 1160.0), 20000.0);

    // The crossovers' defaults and range ends.
    EXPECT_NEAR (BandView::frequencyToX (88.3, 1160.0), 249.4, 0.05);
    EXPECT_NEAR (BandView::frequencyToX (2500.0, 1160.0), 810.8, 0.05);
    EXPECT_NEAR (BandView::frequencyToX (400.0, 1.0), 0.434, 0.0005);
    EXPECT_NEAR (BandView::frequencyToX (40.0, 1.0), 0.100, 0.0005);
}

TEST_F (BandViewTest, DefaultCrossoversSitAtTheirFrequencies)
{
    view->setBounds (0, 0, kWidth, kHeight);
    EXPECT_NEAR (lineX ("xlo"), 249.4f, 0.05f);
    EXPECT_NEAR (lineX ("xhi"), 810.8f, 0.05f);
}

TEST_F (BandViewTest, HitTestReachesSevenPixelsAndPrefersTheLowCrossover)
{
    view->setBounds (0, 0, kWidth, kHeight);

    const struct
    {
        const char* line;
        float offset;
        int expected;
    } cases[] {
        { "xlo", 0.0f, 0 },   { "xlo", 7.0f, 0 },   { "xlo", -7.0f, 0 },    { "xlo", 7.9f, 0 }, { "xlo", 8.0f, -1 },
        { "xlo", -8.0f, -1 }, { "xlo", 40.0f, -1 }, { "xhi", 0.0f, 1 },     { "xhi", 7.0f, 1 }, { "xhi", -7.0f, 1 },
        { "xhi", 8.0f, -1 },  { "xhi", -8.0f, -1 }, { "xhi", -200.0f, -1 },
    };

    for (const auto& c : cases)
        for (const float y : { 0.0f, 150.0f, 420.0f }) // only the horizontal distance counts
        {
            const auto x = beside (lineX (c.line), c.offset);
            EXPECT_EQ (view->hitCrossover ({ x, y }), c.expected) << c.line << " " << c.offset << " y " << y;
        }

    // In a narrow view with both crossovers at their closest, the lines are 10 px apart.
    view->setBounds (0, 0, 100, 300);
    setParameter ("xlo", 400.0f);
    setParameter ("xhi", 800.0f);
    const auto lo = lineX ("xlo");
    const auto hi = lineX ("xhi");
    ASSERT_LT (hi - lo, 16.0f);

    EXPECT_EQ (view->hitCrossover ({ lo + 0.5f * (hi - lo), 100.0f }), 0); // both in reach
    EXPECT_EQ (view->hitCrossover ({ lo + 7.5f, 100.0f }), 0);             // nearer the high one
    EXPECT_EQ (view->hitCrossover ({ hi, 100.0f }), 1);
    EXPECT_EQ (view->hitCrossover ({ lo + 8.5f, 100.0f }), 1);
    EXPECT_EQ (view->hitCrossover ({ hi + 7.5f, 100.0f }), 1);
    EXPECT_EQ (view->hitCrossover ({ hi + 8.5f, 100.0f }), -1);
    EXPECT_EQ (view->hitCrossover ({ lo - 7.5f, 100.0f }), 0);
}

//==============================================================================
TEST_F (BandViewMouseTest, HoverRepaintsOnlyWhenItChanges)
{
    const auto lo = lineX ("xlo");
    const auto hi = lineX ("xhi");

    const struct
    {
        float x, y;
        int hover;
        int repaints;
        bool resizeCursor;
    } steps[] {
        { 600.0f, 100.0f, -1, 0, false },                                     // away from both lines: nothing changes
        { lo + 3.0f, 100.0f, 0, 1, true },                                    // onto the low line
        { lo - 5.0f, 300.0f, 0, 0, true },                                    // along it
        { lo, 20.0f, 0, 0, true },         { hi - 2.0f, 100.0f, 1, 1, true }, // straight onto the other line
        { hi + 6.0f, 200.0f, 1, 0, true }, { 600.0f, 100.0f, -1, 1, false },  // off the lines
        { 40.0f, 300.0f, -1, 0, false },                                      // elsewhere, still away
        { 1100.0f, 10.0f, -1, 0, false },  { lo + 7.0f, 150.0f, 0, 1, true }, { lo + 30.0f, 150.0f, -1, 1, false },
    };

    for (size_t i = 0; i < std::size (steps); ++i)
    {
        const auto& s = steps[i];
        repaints = 0;
        view->mouseMove (mouseAt (s.x, s.y));

        EXPECT_EQ (view->hoveredCrossover(), s.hover) << "step " << i;
        EXPECT_EQ (repaints, s.repaints) << "step " << i;
        EXPECT_EQ (resizeCursor(), s.resizeCursor) << "step " << i;
        EXPECT_EQ (view->draggedCrossover(), -1) << "step " << i;
    }

    // Leaving the view from a line clears the hover, repaints, and gives the normal cursor back.
    view->mouseMove (mouseAt (hi, 100.0f));
    ASSERT_EQ (view->hoveredCrossover(), 1);
    ASSERT_TRUE (resizeCursor());
    repaints = 0;
    view->mouseExit (mouseAt (hi, 100.0f));
    EXPECT_EQ (view->hoveredCrossover(), -1);
    EXPECT_EQ (repaints, 1);
    EXPECT_FALSE (resizeCursor());
    EXPECT_EQ (view->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    EXPECT_EQ (gestures[0].begins + gestures[1].begins, 0);
}

TEST_F (BandViewMouseTest, DragSetsTheCrossoverFromThePointerWithinItsRange)
{
    const struct
    {
        int index;
        float toX;      // pointer position of the drag event
        float expected; // crossover frequency afterwards
        float tolerance;
    } cases[] {
        { 0, (float) kWidth, 400.0f, 0.0f }, // 20 kHz, limited to the range
        { 0, 3000.0f, 400.0f, 0.0f },        // beyond the view
        { 0, -40.0f, 40.0f, 0.0f },          // left of the view: 20 Hz, limited
        { 0, BandView::frequencyToX (150.0, kWidth), 150.0f, 0.06f },
        { 0, BandView::frequencyToX (61.7, kWidth), 61.7f, 0.06f },
        { 1, (float) kWidth, 8000.0f, 0.0f },
        { 1, 0.0f, 800.0f, 0.0f },
        { 1, BandView::frequencyToX (4000.0, kWidth), 4000.0f, 0.6f },
        { 1, BandView::frequencyToX (1234.0, kWidth), 1234.0f, 0.6f },
    };

    const char* const ids[] { "xlo", "xhi" };

    for (const auto& c : cases)
    {
        const auto* id = ids[c.index];
        const auto other = 1 - c.index;
        const auto otherValue = parameter (ids[other]);
        gestures[0] = {};
        gestures[1] = {};

        // Press 5 px beside the line: the line then jumps under the pointer, so the value comes
        // from the absolute position, not from the distance dragged.
        const auto pressX = lineX (id) + 5.0f;
        view->mouseMove (mouseAt (pressX));
        view->mouseDown (mouseAt (pressX));
        EXPECT_EQ (view->draggedCrossover(), c.index);
        EXPECT_EQ (gestures[c.index].begins, 1);
        EXPECT_EQ (gestures[c.index].ends, 0);

        repaints = 0;
        view->mouseDrag (mouseAt (c.toX, 250.0f));
        EXPECT_NEAR (parameter (id), c.expected, c.tolerance) << id << " to " << c.toX;
        EXPECT_EQ (repaints, 1);

        view->mouseUp (mouseAt (c.toX, 250.0f));
        EXPECT_EQ (view->draggedCrossover(), -1);
        EXPECT_EQ (gestures[c.index].begins, 1);
        EXPECT_EQ (gestures[c.index].ends, 1);
        EXPECT_EQ (gestures[other].begins + gestures[other].ends, 0);
        EXPECT_EQ (parameter (ids[other]), otherValue);
    }
}

// With Shift held the line moves at a tenth of the pointer's speed, and pressing or releasing
// Shift in mid-drag never makes it jump.
TEST_F (BandViewMouseTest, ShiftDragMovesACrossoverFinely)
{
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    const auto start = lineX ("xhi");

    view->mouseDown (mouseAt (start));
    view->mouseDrag (mouseAt (start + 100.0f, 150.0f, shift));
    EXPECT_NEAR (lineX ("xhi"), start + 10.0f, 0.5f);

    view->mouseDrag (mouseAt (start + 100.0f)); // Shift released: no jump
    EXPECT_NEAR (lineX ("xhi"), start + 10.0f, 0.5f);

    view->mouseDrag (mouseAt (start + 120.0f)); // then full speed again
    EXPECT_NEAR (lineX ("xhi"), start + 30.0f, 0.5f);
    view->mouseUp (mouseAt (start + 120.0f));
    EXPECT_EQ (gestures[1].begins, 1);
    EXPECT_EQ (gestures[1].ends, 1);

    // A plain drag still puts the line under the pointer.
    view->mouseDown (mouseAt (lineX ("xhi")));
    view->mouseDrag (mouseAt (start));
    EXPECT_NEAR (lineX ("xhi"), start, 0.5f);
    view->mouseUp (mouseAt (start));
}

// The wheel over a line nudges it (Shift finer); elsewhere it changes nothing. A double-click on
// a line puts it back to its default; each is one gesture.
TEST_F (BandViewMouseTest, WheelNudgesAndDoubleClickResetsACrossover)
{
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    auto* xhi = processor->apvts.getParameter ("xhi");
    juce::MouseWheelDetails up {}, down {};
    up.deltaY = 0.2f;
    down.deltaY = -0.2f;

    const auto before = xhi->getValue();
    view->mouseWheelMove (mouseAt (lineX ("xhi") + 3.0f), up);
    EXPECT_NEAR (xhi->getValue(), before + 0.01f, 1.0e-4f);
    view->mouseWheelMove (mouseAt (lineX ("xhi")), down);
    view->mouseWheelMove (mouseAt (lineX ("xhi")), down);
    EXPECT_NEAR (xhi->getValue(), before - 0.01f, 1.0e-4f);
    view->mouseWheelMove (mouseAt (lineX ("xhi")), up);
    EXPECT_NEAR (xhi->getValue(), before, 1.0e-4f);
    EXPECT_EQ (gestures[1].begins, 4);
    EXPECT_EQ (gestures[1].ends, 4);

    // Finer: a tenth of the step, or one interval of the parameter (1 Hz) where that is larger.
    view->mouseWheelMove (mouseAt (lineX ("xhi")), juce::MouseWheelDetails (up));
    const auto coarse = parameter ("xhi");
    view->mouseWheelMove (mouseAt (lineX ("xhi"), 150.0f, shift), down);
    const auto fine = coarse - parameter ("xhi");
    EXPECT_GE (fine, 1.0f);
    EXPECT_LT (fine, 0.25f * (coarse - 2500.0f));

    // Away from the lines nothing moves.
    const auto lo = parameter ("xlo"), hi = parameter ("xhi");
    view->mouseWheelMove (mouseAt (600.0f), up);
    EXPECT_EQ (parameter ("xlo"), lo);
    EXPECT_EQ (parameter ("xhi"), hi);

    // Double-click on the line (the press before it grabs the line but does not move it).
    setParameter ("xlo", 300.0f);
    const auto x = lineX ("xlo") + 2.0f;
    view->mouseDown (mouseAt (x, 200.0f));
    view->mouseUp (mouseAt (x, 200.0f));
    view->mouseDown (mouseAt (x, 200.0f, {}, 2));
    view->mouseUp (mouseAt (x, 200.0f, {}, 2));
    view->mouseDoubleClick (mouseAt (x, 200.0f, {}, 2));
    EXPECT_NEAR (parameter ("xlo"), 88.3f, 0.05f);
    EXPECT_EQ (gestures[0].begins, gestures[0].ends);
}

// A double-click on a crossover's label opens a text field over it; Return applies what was
// typed, read as the host reads typed values; Escape, or text without a number, changes nothing.
TEST_F (BandViewMouseTest, TypedCrossoverValues)
{
    auto& field = view->crossoverEditor();

    const struct
    {
        int index;
        const char* typed;
        bool apply;
        float expected;
    } cases[] {
        { 1, "1.2k", true, 1200.0f },  { 0, "150 Hz", true, 150.0f },
        { 1, "3 kHz", true, 3000.0f }, { 0, "12k", true, 400.0f }, // limited to the range
        { 0, "55", false, 400.0f },                                // Escape
        { 1, "abc", true, 3000.0f },                               // no number: nothing
    };

    for (const auto& c : cases)
    {
        const auto label = view->crossoverLabelBounds (c.index).toFloat();
        view->mouseDoubleClick (mouseAt (label.getCentreX(), label.getCentreY(), {}, 2));
        ASSERT_TRUE (field.isVisible()) << c.typed;
        EXPECT_TRUE (field.getBounds().contains (label.getCentre().roundToInt())) << c.typed;
        EXPECT_EQ (field.getText(), eqmath::freqToText (parameter (c.index == 0 ? "xlo" : "xhi"))) << c.typed;

        field.setText (c.typed, false);

        if (c.apply)
            field.onReturnKey();
        else
            field.onEscapeKey();

        EXPECT_FALSE (field.isVisible()) << c.typed;
        EXPECT_NEAR (parameter (c.index == 0 ? "xlo" : "xhi"), c.expected, 0.01f) << c.typed;
    }
}

TEST_F (BandViewMouseTest, PressAwayFromTheLinesStartsNoGesture)
{
    const auto xlo = parameter ("xlo");
    const auto xhi = parameter ("xhi");

    view->mouseMove (mouseAt (600.0f));
    view->mouseDown (mouseAt (600.0f));
    EXPECT_EQ (view->draggedCrossover(), -1);

    repaints = 0;
    view->mouseDrag (mouseAt (100.0f));
    view->mouseDrag (mouseAt (900.0f));
    view->mouseUp (mouseAt (900.0f));

    EXPECT_EQ (repaints, 0);
    EXPECT_EQ (parameter ("xlo"), xlo);
    EXPECT_EQ (parameter ("xhi"), xhi);
    EXPECT_EQ (gestures[0].begins + gestures[0].ends + gestures[1].begins + gestures[1].ends, 0);
}

TEST_F (BandViewMouseTest, HoveredLineStaysActiveAfterADragUntilTheNextMove)
{
    const auto lo = lineX ("xlo");
    view->mouseMove (mouseAt (lo));
    view->mouseDown (mouseAt (lo));
    view->mouseDrag (mouseAt (700.0f));
    view->mouseDrag (mouseAt (1100.0f)); // the line stops at 400 Hz, the pointer moves on
    view->mouseUp (mouseAt (1100.0f));

    EXPECT_EQ (parameter ("xlo"), 400.0f);
    EXPECT_EQ (view->hoveredCrossover(), 0);
    EXPECT_EQ (view->draggedCrossover(), -1);
    EXPECT_TRUE (resizeCursor());

    const auto line = (int) lineX ("xlo");
    const auto active = render();

    repaints = 0;
    view->mouseMove (mouseAt (1100.0f));
    EXPECT_EQ (view->hoveredCrossover(), -1);
    EXPECT_EQ (repaints, 1);
    EXPECT_FALSE (resizeCursor());

    const auto inactive = render();

    // The active line is drawn brighter (alpha 0.65 against 0.3).
    EXPECT_GT (brightness (active.getPixelAt (line, 150)), brightness (inactive.getPixelAt (line, 150)) + 20);
    EXPECT_GT (brightness (inactive.getPixelAt (line, 150)), brightness (inactive.getPixelAt (line - 5, 150)) + 20);
}

TEST_F (BandViewMouseTest, ClosingDuringADragEndsTheGesture)
{
    const auto hi = lineX ("xhi");
    view->mouseDown (mouseAt (hi));
    view->mouseDrag (mouseAt (hi + 40.0f));
    ASSERT_EQ (gestures[1].begins, 1);

    view.reset();
    EXPECT_EQ (gestures[1].ends, 1);
    EXPECT_EQ (gestures[0].begins + gestures[0].ends, 0);
}
