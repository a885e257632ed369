#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <cstring>

// Helpers for repainting only what changed, with the same pixels as a full repaint (the band
// view's refresh uses them).
namespace partialrepaint
{
// Whether a shown value changed: compared bit for bit, since the same bits draw the same pixels.
inline std::uint32_t bitsOf (float value)
{
    std::uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

inline bool differs (float a, float b) { return bitsOf (a) != bitsOf (b); }

template <size_t size>
bool differ (const std::array<float, size>& a, const std::array<float, size>& b)
{
    for (size_t i = 0; i < size; ++i)
        if (differs (a[i], b[i]))
            return true;

    return false;
}

// How far beyond its box a text's glyphs may colour pixels.
inline constexpr int textMargin = 8;

// Whether a text in `box` can touch the pixels being painted. A text that cannot is left out.
inline bool textMayShow (juce::Graphics& g, juce::Rectangle<int> box)
{
    return g.clipRegionIntersects (box.expanded (textMargin));
}

// Where a shape drawn by drawSmallShape() can colour pixels: its bounds and a margin.
inline juce::Rectangle<int> shapeArea (juce::Rectangle<float> shape)
{
    return shape.getSmallestIntegerContainer().expanded (2);
}

// Draws a small filled shape lying within `shape`, with the same pixels as drawing it under the
// clip as it stands, but at a cost that follows the shape's size: the software renderer
// rasterises a path across the whole bounds of what is being painted and clips it to the
// painted rectangles line by line. The clip is narrowed to the shape's area with a margin
// (nothing is drawn where the shape cannot colour a pixel), unless the narrowed bounds would end
// inside the shape: a path that runs on past the right edge of the bounds comes out a shade
// lighter in their last column, so then the shape is drawn under the clip as it stands.
template <typename Draw>
void drawSmallShape (juce::Graphics& g, juce::Rectangle<float> shape, Draw&& draw)
{
    const auto area = shapeArea (shape);

    if (! g.clipRegionIntersects (area))
        return;

    {
        const juce::Graphics::ScopedSaveState state (g);

        if (g.reduceClipRegion (area) && g.getClipBounds().getRight() == area.getRight())
        {
            draw();
            return;
        }
    }

    draw();
}

// The software renderer rasterises a path only within the bounds of the area being painted, and
// a path that runs on past the right edge of those bounds comes out a shade lighter in their last
// pixel column. For a component with a path across its whole width (the band view's spectrum,
// under its knobs, buttons and lines), every repaint inside it also takes a one-pixel column at
// its right edge over the same rows: the painted bounds then always end where the path ends, and
// a partial repaint draws each pixel exactly as a full one does. Painting itself is left as it
// is. Set it with the component's setCachedComponentImage.
class RightEdgeRepaints final : public juce::CachedComponentImage
{
public:
    explicit RightEdgeRepaints (juce::Component& c) : component (c) {}

    void paint (juce::Graphics& g) override { component.paintEntireComponent (g, false); }

    bool invalidateAll() override { return true; }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        if (area.getRight() < component.getWidth())
            component.repaint (component.getWidth() - 1, area.getY(), 1, area.getHeight());

        return true;
    }

    void releaseResources() override {}

private:
    juce::Component& component;
};
} // namespace partialrepaint
