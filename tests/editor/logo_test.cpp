// The logo, the editor's memory over many openings, and a snapshot of the whole editor.
#include "EditorTest.h"

namespace
{
using namespace editortest;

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
