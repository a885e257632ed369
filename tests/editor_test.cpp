#include "EditorSnapshot.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "ProcessorHelpers.h"
#include "Snapshot.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstring>

#include <cmath>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace juce
{
// JUCE's own step of its message loop (Linux). Tests run no loop, so they dispatch queued
// messages (button clicks, async updates) with it, as a host's loop would.
#if JUCE_MAJOR_VERSION >= 8
namespace detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
using detail::dispatchNextMessageOnSystemQueue; // moved into juce::detail in JUCE 8
#else
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
#endif
} // namespace juce

// Reaches the editor's private children and display state.
struct EditorTestAccess
{
    using E = DazuviVizirEditor;
    static BandView& bandView (E& e) { return e.bandView; }
    static LabeledKnob& knob (E& e, int i)
    {
        LabeledKnob* knobs[] { &e.depthKnob, &e.timeKnob, &e.inKnob, &e.outKnob, &e.mixKnob };
        return *knobs[i];
    }
    static juce::TextButton& stackButton (E& e, int i) { return e.stackButtons[(size_t) i]; }
    static juce::TextButton& clipButton (E& e) { return e.clipButton; }
    static juce::TextButton& presetsButton (E& e) { return e.presetsButton; }
    static juce::TextButton& abButton (E& e) { return e.abButton; }
    static juce::TextButton& copyButton (E& e) { return e.copyButton; }
    static IconButton& powerButton (E& e) { return e.powerButton; }
    static juce::HyperlinkButton& linkButton (E& e) { return e.linkButton; }
    static OutMeter& meter (E& e) { return e.meter; }
    static CoreViz& coreViz (E& e) { return e.coreViz; }
    static juce::Rectangle<int> headerArea (E& e) { return e.headerArea; }
    static juce::Rectangle<int> controlsArea (E& e) { return e.controlsArea; }
    static juce::Rectangle<int> footerArea (E& e) { return e.footerArea; }
    static float& logoPulse (E& e) { return e.logoPulse; }
    static float& logoPhase (E& e) { return e.logoPhase; }
    static void drawLogo (E& e, juce::Graphics& g) { e.drawLogo (g); }
    static void clockTick (E& e) { e.clockTick(); }
    static SpectrumEngine& spectrum (E& e) { return e.spectrum; }
    static bool pressSpace (E& e, juce::Component& c)
    {
        return e.spacePresses.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey), &c);
    }
};

namespace
{
using helpers::setPlain;
using A = EditorTestAccess;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

float plain (DazuviVizirProcessor& p, const juce::String& id) { return p.apvts.getRawParameterValue (id)->load(); }

std::vector<float> parameterValues (DazuviVizirProcessor& p)
{
    std::vector<float> values;

    for (auto* param : p.getParameters())
        values.push_back (param->getValue());

    return values;
}

void pumpMessages()
{
    for (int i = 0; i < 100000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {}
}

int litStackButton (DazuviVizirEditor& e)
{
    int lit = -1, count = 0;

    for (int i = 0; i < 3; ++i)
        if (A::stackButton (e, i).getToggleState())
        {
            lit = i;
            ++count;
        }

    return count == 1 ? lit : -1 - count;
}

struct GestureCounter final : juce::AudioProcessorParameter::Listener
{
    int begins = 0;
    int ends = 0;

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
};

struct EditorTest : ::testing::Test
{
    EditorTest()
    {
        processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    void open() { editor = std::make_unique<DazuviVizirEditor> (processor); }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    void play (const juce::AudioBuffer<float>& source)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        for (int start = 0; start + blockSize <= source.getNumSamples(); start += blockSize)
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, source, ch, start, blockSize);

            processor.processBlock (block, midi);
        }
    }

    DazuviVizirProcessor processor;
    std::unique_ptr<DazuviVizirEditor> editor;
};

//==============================================================================
TEST_F (EditorTest, DefaultLayout)
{
    open();
    auto& e = *editor;
    ASSERT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 1180, 660));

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

    for (const auto& c : cases)
        EXPECT_EQ (c.actual, c.expected) << c.what;
}

TEST_F (EditorTest, MinimumSizeKeepsTheFixedZones)
{
    open();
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
    EXPECT_EQ (constrainer->getMinimumWidth(), DazuviVizirEditor::minWidth);
    EXPECT_EQ (constrainer->getMinimumHeight(), DazuviVizirEditor::minHeight);
    EXPECT_EQ (constrainer->getMaximumWidth(), DazuviVizirEditor::maxWidth);
    EXPECT_EQ (constrainer->getMaximumHeight(), DazuviVizirEditor::maxHeight);

    editor->setSize (DazuviVizirEditor::minWidth, DazuviVizirEditor::minHeight);
    std::vector<juce::Rectangle<int>> atMinimum;

    for (auto* child : editor->getChildren())
        atMinimum.push_back (child->getBounds());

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

    EXPECT_EQ ((int) processor.apvts.state["uiW"], DazuviVizirEditor::minWidth);
    EXPECT_EQ ((int) processor.apvts.state["uiH"], DazuviVizirEditor::minHeight);
}

// A/B swaps the settings, not the window: closing and reopening after A/B gives the size the
// window had.
TEST_F (EditorTest, AbKeepsTheLiveWindowSize)
{
    open();
    editor->setSize (1400, 800);
    A::abButton (*editor).onClick(); // slot B now holds the state with 1400 x 800
    editor->setSize (1200, 700);
    A::abButton (*editor).onClick(); // back to A: the stored state said 1400 x 800
    ASSERT_FALSE (processor.isB);
    editor->setSize (1250, 720);
    A::abButton (*editor).onClick();
    ASSERT_TRUE (processor.isB);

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

                    for (size_t j = i + 1; j < axisLabels.size(); ++j)
                        EXPECT_FALSE (overlap (axisLabels[i], axisLabels[j])) << axisHz[i] << " vs " << axisHz[j];
                }

                // Crossover labels: inside the view, beside their own line, clear of the other line
                // and label, of the lane headers (on/off button, name) and of every gain text.
                for (int index = 0; index < 2; ++index)
                {
                    const auto label = crossoverLabels[(size_t) index];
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
                    const juce::Rectangle<float> zeroLine (x0 + 0.28f * L, (float) view.zeroLineY(), 0.44f * L, 1.0f);
                    const auto bar = view.gainBarBounds (band, gain);

                    EXPECT_FALSE (overlap (text, zeroLine)) << "gain text " << band << " vs the zero line";

                    if (! bar.isEmpty())
                    {
                        EXPECT_FALSE (overlap (text, bar.expanded (3.0f))) << "gain text " << band << " vs its bar";
                    }

                    EXPECT_GE (text.getX(), x0) << band;
                    EXPECT_LE (text.getRight(), x0 + L) << band;

                    for (const auto& knob : knobs)
                        EXPECT_FALSE (overlap (text, knob)) << "gain text " << band << " vs a knob";

                    for (const auto& axis : axisLabels)
                        EXPECT_FALSE (overlap (text, axis)) << "gain text " << band << " vs a frequency label";
                }

                // The footer link ends clear of the corner resizer.
                juce::Component* resizer = nullptr;

                for (auto* child : e.getChildren())
                    if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
                        resizer = child;

                ASSERT_NE (resizer, nullptr);
                EXPECT_FALSE (A::linkButton (e).getBounds().intersects (resizer->getBounds())) << "link vs resizer";
            }
}

//==============================================================================
juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             p,
             mods,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &c,
             &c,
             now,
             p,
             now,
             1,
             false };
}

void forEachDescendant (juce::Component& c, const std::function<void (juce::Component&)>& f)
{
    for (auto* child : c.getChildren())
    {
        f (*child);
        forEachDescendant (*child, f);
    }
}

// Inside a host's plug-in window a menu in a window of its own may never show: the preset menu
// is a child of the editor, below the PRESETS button, with one item per preset.
TEST_F (EditorTest, PresetMenuOpensInsideTheEditor)
{
    open();
    const auto options = editor->presetMenuOptions();
    EXPECT_EQ (options.getParentComponent(), editor.get());
    EXPECT_EQ (options.getTargetComponent(), &A::presetsButton (*editor));

    // Showing it needs a display (the framework places menus by the screen's area): under a
    // virtual display the menu opens as the editor's child.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display: the menu itself was not opened";

    A::presetsButton (*editor).onClick();
    pumpMessages();

    juce::Component* menu = nullptr;

    for (auto* child : editor->getChildren())
        if (child->getName() == "menu")
            menu = child;

    ASSERT_NE (menu, nullptr);
    EXPECT_TRUE (menu->isVisible());
    EXPECT_TRUE (editor->getLocalBounds().contains (menu->getBounds()));
    EXPECT_GE (menu->getY(), A::presetsButton (*editor).getBottom() - 1);
    // Drawn in the editor's colours, not the framework's defaults.
    EXPECT_EQ (&menu->getLookAndFeel(), &editor->getLookAndFeel());
    EXPECT_EQ (menu->findColour (juce::PopupMenu::backgroundColourId), theme::panelUp);

    int items = 0;
    forEachDescendant (
        *menu, [&] (juce::Component& c) { items += c.getTitle().isNotEmpty() || c.getName().isNotEmpty() ? 0 : 1; });
    EXPECT_GE (items, DazuviVizirEditor::presetNames().size());

    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages();
}

// A click never takes the keyboard focus from the host (only Tab or typing into a text field
// does), and the keys the editor has no use for go on to the host.
TEST_F (EditorTest, ClicksLeaveTheKeyboardToTheHost)
{
    open();
    EXPECT_FALSE (editor->getMouseClickGrabsKeyboardFocus());
    EXPECT_FALSE (editor->getWantsKeyboardFocus());
    int checked = 0;

    forEachDescendant (*editor, [&] (juce::Component& c) {
        if (dynamic_cast<juce::TextEditor*> (&c) == nullptr)
        {
            EXPECT_FALSE (c.getMouseClickGrabsKeyboardFocus()) << typeid (c).name() << " \"" << c.getTitle() << "\"";
            ++checked;
        }
    });

    EXPECT_GT (checked, 40);

    const juce::KeyPress unused[] { juce::KeyPress (juce::KeyPress::spaceKey), juce::KeyPress ('a'),
                                    juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0),
                                    juce::KeyPress (juce::KeyPress::homeKey) };

    for (const auto& key : unused)
    {
        EXPECT_FALSE (editor->keyPressed (key)) << key.getTextDescription();
        EXPECT_FALSE (A::knob (*editor, 0).slider.keyPressed (key)) << key.getTextDescription();
        EXPECT_FALSE (A::bandView (*editor).crossoverHandle (0).keyPressed (key)) << key.getTextDescription();
    }
}

// Runs the message loop until `done` holds, for at most `milliseconds`: round trips through
// the display server (focus changes, events between windows) take a few steps.
bool pumpUntil (const std::function<bool()>& done, int milliseconds = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (! done() && juce::Time::getMillisecondCounter() < end)
    {
        pumpMessages();
        juce::Thread::sleep (5);
    }

    return done();
}

bool hasFocusInside (juce::Component& parent)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return focused != nullptr && parent.isParentOf (focused);
}

// Gives a window on the desktop the system's keyboard focus and lets the framework handle the
// focus-in event that follows. False when the window never gets the focus.
bool focusWindow (juce::ComponentPeer& peer)
{
    const auto focused = pumpUntil ([&] {
        peer.grabFocus();
        return peer.isFocused();
    });
    pumpUntil ([] { return false; }, 100); // the window's focus-in event
    return focused;
}

// The plug-in window's top level, holding the editor as a host's wrapper does, on the desktop
// (inside `parent`, a host's native window, when given) and focused. Null when it cannot be.
juce::ComponentPeer* showFocused (juce::Component& window, juce::Component& editor, void* parent = nullptr)
{
    window.setSize (editor.getWidth(), editor.getHeight());
    window.addAndMakeVisible (editor);
    window.addToDesktop (0, parent);
    window.setVisible (true);
    auto* peer = window.getPeer();
    return peer != nullptr && focusWindow (*peer) ? peer : nullptr;
}

// A host's window that the plug-in window is embedded in; it records the keys it receives.
struct HostWindow final : juce::Component
{
    HostWindow()
    {
        setSize (1300, 800);
        setWantsKeyboardFocus (true);
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        keys.add (key);
        return true;
    }

    juce::Array<juce::KeyPress> keys;
};

// A click gives the plug-in's window the system's keyboard focus, and the framework then
// focuses the first control it finds: none of the editor's is found that way, so the click marks
// no control and leaves the keys to the host. Tab (or Shift-Tab) enters the controls.
TEST_F (EditorTest, WindowFocusLeavesTheControlsToTab)
{
    open();

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display: the window's focus was not checked";

    juce::Component window;
    auto* peer = showFocused (window, *editor);
    ASSERT_NE (peer, nullptr);
    EXPECT_FALSE (hasFocusInside (*editor)) << juce::Component::getCurrentlyFocusedComponent()->getTitle();

    const juce::KeyPress tab (juce::KeyPress::tabKey),
        shiftTab (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);
    EXPECT_TRUE (peer->handleKeyPress (tab));
    EXPECT_TRUE (A::presetsButton (*editor).hasKeyboardFocus (false));
    EXPECT_TRUE (peer->handleKeyPress (tab));
    EXPECT_TRUE (A::abButton (*editor).hasKeyboardFocus (false));

    juce::Component::unfocusAllComponents();
    EXPECT_TRUE (peer->handleKeyPress (shiftTab));
    EXPECT_TRUE (A::linkButton (*editor).hasKeyboardFocus (false));

    // A click in the editor takes the focus off the control Tab left it on.
    const auto inView = A::bandView (*editor).getBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime().toMilliseconds();
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    using Source = juce::MouseInputSource;
    peer->handleMouseEvent (Source::InputSourceType::mouse, inView, left, Source::defaultPressure,
                            Source::defaultOrientation, now);
    peer->handleMouseEvent (Source::InputSourceType::mouse, inView, {}, Source::defaultPressure,
                            Source::defaultOrientation, now + 10);
    EXPECT_FALSE (hasFocusInside (*editor));

    // A window of its own (the Standalone app) has no host to hand other keys to.
    juce::Component::unfocusAllComponents();
    EXPECT_FALSE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey)));

    window.removeChildComponent (editor.get());
}

// In a host's window, a key no control of the editor uses (space for the host's transport) goes
// back to the host's window.
TEST_F (EditorTest, UnusedKeysGoBackToTheHostWindow)
{
    open();

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display: no host window to hand keys to";

    HostWindow host;
    host.addToDesktop (0);
    host.setVisible (true);
    ASSERT_NE (host.getPeer(), nullptr);
    // A host's window is managed by the window manager long before a plug-in opens in it; a window
    // just made is not yet, and keys handed to it would go to the manager's frame instead.
    ASSERT_TRUE (focusWindow (*host.getPeer()));

    juce::Component window;
    auto* peer = showFocused (window, *editor, host.getPeer()->getNativeHandle());
    ASSERT_NE (peer, nullptr);

    for (const auto& key :
         { juce::KeyPress (juce::KeyPress::spaceKey), juce::KeyPress ('z'), juce::KeyPress (juce::KeyPress::homeKey) })
    {
        host.keys.clear();
        EXPECT_TRUE (peer->handleKeyPress (key)) << key.getTextDescription();
        EXPECT_TRUE (pumpUntil ([&] { return ! host.keys.isEmpty(); })) << key.getTextDescription();
        EXPECT_EQ (host.keys.size(), 1) << key.getTextDescription();
        EXPECT_EQ (host.keys.getFirst().getTextDescription(), key.getTextDescription());
    }

    // Where the host's toolkit puts the focus it is handed is its own choice: this stand-in, a
    // window of the framework's, hands it straight back to the embedded window it last focused,
    // where a real host (GTK's, in Ardour) keeps it. tests/ardour/gui-check shows that in Ardour.

    window.removeChildComponent (editor.get());
}

// What one call asks the editor to repaint, collected as its window would collect it.
juce::RectangleList<int> repaintsOf (juce::Component& editor, const std::function<void()>& action)
{
    juce::RectangleList<int> region;
    editor.setCachedComponentImage (new editorsnapshot::RepaintRecorder (region));
    region.clear(); // installing the recorder asked for a repaint of everything
    action();
    editor.setCachedComponentImage (nullptr);
    return region;
}

// A host may hide the window it embeds the editor in and keep the editor (Ardour closes a VST3's
// window so): the editor's own window stays mapped, and the framework still counts it as showing.
// While the editor cannot be seen, its display clock analyses nothing and asks for no repaint; the
// first tick once it shows again brings the display to where it would have been.
TEST_F (EditorTest, HiddenEditorDoesNothingAndCatchesUpWhenShownAgain)
{
    open();

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display: no window to hide";

    HostWindow host;
    host.addToDesktop (0);
    host.setVisible (true);
    ASSERT_NE (host.getPeer(), nullptr);

    juce::Component window; // the plug-in's window, inside the host's
    window.setSize (editor->getWidth(), editor->getHeight());
    window.addAndMakeVisible (*editor);
    window.addToDesktop (0, host.getPeer()->getNativeHandle());
    window.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return onscreen::isShowing (*editor); }));

    juce::AudioBuffer<float> music (2, 1600 * 30);
    testsignals::fillMusicLike (music, sampleRate);
    juce::AudioBuffer<float> sine (2, 1600);
    juce::MidiBuffer midi;
    auto& spectrum = A::spectrum (*editor);
    auto& meter = A::meter (*editor);

    // The same analysis and meter, brought along on every tick whatever the window does.
    auto reference = std::make_unique<SpectrumEngine>();
    OutMeter referenceMeter;

    const auto tick = [&] (const juce::AudioBuffer<float>& audio, int start) {
        juce::AudioBuffer<float> block (2, 1600);

        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, audio, ch, start, 1600);

        processor.processBlock (block, midi);
        reference->update (processor.ring, processor.currentSampleRate);
        referenceMeter.advance (processor.outPeakL.load(), processor.outPeakR.load());
        return repaintsOf (*editor, [&] { A::clockTick (*editor); });
    };

    for (int t = 0; t < 30; ++t)
        EXPECT_FALSE (tick (music, t * 1600).isEmpty()) << "shown, tick " << t;

    // Hidden: the host's window goes; the plug-in's own stays mapped inside it.
    host.setVisible (false);
    ASSERT_TRUE (pumpUntil ([&] { return ! onscreen::isShowing (*editor); }));
    EXPECT_TRUE (editor->isShowing());

    const auto bins = std::vector<float> (std::begin (spectrum.bins), std::end (spectrum.bins));
    const auto levels = meter.shownFractions();

    // Three seconds of a steady tone, which the analysis would take a while to settle on.
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < sine.getNumSamples(); ++n)
            sine.setSample (ch, n,
                            0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * n / sampleRate));

    for (int t = 0; t < 90; ++t)
        EXPECT_TRUE (tick (sine, 0).isEmpty()) << "hidden, tick " << t;

    EXPECT_EQ (std::vector<float> (std::begin (spectrum.bins), std::end (spectrum.bins)), bins)
        << "analysed while hidden";
    EXPECT_EQ (meter.shownFractions(), levels);

    // The display the editor left was far from where the tone has taken the analysis by now.
    float largestGap = 0.0f;

    for (int i = 0; i < SpectrumEngine::kSpectrumPoints; ++i)
        largestGap = juce::jmax (largestGap, std::abs (bins[(size_t) i] - reference->bins[i]));

    EXPECT_GT (largestGap, 20.0f);

    // Shown again: the first tick repaints and catches up in one step.
    host.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return onscreen::isShowing (*editor); }));
    EXPECT_FALSE (tick (sine, 0).isEmpty());

    for (int i = 0; i < SpectrumEngine::kSpectrumPoints; ++i)
        EXPECT_NEAR (spectrum.bins[i], reference->bins[i], 0.01f) << "point " << i;

    EXPECT_NEAR (spectrum.lowActivity, reference->lowActivity, 1.0e-4f);
    EXPECT_NEAR (spectrum.midActivity, reference->midActivity, 1.0e-4f);
    EXPECT_NEAR (spectrum.highActivity, reference->highActivity, 1.0e-4f);

    // The hold marks may differ by what the peaks of the missed ticks would have added to them,
    // here a thousandth of the meter's height (a tenth of a pixel).
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR (meter.shownFractions()[i], referenceMeter.shownFractions()[i], 1.0e-3f) << i;

    window.removeChildComponent (editor.get());
}

// In silence, once the analysis and the meter have fallen to rest, a tick repaints the logo and
// the core visualiser, which keep turning, and nothing else.
TEST_F (EditorTest, SilenceRepaintsOnlyTheLogoAndTheVisualiser)
{
    open();
    editor->setVisible (true); // as in a window: its children's repaint requests reach it

    juce::AudioBuffer<float> music (2, (int) sampleRate);
    testsignals::fillMusicLike (music, sampleRate);
    juce::AudioBuffer<float> block (2, 1600);
    juce::MidiBuffer midi;

    const auto tick = [&] (bool loud, int t) {
        for (int ch = 0; ch < 2; ++ch)
            if (loud)
                block.copyFrom (ch, 0, music, ch, (t * 1600) % (music.getNumSamples() - 1600), 1600);
            else
                block.clear (ch, 0, 1600);

        processor.processBlock (block, midi);
        return repaintsOf (*editor, [&] { editor->timerCallback(); });
    };

    for (int t = 0; t < 30; ++t)
        tick (true, t);

    // The spectrum falls to rest within seconds, the meter's hold marks below its floor in under
    // a minute.
    for (int t = 0; t < 30 * 60; ++t)
        tick (false, t);

    const auto region = tick (false, 0);
    const auto logo = A::headerArea (*editor).withWidth (400);
    const auto viz = A::coreViz (*editor).getBoundsInParent();
    juce::RectangleList<int> outside (region);
    outside.subtract (logo);
    outside.subtract (viz);

    EXPECT_TRUE (region.intersects (logo));
    EXPECT_TRUE (region.intersects (viz));
    EXPECT_TRUE (outside.isEmpty()) << outside.getBounds().toString();
}

// What a screen reader finds for each control: a unique title, a role, and the value text.
TEST_F (EditorTest, AccessibleTitlesRolesAndValues)
{
    open();
    setPlain (processor, "stack", 1.0f);
    setPlain (processor, "M_on", 0.0f);
    editor->timerCallback();
    auto& view = A::bandView (*editor);
    using R = juce::AccessibilityRole;

    const struct
    {
        juce::Component* control;
        const char* title;
        R role;
        const char* value;
    } cases[] {
        { &A::presetsButton (*editor), "Factory Presets", R::button, nullptr },
        { &A::abButton (*editor), "A/B Snapshot", R::button, nullptr },
        { &A::copyButton (*editor), "Copy to Other Slot", R::button, nullptr },
        { &A::powerButton (*editor), "Effect On", R::button, "On" },
        { &view.crossoverHandle (0), "Crossover Low", R::slider, "88.3 Hz" },
        { &view.crossoverHandle (1), "Crossover High", R::slider, "2.50 kHz" },
        { &view.onButton (0), "Low Band On", R::button, "On" },
        { &view.onButton (1), "Mid Band On", R::button, "Off" },
        { &view.knob (0, 0).slider, "Low Upward", R::slider, "100 %" },
        { &view.knob (1, 1).slider, "Mid Downward", R::slider, "100 %" },
        { &view.knob (2, 2).slider, "High Gain", R::slider, "0.0 dB" },
        { &A::knob (*editor, 0).slider, "Depth", R::slider, "100 %" },
        { &A::knob (*editor, 1).slider, "Time", R::slider, "100 %" },
        { &A::knob (*editor, 2).slider, "Input Gain", R::slider, "0.0 dB" },
        { &A::knob (*editor, 3).slider, "Output Gain", R::slider, "0.0 dB" },
        { &A::knob (*editor, 4).slider, "Mix", R::slider, "100 %" },
        { &A::stackButton (*editor, 0), "Stage x1", R::radioButton, "Off" },
        { &A::stackButton (*editor, 1), "Stage x2", R::radioButton, "On" },
        { &A::stackButton (*editor, 2), "Stage x3", R::radioButton, "Off" },
        { &A::clipButton (*editor), "Soft Clip", R::button, "Off" },
    };

    // The titles are the components' own.
    for (const auto& c : cases)
        EXPECT_EQ (c.control->getTitle(), c.title);

    // Every control Tab reaches has a title of its own.
    juce::StringArray titles;

    for (auto* c : editor->createKeyboardFocusTraverser()->getAllComponents (editor.get()))
        titles.add (c->getTitle());

    EXPECT_EQ (titles.size(), 28);
    auto unique = titles;
    unique.removeDuplicates (false);
    unique.removeEmptyStrings();
    EXPECT_EQ (unique.size(), titles.size()) << titles.joinIntoString (", ");

    // The framework builds accessibility handlers only for a component in a window on screen
    // (under a virtual display, run a window manager too: without one the window cannot open).
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display: roles and value texts were not checked";

    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);

    for (const auto& c : cases)
    {
        auto* handler = c.control->getAccessibilityHandler();
        ASSERT_NE (handler, nullptr) << c.title;
        EXPECT_EQ (handler->getTitle(), c.title);
        EXPECT_EQ (handler->getRole(), c.role) << c.title;

        if (c.value != nullptr)
        {
            ASSERT_NE (handler->getValueInterface(), nullptr) << c.title;
            EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), c.value) << c.title;
        }
    }

    // The selected stage reads as checked, the others not; the switches are checkable buttons
    // (the framework's role for a toggling button) that read as checked while on.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (A::stackButton (*editor, i).getAccessibilityHandler()->getCurrentState().isChecked(), i == 1) << i;

    for (auto [control, checked] : { std::pair<juce::Component*, bool> { &A::powerButton (*editor), true },
                                     { &view.onButton (0), true },
                                     { &view.onButton (1), false },
                                     { &A::clipButton (*editor), false } })
    {
        const auto state = control->getAccessibilityHandler()->getCurrentState();
        EXPECT_TRUE (state.isCheckable()) << control->getTitle();
        EXPECT_EQ (state.isChecked(), checked) << control->getTitle();
    }

    editor->removeFromDesktop();
}

// Tab visits every control once, header first, then the crossovers, each lane, the global
// knobs, the stages, CLIP and the link.
TEST_F (EditorTest, TabOrder)
{
    open();
    const auto order = editor->createKeyboardFocusTraverser()->getAllComponents (editor.get());
    juce::StringArray titles;

    for (auto* c : order)
        titles.add (c->getTitle());

    EXPECT_EQ (titles.joinIntoString (", "),
               "Factory Presets, A/B Snapshot, Copy to Other Slot, Effect On, Crossover Low, Crossover High, "
               "Low Band On, Low Upward, Low Downward, Low Gain, Mid Band On, Mid Upward, Mid Downward, Mid Gain, "
               "High Band On, High Upward, High Downward, High Gain, Depth, Time, Input Gain, Output Gain, Mix, "
               "Stage x1, Stage x2, Stage x3, Soft Clip, Website");
}

// Arrow keys move a knob by a hundredth of its travel (Shift: a thousandth, at least one step),
// each press one gesture; Space or Return on a focused button presses it; arrows move a focused
// crossover likewise.
TEST_F (EditorTest, KeysOnFocusedControls)
{
    open();
    auto& depth = A::knob (*editor, 0).slider; // 0 … 200 %, linear, step 0.1
    auto* param = processor.apvts.getParameter ("depth");
    GestureCounter gestures;
    param->addListener (&gestures);

    const struct
    {
        int key;
        bool shift;
        float expected;
    } cases[] {
        { juce::KeyPress::upKey, false, 102.0f },   { juce::KeyPress::rightKey, false, 104.0f },
        { juce::KeyPress::downKey, true, 103.8f },  { juce::KeyPress::leftKey, true, 103.6f },
        { juce::KeyPress::leftKey, false, 101.6f },
    };

    for (const auto& c : cases)
    {
        EXPECT_TRUE (depth.keyPressed (juce::KeyPress (c.key, c.shift ? juce::ModifierKeys::shiftModifier : 0, 0)));
        EXPECT_NEAR (plain (processor, "depth"), c.expected, 1.0e-3f);
    }

    EXPECT_EQ (gestures.begins, 5);
    EXPECT_EQ (gestures.ends, 5);
    param->removeListener (&gestures);

    // The smallest step still moves a knob whose fine step is below the parameter's interval.
    auto& gain = A::bandView (*editor).knob (0, 2).slider; // -12 … 12 dB, step 0.01
    EXPECT_TRUE (gain.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_NEAR (plain (processor, "L_gain"), 0.02f, 1.0e-4f);

    // Space (the editor's key listener on every button) and Return (the framework's) press buttons.
    ASSERT_EQ (plain (processor, "stack"), 0.0f);
    EXPECT_TRUE (A::pressSpace (*editor, A::stackButton (*editor, 2)));
    pumpMessages();
    EXPECT_EQ (plain (processor, "stack"), 2.0f);
    EXPECT_FALSE (A::pressSpace (*editor, A::knob (*editor, 0).slider)); // not a button: on to the host

    const bool clipBefore = plain (processor, "clip") > 0.5f;
    EXPECT_TRUE (static_cast<juce::Component&> (A::clipButton (*editor))
                     .keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    pumpMessages();
    EXPECT_NE (plain (processor, "clip") > 0.5f, clipBefore);

    // Crossover: arrows nudge, Return opens the typed entry.
    auto& handle = A::bandView (*editor).crossoverHandle (1);
    const auto xhi = processor.apvts.getParameter ("xhi")->getValue();
    EXPECT_TRUE (handle.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_NEAR (processor.apvts.getParameter ("xhi")->getValue(), xhi + 0.01f, 1.0e-4f);
    EXPECT_TRUE (handle.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (A::bandView (*editor).crossoverEditor().isVisible());
}

// Shift while dragging a knob moves it at a tenth of the speed, without a jump when Shift comes
// and goes.
TEST_F (EditorTest, ShiftDragMovesAKnobFinely)
{
    open();
    auto& slider = A::knob (*editor, 0).slider; // depth 0 … 200 %, 250 px for the whole travel
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    const juce::Point<float> start (39.0f, 40.0f);

    slider.mouseDown (mouseEvent (slider, start));
    slider.mouseDrag (mouseEvent (slider, start.translated (0.0f, -25.0f)));
    EXPECT_NEAR (plain (processor, "depth"), 120.0f, 0.2f); // 25 px = a tenth of the travel
    slider.mouseDrag (mouseEvent (slider, start.translated (0.0f, -75.0f), shift));
    EXPECT_NEAR (plain (processor, "depth"), 124.0f, 0.2f); // 50 px more, at a tenth
    slider.mouseDrag (mouseEvent (slider, start.translated (0.0f, -75.0f)));
    EXPECT_NEAR (plain (processor, "depth"), 124.0f, 0.2f); // Shift released: no jump
    slider.mouseDrag (mouseEvent (slider, start.translated (0.0f, -100.0f)));
    EXPECT_NEAR (plain (processor, "depth"), 144.0f, 0.2f);
    slider.mouseUp (mouseEvent (slider, start.translated (0.0f, -100.0f)));
}

// A right-click on a knob or a crossover line asks the host for its menu of that parameter and
// shows it at the pointer; without a host menu the right-click does nothing else.
TEST_F (EditorTest, RightClickOpensTheHostsParameterMenu)
{
    struct Menu final : juce::HostProvidedContextMenu
    {
        std::vector<juce::Point<int>>* shown;
        explicit Menu (std::vector<juce::Point<int>>& s) : shown (&s) {}
        juce::PopupMenu getEquivalentPopupMenu() const override { return {}; }
        void showNativeMenu (juce::Point<int> p) const override { shown->push_back (p); }
    };

    struct Host final : juce::AudioProcessorEditorHostContext
    {
        mutable std::vector<const juce::AudioProcessorParameter*> asked;
        mutable std::vector<juce::Point<int>> shown;
        std::unique_ptr<juce::HostProvidedContextMenu>
            getContextMenuForParameter (const juce::AudioProcessorParameter* p) const override
        {
            asked.push_back (p);
            return std::make_unique<Menu> (shown);
        }
    };

    open();
    Host host;
    editor->setHostContext (&host);
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

    auto& mix = A::knob (*editor, 4).slider;
    const auto before = plain (processor, "mix");
    mix.mouseDown (mouseEvent (mix, { 30.0f, 30.0f }, right));
    mix.mouseDrag (mouseEvent (mix, { 30.0f, 0.0f }, right));
    mix.mouseUp (mouseEvent (mix, { 30.0f, 0.0f }, right));
    EXPECT_EQ (plain (processor, "mix"), before) << "a right-button drag opens the menu, it does not turn the knob";
    ASSERT_EQ (host.asked.size(), 1u);
    EXPECT_EQ (host.asked[0], processor.apvts.getParameter ("mix"));
    ASSERT_EQ (host.shown.size(), 1u);
    EXPECT_EQ (host.shown[0], editor->getLocalPoint (&mix, juce::Point<int> (30, 30)));

    auto& view = A::bandView (*editor);
    const auto x = BandView::frequencyToX (plain (processor, "xlo"), view.getWidth());
    view.mouseDown (mouseEvent (view, { x + 2.0f, 100.0f }, right));
    view.mouseUp (mouseEvent (view, { x + 2.0f, 100.0f }, right));
    ASSERT_EQ (host.asked.size(), 2u);
    EXPECT_EQ (host.asked[1], processor.apvts.getParameter ("xlo"));
    EXPECT_EQ (view.draggedCrossover(), -1);

    editor->setHostContext (nullptr);
}

// Each timer tick repaints only what may change: a window that repaints just the regions the
// editor asks for shows, tick after tick, exactly the picture of a full repaint. The picture is
// built up from those small repaints alone and compared, after every step, with a full repaint,
// and now and then with a fresh one that redraws every cached image too, so that a pixel left
// stale by a tick or by a cached image fails. With music playing, knobs moved by the host with
// and without a tick, a crossover moved by the host and hovered, bands switched off and on, at
// the smallest, the default and the largest size.
TEST_F (EditorTest, SmallRepaintsGiveTheSamePictureAsFullOnes)
{
    open();
    editor->setVisible (true);
    auto& view = A::bandView (*editor);

    juce::AudioBuffer<float> music (2, (int) sampleRate * 3);
    testsignals::fillMusicLike (music, sampleRate);
    int position = 0;

    // What an action asks to repaint, collected as a window would.
    auto collect = [this] (const std::function<void()>& action) {
        juce::RectangleList<int> region;
        editor->setCachedComponentImage (new editorsnapshot::RepaintRecorder (region));
        region.clear(); // installing the recorder asked for a repaint of everything
        action();
        editor->setCachedComponentImage (nullptr);
        return region;
    };

    auto paint = [this] (juce::Image& image, const juce::RectangleList<int>* region) {
        juce::Graphics g (image);

        if (region != nullptr)
            g.reduceClipRegion (*region);

        editor->paintEntireComponent (g, true);
    };

    // Every component's cached image drawn anew, then everything painted.
    auto paintFresh = [this, &paint] (juce::Image& image) {
        forEachDescendant (*editor, [] (juce::Component& c) {
            if (auto* cached = c.getCachedComponentImage())
                cached->invalidateAll();
        });
        paint (image, nullptr);
    };

    auto differences = [] (const juce::Image& a, const juce::Image& b) {
        int count = 0;
        juce::Point<int> first;
        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < a.getHeight(); ++y)
            if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride))
                != 0)
                for (int x = 0; x < a.getWidth(); ++x)
                    if (da.getPixelColour (x, y) != db.getPixelColour (x, y) && count++ == 0)
                        first = { x, y };

        return count == 0 ? std::string()
                          : std::to_string (count) + " pixels, first at " + first.toString().toStdString();
    };

    for (const auto size :
         { juce::Point<int> (1180, 660), juce::Point<int> (1000, 560), juce::Point<int> (2200, 1400) })
    {
        editor->setSize (size.x, size.y);
        juce::Image partial (juce::Image::RGB, size.x, size.y, true, juce::SoftwareImageType());
        juce::Image full (juce::Image::RGB, size.x, size.y, true, juce::SoftwareImageType());
        paint (partial, nullptr);

        const auto crossoverX = [&] (const char* id) {
            return BandView::frequencyToX (plain (processor, id), view.getWidth());
        };

        // Changes that reach the editor between two ticks, as the host or the mouse makes them.
        const std::map<int, std::function<void()>> betweenTicks {
            { 5, [&] { setPlain (processor, "L_up", 150.0f); } },
            { 15,
              [&] {
            view.mouseMove (mouseEvent (view, { crossoverX ("xhi"), 100.0f }));
             } },
            { 18,
              [&] {
            view.mouseMove (mouseEvent (view, { crossoverX ("xhi") + 40.0f, 100.0f }));
             } },
            { 25, [&] { setPlain (processor, "H_gain", -6.0f); } }, { 45, [&] { setPlain (processor, "L_on", 0.0f); } },
            { 50, [&] { setPlain (processor, "L_on", 1.0f); } },
            };

        // Changes that come with a tick.
        const std::map<int, std::function<void()>> withTicks {
            { 10, [&] { setPlain (processor, "depth", 150.0f); } },
            { 20, [&] { setPlain (processor, "xhi", 3000.0f); } },
            { 30, [&] { setPlain (processor, "M_on", 0.0f); } },
            { 40, [&] { setPlain (processor, "M_on", 1.0f); } },
        };

        for (int tick = 0; tick < 60; ++tick)
        {
            SCOPED_TRACE ("size " + size.toString().toStdString() + ", tick " + std::to_string (tick));

            if (const auto change = betweenTicks.find (tick); change != betweenTicks.end())
            {
                const auto region = collect (change->second);
                paint (partial, &region);
                paint (full, nullptr);
                ASSERT_EQ (differences (partial, full), "") << "after a change between ticks";
            }

            juce::AudioBuffer<float> block (2, 1600);

            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, music, ch, position, 1600);

            position = (position + 1600) % (music.getNumSamples() - 1600);
            juce::MidiBuffer midi;
            processor.processBlock (block, midi);

            const auto change = withTicks.find (tick);
            const auto region = collect ([&] {
                if (change != withTicks.end())
                    change->second();

                editor->timerCallback();
            });

            paint (partial, &region);
            paint (full, nullptr);
            ASSERT_EQ (differences (partial, full), "");

            if (tick % 20 == 19)
            {
                paintFresh (full);
                ASSERT_EQ (differences (partial, full), "") << "against a fresh paint";
            }

            // And the tick leaves alone what does not move: the header's buttons and credit line,
            // the global controls and the footer (the depth knob moves at tick 10).
            if (tick != 10)
            {
                for (auto* still : std::initializer_list<juce::Component*> {
                         &A::presetsButton (*editor), &A::powerButton (*editor), &A::knob (*editor, 0),
                         &A::clipButton (*editor), &A::linkButton (*editor) })
                {
                    EXPECT_FALSE (region.intersects (still->getBounds())) << still->getTitle();
                }
            }
        }

        for (const auto* id : { "L_up", "H_gain", "depth", "xhi" })
            setPlain (processor, id,
                      processor.apvts.getParameter (id)->convertFrom0to1 (
                          processor.apvts.getParameter (id)->getDefaultValue()));
    }
}

//==============================================================================
TEST_F (EditorTest, EveryLayoutStoresTheWindowSize)
{
    auto& state = processor.apvts.state;
    EXPECT_FALSE (state.hasProperty ("uiW"));

    open();
    EXPECT_EQ (editor->getWidth(), 1180);
    EXPECT_EQ (editor->getHeight(), 660);
    EXPECT_TRUE (state["uiW"].isInt());
    EXPECT_EQ ((int) state["uiW"], 1180);
    EXPECT_EQ ((int) state["uiH"], 660);

    editor->setSize (1500, 800);
    EXPECT_EQ ((int) state["uiW"], 1500);
    EXPECT_EQ ((int) state["uiH"], 800);

    // The size travels with the saved state into a reopened editor of another instance.
    editor.reset();
    const auto block = save();
    DazuviVizirProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());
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
        p.apvts.state.removeProperty ("uiW", nullptr);
        p.apvts.state.removeProperty ("uiH", nullptr);

        if (! c.w.isVoid())
            p.apvts.state.setProperty ("uiW", c.w, nullptr);
        if (! c.h.isVoid())
            p.apvts.state.setProperty ("uiH", c.h, nullptr);

        DazuviVizirEditor e (p);
        EXPECT_EQ (e.getWidth(), c.width) << c.what;
        EXPECT_EQ (e.getHeight(), c.height) << c.what;
        EXPECT_EQ ((int) p.apvts.state["uiW"], c.width) << c.what;
        EXPECT_EQ ((int) p.apvts.state["uiH"], c.height) << c.what;
    }
}

//==============================================================================
TEST_F (EditorTest, StageButtonsFollowTheStackParameterWithinOneTick)
{
    open();
    auto& e = *editor;
    e.timerCallback();
    ASSERT_EQ (litStackButton (e), 0);

    const struct
    {
        const char* what;
        std::function<void()> change;
        int stage;
    } cases[] {
        { "click x2",
          [&] {
        A::stackButton (e, 1).triggerClick();
        pumpMessages();
         },
          1 },
        { "click x3",
          [&] {
        A::stackButton (e, 2).triggerClick();
        pumpMessages();
         },
          2 },
        { "click x1",
          [&] {
        A::stackButton (e, 0).triggerClick();
        pumpMessages();
         },
          0 },
        { "host x2", [&] { setPlain (processor, "stack", 1.0f); }, 1 },
        { "host x1", [&] { setPlain (processor, "stack", 0.0f); }, 0 },
        { "preset Triple Stack", [&] { e.applyPreset (1); }, 2 },
        { "preset Classic Davaz", [&] { e.applyPreset (0); }, 0 },
        };

    for (const auto& c : cases)
    {
        c.change();
        EXPECT_EQ ((int) plain (processor, "stack"), c.stage) << c.what;
        e.timerCallback();
        EXPECT_EQ (litStackButton (e), c.stage) << c.what;
    }
}

TEST_F (EditorTest, StageClickDoesNotToggleTheButtonItself)
{
    open();
    editor->timerCallback();
    A::stackButton (*editor, 0).triggerClick(); // x1 while x1 is already chosen
    pumpMessages();
    editor->timerCallback();
    EXPECT_EQ (litStackButton (*editor), 0);
    EXPECT_FALSE (A::stackButton (*editor, 0).getClickingTogglesState());
}

TEST_F (EditorTest, AbTextFollowsTheLiveSlot)
{
    open();
    auto& ab = A::abButton (*editor);
    EXPECT_EQ (ab.getButtonText(), "A");

    ab.onClick();
    EXPECT_TRUE (processor.isB);
    EXPECT_EQ (ab.getButtonText(), "B"); // at once, not only at the next tick

    ab.onClick();
    EXPECT_FALSE (processor.isB);
    EXPECT_EQ (ab.getButtonText(), "A");

    // A state saved while slot B was live, restored under the open editor.
    DazuviVizirProcessor other;
    setPlain (other, "depth", 150.0f);
    other.toggleAB();
    juce::MemoryBlock block;
    other.getStateInformation (block);

    processor.setStateInformation (block.getData(), (int) block.getSize());
    ASSERT_TRUE (processor.isB);
    editor->timerCallback();
    EXPECT_EQ (ab.getButtonText(), "B");

    // And an editor opened on that processor reads "B" from the start.
    editor.reset();
    open();
    EXPECT_EQ (A::abButton (*editor).getButtonText(), "B");
}

TEST_F (EditorTest, CopyChangesNoParameterAndNoText)
{
    setPlain (processor, "depth", 150.0f);
    setPlain (processor, "stack", 1.0f);
    open();
    editor->timerCallback();

    auto texts = [this] {
        juce::StringArray result;

        for (auto* child : editor->getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child))
                result.add (button->getButtonText() + (button->getToggleState() ? "*" : ""));

        return result;
    };

    const auto valuesBefore = parameterValues (processor);
    const auto textsBefore = texts();

    A::copyButton (*editor).onClick();
    editor->timerCallback();

    EXPECT_EQ (parameterValues (processor), valuesBefore);
    EXPECT_EQ (texts(), textsBefore);
    EXPECT_FALSE (processor.isB);
    EXPECT_TRUE (processor.otherSlot.isValid());
}

TEST_F (EditorTest, PowerButtonIsLitWhilePowerIsOn)
{
    open();
    auto& power = A::powerButton (*editor);
    EXPECT_TRUE (power.getToggleState());
    EXPECT_EQ (power.getTooltip(), "Bypass");

    setPlain (processor, "power", 0.0f);
    EXPECT_FALSE (power.getToggleState());

    // Clicks toggle the button and, through it, the parameter.
    power.triggerClick();
    pumpMessages();
    EXPECT_TRUE (power.getToggleState());
    EXPECT_GT (plain (processor, "power"), 0.5f);
    power.triggerClick();
    pumpMessages();
    EXPECT_FALSE (power.getToggleState());
    EXPECT_LT (plain (processor, "power"), 0.5f);
}

//==============================================================================
TEST_F (EditorTest, LogoPulseAndPhaseFollowTheActivity)
{
    open();
    auto& e = *editor;

    // Silence: no pulse, a slow steady turn.
    e.timerCallback();
    EXPECT_EQ (A::logoPulse (e), 0.0f);
    const auto before = A::logoPhase (e);
    e.timerCallback();
    EXPECT_NEAR (A::logoPhase (e) - before, 0.025f, 1.0e-5f);

    // A loud mid-range tone: a pulse from the mid activity, and a faster turn.
    juce::AudioBuffer<float> tone (2, (int) sampleRate);
    testsignals::fillSine (tone, sampleRate, 1000.0, 0.5f);
    play (tone);

    for (int i = 0; i < 10; ++i)
        e.timerCallback();

    const auto pulse = A::logoPulse (e);
    EXPECT_GT (pulse, 0.05f);
    EXPECT_LE (pulse, 1.0f);

    const auto phase = A::logoPhase (e);
    e.timerCallback();
    const auto expectedPhase = std::fmod (phase + A::logoPulse (e) * 0.12f + 0.025f, juce::MathConstants<float>::twoPi);
    EXPECT_NEAR (A::logoPhase (e), expectedPhase, 1.0e-4f);
}

TEST_F (EditorTest, LogoPhaseStaysWithinOneTurn)
{
    open();
    auto& e = *editor;
    constexpr float twoPi = juce::MathConstants<float>::twoPi;

    // Just below a full turn, and an angle left over from a very long session.
    for (const float start : { twoPi - 0.01f, 1.0e6f })
    {
        A::logoPhase (e) = start;
        e.timerCallback();
        EXPECT_GE (A::logoPhase (e), 0.0f) << start;
        EXPECT_LT (A::logoPhase (e), twoPi) << start;
    }

    // In silence the angle advances 0.025 a tick: 1000 ticks turn it 25 radians, kept modulo 2π.
    A::logoPhase (e) = 0.0f;

    for (int i = 0; i < 1000; ++i)
        e.timerCallback();

    EXPECT_NEAR (A::logoPhase (e), std::fmod (25.0, 2.0 * juce::MathConstants<double>::pi), 2.0e-3);
}

//==============================================================================
// The logo painted alone on a transparent image of the header.
juce::Image paintLogo (DazuviVizirEditor& e, float pulse, float phase)
{
    A::logoPulse (e) = pulse;
    A::logoPhase (e) = phase;
    juce::Image image (juce::Image::ARGB, e.getWidth(), 48, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    A::drawLogo (e, g);
    return image;
}

bool isRed (juce::Colour c) { return c.getAlpha() > 160 && c.getRed() > 150 && c.getRed() > 2 * c.getGreen(); }
bool isGrey (juce::Colour c) { return c.getAlpha() > 100 && std::abs (c.getRed() - c.getGreen()) < 40; }

float textWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

struct LogoMetrics
{
    float w1, w2, w3;
};

LogoMetrics measureLogo()
{
    const auto word = theme::font (19.0f, true).withExtraKerningFactor (0.12f);
    const auto credit = theme::font (10.5f, true).withExtraKerningFactor (0.22f);
    return { textWidth (word, "VOZUZI "), textWidth (word, "VIVUV"), textWidth (credit, "RIDIDED STUDIOS  ") };
}

// Leftmost and rightmost columns in [x0, x1) of rows [y0, y1) with a pixel that matches.
template <typename Predicate>
juce::Range<int> columnsWith (const juce::Image& image, int x0, int x1, int y0, int y1, Predicate matches)
{
    int left = -1, right = -1;

    for (int x = x0; x < x1; ++x)
        for (int y = y0; y < y1; ++y)
            if (matches (image.getPixelAt (x, y)))
            {
                if (left < 0)
                    left = x;
                right = x;
                break;
            }

    return { left, right };
}

TEST_F (EditorTest, WordmarkAndCreditLineSitWhereTheMeasuredWidthsSay)
{
    open();
    const auto image = paintLogo (*editor, 0.0f, 0.0f);
    const auto m = measureLogo();

    // The measured widths keep their trailing spaces: a space-sized gap separates the words.
    ASSERT_GT (m.w1, textWidth (theme::font (19.0f, true).withExtraKerningFactor (0.12f), "VOZUZI") + 3.0f);

    const auto firstWord = columnsWith (
        image, 40, 400, 5, 27, [] (juce::Colour c) { return c.getAlpha() > 160 && isGrey (c) && c.getRed() > 200; });
    const int secondStart = (int) (52.0f + m.w1);
    const int creditStart = (int) (m.w1 + m.w2) + 76;
    // Its gradient ends in the deep red accent.
    const auto secondWord = columnsWith (image, secondStart - 6, creditStart, 5, 27, [] (juce::Colour col) {
        return col.getAlpha() > 160 && col.getRed() > 100 && col.getRed() > 2 * col.getGreen();
    });

    EXPECT_NEAR (firstWord.getStart(), 52, 3);
    EXPECT_LT (firstWord.getEnd(), secondStart - 3);
    EXPECT_NEAR (secondWord.getStart(), secondStart, 3);
    EXPECT_NEAR (secondWord.getEnd(), 52.0f + m.w1 + m.w2, 5);

    // Credit line: "RIDIDED STUDIOS" at c = W + 76, "x  VOVOZAD URED" at c + w3.
    const int c = creditStart;
    const int second = c + (int) m.w3;
    const auto grey = columnsWith (image, c - 20, 1000, 10, 40, isGrey);
    const auto red = columnsWith (image, c, 1000, 10, 40, isRed);

    EXPECT_NEAR (grey.getStart(), c, 2);
    EXPECT_NEAR (red.getStart(), second, 3);
    EXPECT_LT (grey.getEnd(), second - 4) << "a visible gap before the x";
}

TEST_F (EditorTest, LogoGeometryAtNoAndFullPulse)
{
    open();
    const auto m = measureLogo();
    const float W = m.w1 + m.w2;
    constexpr int cy = 24;

    const struct
    {
        float pulse;
        float underline;
        bool glowAt20;
    } cases[] {
        { 0.0f, 0.35f * W, false }, // glow radius 17
        { 1.0f, W, true },          // glow radius 24
    };

    for (const auto& c : cases)
    {
        const auto image = paintLogo (*editor, c.pulse, 0.0f);

        // Underline at y = top + 28, from x = 52 (its start lies under the emblem's glow).
        const auto underline =
            columnsWith (image, 56, 600, 28, 29, [] (juce::Colour col) { return col.getAlpha() > 6; });
        EXPECT_EQ (underline.getStart(), 56) << c.pulse;
        EXPECT_NEAR (underline.getEnd(), 52.0f + c.underline, 2.0f) << c.pulse;

        // The glow disc reaches 20 px from the emblem's centre only at full pulse.
        EXPECT_EQ (image.getPixelAt (30 + 20, cy).getAlpha() > 4, c.glowAt20) << c.pulse;
        EXPECT_EQ (image.getPixelAt (30 - 21, cy).getAlpha() > 4, c.glowAt20) << c.pulse;
    }
}

TEST_F (EditorTest, LogoDependsOnThePhaseOnlyModuloAFullTurn)
{
    open();
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    const auto a = paintLogo (*editor, 0.5f, 0.7f);
    const auto b = paintLogo (*editor, 0.5f, 0.7f + twoPi);
    const auto turned = paintLogo (*editor, 0.5f, 0.7f + twoPi / 6.0f);

    auto difference = [] (const juce::Image& x, const juce::Image& y) {
        int worst = 0;

        for (int py = 0; py < 48; ++py)
            for (int px = 0; px < 60; ++px)
            {
                const auto p = x.getPixelAt (px, py), q = y.getPixelAt (px, py);
                worst = juce::jmax (worst, std::abs (p.getAlpha() - q.getAlpha()), std::abs (p.getRed() - q.getRed()));
            }

        return worst;
    };

    EXPECT_LE (difference (a, b), 3);
    EXPECT_GT (difference (a, turned), 60);
}

//==============================================================================
// Bytes the C heap holds for the program right now.
size_t heapInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

TEST_F (EditorTest, OpeningAndClosingLeaksNothing)
{
    juce::Image canvas (juce::Image::ARGB, 1180, 660, true, juce::SoftwareImageType());

    auto cycle = [&] {
        {
            DazuviVizirEditor e (processor);
            e.timerCallback();
            juce::Graphics g (canvas);
            e.paintEntireComponent (g, true);
        }

        pumpMessages(); // what the editor left in the message queue is released when dispatched
    };

    // Warm-up: font, glyph and typeface caches fill on first use.
    pumpMessages();

    for (int i = 0; i < 5; ++i)
        cycle();

    const auto before = heapInUse();

    for (int i = 0; i < 100; ++i)
        cycle();

    const auto growth = (long long) heapInUse() - (long long) before;

    // One editor with its analyser and child components takes well over 50 kB: a leaked editor
    // per cycle would grow the heap by megabytes.
    std::cout << "heap growth over 100 cycles: " << growth << " bytes\n";
    EXPECT_LT (growth, 256 * 1024) << "heap grew by " << growth << " bytes over 100 cycles";
}

//==============================================================================
TEST (EditorSnapshot, RendersTheWholeEditorAfterMusic)
{
    const auto file = snapshot::testOutputDir().getChildFile ("editor.png");
    ASSERT_TRUE (editorsnapshot::renderEditorPng (file, 1180, 660, -1, nullptr, 3.0));

    const auto image = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1180);
    EXPECT_EQ (image.getHeight(), 660);

    // The meter shows a level after music: some strongly coloured pixels in its body.
    int coloured = 0;

    for (int y = 542; y < 630; ++y)
        for (int x = 1048; x < 1064; ++x)
            if (isRed (image.getPixelAt (x, y)))
                ++coloured;

    EXPECT_GT (coloured, 20);
}
} // namespace
