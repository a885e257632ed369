/*
 * Paints a component offscreen into an image, makes an enlarged copy over an opaque backdrop for
 * people to look at, and saves images as PNG files. The three functions share no state.
 */
#include "Snapshot.h"

namespace snapshot
{
juce::Image render (juce::Component& component, int width, int height, juce::LookAndFeel* lookAndFeel)
{
    if (lookAndFeel != nullptr)
        component.setLookAndFeel (lookAndFeel);

    component.setBounds (0, 0, width, height);

    // Painted with its children by the software renderer; no peer or screen is needed.
    auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);

    // Removing it means the component does not keep using the passed look-and-feel after the call
    // returns.
    if (lookAndFeel != nullptr)
        component.setLookAndFeel (nullptr);

    return image;
}

juce::Image forViewing (const juce::Image& image, juce::Colour backdrop, int scale)
{
    scale = juce::jmax (1, scale);
    // Both sides are kept at least 1, so an empty input still gives a valid image. For example, a
    // 0×0 image at scale 2 gives a 1×1 backdrop.
    juce::Image result (juce::Image::RGB, juce::jmax (1, image.getWidth() * scale),
                        juce::jmax (1, image.getHeight() * scale), false, juce::SoftwareImageType());
    juce::Graphics g (result);
    g.fillAll (backdrop);

    if (image.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed (image, juce::AffineTransform::scale ((float) scale));
    }

    return result;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    if (! file.getParentDirectory().createDirectory())
        return false;

    // FileOutputStream appends to a file that already exists, so the old file is deleted first.
    file.deleteFile();
    juce::FileOutputStream out (file);

    if (! out.openedOk())
        return false;

    juce::PNGImageFormat png;
    return png.writeImageToStream (image, out);
}

} // namespace snapshot
