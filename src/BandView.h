#pragma once

#include "LayerCache.h"
#include "PluginProcessor.h"
#include "SpectrumEngine.h"
#include "Widgets.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

// The central panel: the live output spectrum on a 20 Hz – 20 kHz log axis behind three band
// lanes (on/off button, name, level bar, net-gain bar and value, three knobs each), with the two
// crossover lines that the user drags to set "xlo" and "xhi". BandView.cpp lays it out and draws
// it, CrossoverControl.cpp handles the crossovers (mouse, keys, typed entry, accessibility), and
// BandViewRepaints.cpp works out what each display refresh repaints.
class BandView final : public juce::Component
{
public:
    BandView (DazuviVizirProcessor& processor, SpectrumEngine& spectrum);
    ~BandView() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // 0 within 8 px (horizontally) of the low crossover line, else 1 within 8 px of the high
    // one, else -1. The low crossover wins where both are in reach.
    int hitCrossover (juce::Point<float> position) const;

    // The log frequency axis: 20 Hz at x = 0, 20 kHz at x = width, a third of the width a decade.
    static float frequencyToX (double hz, double width);
    static double xToFrequency (double x, double width);

    // The value text of a band's net gain: the gain limited to ±24 dB with one decimal place,
    // with a plus sign from zero upwards ("+24.0", "+0.0", "-6.0").
    static juce::String gainValueText (float gainDb);

    // Knob k (0 up, 1 down, 2 gain) of a band, and the band's on/off button.
    LabeledKnob& knob (int band, int k) { return *knobs[(size_t) band][(size_t) k]; }
    IconButton& onButton (int band) { return *onButtons[(size_t) band]; }
    // Crossover control beyond dragging (index 0 low, 1 high), each one change gesture: back to
    // the default, a nudge by steps of a hundredth of the parameter's travel (a thousandth when
    // fine), a frequency typed as the host would take it ("1.2k", "150 Hz").
    void resetCrossover (int index);
    void nudgeCrossover (int index, int steps, bool fine);
    bool setCrossoverFromText (int index, const juce::String& text);

    // The text field that opens over a crossover's label (double-click on the label, or Return
    // on a focused crossover); Return applies, Escape or a click elsewhere cancels.
    void showCrossoverEditor (int index, bool fromKeyboard);
    juce::TextEditor& crossoverEditor() noexcept { return valueEditor; }

    // The invisible child standing for crossover `index`, for Tab and screen readers.
    juce::Component& crossoverHandle (int index) noexcept;

    // Keeps the crossover handles over their lines (after a host or preset moved a crossover).
    void updateCrossoverHandles();

    // One display refresh (the editor's timer calls it after each spectrum update): takes the
    // values the view draws (spectrum, the bands' published levels and gains, band switches,
    // crossovers) and repaints only the areas whose pixels they change. Between refreshes the
    // view paints the values it took last, so a partial repaint never mixes two moments.
    void refresh();

    int hoveredCrossover() const noexcept { return hover; }
    int draggedCrossover() const noexcept { return drag; }

    static constexpr int knobRowHeight = 88;

    // Where the painted texts, bars and lines sit (view coordinates), for the current size and
    // parameter values. paint() draws with these.
    juce::Rectangle<int> axisLabelBox (double hz) const;
    float crossoverLineBottom() const;
    juce::Rectangle<int> crossoverLabelBounds (int index) const;
    juce::Rectangle<int> nameBounds (int band) const;
    juce::Rectangle<float> gainBarBounds (int band, float gainDb) const; // empty when no bar shows
    juce::Rectangle<int> gainTextBounds (int band, float gainDb) const;
    int zeroLineY() const;

private:
    struct LaneMetrics
    {
        float L = 0, yBottom = 0, span = 0, half = 0, yZero = 0;
    };

    static constexpr int numBands = DazuviVizirProcessor::numBands;
    static constexpr int numPoints = SpectrumEngine::kSpectrumPoints;

    // What the view draws, as taken by the last refresh.
    struct Shown
    {
        std::array<float, numPoints> curveY {}; // height of each spectrum point, in pixels
        std::array<float, numBands> levelDb {};
        std::array<float, numBands> gainDb {};
        std::array<bool, numBands> on {};
        std::array<float, 2> crossoverHz {};
        int width = 0, height = 0;
    };

    // The refresh's bookkeeping (BandViewRepaints.cpp).
    Shown capture() const;
    static bool sameBits (const Shown&, const Shown&);
    void showCurrentValues();
    void repaintAll();
    std::vector<juce::Rectangle<int>> changedKnobRowAreas (const Shown& before, const Shown& after) const;
    std::vector<juce::Rectangle<int>> changedLaneAreas (const Shown& before, const Shown& after) const;
    std::vector<juce::Rectangle<int>> textAreas (const Shown& before, const Shown& after) const;
    static juce::Rectangle<int> withWholeTexts (juce::Rectangle<int>, const std::vector<juce::Rectangle<int>>& texts);
    int spectrumBandTop (float highest, const Shown& before, const Shown& after) const;
    juce::Rectangle<int> crossoverLabelBounds (int index, const std::array<float, 2>& hz) const;

    class CrossoverHandle; // CrossoverControl.h
    class Backdrop;
    class Overlay;

    // The constructor's steps.
    void addLaneControls (int band);
    void addCrossoverHandles();
    void addCrossoverEditor();

    void drawBackdrop (juce::Graphics&);
    void drawOverlay (juce::Graphics&);

    LaneMetrics laneMetrics() const;
    void setCrossoverNormalised (int index, float normalised);
    void closeCrossoverEditor (bool apply);
    static juce::Font nameFont();
    bool handleHasFocus (int index) const;

    void drawSpectrum (juce::Graphics&);
    void drawLanes (juce::Graphics&);
    void drawCrossovers (juce::Graphics&);
    float crossoverFrequency (int index) const;
    void endDrag();
    juce::RangedAudioParameter* crossoverParameter (int index) const;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    DazuviVizirProcessor& processor;
    SpectrumEngine& spectrum;
    std::unique_ptr<Backdrop> backdrop;
    std::unique_ptr<Overlay> overlay;
    std::array<std::array<std::unique_ptr<LabeledKnob>, 3>, DazuviVizirProcessor::numBands> knobs;
    std::array<std::array<std::unique_ptr<SliderAttachment>, 3>, DazuviVizirProcessor::numBands> knobAttachments;
    std::array<std::unique_ptr<IconButton>, DazuviVizirProcessor::numBands> onButtons;
    std::array<std::unique_ptr<ButtonAttachment>, DazuviVizirProcessor::numBands> onAttachments;
    std::array<std::unique_ptr<CrossoverHandle>, 2> handles;
    juce::TextEditor valueEditor;
    int editedCrossover = -1;
    bool editorFromKeyboard = false;
    int hover = -1;
    int drag = -1;
    float lastDragX = 0.0f;
    float fineOffset = 0.0f; // pointer travel that a Shift-drag kept back from the crossover
    Shown shown;

    // The backdrop with the spectrum's gradient laid over all of it: the spectrum's fill is this
    // picture under the curve.
    LayerCache filledBackdrop { *this, juce::Image::RGB };
    juce::ColourGradient spectrumGradient() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandView)
};
