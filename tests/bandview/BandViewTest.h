#pragma once

// What the band view's tests share: fixtures for drawing and for mouse gestures, and image helpers.
#include "BandView.h"
#include "MouseEvents.h"
#include "PluginProcessor.h"
#include "Snapshot.h"
#include "SpectrumEngine.h"
#include "TestSignals.h"
#include "Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace bandviewtest
{
constexpr int kWidth = 1160;
constexpr int kHeight = 470;

// Counts the band view's repaint requests. A component with a cached image hands every
// repaint to it first; answering false stops the request there, so no peer is needed.
struct RepaintCounter final : juce::CachedComponentImage
{
    int* count;

    explicit RepaintCounter (int& counter) : count (&counter) {}
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++*count;
        return false;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++*count;
        return false;
    }
    void releaseResources() override {}
};

// Counts change gestures on one parameter.
struct GestureCounter final : juce::AudioProcessorParameter::Listener
{
    int begins = 0;
    int ends = 0;

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
};

inline juce::Colour bandColour (int band) { return theme::bandColours()[(size_t) (1 + 2 * band)]; }

inline int brightness (juce::Colour c) { return juce::jmax (c.getRed(), c.getGreen(), c.getBlue()); }

inline void expectColourNear (juce::Colour actual, juce::Colour expected, int tolerance, const std::string& what)
{
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << what;
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << what;
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << what;
}

inline int maxBrightnessIn (const juce::Image& image, juce::Rectangle<int> area)
{
    int best = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = juce::jmax (best, brightness (image.getPixelAt (x, y)));

    return best;
}

inline bool sameImages (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// A position at least `distance` pixels right (positive) or left (negative) of lineX, as close
// as float arithmetic allows.
inline float beside (float lineX, float distance)
{
    auto p = lineX + distance;

    while (std::abs (p - lineX) < std::abs (distance))
        p = std::nextafter (p, distance > 0 ? 1.0e9f : -1.0e9f);

    return p;
}

class BandViewTest : public ::testing::Test
{
protected:
    BandViewTest()
    {
        // Quiet display: no gain, no level, an empty spectrum.
        for (int band = 0; band < DazuviVizirProcessor::numBands; ++band)
            setBand (band, 0.0f, -90.0f);
    }

    void setParameter (const juce::String& id, float plainValue)
    {
        auto* parameter = processor->apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    float parameter (const juce::String& id) const { return processor->apvts.getRawParameterValue (id)->load(); }

    void setBand (int band, float gainDb, float levelDb)
    {
        processor->bandGainDb[band].store (gainDb);
        processor->bandLevelDb[band].store (levelDb);
    }

    void setSpectrum (float db)
    {
        for (auto& bin : spectrum->bins)
            bin = db;
    }

    float lineX (const char* id) const { return BandView::frequencyToX (parameter (id), view->getWidth()); }

    // The view as the editor shows it after a timer tick: it draws the values its last refresh took.
    juce::Image render (int width = kWidth, int height = kHeight)
    {
        view->setBounds (0, 0, width, height);
        view->refresh();
        return snapshot::render (*view, width, height, &lookAndFeel);
    }

    juce::MouseEvent mouseAt (float x, float y = 150.0f, juce::ModifierKeys mods = {}, int clicks = 1)
    {
        return mouseevents::at (*view, { x, y }, mods, clicks);
    }

    std::unique_ptr<DazuviVizirProcessor> processor = std::make_unique<DazuviVizirProcessor>();
    std::unique_ptr<SpectrumEngine> spectrum = std::make_unique<SpectrumEngine>();
    VozuziLookAndFeel lookAndFeel;
    std::unique_ptr<BandView> view = std::make_unique<BandView> (*processor, *spectrum);
};

// A band view that is visible and counts its repaints, with both crossovers' gestures counted.
class BandViewMouseTest : public BandViewTest
{
protected:
    BandViewMouseTest()
    {
        view->setBounds (0, 0, kWidth, kHeight);
        view->setVisible (true);
        view->setCachedComponentImage (new RepaintCounter (repaints));
        processor->apvts.getParameter (paramid::xlo)->addListener (&gestures[0]);
        processor->apvts.getParameter (paramid::xhi)->addListener (&gestures[1]);
        repaints = 0;
    }

    ~BandViewMouseTest() override
    {
        processor->apvts.getParameter (paramid::xlo)->removeListener (&gestures[0]);
        processor->apvts.getParameter (paramid::xhi)->removeListener (&gestures[1]);
    }

    bool resizeCursor() const { return view->getMouseCursor() == juce::MouseCursor::LeftRightResizeCursor; }

    int repaints = 0;
    GestureCounter gestures[2];
};
} // namespace bandviewtest
