#include "LayerCache.h"
#include "Theme.h"

#include <gtest/gtest.h>

#include <cstring>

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

// Whether `a` equals `b` inside `region` (device pixels) and `outside` elsewhere.
bool samePixelsIn (const juce::Image& a, const juce::Image& b, const juce::RectangleList<int>& region, juce::Colour outside)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != (region.containsPoint ({ x, y }) ? b.getPixelAt (x, y) : outside))
                return false;

    return true;
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) != 0)
            return false;

    return true;
}

// An opaque background with shapes, a gradient and text: what the editor keeps in its layers.
void drawBackground (juce::Graphics& g)
{
    g.fillAll (theme::panel);
    g.setGradientFill (juce::ColourGradient (theme::accent1.withAlpha (0.3f), 0.0f, 10.0f, theme::accent3.withAlpha (0.05f),
                                             0.0f, 110.0f, false));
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
TEST (LayerCache, OpaqueCopyIsPixelForPixelTheDrawing)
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

        EXPECT_TRUE (samePixels (f.paintAt (scale, viaLayer), f.paintAt (scale, direct)));
        juce::RectangleList<int> devicePixels;

        for (const auto& r : clip)
            devicePixels.add ((r + f.part.getPosition()).toFloat().transformedBy (juce::AffineTransform::scale (scale))
                                  .getSmallestIntegerContainer());

        EXPECT_TRUE (samePixelsIn (f.paintAt (scale, viaLayer, clip), f.paintAt (scale, direct), devicePixels,
                                   juce::Colours::darkslategrey));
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

            EXPECT_TRUE (samePixels (f.paintAt (1.0f, viaLayer), f.paintAt (1.0f, direct))) << at.toString();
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

    EXPECT_TRUE (samePixels (f.paintAt (1.25f, viaLayer), f.paintAt (1.25f, [] (juce::Graphics& g) { drawBackground (g); })));
    EXPECT_EQ (made, 1) << "once, directly";
}
