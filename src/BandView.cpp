#include "BandView.h"
#include "Theme.h"

#include <cmath>

namespace
{
constexpr double minFrequency = 20.0;
constexpr double maxFrequency = 20000.0;
constexpr float crossoverGrabDistance = 8.0f;

// Top of the lane bars, and the gap between the bars and the knob row.
constexpr float barsTop = 34.0f;
constexpr float barsBottomGap = 14.0f;

// Bars span ±24 dB from the zero line.
constexpr float gainBarRangeDb = 24.0f;

// The spectrum curve shows -78 dB at the bottom edge and +12 dB at the top.
constexpr float spectrumFloorDb = -78.0f;
constexpr float spectrumCeilingDb = 12.0f;

const char* const crossoverIds[] { "xlo", "xhi" };

struct GridLine
{
    double hz;
    const char* label; // null: a line without a label
};

const GridLine gridLines[] { { 30.0, nullptr }, { 50.0, "50" },  { 100.0, "100" }, { 200.0, "200" },
                             { 500.0, "500" },  { 1000.0, "1k" }, { 2000.0, "2k" },  { 5000.0, "5k" },
                             { 10000.0, "10k" }, { 15000.0, nullptr } };

juce::Colour bandColour (int band) { return theme::bandColours()[2 * (size_t) band + 1]; }

// Fraction of the width at which a frequency sits on the log axis.
double axisFraction (double hz) { return std::log (hz / minFrequency) / std::log (maxFrequency / minFrequency); }
} // namespace

BandView::BandView (DazuviVizirProcessor& p, SpectrumEngine& s) : processor (p), spectrum (s)
{
    setOpaque (true);

    static const char* const labels[DazuviVizirProcessor::numBands][3] {
        { "Up", "Down", "Gain" },
        { "Up", "Down", "Gain" },
        { "Up", "Down", "Gain" },
    };
    static const char* const suffixes[3] { "up", "down", "gain" };

    for (int band = 0; band < DazuviVizirProcessor::numBands; ++band)
    {
        const auto colour = bandColour (band);

        for (int k = 0; k < 3; ++k)
        {
            auto& knobSlot = knobs[(size_t) band][(size_t) k];
            knobSlot = std::make_unique<LabeledKnob> (labels[band][k], colour);
            addAndMakeVisible (*knobSlot);
        }

        for (int k = 0; k < 3; ++k)
            knobAttachments[(size_t) band][(size_t) k] = std::make_unique<SliderAttachment> (
                processor.apvts, DazuviVizirProcessor::bandId (band, suffixes[k]), knobs[(size_t) band][(size_t) k]->slider);

        auto& button = onButtons[(size_t) band];
        button = std::make_unique<IconButton>();
        button->colour = colour;
        button->icon = 0;
        button->setClickingTogglesState (true);
        button->setTooltip ("Band on/off");
        onAttachments[(size_t) band] =
            std::make_unique<ButtonAttachment> (processor.apvts, DazuviVizirProcessor::bandId (band, "on"), *button);
        addAndMakeVisible (*button);
    }
}

BandView::~BandView()
{
    // Closing the editor in the middle of a drag delivers no mouse-up; the host must still see
    // the gesture end, or it would keep the crossover marked as touched.
    endDrag();
}

//==============================================================================
float BandView::frequencyToX (double hz, double width)
{
    const auto clamped = juce::jlimit (minFrequency, maxFrequency, hz);
    return static_cast<float> (width * std::log (clamped / minFrequency) / std::log (maxFrequency / minFrequency));
}

double BandView::xToFrequency (double x, double width)
{
    const auto t = width > 0.0 ? juce::jlimit (0.0, 1.0, x / width) : 0.0;
    return minFrequency * std::pow (maxFrequency / minFrequency, t);
}

juce::String BandView::gainValueText (float gainDb)
{
    auto clamped = juce::jlimit (-gainBarRangeDb, gainBarRangeDb, gainDb);

    // A gain of -0 reads "+0.0", not "+-0.0".
    if (std::fpclassify (clamped) == FP_ZERO)
        clamped = 0.0f;

    return (clamped >= 0.0f ? "+" : "") + juce::String (clamped, 1);
}

float BandView::crossoverFrequency (int index) const
{
    return processor.apvts.getRawParameterValue (crossoverIds[index])->load (std::memory_order_relaxed);
}

juce::RangedAudioParameter* BandView::crossoverParameter (int index) const
{
    return processor.apvts.getParameter (crossoverIds[index]);
}

int BandView::hitCrossover (juce::Point<float> position) const
{
    const auto width = (double) getWidth();

    for (int index = 0; index < 2; ++index)
        if (std::abs (position.x - frequencyToX (crossoverFrequency (index), width)) < crossoverGrabDistance)
            return index;

    return -1;
}

//==============================================================================
void BandView::mouseMove (const juce::MouseEvent& e)
{
    const auto h = hitCrossover (e.position);

    if (h == hover)
        return;

    hover = h;
    setMouseCursor (h >= 0 ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void BandView::mouseExit (const juce::MouseEvent&)
{
    hover = -1;
    repaint();
}

void BandView::mouseDown (const juce::MouseEvent& e)
{
    // A second pointer pressing while a drag is under way closes the first gesture, so every
    // gesture that begins is ended exactly once.
    endDrag();
    drag = hitCrossover (e.position);

    if (drag >= 0)
        if (auto* param = crossoverParameter (drag))
            param->beginChangeGesture();
}

void BandView::mouseDrag (const juce::MouseEvent& e)
{
    if (drag < 0)
        return;

    // The line follows the absolute pointer position; the parameter limits it to its range.
    if (auto* param = crossoverParameter (drag))
    {
        const auto hz = static_cast<float> (xToFrequency ((double) e.position.x, (double) getWidth()));
        param->setValueNotifyingHost (param->convertTo0to1 (hz));
    }

    repaint();
}

void BandView::mouseUp (const juce::MouseEvent&)
{
    endDrag();
}

void BandView::endDrag()
{
    if (drag >= 0)
        if (auto* param = crossoverParameter (drag))
            param->endChangeGesture();

    drag = -1;
}

//==============================================================================
void BandView::resized()
{
    const int W = getWidth();
    const int H = getHeight();
    const int q = W / 3;
    const int margin = juce::jmax (4, (q - 186) / 2);
    const int rowWidth = juce::jmax (0, q - 2 * margin);
    const int rowY = H - knobRowHeight;

    // Knob widths and their gaps, taken from the left of the row while room is left; the same
    // for every lane.
    int widths[3] {}, offsets[3] {};
    int used = 0;

    for (int k = 0; k < 3; ++k)
    {
        if (k > 0)
            used += juce::jmin (2, rowWidth - used);

        offsets[k] = used;
        widths[k] = juce::jmin (62, rowWidth - used);
        used += widths[k];
    }

    for (int band = 0; band < DazuviVizirProcessor::numBands; ++band)
    {
        const int laneX = band * q;
        onButtons[(size_t) band]->setBounds (laneX + 8, 4, 22, 22);

        for (int k = 0; k < 3; ++k)
            knobs[(size_t) band][(size_t) k]->setBounds (laneX + margin + offsets[k], rowY, widths[k], knobRowHeight);
    }
}

void BandView::paint (juce::Graphics& g)
{
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();

    // The background is a vertical gradient, so each pixel row is one colour. Filling row by row
    // looks the same as a gradient fill and costs a quarter of it in the software renderer,
    // which matters at 30 repaints a second.
    const juce::ColourGradient background (theme::panel.brighter (0.06f), W / 2, 0.0f, theme::bg, W / 2, H, false);

    for (int y = 0; y < getHeight(); ++y)
    {
        g.setColour (background.getColourAtPosition (H > 0.0f ? ((float) y + 0.5f) / H : 0.0));
        g.fillRect (0, y, getWidth(), 1);
    }

    g.setColour (theme::grid);
    for (const auto& line : gridLines)
        g.drawVerticalLine ((int) (W * axisFraction (line.hz)), 0.0f, H);

    g.setFont (theme::font (10.0f, false));
    g.setColour (theme::textDim.withAlpha (0.7f));
    for (const auto& line : gridLines)
        if (line.label != nullptr)
            g.drawText (line.label, (int) (W * axisFraction (line.hz)) - 16, (int) H - 15, 32, 12,
                        juce::Justification::centred, true);

    drawSpectrum (g);

    g.setColour (theme::gridBold);
    g.drawVerticalLine ((int) (W / 3), 0.0f, H);
    g.drawVerticalLine ((int) (2 * W / 3), 0.0f, H);

    drawLanes (g);
    drawCrossovers (g);
}

void BandView::drawSpectrum (juce::Graphics& g)
{
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();
    constexpr int last = SpectrumEngine::kSpectrumPoints - 1;

    juce::Path curve;
    curve.startNewSubPath (0.0f, H);

    for (int i = 0; i <= last; ++i)
    {
        const auto v = spectrum.bins[i];
        const auto u = v < spectrumFloorDb ? 0.0f : juce::jmin (v, spectrumCeilingDb) - spectrumFloorDb;
        curve.lineTo ((float) i * W / (float) last, H + (-H) * u / (spectrumCeilingDb - spectrumFloorDb));
    }

    curve.lineTo (W, H);
    curve.closeSubPath();

    juce::ColourGradient fill (theme::accent1.withAlpha (0.16f), 0.0f, 0.15f * H, theme::accent3.withAlpha (0.02f), 0.0f,
                               H, false);
    fill.addColour (0.55, theme::accent2.withAlpha (0.08f));
    g.setGradientFill (fill);
    g.fillPath (curve);

    g.setColour (theme::accent1.withAlpha (0.3f));
    g.strokePath (curve, juce::PathStrokeType (1.0f));
}

void BandView::drawLanes (juce::Graphics& g)
{
    static const char* const names[] { "LOW", "MID", "HIGH" };

    const auto W = (float) getWidth();
    const auto H = (float) getHeight();
    const auto L = W / 3.0f;
    const auto yBottom = H - (float) knobRowHeight - barsBottomGap;
    const auto span = yBottom - barsTop;
    const auto half = span / 2.0f;
    const auto yZero = barsTop + half;

    for (int band = 0; band < DazuviVizirProcessor::numBands; ++band)
    {
        const auto x0 = (float) band * L;
        const auto colour = bandColour (band);
        const bool on = processor.apvts.getRawParameterValue (DazuviVizirProcessor::bandId (band, "on"))->load() > 0.5f;

        g.setFont (theme::font (11.0f, true).withExtraKerningFactor (0.18f));
        g.setColour (on ? colour : theme::textDim.withAlpha (0.5f));
        g.drawText (names[band], (int) x0 + 34, 8, 80, 14, juce::Justification::centredLeft, true);

        g.setColour (theme::gridBold);
        g.drawHorizontalLine ((int) yZero, x0 + 0.28f * L, x0 + 0.72f * L);

        const auto level = juce::jlimit (0.0f, 1.0f, (processor.bandLevelDb[band].load (std::memory_order_relaxed) + 60.0f) / 60.0f);

        if (level > 0.01f && on)
        {
            g.setColour (colour.withAlpha (0.18f));
            g.fillRoundedRectangle (x0 + 0.22f * L, yBottom - span * level, 5.0f, span * level, 2.5f);
        }

        const auto gainDb = processor.bandGainDb[band].load (std::memory_order_relaxed);
        const auto fraction = juce::jmin (1.0f, std::abs (gainDb) / gainBarRangeDb);
        const auto clamped = juce::jlimit (-gainBarRangeDb, gainBarRangeDb, gainDb);
        const auto length = fraction * half;

        if (on && length > 0.5f)
        {
            const juce::Rectangle<float> bar (x0 + 0.38f * L, clamped >= 0.0f ? yZero - length : yZero, 0.24f * L, length);
            const auto base = clamped >= 0.0f ? colour : theme::accent3;

            g.setColour (base.withAlpha (0.22f));
            g.fillRoundedRectangle (bar.expanded (3.0f), 5.0f);
            g.setColour (base.withAlpha (0.85f));
            g.fillRoundedRectangle (bar, 3.0f);
        }

        g.setFont (theme::mono (10.0f));
        g.setColour (on ? theme::text.withAlpha (0.85f) : theme::textDim.withAlpha (0.5f));
        g.drawText (gainValueText (gainDb), (int) (x0 + 0.3f * L), (int) (yZero - 7.0f),
                    (int) (0.4f * L), 14, juce::Justification::centred, true);
    }
}

void BandView::drawCrossovers (juce::Graphics& g)
{
    const auto W = (double) getWidth();
    const auto lineBottom = (float) getHeight() - (float) knobRowHeight - 6.0f;

    for (int index = 0; index < 2; ++index)
    {
        const auto hz = crossoverFrequency (index);
        const auto x = frequencyToX (hz, W);
        const bool active = drag == index || hover == index;

        g.setColour (theme::text.withAlpha (active ? 0.65f : 0.3f));
        g.drawLine (x, 0.0f, x, lineBottom, active ? 1.6f : 1.0f);

        g.setFont (theme::mono (9.5f));
        g.setColour (theme::text.withAlpha (active ? 0.95f : 0.6f));
        g.drawText (eqmath::freqToText (hz), (int) x - 34, 20, 68, 12, juce::Justification::centred, true);
    }
}
