// The band view's crossovers beyond drawing them: dragging, the wheel, double-clicks, the
// keyboard (through an invisible handle per crossover that Tab reaches), typed entry and what a
// screen reader is told.
#include "CrossoverControl.h"

#include "BandViewLayout.h"
#include "Theme.h"

#include <cmath>

using namespace bandlayout;

BandView::CrossoverHandle::CrossoverHandle (BandView& v, int i) : view (v), index (i)
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);

    if (auto* param = view.crossoverParameter (index))
        setTitle (param->getName (64));
}

bool BandView::CrossoverHandle::keyPressed (const juce::KeyPress& key)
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

void BandView::CrossoverHandle::focusGained (FocusChangeType) { view.repaintAll(); }

void BandView::CrossoverHandle::focusLost (FocusChangeType) { view.repaintAll(); }

std::unique_ptr<juce::AccessibilityHandler> BandView::CrossoverHandle::createAccessibilityHandler()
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
