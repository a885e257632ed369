#include "BandView.h"

#include "BandViewLayout.h"
#include "CrossoverControl.h"
#include "PartialRepaints.h"
#include "Theme.h"

#include <cmath>

using namespace bandlayout;
using partialrepaint::drawSmallShape;
using partialrepaint::textMayShow;

//==============================================================================
// The view's unchanging background (gradient, grid, frequency labels) as a child of its own,
// opaque, below everything else.
class BandView::Backdrop final : public juce::Component
{
public:
    explicit Backdrop (BandView& v) : view (v)
    {
        setOpaque (true);
        setInterceptsMouseClicks (false, false);
    }

    void paint (juce::Graphics& g) override { view.drawBackdrop (g); }

private:
    BandView& view;
};

// The moving picture over the backdrop (spectrum, lane separators, lanes, crossovers), below the
// knobs and buttons.
class BandView::Overlay final : public juce::Component
{
public:
    explicit Overlay (BandView& v) : view (v) { setInterceptsMouseClicks (false, false); }

    void paint (juce::Graphics& g) override { view.drawOverlay (g); }

private:
    BandView& view;
};

//==============================================================================
BandView::BandView (DazuviVizirProcessor& p, SpectrumEngine& s) : processor (p), spectrum (s)
{
    setOpaque (true);
    setCachedComponentImage (new partialrepaint::RightEdgeRepaints (*this));

    backdrop = std::make_unique<Backdrop> (*this);
    overlay = std::make_unique<Overlay> (*this);
    addAndMakeVisible (*backdrop);
    addAndMakeVisible (*overlay);

    for (int band = 0; band < DazuviVizirProcessor::numBands; ++band)
        addLaneControls (band);

    addCrossoverHandles();
    addCrossoverEditor();
}

// A lane's three knobs and its on/off button. Tab reaches the lanes after the two crossovers, each
// lane's button before its knobs.
void BandView::addLaneControls (int band)
{
    static const char* const labels[3] { "Up", "Down", "Gain" };
    static const char* const suffixes[3] { paramid::up, paramid::down, paramid::gain };
    const auto colour = bandColour (band);

    for (int k = 0; k < 3; ++k)
    {
        auto& knobSlot = knobs[(size_t) band][(size_t) k];
        knobSlot = std::make_unique<LabeledKnob> (labels[k], colour);
        // The spectrum moves under the knobs on every refresh while the knobs themselves
        // rarely change: each keeps its picture, which is laid over the spectrum.
        knobSlot->setBufferedToImage (true);
        addAndMakeVisible (*knobSlot);
    }

    for (int k = 0; k < 3; ++k)
    {
        const auto id = DazuviVizirProcessor::bandId (band, suffixes[k]);
        auto& knob = *knobs[(size_t) band][(size_t) k];
        knobAttachments[(size_t) band][(size_t) k] =
            std::make_unique<SliderAttachment> (processor.apvts, id, knob.slider);

        if (auto* param = processor.apvts.getParameter (id))
            knob.setParameter (*param);

        knob.setExplicitFocusOrder (4 + 4 * band + k); // after the lane's on/off button
    }

    auto& button = onButtons[(size_t) band];
    button = std::make_unique<IconButton>();
    button->colour = colour;
    button->icon = 0;
    button->setClickingTogglesState (true);
    button->setTooltip ("Band on/off");
    onAttachments[(size_t) band] =
        std::make_unique<ButtonAttachment> (processor.apvts, DazuviVizirProcessor::bandId (band, paramid::on), *button);
    addAndMakeVisible (*button);

    // Named for what it does; a screen reader adds "on" or "off" from its toggle state.
    static const char* const bandNames[] { "Low", "Mid", "High" };
    button->setTitle (juce::String (bandNames[band]) + " Band On");
    button->setExplicitFocusOrder (3 + 4 * band);
}

void BandView::addCrossoverHandles()
{
    // Tab reaches the two crossovers first, then each lane from left to right.
    for (int index = 0; index < 2; ++index)
    {
        handles[(size_t) index] = std::make_unique<CrossoverHandle> (*this, index);
        handles[(size_t) index]->setExplicitFocusOrder (1 + index);
        addAndMakeVisible (*handles[(size_t) index]);
    }
}

void BandView::addCrossoverEditor()
{
    addChildComponent (valueEditor);
    valueEditor.setTitle ("Crossover Frequency");
    valueEditor.setColour (juce::TextEditor::backgroundColourId, theme::panel);
    valueEditor.setColour (juce::TextEditor::textColourId, theme::text);
    valueEditor.setColour (juce::TextEditor::outlineColourId, theme::gridBold);
    valueEditor.setColour (juce::TextEditor::focusedOutlineColourId, theme::accent1);
    valueEditor.onReturnKey = [this] { closeCrossoverEditor (true); };
    valueEditor.onEscapeKey = [this] { closeCrossoverEditor (false); };
    valueEditor.onFocusLost = [this] { closeCrossoverEditor (false); };
}

BandView::~BandView()
{
    valueEditor.onFocusLost = nullptr;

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
    const auto clamped = juce::jlimit (-gainBarRangeDb, gainBarRangeDb, gainDb);

    // The sign follows the value as shown: anything that rounds to zero reads "+0.0", never
    // "-0.0", so a gain hovering around zero does not flicker between the two.
    auto rounded = std::round (clamped * 10.0f) / 10.0f;

    if (std::fpclassify (rounded) == FP_ZERO)
        rounded = 0.0f;

    return (rounded >= 0.0f ? "+" : "") + juce::String (rounded, 1);
}

//==============================================================================
BandView::LaneMetrics BandView::laneMetrics() const
{
    LaneMetrics m;
    const auto H = (float) getHeight();
    m.L = (float) getWidth() / 3.0f;
    m.yBottom = H - (float) knobRowHeight - barsBottomGap;
    m.span = m.yBottom - barsTop;
    m.half = m.span / 2.0f;
    m.yZero = barsTop + m.half;
    return m;
}

int BandView::zeroLineY() const { return (int) laneMetrics().yZero; }

juce::Rectangle<int> BandView::axisLabelBox (double hz) const
{
    return { (int) ((float) getWidth() * axisFraction (hz)) - 16, getHeight() - knobRowHeight - axisLabelHeight, 32,
             axisLabelHeight };
}

float BandView::crossoverLineBottom() const
{
    return (float) (getHeight() - knobRowHeight - axisLabelHeight - crossoverLineGap);
}

juce::Rectangle<int> BandView::nameBounds (int band) const
{
    static const char* const names[] { "LOW", "MID", "HIGH" };
    const auto x0 = (float) band * laneMetrics().L;
    const auto width = juce::jmin (80, (int) std::ceil (theme::advanceWidth (nameFont(), names[band])));
    return { (int) x0 + 34, 8, width, 14 };
}

juce::Font BandView::nameFont() { return theme::font (11.0f, true).withExtraKerningFactor (0.18f); }

juce::Rectangle<float> BandView::gainBarBounds (int band, float gainDb) const
{
    const auto m = laneMetrics();
    const auto fraction = juce::jmin (1.0f, std::abs (gainDb) / gainBarRangeDb);
    const auto clamped = juce::jlimit (-gainBarRangeDb, gainBarRangeDb, gainDb);
    const auto length = fraction * m.half;

    if (! (length > 0.5f))
        return {};

    const auto x0 = (float) band * m.L;
    return { x0 + 0.38f * m.L, clamped >= 0.0f ? m.yZero - length : m.yZero, 0.24f * m.L, length };
}

juce::Rectangle<int> BandView::gainTextBounds (int band, float gainDb) const
{
    const auto m = laneMetrics();
    const auto x0 = (float) band * m.L;
    const auto text = gainValueText (gainDb);
    const auto width = (int) std::ceil (theme::advanceWidth (theme::mono (10.0f), text)) + 2;
    const auto centre = (int) (x0 + 0.3f * m.L) + (int) (0.4f * m.L) / 2;
    const auto bar = gainBarBounds (band, gainDb);

    // Opposite the bar: below the zero line for a bar that rises, above it for one that hangs;
    // without a bar, by the sign of the text.
    const bool below = bar.isEmpty() ? ! text.startsWithChar ('-') : bar.getY() < m.yZero;
    const auto zero = (int) m.yZero;
    return { centre - width / 2, below ? zero + 1 + gainTextGap : zero - gainTextGap - gainTextHeight, width,
             gainTextHeight };
}

juce::Rectangle<int> BandView::crossoverLabelBounds (int index) const
{
    return crossoverLabelBounds (index, { crossoverFrequency (0), crossoverFrequency (1) });
}

juce::Rectangle<int> BandView::crossoverLabelBounds (int index, const std::array<float, 2>& hz) const
{
    const auto W = getWidth();
    const auto x = frequencyToX (hz[(size_t) index], (double) W);
    const auto width =
        (float) std::ceil (theme::advanceWidth (theme::mono (9.5f), eqmath::freqToText (hz[(size_t) index]))) + 2.0f;

    // What the label keeps clear of: the lane headers (on/off buttons and names), the lane
    // separators, and the other crossover's line and label.
    juce::RectangleList<float> obstacles;

    for (int band = 0; band < DazuviVizirProcessor::numBands; ++band)
    {
        obstacles.add (onButtons[(size_t) band]->getBounds().toFloat());
        obstacles.add (nameBounds (band).toFloat());
    }

    for (const auto separator : { W / 3, 2 * W / 3 })
        obstacles.add ({ (float) separator, 0.0f, 1.0f, (float) getHeight() });

    const int other = 1 - index;
    const auto otherX = frequencyToX (hz[(size_t) other], (double) W);
    obstacles.add ({ otherX - 1.0f, 0.0f, 2.0f, crossoverLineBottom() });

    if (index == 1)
        obstacles.add (crossoverLabelBounds (0, hz).toFloat());

    juce::Rectangle<int> fallback;

    for (const auto y : crossoverLabelRows)
        for (const bool right : { true, false })
        {
            const auto left = right ? x + crossoverLabelGap : x - crossoverLabelGap - width;
            const juce::Rectangle<float> box (left, (float) y, width, (float) crossoverLabelHeight);
            const auto candidate = box.getSmallestIntegerContainer();

            if (candidate.getX() < 0 || candidate.getRight() > W)
                continue;

            if (fallback.isEmpty())
                fallback = candidate;

            if (! obstacles.intersectsRectangle (candidate.toFloat()))
                return candidate;
        }

    return fallback;
}

//==============================================================================
void BandView::resized()
{
    const int W = getWidth();
    const int H = getHeight();
    backdrop->setBounds (getLocalBounds());
    overlay->setBounds (getLocalBounds());
    showCurrentValues();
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

    updateCrossoverHandles();
}

void BandView::paint (juce::Graphics&)
{
    // Everything is drawn by the backdrop and the overlay, the first two children.
}

void BandView::drawBackdrop (juce::Graphics& g)
{
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();

    // The background is a vertical gradient, so each pixel row is one colour. Filling row by row
    // looks the same as a gradient fill and costs a quarter of it in the software renderer; only
    // the rows and the stretch of them being painted are filled. (Drawn anew rather than copied
    // from an image: in the ARGB buffer a Linux window paints into, the renderer copies an image
    // pixel by pixel, at several times the cost of filling a row with one colour.)
    const juce::ColourGradient background (theme::panel.brighter (0.06f), W / 2, 0.0f, theme::bg, W / 2, H, false);
    const auto painted = g.getClipBounds().getIntersection (getLocalBounds());

    for (int y = painted.getY(); y < painted.getBottom(); ++y)
    {
        g.setColour (background.getColourAtPosition (H > 0.0f ? ((float) y + 0.5f) / H : 0.0));
        g.fillRect (painted.getX(), y, painted.getWidth(), 1);
    }

    g.setColour (theme::grid);
    for (const auto& line : gridLines)
        g.drawVerticalLine ((int) (W * axisFraction (line.hz)), 0.0f, H);

    g.setFont (theme::font (10.0f, false));
    g.setColour (theme::textDim.withAlpha (0.7f));
    for (const auto& line : gridLines)
        if (line.label != nullptr)
            if (const auto box = axisLabelBox (line.hz); textMayShow (g, box))
                g.drawText (line.label, box, juce::Justification::centred, true);
}

void BandView::drawOverlay (juce::Graphics& g)
{
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();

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
        curve.lineTo ((float) i * W / (float) last, shown.curveY[(size_t) i]);

    curve.lineTo (W, H);
    curve.closeSubPath();

    // The fill is the gradient laid over the backdrop, which lies under the whole view: taken
    // from a picture of both made once per size, the pixels under the curve are copied rather
    // than blended anew on every refresh. Where the picture cannot be used (the view between
    // pixels at some display scale), the gradient is laid over the backdrop as it is drawn.
    const auto drawFilledBackdrop = [this] (juce::Graphics& ig) {
        drawBackdrop (ig);
        ig.setGradientFill (spectrumGradient());
        ig.fillRect (getLocalBounds());
    };

    if (! filledBackdrop.setAsFill (g, getLocalBounds(), drawFilledBackdrop))
        g.setGradientFill (spectrumGradient());

    g.fillPath (curve);

    g.setColour (theme::accent1.withAlpha (0.3f));
    g.strokePath (curve, juce::PathStrokeType (1.0f));
}

juce::ColourGradient BandView::spectrumGradient() const
{
    const auto H = (float) getHeight();
    juce::ColourGradient fill (theme::accent1.withAlpha (0.16f), 0.0f, 0.15f * H, theme::accent3.withAlpha (0.02f),
                               0.0f, H, false);
    fill.addColour (0.55, theme::accent2.withAlpha (0.08f));
    return fill;
}

void BandView::drawLanes (juce::Graphics& g)
{
    static const char* const names[] { "LOW", "MID", "HIGH" };

    const auto m = laneMetrics();
    const auto L = m.L;

    for (int band = 0; band < DazuviVizirProcessor::numBands; ++band)
    {
        const auto x0 = (float) band * L;
        const auto colour = bandColour (band);
        const bool on = shown.on[(size_t) band];

        if (const juce::Rectangle<int> nameBox ((int) x0 + 34, 8, 80, 14); textMayShow (g, nameBox))
        {
            g.setFont (nameFont());
            g.setColour (on ? colour : theme::textDim.withAlpha (0.5f));
            g.drawText (names[band], nameBox, juce::Justification::centredLeft, true);
        }

        g.setColour (theme::gridBold);
        g.drawHorizontalLine ((int) m.yZero, x0 + 0.28f * L, x0 + 0.72f * L);

        const auto level = juce::jlimit (0.0f, 1.0f, (shown.levelDb[(size_t) band] + 60.0f) / 60.0f);

        if (level > 0.01f && on)
        {
            const juce::Rectangle<float> levelBar (x0 + 0.22f * L, m.yBottom - m.span * level, 5.0f, m.span * level);
            g.setColour (colour.withAlpha (0.18f));
            drawSmallShape (g, levelBar, [&] { g.fillRoundedRectangle (levelBar, 2.5f); });
        }

        const auto gainDb = shown.gainDb[(size_t) band];
        const auto bar = gainBarBounds (band, gainDb);

        if (on && ! bar.isEmpty())
        {
            const auto base = bar.getY() < m.yZero ? colour : theme::accent3;

            drawSmallShape (g, bar.expanded (3.0f), [&] {
                g.setColour (base.withAlpha (0.22f));
                g.fillRoundedRectangle (bar.expanded (3.0f), 5.0f);
                g.setColour (base.withAlpha (0.85f));
                g.fillRoundedRectangle (bar, 3.0f);
            });
        }

        if (const auto textBox = gainTextBounds (band, gainDb); textMayShow (g, textBox))
        {
            g.setFont (theme::mono (10.0f));
            g.setColour (on ? theme::text.withAlpha (0.85f) : theme::textDim.withAlpha (0.5f));
            g.drawText (gainValueText (gainDb), textBox, juce::Justification::centred, false);
        }
    }
}

void BandView::drawCrossovers (juce::Graphics& g)
{
    const auto W = (double) getWidth();
    const auto lineBottom = crossoverLineBottom();

    for (int index = 0; index < 2; ++index)
    {
        const auto hz = shown.crossoverHz[(size_t) index];
        const auto x = frequencyToX (hz, W);
        const bool active = drag == index || hover == index || handleHasFocus (index);
        const auto thickness = active ? 1.6f : 1.0f;

        // The line breaks where it passes a band's gain text, so it never strikes through the digits.
        g.setColour (theme::text.withAlpha (active ? 0.65f : 0.3f));
        auto top = 0.0f;

        const auto drawSegment = [&g, x, thickness] (float from, float to) {
            drawSmallShape (g, { x - thickness / 2.0f, from, thickness, to - from },
                            [&] { g.drawLine (x, from, x, to, thickness); });
        };

        for (int band = 0; band < DazuviVizirProcessor::numBands; ++band)
        {
            const auto text = gainTextBounds (band, shown.gainDb[(size_t) band]).toFloat().expanded (2.0f);

            if (x + thickness / 2.0f > text.getX() && x - thickness / 2.0f < text.getRight())
            {
                if (text.getY() > top)
                    drawSegment (top, text.getY());

                top = juce::jmax (top, text.getBottom());
            }
        }

        if (lineBottom > top)
            drawSegment (top, lineBottom);

        const auto label = crossoverLabelBounds (index, shown.crossoverHz);

        if (textMayShow (g, label))
        {
            g.setFont (theme::mono (9.5f));
            g.setColour (theme::text.withAlpha (active ? 0.95f : 0.6f));
            g.drawText (eqmath::freqToText (hz), label, juce::Justification::centred, false);
        }

        if (handleHasFocus (index))
        {
            g.setColour (theme::accent1);
            g.drawRoundedRectangle (label.toFloat().expanded (3.0f, 2.0f), 3.0f, 1.2f);
        }
    }
}
