#include "BandView.h"
#include "Theme.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace
{
constexpr double minFrequency = 20.0;
constexpr double maxFrequency = 20000.0;
constexpr float crossoverGrabDistance = 8.0f;

// Top of the lane bars, and the gap between the bars and the knob row.
constexpr float barsTop = 34.0f;

// Where the part of a lane that moves begins: the bars' top less the gain bar's glow (3 px) and a
// pixel of antialiasing, with one to spare. The band switches and names above it stay still.
constexpr int lanesTop = (int) barsTop - 5;
constexpr float barsBottomGap = 14.0f;

// The frequency labels sit in a row of their own just above the knob row; the crossover lines
// end a pixel above that row.
constexpr int axisLabelHeight = 11;
constexpr int crossoverLineGap = 1;

// Crossover labels sit beside their line, in the header row when that is clear, else just below it.
constexpr float crossoverLabelGap = 4.0f;
constexpr int crossoverLabelHeight = 12;
constexpr int crossoverLabelRows[] { 20, 30 };

// A band's gain text sits this far above or below the zero line, on the side away from the bar.
constexpr int gainTextGap = 4;
constexpr int gainTextHeight = 12;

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

const GridLine gridLines[] { { 30.0, nullptr },  { 50.0, "50" },      { 100.0, "100" }, { 200.0, "200" },
                             { 500.0, "500" },   { 1000.0, "1k" },    { 2000.0, "2k" }, { 5000.0, "5k" },
                             { 10000.0, "10k" }, { 15000.0, nullptr } };

juce::Colour bandColour (int band) { return theme::bandColours()[2 * (size_t) band + 1]; }

// Whether a shown value changed: compared bit for bit, since the same bits draw the same pixels.
std::uint32_t bitsOf (float value)
{
    std::uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

bool differs (float a, float b) { return bitsOf (a) != bitsOf (b); }

template <size_t size>
bool differ (const std::array<float, size>& a, const std::array<float, size>& b)
{
    return std::memcmp (a.data(), b.data(), sizeof (float) * size) != 0;
}

// How far the pixels of the spectrum's fill and outline can reach beyond the points of its
// lines: half the outline's width, its mitred corners (up to three widths past a point) and a
// pixel of antialiasing, rounded up.
constexpr float curveMargin = 5.0f;

// How far beyond its box a text's glyphs may colour pixels.
constexpr int textMargin = 8;

// Whether a text in `box` can touch the pixels being painted. A text that cannot is left out.
bool textMayShow (juce::Graphics& g, juce::Rectangle<int> box)
{
    return g.clipRegionIntersects (box.expanded (textMargin));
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
    const auto area = shape.getSmallestIntegerContainer().expanded (2);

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

// Fraction of the width at which a frequency sits on the log axis.
double axisFraction (double hz) { return std::log (hz / minFrequency) / std::log (maxFrequency / minFrequency); }
} // namespace

//==============================================================================
// An invisible child over a crossover line. It takes no mouse events (the view handles those),
// but Tab reaches it, the arrow keys nudge its crossover (Shift finer), Return opens the typed
// entry, and a screen reader finds a slider named after the parameter with its frequency.
class BandView::CrossoverHandle final : public juce::Component
{
public:
    CrossoverHandle (BandView& v, int i) : view (v), index (i)
    {
        setInterceptsMouseClicks (false, false);
        setWantsKeyboardFocus (true);
        setMouseClickGrabsKeyboardFocus (false);

        if (auto* param = view.crossoverParameter (index))
            setTitle (param->getName (64));
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        const auto mods = key.getModifiers();

        if (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
            return false;

        if (key.isKeyCode (juce::KeyPress::rightKey) || key.isKeyCode (juce::KeyPress::upKey))
            view.nudgeCrossover (index, 1, mods.isShiftDown());
        else if (key.isKeyCode (juce::KeyPress::leftKey) || key.isKeyCode (juce::KeyPress::downKey))
            view.nudgeCrossover (index, -1, mods.isShiftDown());
        else if (key.isKeyCode (juce::KeyPress::returnKey))
            view.showCrossoverEditor (index, true);
        else
            return false;

        return true;
    }

    void focusGained (FocusChangeType) override { view.repaintAll(); }
    void focusLost (FocusChangeType) override { view.repaintAll(); }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        struct Value final : juce::AccessibilityValueInterface
        {
            explicit Value (CrossoverHandle& h) : handle (h) {}

            bool isReadOnly() const override { return false; }
            double getCurrentValue() const override { return handle.view.crossoverFrequency (handle.index); }
            juce::String getCurrentValueAsString() const override
            {
                return eqmath::freqToText (handle.view.crossoverFrequency (handle.index));
            }
            void setValue (double hz) override { handle.view.setCrossoverFromText (handle.index, juce::String (hz)); }
            void setValueAsString (const juce::String& text) override
            {
                handle.view.setCrossoverFromText (handle.index, text);
            }
            AccessibleValueRange getRange() const override
            {
                if (auto* param = handle.view.crossoverParameter (handle.index))
                {
                    const auto& range = param->getNormalisableRange();
                    return { { range.start, range.end }, range.interval };
                }

                return {};
            }

            CrossoverHandle& handle;
        };

        return std::make_unique<juce::AccessibilityHandler> (
            *this, juce::AccessibilityRole::slider, juce::AccessibilityActions(),
            juce::AccessibilityHandler::Interfaces { std::make_unique<Value> (*this) });
    }

private:
    BandView& view;
    const int index;
};

//==============================================================================
void BandView::updateCrossoverHandles()
{
    const auto bottom = (int) crossoverLineBottom();

    for (int index = 0; index < 2; ++index)
    {
        const auto x = frequencyToX (crossoverFrequency (index), (double) getWidth());
        const juce::Rectangle<int> area ((int) std::floor (x - crossoverGrabDistance), 0,
                                         2 * (int) crossoverGrabDistance + 1, juce::jmax (0, bottom));

        if (handles[(size_t) index]->getBounds() != area)
            handles[(size_t) index]->setBounds (area);
    }
}

juce::Component& BandView::crossoverHandle (int index) noexcept { return *handles[(size_t) index]; }

bool BandView::handleHasFocus (int index) const { return handles[(size_t) index]->hasKeyboardFocus (false); }

void BandView::setCrossoverNormalised (int index, float normalised)
{
    if (auto* param = crossoverParameter (index))
    {
        param->beginChangeGesture();
        param->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
        param->endChangeGesture();
    }

    updateCrossoverHandles();
    repaintAll();
}

void BandView::resetCrossover (int index)
{
    if (auto* param = crossoverParameter (index))
        setCrossoverNormalised (index, param->getDefaultValue());
}

void BandView::nudgeCrossover (int index, int steps, bool fine)
{
    if (auto* param = crossoverParameter (index))
    {
        // Whole steps of the parameter's interval at least, so every nudge moves the line.
        const auto& range = param->getNormalisableRange();
        const auto current = param->convertFrom0to1 (param->getValue());
        auto target = param->convertFrom0to1 (
            juce::jlimit (0.0f, 1.0f, param->getValue() + (float) steps * (fine ? 0.001f : 0.01f)));

        if (std::abs (target - current) < range.interval)
            target = current + (float) steps * range.interval;

        setCrossoverNormalised (index, param->convertTo0to1 (target));
    }
}

bool BandView::setCrossoverFromText (int index, const juce::String& text)
{
    auto* param = crossoverParameter (index);

    if (param == nullptr || text.retainCharacters ("0123456789").isEmpty())
        return false;

    setCrossoverNormalised (index, param->getValueForText (text));
    return true;
}

void BandView::showCrossoverEditor (int index, bool fromKeyboard)
{
    editedCrossover = index;
    editorFromKeyboard = fromKeyboard;
    valueEditor.setFont (theme::mono (9.5f));
    valueEditor.setJustification (juce::Justification::centred);
    valueEditor.setText (eqmath::freqToText (crossoverFrequency (index)), false);
    valueEditor.setBounds (crossoverLabelBounds (index).expanded (8, 2).constrainedWithin (getLocalBounds()));
    valueEditor.setVisible (true);
    valueEditor.toFront (false);
    valueEditor.selectAll();
    valueEditor.grabKeyboardFocus();
}

void BandView::closeCrossoverEditor (bool apply)
{
    if (! valueEditor.isVisible())
        return;

    const auto index = editedCrossover;
    editedCrossover = -1;
    valueEditor.setVisible (false);

    if (apply && index >= 0)
        setCrossoverFromText (index, valueEditor.getText());

    // Back to the crossover for a keyboard user; a mouse user's keys go back to the host.
    if (editorFromKeyboard && index >= 0 && handles[(size_t) index]->isShowing())
        handles[(size_t) index]->grabKeyboardFocus();
    else
        valueEditor.giveAwayKeyboardFocus();
}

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

// The software renderer rasterises a path only within the bounds of the area being painted, and
// a path that runs on past the right edge of those bounds comes out a shade lighter in their last
// pixel column. The spectrum runs across the whole view, under the knobs, buttons and lines, so
// every repaint inside the view also takes a one-pixel column at the view's right edge over the
// same rows: the painted bounds then always end where the spectrum ends, and a partial repaint
// draws each pixel exactly as a full one does. Painting itself is left as it is.
class BandView::RightEdgeRepaints final : public juce::CachedComponentImage
{
public:
    explicit RightEdgeRepaints (BandView& v) : view (v) {}

    void paint (juce::Graphics& g) override { view.paintEntireComponent (g, false); }

    bool invalidateAll() override { return true; }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        if (area.getRight() < view.getWidth())
            view.repaint (view.getWidth() - 1, area.getY(), 1, area.getHeight());

        return true;
    }

    void releaseResources() override {}

private:
    BandView& view;
};

//==============================================================================
BandView::BandView (DazuviVizirProcessor& p, SpectrumEngine& s) : processor (p), spectrum (s)
{
    setOpaque (true);
    setCachedComponentImage (new RightEdgeRepaints (*this));

    static const char* const labels[DazuviVizirProcessor::numBands][3] {
        { "Up", "Down", "Gain" },
        { "Up", "Down", "Gain" },
        { "Up", "Down", "Gain" },
    };
    static const char* const suffixes[3] { "up", "down", "gain" };

    backdrop = std::make_unique<Backdrop> (*this);
    overlay = std::make_unique<Overlay> (*this);
    addAndMakeVisible (*backdrop);
    addAndMakeVisible (*overlay);

    for (int band = 0; band < DazuviVizirProcessor::numBands; ++band)
    {
        const auto colour = bandColour (band);

        for (int k = 0; k < 3; ++k)
        {
            auto& knobSlot = knobs[(size_t) band][(size_t) k];
            knobSlot = std::make_unique<LabeledKnob> (labels[band][k], colour);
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
            std::make_unique<ButtonAttachment> (processor.apvts, DazuviVizirProcessor::bandId (band, "on"), *button);
        addAndMakeVisible (*button);

        // Named for what it does; a screen reader adds "on" or "off" from its toggle state.
        static const char* const bandNames[] { "Low", "Mid", "High" };
        button->setTitle (juce::String (bandNames[band]) + " Band On");
        button->setExplicitFocusOrder (3 + 4 * band);
    }

    // Tab reaches the two crossovers first, then each lane from left to right.
    for (int index = 0; index < 2; ++index)
    {
        handles[(size_t) index] = std::make_unique<CrossoverHandle> (*this, index);
        handles[(size_t) index]->setExplicitFocusOrder (1 + index);
        addAndMakeVisible (*handles[(size_t) index]);
    }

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
    repaintAll();
}

void BandView::mouseExit (const juce::MouseEvent&)
{
    // The resize cursor belongs to the lines: leaving the view from one must not take it along.
    hover = -1;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaintAll();
}

void BandView::mouseDown (const juce::MouseEvent& e)
{
    // A second pointer pressing while a drag is under way closes the first gesture, so every
    // gesture that begins is ended exactly once.
    endDrag();

    // A right-click on a line opens the host's menu for that crossover, where the host has one.
    if (e.mods.isPopupMenu())
    {
        const auto h = hitCrossover (e.position);

        if (h >= 0 && showHostParameterMenu (*this, crossoverParameter (h), e.position))
            return;
    }

    drag = hitCrossover (e.position);
    lastDragX = e.position.x;
    fineOffset = 0.0f;

    if (drag >= 0)
        if (auto* param = crossoverParameter (drag))
            param->beginChangeGesture();
}

void BandView::mouseDrag (const juce::MouseEvent& e)
{
    if (drag < 0)
        return;

    // The line follows the absolute pointer position; the parameter limits it to its range.
    // While Shift is held it moves at a tenth of the pointer's speed: the moves made with Shift
    // are kept back, nine tenths of each, so pressing or releasing Shift never makes it jump.
    const auto move = e.position.x - lastDragX;
    lastDragX = e.position.x;

    if (e.mods.isShiftDown())
        fineOffset += 0.9f * move;

    if (auto* param = crossoverParameter (drag))
    {
        const auto hz = static_cast<float> (xToFrequency ((double) (e.position.x - fineOffset), (double) getWidth()));
        param->setValueNotifyingHost (param->convertTo0to1 (hz));
    }

    updateCrossoverHandles();
    repaintAll();
}

void BandView::mouseUp (const juce::MouseEvent&)
{
    endDrag();
    updateCrossoverHandles();
}

void BandView::mouseDoubleClick (const juce::MouseEvent& e)
{
    // On a label: type the frequency. On a line: back to its default.
    for (int index = 0; index < 2; ++index)
        if (crossoverLabelBounds (index).toFloat().contains (e.position))
        {
            showCrossoverEditor (index, false);
            return;
        }

    const auto h = hitCrossover (e.position);

    if (h >= 0)
        resetCrossover (h);
}

void BandView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto h = hitCrossover (e.position);
    const auto delta = (std::abs (wheel.deltaY) >= std::abs (wheel.deltaX) ? wheel.deltaY : -wheel.deltaX)
                       * (wheel.isReversed ? -1.0f : 1.0f);

    // Away from the lines the wheel is not ours: the framework passes it on (to the host).
    if (h < 0 || std::fpclassify (delta) == FP_ZERO)
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    nudgeCrossover (h, delta > 0.0f ? 1 : -1, e.mods.isShiftDown());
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

//==============================================================================
BandView::Shown BandView::capture() const
{
    Shown s;
    s.width = getWidth();
    s.height = getHeight();
    const auto H = (float) s.height;

    for (int i = 0; i < numPoints; ++i)
    {
        const auto v = spectrum.bins[i];
        const auto u = v < spectrumFloorDb ? 0.0f : juce::jmin (v, spectrumCeilingDb) - spectrumFloorDb;
        s.curveY[(size_t) i] = H + (-H) * u / (spectrumCeilingDb - spectrumFloorDb);
    }

    for (int band = 0; band < numBands; ++band)
    {
        // Limited to the ranges the bars and texts show, so that values beyond them (a level far
        // below the bar's floor while the release still falls) change nothing that is drawn.
        s.levelDb[(size_t) band] =
            juce::jlimit (-60.0f, 0.0f, processor.bandLevelDb[band].load (std::memory_order_relaxed));
        s.gainDb[(size_t) band] =
            juce::jlimit (-gainBarRangeDb, gainBarRangeDb, processor.bandGainDb[band].load (std::memory_order_relaxed));
        s.on[(size_t) band] =
            processor.apvts.getRawParameterValue (DazuviVizirProcessor::bandId (band, "on"))->load() > 0.5f;
    }

    for (int index = 0; index < 2; ++index)
        s.crossoverHz[(size_t) index] = crossoverFrequency (index);

    return s;
}

bool BandView::sameBits (const Shown& a, const Shown& b)
{
    return a.width == b.width && a.height == b.height && a.on == b.on && ! differ (a.curveY, b.curveY)
           && ! differ (a.levelDb, b.levelDb) && ! differ (a.gainDb, b.gainDb)
           && ! differ (a.crossoverHz, b.crossoverHz);
}

void BandView::showCurrentValues() { shown = capture(); }

void BandView::repaintAll()
{
    showCurrentValues();
    repaint();
}

void BandView::refresh()
{
    const auto next = capture();

    // A new size, a band switched or a crossover moved by the host: everything is drawn anew.
    if (next.width != shown.width || next.height != shown.height || next.on != shown.on
        || differs (next.crossoverHz[0], shown.crossoverHz[0]) || differs (next.crossoverHz[1], shown.crossoverHz[1]))
    {
        shown = next;
        updateCrossoverHandles();
        repaint();
        return;
    }

    // Nothing that the view draws has changed (silence, once the analysis has decayed): nothing
    // is repainted.
    if (sameBits (next, shown))
        return;

    // Between the lane headers and the knob row the spectrum moves with each tick: from just above
    // its highest point (before or after) down to the knob row it is repainted whole, as one
    // rectangle that spans the width. Above that only the lanes' bars and gain texts can change;
    // each that did is repainted where it was and where it is. Where the spectrum reaches up to
    // the lane headers (band switches, names), everything from the top is repainted. In the knob
    // row only the spectrum changes, so only the stretches where it moved are repainted, with the
    // knobs they touch.
    const auto knobRowTop = getHeight() - knobRowHeight;
    auto highest = (float) getHeight();

    for (const auto* values : { &std::as_const (shown), &next })
        for (const auto y : values->curveY)
            highest = juce::jmin (highest, y);

    const auto top = highest - curveMargin > (float) lanesTop ? spectrumBandTop (highest, shown, next) : 0;
    repaint (0, top, getWidth(), knobRowTop - top);

    if (top > lanesTop)
        for (auto area : changedLaneAreas (shown, next))
            if (area.getY() < top)
                repaint (area);

    // The field for a typed crossover value, while it is open, is repainted whole.
    if (valueEditor.isVisible())
        repaint (valueEditor.getBounds());

    for (auto area : changedKnobRowAreas (shown, next))
    {
        for (const auto& row : knobs)
            for (const auto& knob : row)
                if (area.intersects (knob->getBounds()))
                    area = area.getUnion (knob->getBounds());

        repaint (area);
    }

    shown = next;
}

// The texts above the knob row that a repainted area must take whole, if it takes any of their
// pixels (a glyph cut by the edge of a repainted area comes out a level off): the lane names,
// the crossover labels and the gain texts, as shown before and after, each with the margin its
// glyphs may reach into.
std::vector<juce::Rectangle<int>> BandView::textAreas (const Shown& before, const Shown& after) const
{
    std::vector<juce::Rectangle<int>> texts;

    for (int band = 0; band < numBands; ++band)
    {
        texts.push_back (nameBounds (band));

        for (const auto* values : { &before, &after })
            texts.push_back (gainTextBounds (band, values->gainDb[(size_t) band]));
    }

    for (int index = 0; index < 2; ++index)
        for (const auto* values : { &before, &after })
            texts.push_back (crossoverLabelBounds (index, values->crossoverHz));

    for (const auto& line : gridLines)
        if (line.label != nullptr)
            texts.push_back (axisLabelBox (line.hz));

    for (auto& text : texts)
        text = text.expanded (textMargin);

    return texts;
}

// Widens `area` to take every text it touches whole (and what those then touch).
juce::Rectangle<int> BandView::withWholeTexts (juce::Rectangle<int> area,
                                               const std::vector<juce::Rectangle<int>>& texts)
{
    for (bool grown = true; grown;)
    {
        grown = false;

        for (const auto& text : texts)
            if (area.intersects (text) && ! area.contains (text))
            {
                area = area.getUnion (text);
                grown = true;
            }
    }

    return area;
}

int BandView::spectrumBandTop (float highest, const Shown& before, const Shown& after) const
{
    // Just above the spectrum's highest point, moved up past any text its edge would cut.
    const auto top = juce::jmax (lanesTop, (int) std::floor (highest - curveMargin));
    const auto band =
        withWholeTexts ({ 0, top, after.width, after.height - knobRowHeight - top }, textAreas (before, after));
    return juce::jmax (lanesTop, band.getY());
}

std::vector<juce::Rectangle<int>> BandView::changedLaneAreas (const Shown& before, const Shown& after) const
{
    const auto m = laneMetrics();
    const auto texts = textAreas (before, after);
    std::vector<juce::Rectangle<int>> areas;

    // Where a shape drawn by drawSmallShape() can colour pixels: its bounds and a margin.
    const auto shapeArea = [] (juce::Rectangle<float> shape) {
        return shape.getSmallestIntegerContainer().expanded (2);
    };

    const auto levelBar = [&m] (int band, float levelDb) {
        const auto level = juce::jlimit (0.0f, 1.0f, (levelDb + 60.0f) / 60.0f);
        return level > 0.01f ? juce::Rectangle<float> ((float) band * m.L + 0.22f * m.L, m.yBottom - m.span * level,
                                                       5.0f, m.span * level)
                             : juce::Rectangle<float>();
    };

    for (int band = 0; band < numBands; ++band)
    {
        const auto b = (size_t) band;

        if (differs (before.levelDb[b], after.levelDb[b]))
            for (const auto* values : { &before, &after })
                if (const auto bar = levelBar (band, values->levelDb[b]); ! bar.isEmpty())
                    areas.push_back (withWholeTexts (shapeArea (bar), texts));

        if (differs (before.gainDb[b], after.gainDb[b]))
            for (const auto* values : { &before, &after })
            {
                if (const auto bar = gainBarBounds (band, values->gainDb[b]); ! bar.isEmpty())
                    areas.push_back (withWholeTexts (shapeArea (bar.expanded (3.0f)), texts));

                // The text, and the crossover lines' breaks around it.
                areas.push_back (
                    withWholeTexts (gainTextBounds (band, values->gainDb[b]).expanded (textMargin), texts));
            }
    }

    return areas;
}

std::vector<juce::Rectangle<int>> BandView::changedKnobRowAreas (const Shown& before, const Shown& after) const
{
    const auto W = (float) after.width;
    const auto H = (float) after.height;
    const auto knobRowTop = H - (float) knobRowHeight;
    constexpr int last = numPoints - 1;

    // A moved point changes the two lines of the spectrum that meet at it and the outline's
    // corners at it and at its neighbours; those corners end the outline's edges that reach on to
    // the next points. So the points from two before to two after a moved one bound what it
    // changes. At both ends the outline turns down the view's sides to the bottom corners.
    std::vector<juce::Range<float>> stretches;

    for (int i = 0; i <= last; ++i)
    {
        if (! differs (before.curveY[(size_t) i], after.curveY[(size_t) i]))
            continue;

        const int lo = juce::jmax (0, i - 2);
        const int hi = juce::jmin (last, i + 2);
        auto bottom = (lo == 0 || hi == last) ? H : 0.0f;

        for (int j = lo; j <= hi; ++j)
            bottom = juce::jmax (bottom, before.curveY[(size_t) j], after.curveY[(size_t) j]);

        if (bottom + curveMargin < knobRowTop)
            continue;

        const juce::Range<float> stretch ((float) lo * W / (float) last - curveMargin,
                                          (hi == last ? W : (float) hi * W / (float) last) + curveMargin);

        if (! stretches.empty() && stretches.back().getEnd() >= stretch.getStart())
            stretches.back() = stretches.back().getUnionWith (stretch);
        else
            stretches.push_back (stretch);
    }

    std::vector<juce::Rectangle<int>> areas;

    for (const auto& stretch : stretches)
    {
        const auto left = juce::jmax (0, (int) std::floor (stretch.getStart()));
        const auto right = juce::jmin (after.width, (int) std::ceil (stretch.getEnd()));
        areas.push_back ({ left, (int) knobRowTop, right - left, knobRowHeight });
    }

    return areas;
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
