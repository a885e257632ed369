/*
 * Checks the plug-in's look-and-feel and font helpers against fixed expectations: the colours the
 * look-and-feel reports for standard colour ids, the eight-entry band colour ramp, the button
 * font, font heights, and the faces behind the fonts. Two helpers do the measuring. textWidth lays
 * a text out and reads the right edge of its glyphs, and ink renders it and sums its darkness. The
 * bold, monospace and fitting tests build on those two numbers.
 */
#include "Theme.h"

#include <gtest/gtest.h>

namespace
{
// Lays the text out from x 0 and returns the right edge of the bounding box of all glyphs (-1),
// counting whitespace, so a trailing space adds to the width.
float textWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getRight();
}

// Sum of the coverage of a text drawn in black on white: a measure of how heavy a face looks.
double ink (const juce::Font& font, const juce::String& text)
{
    // Only what lands inside this 200 by 40 image, drawn from x 4 on baseline 28, is counted.
    juce::Image image (juce::Image::RGB, 200, 40, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colours::black);
    g.setFont (font);
    g.drawSingleLineText (text, 4, 28);

    double sum = 0.0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            sum += 1.0 - image.getPixelAt (x, y).getBrightness();

    return sum;
}
} // namespace

TEST (Theme, LookAndFeelColourTable)
{
    VozuziLookAndFeel lnf;

    // Each entry pairs a standard colour id with the colour the look-and-feel must return for it.
    const struct
    {
        int id;
        juce::Colour colour;
    } table[] {
        { juce::Slider::textBoxTextColourId, theme::textDim },
        { juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack },
        { juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack },
        { juce::TextButton::buttonColourId, theme::panelUp },
        { juce::TextButton::buttonOnColourId, juce::Colour (0xFFFF3B30).withAlpha (0.22f) },
        { juce::TextButton::textColourOffId, theme::textDim },
        { juce::TextButton::textColourOnId, juce::Colour (0xFFFF3B30) },
        { juce::PopupMenu::backgroundColourId, theme::panelUp },
        { juce::PopupMenu::textColourId, theme::text },
        { juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xFFD6152E).withAlpha (0.35f) },
        { juce::PopupMenu::highlightedTextColourId, theme::text },
        { juce::Label::textColourId, theme::text },
        { juce::TooltipWindow::backgroundColourId, juce::Colour (0xFF181012) },
    };

    for (const auto& entry : table)
    {
        // Names the failing entry by its id in hex.
        SCOPED_TRACE (juce::String::toHexString (entry.id).toStdString());
        // Comparing the packed ARGB values means a difference in alpha alone also fails.
        EXPECT_EQ (lnf.findColour (entry.id).getARGB(), entry.colour.getARGB());
    }
}

TEST (Theme, BandColoursAreOneFixedRamp)
{
    const juce::uint32 expected[] { 0xFFFFA892, 0xFFFF816D, 0xFFFF5C4C, 0xFFFF372F,
                                    0xFFF62040, 0xFFDD1838, 0xFFC11532, 0xFFA4142E };
    const auto& first = theme::bandColours();
    const auto& second = theme::bandColours();

    // One address for both calls shows that bandColours hands out a reference to a single shared
    // object, not a new ramp each time.
    EXPECT_EQ (&first, &second);

    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ (first[i].getARGB(), expected[i]) << "entry " << i;
}

TEST (Theme, TextButtonsUseElevenUnitBoldWhateverTheirHeight)
{
    VozuziLookAndFeel lnf;
    juce::TextButton button ("PRESETS");

    // Heights 0 and 80 bracket any real button, so the font must not depend on the height at all.
    for (int height : { 0, 11, 22, 26, 80 })
    {
        const auto font = lnf.getTextButtonFont (button, height);
        EXPECT_FLOAT_EQ (font.getHeight(), 11.0f) << "button height " << height;
        // Equality with theme::font (11, true) also covers the face and style, not only the height
        // checked above.
        EXPECT_EQ (font, theme::font (11.0f, true)) << "button height " << height;
    }
}

TEST (Theme, FontsHaveTheRequestedHeight)
{
    for (float height : { 8.5f, 9.5f, 10.0f, 11.0f, 24.0f })
    {
        EXPECT_FLOAT_EQ (theme::font (height, false).getHeight(), height);
        EXPECT_FLOAT_EQ (theme::font (height, true).getHeight(), height);
        EXPECT_FLOAT_EQ (theme::mono (height).getHeight(), height);
    }
}

TEST (Theme, BoldLooksBoldAndMonoIsMonospaced)
{
    // Without "Avenir Next" installed the framework's own fallback would draw both weights alike.
    const auto regular = ink (theme::font (18.0f, false), "DEPTH STACK");
    const auto bold = ink (theme::font (18.0f, true), "DEPTH STACK");
    // Bold must leave more than 12 % more ink than regular on the same text and size.
    EXPECT_GT (bold, regular * 1.12);

    // A proportional stand-in for "Menlo" would make read-outs jitter as their digits change.
    const auto mono = theme::mono (10.0f);
    const auto reference = textWidth (mono, "0000");
    // Without this, a font that measures every text as 0 would pass the equal-width checks below.
    EXPECT_GT (reference, 0.0f);

    // Every string has four characters, including "-.k " with its trailing space, and each must
    // measure within 0.01 px of "0000".
    for (const char* text : { "iiii", "MMMM", "1111", "-.k ", "WWWW" })
        EXPECT_NEAR (textWidth (mono, text), reference, 0.01f) << text;

    const auto sans = theme::font (10.0f, false);
    // The sans face must give clearly different widths for these two strings, which shows that
    // textWidth can tell a proportional face from a monospaced one.
    EXPECT_GT (textWidth (sans, "MMMM"), textWidth (sans, "iiii") * 1.5f);
}

TEST (Theme, FacesComeFromAFamilyThatExists)
{
    // Either the named family is installed and used, or an embedded face is: never a silent
    // substitute chosen by the framework.
    const auto installed = juce::Font::findAllTypefaceNames();

    for (const auto& font : { theme::font (10.0f, false), theme::font (10.0f, true), theme::mono (10.0f) })
    {
        auto typeface = font.getTypefacePtr();
        // ASSERT stops this test here, because the name lookup below would dereference a null
        // typeface.
        ASSERT_NE (typeface, nullptr);
        const auto family = typeface->getName();
        // Each face must belong to one of these four families.
        EXPECT_TRUE (family == "Avenir Next" || family == "Menlo" || family == "Lato" || family == "DejaVu Sans Mono")
            << family;

        // When the system does not list Avenir Next, the face must come from one of the other
        // families.
        if (! installed.contains ("Avenir Next"))
        {
            EXPECT_NE (family, "Avenir Next");
        }
    }
}

TEST (Theme, TextsFitTheirBoxes)
{
    // The caption and lane-name fonts add extra kerning, which widens their texts compared with
    // the plain bold font.
    const auto caption = theme::font (9.5f, true).withExtraKerningFactor (0.16f);
    const auto button = theme::font (11.0f, true);
    const auto laneName = theme::font (11.0f, true).withExtraKerningFactor (0.18f);

    // Widths are the space left for the text: a text button loses an indent on either side
    // (7 px at these heights), a hyperlink 1 px.
    const struct
    {
        juce::Font font;
        const char* text;
        float width;
    } cases[] {
        { caption, "DEPTH", 78.0f },
        { caption, "TIME", 78.0f },
        { caption, "MIX", 78.0f },
        { caption, "DOWN", 54.0f },
        { caption, "GAIN", 54.0f },
        { caption, "STACK", 60.0f },
        { button, "PRESETS", 60.0f },
        { button, "COPY", 34.0f },
        { button, "CLIP", 40.0f },
        { button, "x3", 38.0f },
        { button, "B", 16.0f },
        { laneName, "HIGH", 80.0f },
        { laneName, "LOW", 80.0f },
        { theme::font (10.0f, false), "10k", 32.0f },
        { theme::font (10.0f, false), "www.rididedstudios.example", 198.0f },
        { theme::mono (10.0f), "-24.0", 130.0f },
        { theme::mono (9.5f), "8.00 kHz", 68.0f },
        { theme::mono (9.5f), "88.3 Hz", 68.0f },
        { theme::mono (8.5f), "VOZUZI VIVUV v" VOZUZI_EXPECTED_VERSION, 200.0f },
    };

    // A text passes when its measured right edge is at or within its box width.
    for (const auto& c : cases)
        EXPECT_LE (textWidth (c.font, c.text), c.width) << c.text;
}
