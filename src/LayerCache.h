#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>

// A part of a component's picture that does not change from one display refresh to the next,
// drawn once into an image at the scale the window paints with and then copied wherever it is
// repainted, as the framework's buffered components are. The image is made anew when the area's
// size or the display scale changes, and after clear(); a part drawn at another place must look
// the same there, moved by whole pixels (a text at whole coordinates, say).
//
// A copy is pixel for pixel what drawing the part directly gives where an opaque image replaces
// the pixels under it, or where a single-channel image of coverage is filled with the current
// colour or gradient (fillCoverage()), as the shapes it holds would be filled. A transparent
// image drawn over other pixels can differ from drawing its shapes there by a level where its
// edges are partly covered. Where the image would not sit on whole pixels (a display scale that
// puts the component between pixels), the part is drawn directly instead.
class LayerCache
{
public:
    LayerCache (juce::Component& owner, juce::Image::PixelFormat format) : component (owner), pixelFormat (format) {}

    // `paint` draws the part in the component's coordinates, onto a cleared image of `area`. What
    // of the image lies within g's clip is then drawn with g as it is (only that much: the
    // renderer's cost of clipping an image follows the image's size).
    template <typename Draw>
    void draw (juce::Graphics& g, juce::Rectangle<int> area, Draw&& paint)
    {
        if (auto* made = prepare (g, area, paint))
            drawVisiblePart (g, *made, area, false);
        else
            paint (g);
    }

    // `paint` draws the part's shapes in an opaque colour; what they cover is then filled with
    // g's current colour or gradient. Without a usable image, `drawDirectly` paints them with g
    // as it is.
    template <typename Draw, typename DrawDirectly>
    void fillCoverage (juce::Graphics& g, juce::Rectangle<int> area, Draw&& paint, DrawDirectly&& drawDirectly)
    {
        if (auto* made = prepare (g, area, paint))
            drawVisiblePart (g, *made, area, true);
        else
            drawDirectly();
    }

    // Makes the image g's fill, for shapes filled next: a shape shows the picture where it covers
    // it, as if the picture were drawn clipped to the shape, at the cost of one fill (no clip
    // region of the shape's size is made). False, with g's fill left as it is, where the image
    // cannot be used.
    template <typename Draw>
    bool setAsFill (juce::Graphics& g, juce::Rectangle<int> area, Draw&& paint)
    {
        auto* made = prepare (g, area, paint);

        if (made == nullptr)
            return false;

        g.setFillType (
            juce::FillType (*made, juce::AffineTransform::scale ((float) area.getWidth() / (float) made->getWidth(),
                                                                 (float) area.getHeight() / (float) made->getHeight())
                                       .translated ((float) area.getX(), (float) area.getY())));
        return true;
    }

    void clear() { image = {}; }

private:
    void drawVisiblePart (juce::Graphics& g, const juce::Image& made, juce::Rectangle<int> area, bool fill) const
    {
        const auto visible = g.getClipBounds().getIntersection (area);

        if (visible.isEmpty())
            return;

        const auto scaleX = (float) made.getWidth() / (float) area.getWidth();
        const auto scaleY = (float) made.getHeight() / (float) area.getHeight();
        const auto pixels = (visible - area.getPosition())
                                .toFloat()
                                .transformedBy (juce::AffineTransform::scale (scaleX, scaleY))
                                .getSmallestIntegerContainer()
                                .getIntersection (made.getBounds());
        const auto placement = juce::AffineTransform::scale (1.0f / scaleX, 1.0f / scaleY)
                                   .translated ((float) area.getX() + (float) pixels.getX() / scaleX,
                                                (float) area.getY() + (float) pixels.getY() / scaleY);

        const juce::Graphics::ScopedSaveState state (g);

        if (! fill)
            g.setOpacity (1.0f);

        g.drawImageTransformed (made.getClippedImage (pixels), placement, fill);
    }

    static bool whole (float value) { return std::abs (value - std::round (value)) < 1.0e-3f; }

    template <typename Draw>
    const juce::Image* prepare (juce::Graphics& g, juce::Rectangle<int> area, Draw& draw)
    {
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto inWindow = component.getTopLevelComponent()->getLocalPoint (&component, area.getPosition());
        const auto pixels = (area.toFloat() * scale);

        if (area.isEmpty() || ! whole ((float) inWindow.x * scale) || ! whole ((float) inWindow.y * scale)
            || ! whole (pixels.getWidth()) || ! whole (pixels.getHeight()))
            return nullptr;

        if (image.isNull() || area.getWidth() != madeFor.x || area.getHeight() != madeFor.y
            || ! std::equal_to<float>() (scale, madeAt))
        {
            image = juce::Image (pixelFormat, juce::roundToInt (pixels.getWidth()),
                                 juce::roundToInt (pixels.getHeight()), true, juce::SoftwareImageType());
            juce::Graphics ig (image);
            ig.addTransform (
                juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()).scaled (scale));
            draw (ig);
            madeFor = { area.getWidth(), area.getHeight() };
            madeAt = scale;
        }

        return &image;
    }

    juce::Component& component;
    const juce::Image::PixelFormat pixelFormat;
    juce::Image image;
    juce::Point<int> madeFor;
    float madeAt = 0.0f;
};
