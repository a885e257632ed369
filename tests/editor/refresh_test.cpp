// The editor's display refresh: what each tick repaints, a hidden editor, controls that follow
// their parameters.
#include "EditorTest.h"

namespace
{
using namespace editortest;

// A host may hide the window it embeds the editor in and keep the editor (Ardour closes a VST3's
// window so): the editor's own window stays mapped, and the framework still counts it as showing.
// While the editor cannot be seen, its display clock analyses nothing and asks for no repaint; the
// first tick once it shows again brings the display to where it would have been.
TEST_F (EditorTest, HiddenEditorDoesNothingAndCatchesUpWhenShownAgain)
{
    open();

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display: no window to hide";

    HostWindow host;
    host.addToDesktop (0);
    host.setVisible (true);
    ASSERT_NE (host.getPeer(), nullptr);

    juce::Component window; // the plug-in's window, inside the host's
    window.setSize (editor->getWidth(), editor->getHeight());
    window.addAndMakeVisible (*editor);
    window.addToDesktop (0, host.getPeer()->getNativeHandle());
    window.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return onscreen::isShowing (*editor); }));

    juce::AudioBuffer<float> music (2, 1600 * 30);
    testsignals::fillMusicLike (music, sampleRate);
    juce::AudioBuffer<float> sine (2, 1600);
    juce::MidiBuffer midi;
    auto& spectrum = A::spectrum (*editor);
    auto& meter = A::meter (*editor);

    // The same analysis and meter, brought along on every tick whatever the window does.
    auto reference = std::make_unique<SpectrumEngine>();
    OutMeter referenceMeter;

    const auto tick = [&] (const juce::AudioBuffer<float>& audio, int start) {
        juce::AudioBuffer<float> block (2, 1600);

        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, audio, ch, start, 1600);

        processor.processBlock (block, midi);
        reference->update (processor.ring, processor.currentSampleRate);
        referenceMeter.advance (processor.outPeakL.load(), processor.outPeakR.load());
        return repaintsOf (*editor, [&] { A::clockTick (*editor); });
    };

    for (int t = 0; t < 30; ++t)
        EXPECT_FALSE (tick (music, t * 1600).isEmpty()) << "shown, tick " << t;

    // Hidden: the host's window goes; the plug-in's own stays mapped inside it.
    host.setVisible (false);
    ASSERT_TRUE (pumpUntil ([&] { return ! onscreen::isShowing (*editor); }));
    EXPECT_TRUE (editor->isShowing());

    const auto bins = std::vector<float> (std::begin (spectrum.bins), std::end (spectrum.bins));
    const auto levels = meter.shownFractions();

    // Three seconds of a steady tone, which the analysis would take a while to settle on.
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < sine.getNumSamples(); ++n)
            sine.setSample (ch, n,
                            0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * n / sampleRate));

    for (int t = 0; t < 90; ++t)
        EXPECT_TRUE (tick (sine, 0).isEmpty()) << "hidden, tick " << t;

    EXPECT_EQ (std::vector<float> (std::begin (spectrum.bins), std::end (spectrum.bins)), bins)
        << "analysed while hidden";
    EXPECT_EQ (meter.shownFractions(), levels);

    // The display the editor left was far from where the tone has taken the analysis by now.
    float largestGap = 0.0f;

    for (int i = 0; i < SpectrumEngine::kSpectrumPoints; ++i)
        largestGap = juce::jmax (largestGap, std::abs (bins[(size_t) i] - reference->bins[i]));

    EXPECT_GT (largestGap, 20.0f);

    // Shown again: the first tick repaints and catches up in one step.
    host.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return onscreen::isShowing (*editor); }));
    EXPECT_FALSE (tick (sine, 0).isEmpty());

    for (int i = 0; i < SpectrumEngine::kSpectrumPoints; ++i)
        EXPECT_NEAR (spectrum.bins[i], reference->bins[i], 0.01f) << "point " << i;

    EXPECT_NEAR (spectrum.lowActivity, reference->lowActivity, 1.0e-4f);
    EXPECT_NEAR (spectrum.midActivity, reference->midActivity, 1.0e-4f);
    EXPECT_NEAR (spectrum.highActivity, reference->highActivity, 1.0e-4f);

    // The hold marks may differ by what the peaks of the missed ticks would have added to them,
    // here a thousandth of the meter's height (a tenth of a pixel).
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR (meter.shownFractions()[i], referenceMeter.shownFractions()[i], 1.0e-3f) << i;

    window.removeChildComponent (editor.get());
}

// In silence, once the analysis and the meter have fallen to rest, a tick repaints the logo and
// the core visualiser, which keep turning, and nothing else.
TEST_F (EditorTest, SilenceRepaintsOnlyTheLogoAndTheVisualiser)
{
    open();
    editor->setVisible (true); // as in a window: its children's repaint requests reach it

    juce::AudioBuffer<float> music (2, (int) sampleRate);
    testsignals::fillMusicLike (music, sampleRate);
    juce::AudioBuffer<float> block (2, 1600);
    juce::MidiBuffer midi;

    const auto tick = [&] (bool loud, int t) {
        for (int ch = 0; ch < 2; ++ch)
            if (loud)
                block.copyFrom (ch, 0, music, ch, (t * 1600) % (music.getNumSamples() - 1600), 1600);
            else
                block.clear (ch, 0, 1600);

        processor.processBlock (block, midi);
        return repaintsOf (*editor, [&] { editor->timerCallback(); });
    };

    for (int t = 0; t < 30; ++t)
        tick (true, t);

    // The spectrum falls to rest within seconds, the meter's hold marks below its floor in under
    // a minute.
    for (int t = 0; t < 30 * 60; ++t)
        tick (false, t);

    const auto region = tick (false, 0);
    const auto logo = A::headerArea (*editor).withWidth (400);
    const auto viz = A::coreViz (*editor).getBoundsInParent();
    juce::RectangleList<int> outside (region);
    outside.subtract (logo);
    outside.subtract (viz);

    EXPECT_TRUE (region.intersects (logo));
    EXPECT_TRUE (region.intersects (viz));
    EXPECT_TRUE (outside.isEmpty()) << outside.getBounds().toString();
}

// Each timer tick repaints only what may change: a window that repaints just the regions the
// editor asks for shows, tick after tick, exactly the picture of a full repaint. The picture is
// built up from those small repaints alone and compared, after every step, with a full repaint,
// and now and then with a fresh one that redraws every cached image too, so that a pixel left
// stale by a tick or by a cached image fails. With music playing, knobs moved by the host with
// and without a tick, a crossover moved by the host and hovered, bands switched off and on, at
// the smallest, the default and the largest size.
TEST_F (EditorTest, SmallRepaintsGiveTheSamePictureAsFullOnes)
{
    open();
    editor->setVisible (true);
    auto& view = A::bandView (*editor);

    juce::AudioBuffer<float> music (2, (int) sampleRate * 3);
    testsignals::fillMusicLike (music, sampleRate);
    int position = 0;

    // What an action asks to repaint, collected as a window would.
    auto collect = [this] (const std::function<void()>& action) {
        juce::RectangleList<int> region;
        editor->setCachedComponentImage (new editorsnapshot::RepaintRecorder (region));
        region.clear(); // installing the recorder asked for a repaint of everything
        action();
        editor->setCachedComponentImage (nullptr);
        return region;
    };

    auto paint = [this] (juce::Image& image, const juce::RectangleList<int>* region) {
        juce::Graphics g (image);

        if (region != nullptr)
            g.reduceClipRegion (*region);

        editor->paintEntireComponent (g, true);
    };

    // Every component's cached image drawn anew, then everything painted.
    auto paintFresh = [this, &paint] (juce::Image& image) {
        forEachDescendant (*editor, [] (juce::Component& c) {
            if (auto* cached = c.getCachedComponentImage())
                cached->invalidateAll();
        });
        paint (image, nullptr);
    };

    auto differences = [] (const juce::Image& a, const juce::Image& b) {
        int count = 0;
        juce::Point<int> first;
        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < a.getHeight(); ++y)
            if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride))
                != 0)
                for (int x = 0; x < a.getWidth(); ++x)
                    if (da.getPixelColour (x, y) != db.getPixelColour (x, y) && count++ == 0)
                        first = { x, y };

        return count == 0 ? std::string()
                          : std::to_string (count) + " pixels, first at " + first.toString().toStdString();
    };

    for (const auto size :
         { juce::Point<int> (1180, 660), juce::Point<int> (1000, 560), juce::Point<int> (2200, 1400) })
    {
        editor->setSize (size.x, size.y);
        juce::Image partial (juce::Image::RGB, size.x, size.y, true, juce::SoftwareImageType());
        juce::Image full (juce::Image::RGB, size.x, size.y, true, juce::SoftwareImageType());
        paint (partial, nullptr);

        const auto crossoverX = [&] (const char* id) {
            return BandView::frequencyToX (plain (processor, id), view.getWidth());
        };

        // Changes that reach the editor between two ticks, as the host or the mouse makes them.
        const std::map<int, std::function<void()>> betweenTicks {
            { 5, [&] { setPlain (processor, "L_up", 150.0f); } },
            { 15,
              [&] {
            view.mouseMove (mouseEvent (view, { crossoverX ("xhi"), 100.0f }));
             } },
            { 18,
              [&] {
            view.mouseMove (mouseEvent (view, { crossoverX ("xhi") + 40.0f, 100.0f }));
             } },
            { 25, [&] { setPlain (processor, "H_gain", -6.0f); } }, { 45, [&] { setPlain (processor, "L_on", 0.0f); } },
            { 50, [&] { setPlain (processor, "L_on", 1.0f); } },
            };

        // Changes that come with a tick.
        const std::map<int, std::function<void()>> withTicks {
            { 10, [&] { setPlain (processor, "depth", 150.0f); } },
            { 20, [&] { setPlain (processor, "xhi", 3000.0f); } },
            { 30, [&] { setPlain (processor, "M_on", 0.0f); } },
            { 40, [&] { setPlain (processor, "M_on", 1.0f); } },
        };

        for (int tick = 0; tick < 60; ++tick)
        {
            SCOPED_TRACE ("size " + size.toString().toStdString() + ", tick " + std::to_string (tick));

            if (const auto change = betweenTicks.find (tick); change != betweenTicks.end())
            {
                const auto region = collect (change->second);
                paint (partial, &region);
                paint (full, nullptr);
                ASSERT_EQ (differences (partial, full), "") << "after a change between ticks";
            }

            juce::AudioBuffer<float> block (2, 1600);

            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, music, ch, position, 1600);

            position = (position + 1600) % (music.getNumSamples() - 1600);
            juce::MidiBuffer midi;
            processor.processBlock (block, midi);

            const auto change = withTicks.find (tick);
            const auto region = collect ([&] {
                if (change != withTicks.end())
                    change->second();

                editor->timerCallback();
            });

            paint (partial, &region);
            paint (full, nullptr);
            ASSERT_EQ (differences (partial, full), "");

            if (tick % 20 == 19)
            {
                paintFresh (full);
                ASSERT_EQ (differences (partial, full), "") << "against a fresh paint";
            }

            // And the tick leaves alone what does not move: the header's buttons and credit line,
            // the global controls and the footer (the depth knob moves at tick 10).
            if (tick != 10)
            {
                for (auto* still : std::initializer_list<juce::Component*> {
                         &A::presetsButton (*editor), &A::powerButton (*editor), &A::knob (*editor, 0),
                         &A::clipButton (*editor), &A::linkButton (*editor) })
                {
                    EXPECT_FALSE (region.intersects (still->getBounds())) << still->getTitle();
                }
            }
        }

        for (const auto* id : { "L_up", "H_gain", "depth", "xhi" })
            setPlain (processor, id,
                      processor.apvts.getParameter (id)->convertFrom0to1 (
                          processor.apvts.getParameter (id)->getDefaultValue()));
    }
}

//==============================================================================
TEST_F (EditorTest, StageButtonsFollowTheStackParameterWithinOneTick)
{
    open();
    auto& e = *editor;
    e.timerCallback();
    ASSERT_EQ (litStackButton (e), 0);

    const struct
    {
        const char* what;
        std::function<void()> change;
        int stage;
    } cases[] {
        { "click x2",
          [&] {
        A::stackButton (e, 1).triggerClick();
        pumpMessages();
         },
          1 },
        { "click x3",
          [&] {
        A::stackButton (e, 2).triggerClick();
        pumpMessages();
         },
          2 },
        { "click x1",
          [&] {
        A::stackButton (e, 0).triggerClick();
        pumpMessages();
         },
          0 },
        { "host x2", [&] { setPlain (processor, "stack", 1.0f); }, 1 },
        { "host x1", [&] { setPlain (processor, "stack", 0.0f); }, 0 },
        { "preset Triple Stack", [&] { e.applyPreset (1); }, 2 },
        { "preset Classic Davaz", [&] { e.applyPreset (0); }, 0 },
        };

    for (const auto& c : cases)
    {
        c.change();
        EXPECT_EQ ((int) plain (processor, "stack"), c.stage) << c.what;
        e.timerCallback();
        EXPECT_EQ (litStackButton (e), c.stage) << c.what;
    }
}

TEST_F (EditorTest, StageClickDoesNotToggleTheButtonItself)
{
    open();
    editor->timerCallback();
    A::stackButton (*editor, 0).triggerClick(); // x1 while x1 is already chosen
    pumpMessages();
    editor->timerCallback();
    EXPECT_EQ (litStackButton (*editor), 0);
    EXPECT_FALSE (A::stackButton (*editor, 0).getClickingTogglesState());
}

TEST_F (EditorTest, AbTextFollowsTheLiveSlot)
{
    open();
    auto& ab = A::abButton (*editor);
    EXPECT_EQ (ab.getButtonText(), "A");

    ab.onClick();
    EXPECT_TRUE (processor.isB);
    EXPECT_EQ (ab.getButtonText(), "B"); // at once, not only at the next tick

    ab.onClick();
    EXPECT_FALSE (processor.isB);
    EXPECT_EQ (ab.getButtonText(), "A");

    // A state saved while slot B was live, restored under the open editor.
    DazuviVizirProcessor other;
    setPlain (other, "depth", 150.0f);
    other.toggleAB();
    juce::MemoryBlock block;
    other.getStateInformation (block);

    processor.setStateInformation (block.getData(), (int) block.getSize());
    ASSERT_TRUE (processor.isB);
    editor->timerCallback();
    EXPECT_EQ (ab.getButtonText(), "B");

    // And an editor opened on that processor reads "B" from the start.
    editor.reset();
    open();
    EXPECT_EQ (A::abButton (*editor).getButtonText(), "B");
}

TEST_F (EditorTest, CopyChangesNoParameterAndNoText)
{
    setPlain (processor, "depth", 150.0f);
    setPlain (processor, "stack", 1.0f);
    open();
    editor->timerCallback();

    auto texts = [this] {
        juce::StringArray result;

        for (auto* child : editor->getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child))
                result.add (button->getButtonText() + (button->getToggleState() ? "*" : ""));

        return result;
    };

    const auto valuesBefore = parameterValues (processor);
    const auto textsBefore = texts();

    A::copyButton (*editor).onClick();
    editor->timerCallback();

    EXPECT_EQ (parameterValues (processor), valuesBefore);
    EXPECT_EQ (texts(), textsBefore);
    EXPECT_FALSE (processor.isB);
    EXPECT_TRUE (processor.otherSlot.isValid());
}

TEST_F (EditorTest, PowerButtonIsLitWhilePowerIsOn)
{
    open();
    auto& power = A::powerButton (*editor);
    EXPECT_TRUE (power.getToggleState());
    EXPECT_EQ (power.getTooltip(), "Bypass");

    setPlain (processor, "power", 0.0f);
    EXPECT_FALSE (power.getToggleState());

    // Clicks toggle the button and, through it, the parameter.
    power.triggerClick();
    pumpMessages();
    EXPECT_TRUE (power.getToggleState());
    EXPECT_GT (plain (processor, "power"), 0.5f);
    power.triggerClick();
    pumpMessages();
    EXPECT_FALSE (power.getToggleState());
    EXPECT_LT (plain (processor, "power"), 0.5f);
}
} // namespace
