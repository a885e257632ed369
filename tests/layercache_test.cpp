#include "LayerCache.h"
#include "Theme.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
// A component standing for an editor's part: 300 × 120 at (10, 20) inside a 400 × 200 window.
struct Fixture
{
    Fixture()
    {
        window.setBounds (0, 0, 400, 200);
        part.setBounds (10, 20, 300, 120);
        window.addAndMakeVisible (part);
    }

    // Paints `draw` into an RGB image of the window at `scale`, the part's coordinates and clip
    // as a window gives them to the part, under a clip of the given areas (part coordinates; the
    // whole part if none).
    template <typename Draw>
    juce::Image paintAt (float scale, Draw&& draw, const juce::RectangleList<int>& clip = {}) const
    {
        juce::Image image (juce::Image::RGB, juce::roundToInt (400 * scale), juce::roundToInt (200 * scale), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::darkslategrey);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setOrigin (part.getPosition());
        g.reduceClipRegion (part.getLocalBounds()); // as the part's own painting is

        if (! clip.isEmpty())
            g.reduceClipRegion (clip);

        draw (g);
        return image;
    }

    juce::Component window, part;
};

// How two pictures differ: the number of pixels that do, and the largest difference of a channel.
struct Difference
{
    int pixels = 0, largest = 0;
};

// `a` against `b` inside `region` (device pixels; everywhere if empty) and against `outside`
// away from it. The pixels along the region's edges are left out: at a display scale that puts
// the clip's edges between pixels, JUCE 8 covers those partly.
Difference compare (const juce::Image& a, const juce::Image& b, const juce::RectangleList<int>& region = {},
                    juce::Colour outside = {})
{
    Difference d;
    juce::RectangleList<int> inside, near;

    for (const auto& r : region)
    {
        inside.add (r.reduced (1));
        near.add (r.expanded (1));
    }

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto within = region.isEmpty() || inside.containsPoint ({ x, y });

            if (! within && near.containsPoint ({ x, y }))
                continue;

            const auto p = a.getPixelAt (x, y);
            const auto q = within ? b.getPixelAt (x, y) : outside;
            const auto largest = juce::jmax (std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                             std::abs (p.getBlue() - q.getBlue()));

            if (largest > 0)
            {
                ++d.pixels;
                d.largest = juce::jmax (d.largest, largest);
            }
        }

    return d;
}

// The same picture, or one that differs by a level of a channel on a few pixels: a shape or
// glyph drawn at a place moved by whole pixels may land a 256th of a pixel elsewhere after
// rounding (JUCE 8's renderer does so for some), which changes the coverage of an edge pixel by
// a level. Up to one pixel in a thousand.
void expectSamePicture (const Difference& d, int totalPixels, const std::string& what)
{
    EXPECT_LE (d.largest, 1) << what << ": " << d.pixels << " pixels differ";
    EXPECT_LE (d.pixels * 1000, totalPixels) << what;
}

// An opaque background with shapes, a gradient and text: what the editor keeps in its layers.
void drawBackground (juce::Graphics& g)
{
    g.fillAll (theme::panel);
    g.setGradientFill (juce::ColourGradient (theme::accent1.withAlpha (0.3f), 0.0f, 10.0f,
                                             theme::accent3.withAlpha (0.05f), 0.0f, 110.0f, false));
    g.fillRect (0, 0, 300, 120);
    g.setColour (theme::text.withAlpha (0.6f));
    g.drawEllipse (20.5f, 12.3f, 60.0f, 47.0f, 1.3f);
    g.setFont (theme::font (11.0f, true));
    g.drawText ("500 Hz", 100, 40, 80, 14, juce::Justification::centred, true);
}
} // namespace

// An opaque layer copied from its image gives the pixels of drawing it directly, at every display
// scale. Under a clip of a few rectangles it gives the whole drawing's pixels within them and
// touches nothing else. (Drawn directly under such a clip, a shape that runs on past a clip
// rectangle's right edge comes out a shade lighter in its last column: the renderer's way.)
TEST (LayerCache, OpaqueCopyIsTheDrawing)
{
    Fixture f;
    juce::RectangleList<int> clip;
    clip.add ({ 5, 7, 100, 30 });
    clip.add ({ 150, 60, 120, 55 });

    for (const auto scale : { 1.0f, 1.5f, 2.0f })
    {
        SCOPED_TRACE (scale);
        LayerCache layer (f.part, juce::Image::RGB);
        int made = 0;
        const auto viaLayer = [&] (juce::Graphics& g) {
            layer.draw (g, { 0, 0, 300, 120 }, [&] (juce::Graphics& ig) {
                ++made;
                drawBackground (ig);
            });
        };
        const auto direct = [] (juce::Graphics& g) { drawBackground (g); };

        const auto whole = f.paintAt (scale, direct);
        expectSamePicture (compare (f.paintAt (scale, viaLayer), whole), whole.getWidth() * whole.getHeight(), "whole");
        juce::RectangleList<int> devicePixels;

        for (const auto& r : clip)
            devicePixels.add ((r + f.part.getPosition())
                                  .toFloat()
                                  .transformedBy (juce::AffineTransform::scale (scale))
                                  .getSmallestIntegerContainer());

        expectSamePicture (
            compare (f.paintAt (scale, viaLayer, clip), whole, devicePixels, juce::Colours::darkslategrey),
            whole.getWidth() * whole.getHeight(), "under a clip");
        EXPECT_EQ (made, 1) << "drawn once, copied since";
    }
}

// The image is made anew for a new size or a new display scale, and after clear(); a part of the
// same size drawn at another place (by whole pixels) reuses it.
TEST (LayerCache, MadeAnewForANewSizeOrScale)
{
    Fixture f;
    LayerCache layer (f.part, juce::Image::RGB);
    int made = 0;
    const auto paint = [&] (float scale, juce::Rectangle<int> area) {
        f.paintAt (scale, [&] (juce::Graphics& g) {
            layer.draw (g, area, [&] (juce::Graphics& ig) {
                ++made;
                ig.fillAll (juce::Colours::black);
            });
        });
    };

    paint (1.0f, { 0, 0, 100, 50 });
    paint (1.0f, { 30, 20, 100, 50 });
    EXPECT_EQ (made, 1);
    paint (1.0f, { 0, 0, 100, 51 });
    EXPECT_EQ (made, 2);
    paint (2.0f, { 0, 0, 100, 51 });
    EXPECT_EQ (made, 3);
    layer.clear();
    paint (2.0f, { 0, 0, 100, 51 });
    EXPECT_EQ (made, 4);
}

// A text's coverage filled with a colour or a gradient gives the pixels of drawing the text with
// it. The renderer strengthens the edges of glyphs drawn in a bright plain colour (and of no
// others), so the coverage is drawn in the colour it will be filled with, or in black for a
// gradient.
TEST (LayerCache, CoverageFilledGivesTheTextDrawnDirectly)
{
    Fixture f;
    const auto font = theme::font (19.0f, true).withExtraKerningFactor (0.12f);
    const juce::ColourGradient gradient (theme::accent1, 40.0f, 0.0f, theme::accent3, 110.0f, 0.0f, false);

    const struct
    {
        const char* name;
        bool useGradient;
        juce::Colour colour, drawnIn;
    } cases[] {
        { "bright colour, faint", false, theme::accent1.withAlpha (0.2f), theme::accent1 },
        { "bright colour", false, theme::text, theme::text },
        { "gradient", true, {}, juce::Colours::black },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LayerCache layer (f.part, juce::Image::SingleChannel);
        const auto setBrush = [&] (juce::Graphics& g) {
            if (c.useGradient)
                g.setGradientFill (gradient);
            else
                g.setColour (c.colour);
        };

        // Two places, one image.
        for (const auto at : { juce::Point<int> (40, 30), juce::Point<int> (41, 33) })
        {
            const auto text = [&] (juce::Graphics& g) {
                g.setFont (font);
                g.drawText ("VIVUV", at.x, at.y, 400, 22, juce::Justification::centredLeft, true);
            };
            const auto viaLayer = [&] (juce::Graphics& g) {
                setBrush (g);
                layer.fillCoverage (
                    g, { at.x - 2, at.y, 80, 22 },
                    [&] (juce::Graphics& ig) {
                    ig.setColour (c.drawnIn);
                    text (ig);
                    },
                    [&] { text (g); });
            };
            const auto direct = [&] (juce::Graphics& g) {
                setBrush (g);
                text (g);
            };

            const auto expected = f.paintAt (1.0f, direct);
            expectSamePicture (compare (f.paintAt (1.0f, viaLayer), expected),
                               expected.getWidth() * expected.getHeight(), at.toString().toStdString());
        }
    }
}

// Where the image would fall between pixels (a scale of 1.25 puts the part, 10 px from the
// window's edge, at 12.5 device pixels), the part is drawn directly, so the pixels still agree.
TEST (LayerCache, OffThePixelGridItIsDrawnDirectly)
{
    Fixture f;
    LayerCache layer (f.part, juce::Image::RGB);
    int made = 0;
    const auto viaLayer = [&] (juce::Graphics& g) {
        layer.draw (g, { 0, 0, 300, 120 }, [&] (juce::Graphics& ig) {
            ++made;
            drawBackground (ig);
        });
    };

    EXPECT_EQ (
        compare (f.paintAt (1.25f, viaLayer), f.paintAt (1.25f, [] (juce::Graphics& g) { drawBackground (g); })).pixels,
        0);
    EXPECT_EQ (made, 1) << "once, directly";
}
