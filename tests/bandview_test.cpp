#include "BandView.h"
#include "PluginProcessor.h"
#include "Snapshot.h"
#include "SpectrumEngine.h"
#include "TestSignals.h"
#include "Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
constexpr int kWidth = 1160;
constexpr int kHeight = 470;

// Counts the band view's repaint requests. A component with a cached image hands every
// repaint to it first; answering false stops the request there, so no peer is needed.
struct RepaintCounter final : juce::CachedComponentImage
{
    int* count;

    explicit RepaintCounter (int& counter) : count (&counter) {}
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++*count;
        return false;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++*count;
        return false;
    }
    void releaseResources() override {}
};

// Counts change gestures on one parameter.
struct GestureCounter final : juce::AudioProcessorParameter::Listener
{
    int begins = 0;
    int ends = 0;

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
};

juce::Colour bandColour (int band) { return theme::bandColours()[(size_t) (1 + 2 * band)]; }

int brightness (juce::Colour c) { return juce::jmax (c.getRed(), c.getGreen(), c.getBlue()); }

void expectColourNear (juce::Colour actual, juce::Colour expected, int tolerance, const std::string& what)
{
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << what;
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << what;
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << what;
}

int maxBrightnessIn (const juce::Image& image, juce::Rectangle<int> area)
{
    int best = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = juce::jmax (best, brightness (image.getPixelAt (x, y)));

    return best;
}

bool sameImages (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// A position at least `distance` pixels right (positive) or left (negative) of lineX, as close
// as float arithmetic allows.
float beside (float lineX, float distance)
{
    auto p = lineX + distance;

    while (std::abs (p - lineX) < std::abs (distance))
        p = std::nextafter (p, distance > 0 ? 1.0e9f : -1.0e9f);

    return p;
}

class BandViewTest : public ::testing::Test
{
protected:
    BandViewTest()
    {
        // Quiet display: no gain, no level, an empty spectrum.
        for (int band = 0; band < DazuviVizirProcessor::numBands; ++band)
            setBand (band, 0.0f, -90.0f);
    }

    void setParameter (const juce::String& id, float plainValue)
    {
        auto* parameter = processor->apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    float parameter (const juce::String& id) const { return processor->apvts.getRawParameterValue (id)->load(); }

    void setBand (int band, float gainDb, float levelDb)
    {
        processor->bandGainDb[band].store (gainDb);
        processor->bandLevelDb[band].store (levelDb);
    }

    void setSpectrum (float db)
    {
        for (auto& bin : spectrum->bins)
            bin = db;
    }

    float lineX (const char* id) const { return BandView::frequencyToX (parameter (id), view->getWidth()); }

    // The view as the editor shows it after a timer tick: it draws the values its last refresh took.
    juce::Image render (int width = kWidth, int height = kHeight)
    {
        view->setBounds (0, 0, width, height);
        view->refresh();
        return snapshot::render (*view, width, height, &lookAndFeel);
    }

    juce::MouseEvent mouseAt (float x, float y = 150.0f, juce::ModifierKeys mods = {}, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(),
                 { x, y },
                 mods,
                 juce::MouseInputSource::defaultPressure,
                 juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation,
                 juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY,
                 view.get(),
                 view.get(),
                 now,
                 { x, y },
                 now,
                 clicks,
                 false };
    }

    std::unique_ptr<DazuviVizirProcessor> processor = std::make_unique<DazuviVizirProcessor>();
    std::unique_ptr<SpectrumEngine> spectrum = std::make_unique<SpectrumEngine>();
    VozuziLookAndFeel lookAndFeel;
    std::unique_ptr<BandView> view = std::make_unique<BandView> (*processor, *spectrum);
};

// A band view that is visible and counts its repaints, with both crossovers' gestures counted.
class BandViewMouseTest : public BandViewTest
{
protected:
    BandViewMouseTest()
    {
        view->setBounds (0, 0, kWidth, kHeight);
        view->setVisible (true);
        view->setCachedComponentImage (new RepaintCounter (repaints));
        processor->apvts.getParameter ("xlo")->addListener (&gestures[0]);
        processor->apvts.getParameter ("xhi")->addListener (&gestures[1]);
        repaints = 0;
    }

    ~BandViewMouseTest() override
    {
        processor->apvts.getParameter ("xlo")->removeListener (&gestures[0]);
        processor->apvts.getParameter ("xhi")->removeListener (&gestures[1]);
    }

    bool resizeCursor() const { return view->getMouseCursor() == juce::MouseCursor::LeftRightResizeCursor; }

    int repaints = 0;
    GestureCounter gestures[2];
};
} // namespace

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
