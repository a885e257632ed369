#include "EditorSnapshot.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "ProcessorHelpers.h"
#include "Snapshot.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <limits>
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
};

namespace
{
using helpers::setPlain;
using A = EditorTestAccess;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

float plain (DazuviVizirProcessor& p, const juce::String& id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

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
    {
    }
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

    const struct { const char* what; juce::Rectangle<int> actual, expected; } cases[] {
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
        { "link", A::linkButton (e).getBounds(), { 968, 642, 200, 18 } },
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
        const struct { juce::Component* button; int right, width; } cases[] {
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

    const struct { const char* what; juce::var w, h; int width, height; } cases[] {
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

    const struct { const char* what; std::function<void()> change; int stage; } cases[] {
        { "click x2", [&] { A::stackButton (e, 1).triggerClick(); pumpMessages(); }, 1 },
        { "click x3", [&] { A::stackButton (e, 2).triggerClick(); pumpMessages(); }, 2 },
        { "click x1", [&] { A::stackButton (e, 0).triggerClick(); pumpMessages(); }, 0 },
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

    auto texts = [this]
    {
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

    const auto firstWord = columnsWith (image, 40, 400, 5, 27, [] (juce::Colour c)
                                        { return c.getAlpha() > 160 && isGrey (c) && c.getRed() > 200; });
    const int secondStart = (int) (52.0f + m.w1);
    const int creditStart = (int) (m.w1 + m.w2) + 76;
    // Its gradient ends in the deep red accent.
    const auto secondWord = columnsWith (image, secondStart - 6, creditStart, 5, 27, [] (juce::Colour col)
                                         { return col.getAlpha() > 160 && col.getRed() > 100 && col.getRed() > 2 * col.getGreen(); });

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

    const struct { float pulse; float underline; bool glowAt20; } cases[] {
        { 0.0f, 0.35f * W, false }, // glow radius 17
        { 1.0f, W, true },          // glow radius 24
    };

    for (const auto& c : cases)
    {
        const auto image = paintLogo (*editor, c.pulse, 0.0f);

        // Underline at y = top + 28, from x = 52 (its start lies under the emblem's glow).
        const auto underline = columnsWith (image, 56, 600, 28, 29, [] (juce::Colour col) { return col.getAlpha() > 6; });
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

    auto difference = [] (const juce::Image& x, const juce::Image& y)
    {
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

    auto cycle = [&]
    {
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
