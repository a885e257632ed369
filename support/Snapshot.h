#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Headless rendering of components for tests, tools and benchmarks: no display is needed, the
// component is painted with the software renderer into an image.
namespace snapshot
{
// Sets the component to width × height (at the origin), installs the look-and-feel if one is
// given, and paints it with its children into an ARGB image. The look-and-feel is removed again
// before returning.
juce::Image render (juce::Component& component, int width, int height, juce::LookAndFeel* lookAndFeel = nullptr);

// Writes the image as a PNG, creating the parent folder. Returns false if it could not be written.
bool writePng (const juce::Image& image, const juce::File& file);

// The folder that tests write their pictures to: $VOZUZI_TEST_OUTPUT_DIR, else the compile-time
// VOZUZI_TEST_OUTPUT_DIR of the including target when defined, else a folder in the system's
// temporary directory. Inline so that the definition of the calling test target is seen.
inline juce::File testOutputDir()
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("VOZUZI_TEST_OUTPUT_DIR", {});

    if (fromEnvironment.isNotEmpty())
        return juce::File (fromEnvironment);

#ifdef VOZUZI_TEST_OUTPUT_DIR
    return juce::File (VOZUZI_TEST_OUTPUT_DIR);
#else
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vozuzi-test-output");
#endif
}

// A copy of the image laid over an opaque backdrop and enlarged by a whole factor (nearest
// neighbour), so that a person can judge small widgets on the colour they sit on in the editor.
juce::Image forViewing (const juce::Image& image, juce::Colour backdrop, int scale);

// Renders, writes <testOutputDir>/<name>.png (over the editor's panel colour, twice the size)
// and returns the unaltered rendering for pixel checks.
inline juce::Image renderToTestOutput (juce::Component& component, int width, int height, const juce::String& name,
                                       juce::LookAndFeel* lookAndFeel = nullptr)
{
    auto image = render (component, width, height, lookAndFeel);
    writePng (forViewing (image, juce::Colour (0xFF0E0A0B), 2), testOutputDir().getChildFile (name + ".png"));
    return image;
}
} // namespace snapshot
