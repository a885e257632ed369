// The editor's layout: zones, sizes, texts that never collide, the stored window size.
#include "EditorTest.h"

namespace
{
using namespace editortest;

//==============================================================================
TEST_F (EditorTest, DefaultLayout)
{
    // Opening at the default size lays out fixed zones stacked down the window: header 0 to 48, a
    // 6 px gap, the band view 54 to 524, another 6 px gap, controls 530 to 642 and the footer 642
    // to 660, so 48 + 6 + 470 + 6 + 112 + 18 = 660.
    open();
    auto& e = *editor;
    ASSERT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 1180, 660));

    // Each case pairs a name for the failure message with the bounds measured and the bounds
    // expected, so one loop checks every control.
    const struct
    {
        const char* what;
        juce::Rectangle<int> actual, expected;
    } cases[] {
        { "header", A::headerArea (e), { 0, 0, 1180, 48 } },
        { "controls", A::controlsArea (e), { 0, 530, 1180, 112 } },
        { "footer", A::footerArea (e), { 0, 642, 1180, 18 } },
        { "band view", A::bandView (e).getBounds(), { 10, 54, 1160, 470 } },
        { "depth", A::knob (e, 0).getBounds(), { 14, 538, 78, 96 } },
        { "time", A::knob (e, 1).getBounds(), { 94, 538, 78, 96 } },
        { "in", A::knob (e, 2).getBounds(), { 174, 538, 78, 96 } },
        { "out", A::knob (e, 3).getBounds(), { 254, 538, 78, 96 } },
        { "mix", A::knob (e, 4).getBounds(), { 334, 538, 78, 96 } },
        { "x1", A::stackButton (e, 0).getBounds(), { 428, 557, 52, 22 } },
        { "x2", A::stackButton (e, 1).getBounds(), { 428, 581, 52, 22 } },
        { "x3", A::stackButton (e, 2).getBounds(), { 428, 605, 52, 22 } },
        { "clip", A::clipButton (e).getBounds(), { 490, 573, 54, 26 } },
        { "meter", A::meter (e).getBounds(), { 1048, 542, 16, 88 } },
        { "visualiser", A::coreViz (e).getBounds(), { 1070, 538, 96, 96 } },
        { "presets", A::presetsButton (e).getBounds(), { 962, 11, 74, 26 } },
        { "a/b", A::abButton (e).getBounds(), { 1042, 11, 30, 26 } },
        { "copy", A::copyButton (e).getBounds(), { 1078, 11, 48, 26 } },
        { "power", A::powerButton (e).getBounds(), { 1142, 11, 26, 26 } },
        { "link", A::linkButton (e).getBounds(), { 956, 642, 200, 18 } }, // clear of the corner resizer
    };

    // The global knobs step by 80 px (78 wide plus a 2 px gap, 14, 94, 174 …) and the stage
    // buttons by 24 px (22 high plus 2). The band view is inset 10 px each side: 1180 - 20 = 1160.
    for (const auto& c : cases)
        EXPECT_EQ (c.actual, c.expected) << c.what;
}

TEST_F (EditorTest, MinimumSizeKeepsTheFixedZones)
{
    open();
    // The minimum size is 1000 x 560 (see the clamped cases further down). The fixed zones and
    // gaps take 190 px of height, so the band view gets 560 - 190 = 370, against 660 - 190 = 470
    // at the default. Its width is 1000 - 20 = 980.
    editor->setSize (DazuviVizirEditor::minWidth, DazuviVizirEditor::minHeight);

    EXPECT_EQ (A::bandView (*editor).getWidth(), 980);
    EXPECT_EQ (A::bandView (*editor).getHeight(), 370);
    EXPECT_EQ (A::headerArea (*editor).getHeight(), 48);
    EXPECT_EQ (A::controlsArea (*editor).getHeight(), 112);
    EXPECT_EQ (A::footerArea (*editor).getHeight(), 18);
}

TEST_F (EditorTest, HeaderButtonsStayRightAligned)
{
    open();
    auto& e = *editor;

    // The widths are the minimum, the default, an odd width that would show a rounding slip, and
    // the maximum.
    for (const int width : { 1000, 1180, 1537, 2200 })
    {
        editor->setSize (width, 700);

        // Right to left: power, gap 16, copy, gap 6, a/b, gap 6, presets.
        const struct
        {
            juce::Component* button;
            int right, width;
        } cases[] {
            { &A::powerButton (e), width - 12, 26 },
            { &A::copyButton (e), width - 12 - 26 - 16, 48 },
            { &A::abButton (e), width - 12 - 26 - 16 - 48 - 6, 30 },
            { &A::presetsButton (e), width - 12 - 26 - 16 - 48 - 6 - 30 - 6, 74 },
        };

        for (const auto& c : cases)
        {
            EXPECT_EQ (c.button->getRight(), c.right) << c.button->getName() << " at width " << width;
            EXPECT_EQ (c.button->getWidth(), c.width) << c.button->getName() << " at width " << width;
            // A 26 px button at y 11 leaves 11 px below it in the 48 px header, so it sits
            // centred.
            EXPECT_EQ (c.button->getY(), 11);
            EXPECT_EQ (c.button->getHeight(), 26);
        }
    }
}

// A host that sizes the window below its limits (some do without asking the constrainer) gets
// the layout of the smallest size, cut off, never a squeezed one; the size stored is a legal one.
TEST_F (EditorTest, HostSizeBelowTheLimitsKeepsTheMinimumLayout)
{
    open();
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The limits the constrainer reports are the editor's own constants, so a host that asks the
    // constrainer cannot go below 1000 x 560 or above 2200 x 1400.
    EXPECT_EQ (constrainer->getMinimumWidth(), DazuviVizirEditor::minWidth);
    EXPECT_EQ (constrainer->getMinimumHeight(), DazuviVizirEditor::minHeight);
    EXPECT_EQ (constrainer->getMaximumWidth(), DazuviVizirEditor::maxWidth);
    EXPECT_EQ (constrainer->getMaximumHeight(), DazuviVizirEditor::maxHeight);

    editor->setSize (DazuviVizirEditor::minWidth, DazuviVizirEditor::minHeight);
    // The bounds are recorded by child index and compared by index again below, which relies on
    // the editor keeping the same children in the same order across the resize.
    std::vector<juce::Rectangle<int>> atMinimum;

    for (auto* child : editor->getChildren())
        atMinimum.push_back (child->getBounds());

    // setSize does not pass through the constrainer, so this acts like a host forcing 700 x 366.
    // The ASSERT confirms the editor really took that width, so the checks below test the layout
    // rather than a refused resize.
    editor->setSize (700, 366);
    ASSERT_EQ (editor->getWidth(), 700);

    for (size_t i = 0; i < atMinimum.size(); ++i)
    {
        auto* child = editor->getChildComponent ((int) i);

        if (dynamic_cast<juce::ResizableCornerComponent*> (child) == nullptr) // the framework keeps it in the corner
        {
            EXPECT_EQ (child->getBounds(), atMinimum[i]) << child->getName() << " (child " << i << ")";
        }
    }

    // The size written back to the state is the minimum, not the 700 x 366 the host imposed, so a
    // reopened editor starts at a legal size.
    EXPECT_EQ ((int) processor.apvts.state["uiW"], DazuviVizirEditor::minWidth);
    EXPECT_EQ ((int) processor.apvts.state["uiH"], DazuviVizirEditor::minHeight);
}

// A/B swaps the settings, not the window: closing and reopening after A/B gives the size the
// window had.
TEST_F (EditorTest, AbKeepsTheLiveWindowSize)
{
    open();
    editor->setSize (1400, 800);
    // The three clicks end on slot B. Whichever size that slot was last stored with, 1400 x 800 or
    // 1200 x 700, the reopened editor must show 1250 x 720, the size live at the last click.
    A::abButton (*editor).onClick(); // slot B now holds the state with 1400 x 800
    editor->setSize (1200, 700);
    A::abButton (*editor).onClick(); // back to A: the stored state said 1400 x 800
    ASSERT_FALSE (processor.isB);
    editor->setSize (1250, 720);
    A::abButton (*editor).onClick();
    ASSERT_TRUE (processor.isB);

    // Destroying the editor and opening a new one on the same processor means the size can only
    // come from the processor's state.
    editor.reset();
    open();
    EXPECT_EQ (editor->getWidth(), 1250);
    EXPECT_EQ (editor->getHeight(), 720);
}

// No two texts overlap and no line crosses a label, at the smallest, default and largest window
// sizes, with the crossovers at their ends, their defaults and next to the lane headers, and with
// the band gains at both ends of their scale, at zero and just below it.
TEST_F (EditorTest, NoTextCollisions)
{
    open();
    auto& e = *editor;
    auto& view = A::bandView (e);

    // The smallest, default and largest sizes, each crossed with six crossover placements and five
    // gains, give 90 layouts. SCOPED_TRACE names the layout in any failure.
    const juce::Point<int> sizes[] { { 1000, 560 }, { 1180, 660 }, { 2200, 1400 } };
    const struct
    {
        const char* name;
        float xlo, xhi;
    } crossovers[] {
        { "lowest", 40.0f, 800.0f },
        { "defaults", 88.3f, 2500.0f },
        { "highest", 400.0f, 8000.0f },
        { "at the mid lane's header", 230.0f, 2500.0f },
        { "at the high lane's header", 88.3f, 2300.0f },
        { "just left of the lane separators", 195.0f, 1950.0f },
    };
    // The gains are written straight into the values the view draws from, not through a parameter:
    // the two extremes, zero, a value just below zero, and a moderate boost.
    const float gains[] { 30.0f, -30.0f, 0.0f, -0.03f, 6.0f };
    const double axisHz[] { 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0 };

    const auto overlap = [] (juce::Rectangle<float> a, juce::Rectangle<float> b) { return a.intersects (b); };

    for (const auto size : sizes)
        for (const auto& xo : crossovers)
            for (const auto gain : gains)
            {
                editor->setSize (size.x, size.y);
                setPlain (processor, "xlo", xo.xlo);
                setPlain (processor, "xhi", xo.xhi);

                for (int band = 0; band < 3; ++band)
                    processor.bandGainDb[band].store (gain);

                const auto where =
                    "size " + size.toString() + ", crossovers " + xo.name + ", gain " + juce::String (gain);
                SCOPED_TRACE (where.toStdString());

                const auto W = (double) view.getWidth();
                const auto lineBottom = view.crossoverLineBottom();
                // Each lane is a third of the view. At width 1160 that is L = 386.67, so lane 1
                // starts at x 386.67 and lane 2 at 773.33.
                const float L = (float) view.getWidth() / 3.0f;

                std::vector<juce::Rectangle<float>> axisLabels, knobs, crossoverLabels, lines, gainTexts;

                for (const auto hz : axisHz)
                    axisLabels.push_back (view.axisLabelBox (hz).toFloat());

                for (int band = 0; band < 3; ++band)
                    for (int k = 0; k < 3; ++k)
                        knobs.push_back (view.knob (band, k).getBounds().toFloat()); // caption, dial and value box

                for (int index = 0; index < 2; ++index)
                {
                    const auto x = BandView::frequencyToX (plain (processor, index == 0 ? "xlo" : "xhi"), W);
                    // Each crossover line is modelled as a 1.6 px strip centred on its x, running
                    // from the top of the view down to where the view says the line stops.
                    lines.push_back ({ x - 0.8f, 0.0f, 1.6f, lineBottom });
                    crossoverLabels.push_back (view.crossoverLabelBounds (index).toFloat());
                }

                for (int band = 0; band < 3; ++band)
                    gainTexts.push_back (view.gainTextBounds (band, gain).toFloat());

                // Frequency labels: clear of every knob, of the crossover lines and of each other.
                for (size_t i = 0; i < axisLabels.size(); ++i)
                {
                    for (const auto& knob : knobs)
                        EXPECT_FALSE (overlap (axisLabels[i], knob)) << axisHz[i] << " Hz label vs a knob";

                    for (const auto& line : lines)
                        EXPECT_FALSE (overlap (axisLabels[i], line)) << axisHz[i] << " Hz label vs a crossover line";

                    // Starting j at i + 1 checks each pair of frequency labels once.
                    for (size_t j = i + 1; j < axisLabels.size(); ++j)
                        EXPECT_FALSE (overlap (axisLabels[i], axisLabels[j])) << axisHz[i] << " vs " << axisHz[j];
                }

                // Crossover labels: inside the view, beside their own line, clear of the other line
                // and label, of the lane headers (on/off button, name) and of every gain text.
                for (int index = 0; index < 2; ++index)
                {
                    const auto label = crossoverLabels[(size_t) index];
                    // A label must fit wholly inside the view, so a crossover pushed to an end of
                    // its range cannot place its label off the edge.
                    EXPECT_TRUE (view.getLocalBounds().toFloat().contains (label)) << "crossover label " << index;

                    for (const auto& line : lines)
                        EXPECT_FALSE (overlap (label, line)) << "crossover label " << index << " vs a crossover line";

                    EXPECT_FALSE (overlap (label, crossoverLabels[(size_t) (1 - index)])) << "the two crossover labels";

                    for (int band = 0; band < 3; ++band)
                    {
                        EXPECT_FALSE (overlap (label, view.onButton (band).getBounds().toFloat()))
                            << "crossover label " << index << " vs on/off button " << band;
                        EXPECT_FALSE (overlap (label, view.nameBounds (band).toFloat()))
                            << "crossover label " << index << " vs band name " << band;
                        EXPECT_FALSE (overlap (label, gainTexts[(size_t) band]))
                            << "crossover label " << index << " vs gain text " << band;
                    }

                    for (const auto& axis : axisLabels)
                        EXPECT_FALSE (overlap (label, axis)) << "crossover label " << index << " vs a frequency label";
                }

                // Gain texts: clear of the zero line and of the bar (with its glow), of the names,
                // buttons and knobs, and inside their lane.
                for (int band = 0; band < 3; ++band)
                {
                    const auto text = gainTexts[(size_t) band];
                    const auto x0 = (float) band * L;
                    // The zero line runs across the middle 44% of the lane, from 28% to 72%. In
                    // lane 0 at width 1160 that is x 108.3 to 278.4, 1 px high at the view's
                    // zero-line y.
                    const juce::Rectangle<float> zeroLine (x0 + 0.28f * L, (float) view.zeroLineY(), 0.44f * L, 1.0f);
                    const auto bar = view.gainBarBounds (band, gain);

                    EXPECT_FALSE (overlap (text, zeroLine)) << "gain text " << band << " vs the zero line";

                    // An empty bar has nothing to collide with. Otherwise the bar is grown by 3 px
                    // on every side to cover its glow.
                    if (! bar.isEmpty())
                    {
                        EXPECT_FALSE (overlap (text, bar.expanded (3.0f))) << "gain text " << band << " vs its bar";
                    }

                    // The text must stay between its lane's left edge x0 and right edge x0 + L, so
                    // a long gain value cannot spill into the next lane.
                    EXPECT_GE (text.getX(), x0) << band;
                    EXPECT_LE (text.getRight(), x0 + L) << band;

                    for (const auto& knob : knobs)
                        EXPECT_FALSE (overlap (text, knob)) << "gain text " << band << " vs a knob";

                    for (const auto& axis : axisLabels)
                        EXPECT_FALSE (overlap (text, axis)) << "gain text " << band << " vs a frequency label";
                }

                // The footer link ends clear of the corner resizer.
                juce::Component* resizer = nullptr;

                // The resizer is found by its type rather than by its position, because the
                // framework places it in the corner.
                for (auto* child : e.getChildren())
                    if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
                        resizer = child;

                ASSERT_NE (resizer, nullptr);
                EXPECT_FALSE (A::linkButton (e).getBounds().intersects (resizer->getBounds())) << "link vs resizer";
            }
}

//==============================================================================
TEST_F (EditorTest, EveryLayoutStoresTheWindowSize)
{
    auto& state = processor.apvts.state;
    // A fresh processor has no stored size, and opening the editor writes one as an int, not as a
    // double or a string.
    EXPECT_FALSE (state.hasProperty ("uiW"));

    open();
    EXPECT_EQ (editor->getWidth(), 1180);
    EXPECT_EQ (editor->getHeight(), 660);
    EXPECT_TRUE (state["uiW"].isInt());
    EXPECT_EQ ((int) state["uiW"], 1180);
    EXPECT_EQ ((int) state["uiH"], 660);

    editor->setSize (1500, 800);
    // Each resize writes the new size back into the state at once, with no need to close the
    // editor first.
    EXPECT_EQ ((int) state["uiW"], 1500);
    EXPECT_EQ ((int) state["uiH"], 800);

    // The size travels with the saved state into a reopened editor of another instance.
    editor.reset();
    // The state is saved only after the editor is gone, so the size must already be in the state
    // and not merely held by the editor.
    const auto block = save();
    DazuviVizirProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());
    // The editor is built directly on the restored processor, so its first size comes only from
    // the loaded state.
    DazuviVizirEditor reopened (restored);
    EXPECT_EQ (reopened.getWidth(), 1500);
    EXPECT_EQ (reopened.getHeight(), 800);
}

TEST_F (EditorTest, StoredSizeIsLimitedOnOpening)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    const struct
    {
        const char* what;
        juce::var w, h;
        // Numbers are clamped to 1000 … 2200 by 560 … 1400 one dimension at a time. The int64 case
        // clamps 2^40 to 2200 and -2^40 to 560. Fractions are cut: 1234.9 gives 1234. Strings,
        // even numeric ones, along with NaN, infinity and bools, fall back to the default 1180 x
        // 660.
        int width, height;
    } cases[] {
        { "absent", {}, {}, 1180, 660 },
        { "in range", 1500, 800, 1500, 800 },
        { "limits", 1000, 1400, 1000, 1400 },
        { "too large", 100000, 1401, 2200, 1400 },
        { "too small", 999, -5, 1000, 560 },
        { "int64", (juce::int64) 1 << 40, -((juce::int64) 1 << 40), 2200, 560 },
        { "fractional", 1234.9, 700.2, 1234, 700 },
        { "text", "1500", "abc", 1180, 660 },
        { "not finite", nan, inf, 1180, 660 },
        { "bool", true, false, 1180, 660 },
    };

    for (const auto& c : cases)
    {
        DazuviVizirProcessor p;
        // Both properties are removed first, so the absent case really starts with no stored size,
        // whatever a new processor puts in its state.
        p.apvts.state.removeProperty ("uiW", nullptr);
        p.apvts.state.removeProperty ("uiH", nullptr);

        // A void value in a case means the property stays absent.
        if (! c.w.isVoid())
            p.apvts.state.setProperty ("uiW", c.w, nullptr);
        if (! c.h.isVoid())
            p.apvts.state.setProperty ("uiH", c.h, nullptr);

        DazuviVizirEditor e (p);
        EXPECT_EQ (e.getWidth(), c.width) << c.what;
        EXPECT_EQ (e.getHeight(), c.height) << c.what;
        // Opening writes the limited size back, so a bad stored value is replaced in the state
        // rather than kept.
        EXPECT_EQ ((int) p.apvts.state["uiW"], c.width) << c.what;
        EXPECT_EQ ((int) p.apvts.state["uiH"], c.height) << c.what;
    }
}
} // namespace
