#include "PluginEditor.h"

#include "FactoryPresets.h"
#include "HostKeyboard.h"

#include <cmath>
#include <utility>

namespace
{
constexpr int headerHeight = 48;
constexpr int footerHeight = 18;
constexpr int controlsHeight = 112;
constexpr int timerHz = 30;

// The corner resizer is 18 px square; the footer link ends 6 px left of it.
constexpr int linkRightMargin = 24;

constexpr int stageRadioGroup = 1;

// Where the live state tree keeps the window's size.
const juce::Identifier storedWidthKey ("uiW");
const juce::Identifier storedHeightKey ("uiH");
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// A stored window size: a number within the limits, or the default for anything else (absent,
// not a number, or a hostile project file asking for an enormous window).
int storedSize (const juce::var& value, int fallback, int minimum, int maximum)
{
    if (! (value.isInt() || value.isInt64() || value.isDouble()))
        return fallback;

    const auto size = static_cast<double> (value);

    if (! std::isfinite (size))
        return fallback;

    return static_cast<int> (juce::jlimit ((double) minimum, (double) maximum, size));
}

float textWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

// The logo's geometry, in pixels from the header's top left (its centre line for the emblem).
namespace logo
{
constexpr float emblemX = 30.0f; // centre of the emblem
constexpr float glowLeft = 6.0f, glowRadius = 24.0f;
constexpr float glowReach = 47.0f, glowReachPulse = 7.0f; // where the glow fades out, at rest and added at full pulse
constexpr float arcRadius = 11.0f, arcAngle = 1.45f, arcThickness = 2.0f;
constexpr float ringLeft = 23.5f, ringRadius = 6.5f, ringThickness = 1.0f;
constexpr int ringBoxLeft = 21, ringBoxReach = 9, ringBoxSize = 19; // the ring's cached picture
constexpr float coreRadiusAtRest = 4.0f, coreRadiusPulse = 2.0f;
constexpr float coreReach = 35.5f, coreReachPulse = 2.0f;

constexpr float wordLeft = 52.0f;
constexpr int wordDrop = 5, wordHeight = 22, wordBoxWidth = 400;
constexpr float underlineDrop = 28.0f, underlineThickness = 1.6f;

// The glow's four copies of the second word, offset from the word's left and the header's top.
constexpr juce::Point<float> glowOffsets[] { { -1.5f, 5.0f }, { 1.5f, 5.0f }, { 0.0f, 4.0f }, { 0.0f, 6.0f } };

constexpr int creditGap = 76;                          // from the wordmark's end to the credit line
constexpr int creditReach = 640, creditBoxWidth = 320; // how far the credit line may reach, each text's box

constexpr const char* firstWordText = "VOZUZI";
constexpr const char* firstWordSpaced = "VOZUZI "; // measured with the space that follows it
constexpr const char* secondWordText = "VIVUV";
constexpr const char* maker = "RIDIDED STUDIOS";
constexpr const char* makerSpaced = "RIDIDED STUDIOS  ";
constexpr const char* partner = "x  VOVOZAD URED";

juce::Font font() { return theme::font (19.0f, true).withExtraKerningFactor (0.12f); }
} // namespace logo

// The logo's angle kept within 0 … 2π: only its value modulo a full turn shows, and an angle that
// grew for days would lose the precision of its small per-tick steps.
float wrapPhase (float phase) { return phase >= twoPi ? std::fmod (phase, twoPi) : phase; }
} // namespace

//==============================================================================
DazuviVizirEditor::DazuviVizirEditor (DazuviVizirProcessor& p) : AudioProcessorEditor (p), processorRef (p)
{
    setLookAndFeel (&lnf);
    tooltipWindow.setColour (juce::TooltipWindow::textColourId, theme::text);

    // Children in the order they were always added: it is the order they are drawn in.
    addBandViewAndKnobs();
    addStageButtons();
    addButtons();
    addFooterLinkAndDisplays();

    restoreWindowSize();
    setUpKeyboardAndAccessibility();
    displayClock.startTimerHz (timerHz);
}

void DazuviVizirEditor::addBandViewAndKnobs()
{
    for (auto* child :
         std::initializer_list<juce::Component*> { &bandView, &depthKnob, &timeKnob, &inKnob, &outKnob, &mixKnob })
        addAndMakeVisible (child);

    depthKnob.slider.setTooltip ("Global amount of upward + downward compression");
    timeKnob.slider.setTooltip ("Scales attack/release of every band (100% = classic)");
    inKnob.slider.setTooltip ("Drive into the thresholds - push it to crush harder");

    auto& state = processorRef.apvts;

    struct GlobalKnob
    {
        LabeledKnob& knob;
        const char* id;
        std::unique_ptr<SliderAttachment>& attachment;
    };

    const GlobalKnob globalKnobs[] { { depthKnob, paramid::depth, depthAttachment },
                                     { timeKnob, paramid::time, timeAttachment },
                                     { inKnob, paramid::in, inAttachment },
                                     { outKnob, paramid::out, outAttachment },
                                     { mixKnob, paramid::mix, mixAttachment } };

    for (const auto& [knob, id, attachment] : globalKnobs)
    {
        if (auto* param = state.getParameter (id))
            knob.setParameter (*param);

        attachment = std::make_unique<SliderAttachment> (state, id, knob.slider);
    }
}

void DazuviVizirEditor::addStageButtons()
{
    for (int i = 0; i < (int) stackButtons.size(); ++i)
    {
        auto& button = stackButtons[(size_t) i];
        button.setButtonText (paramtable::stackItems[i]);
        button.setTooltip (i == 0 ? "Single stage" : "Serial stages for a deeper crush");
        button.onClick = [this, i] {
            if (auto* stack = processorRef.apvts.getParameter (paramid::stack))
                stack->setValueNotifyingHost (stack->convertTo0to1 ((float) i));
        };
        addAndMakeVisible (button);
    }
}

void DazuviVizirEditor::addButtons()
{
    auto& state = processorRef.apvts;

    clipButton.setClickingTogglesState (true);
    clipButton.setTooltip ("Glue-style soft clip on the wet output");
    clipAttachment = std::make_unique<ButtonAttachment> (state, paramid::clip, clipButton);
    addAndMakeVisible (clipButton);

    presetsButton.setTooltip ("Factory presets");
    presetsButton.onClick = [this] { showPresetMenu(); };
    addAndMakeVisible (presetsButton);

    abButton.setTooltip ("Toggle A/B snapshot");
    abButton.setButtonText (processorRef.isB ? "B" : "A");
    abButton.onClick = [this] {
        processorRef.toggleAB();
        abButton.setButtonText (processorRef.isB ? "B" : "A");

        // The slots hold whole states, window size included; the window keeps its live size.
        storeWindowSize();
    };
    addAndMakeVisible (abButton);

    copyButton.setTooltip ("Copy current settings to the other slot");
    copyButton.onClick = [this] { processorRef.copyToOtherSlot(); };
    addAndMakeVisible (copyButton);

    powerButton.colour = theme::accent1;
    powerButton.icon = 0;
    powerButton.setClickingTogglesState (true);
    powerButton.setTooltip ("Bypass");
    powerAttachment = std::make_unique<ButtonAttachment> (state, paramid::power, powerButton);
    addAndMakeVisible (powerButton);
}

void DazuviVizirEditor::addFooterLinkAndDisplays()
{
    linkButton.setButtonText (VOZUZI_WEBSITE);
    linkButton.setURL (juce::URL (juce::String ("https://") + VOZUZI_WEBSITE));
    linkButton.setFont (theme::font (10.0f, false), false, juce::Justification::centredRight);
    linkButton.setColour (juce::HyperlinkButton::textColourId, theme::accent1.withAlpha (0.78f));
    linkButton.setTooltip ("Free downloads by Ridided Studios x VOVOZAD URED");
    addAndMakeVisible (linkButton);

    addAndMakeVisible (meter);
    addAndMakeVisible (coreViz);
}

void DazuviVizirEditor::restoreWindowSize()
{
    // Read before anything can lay the editor out: every layout writes the size back.
    const auto& state = processorRef.apvts.state;
    const int width = storedSize (state.getProperty (storedWidthKey), defaultWidth, minWidth, maxWidth);
    const int height = storedSize (state.getProperty (storedHeightKey), defaultHeight, minHeight, maxHeight);

    // The editor paints every pixel of its bounds: the window it sits in (the plug-in wrappers'
    // own, which paint black) is then never painted under it.
    setOpaque (true);
    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    setSize (width, height);
}

void DazuviVizirEditor::setUpKeyboardAndAccessibility()
{
    // Screen-reader names; the knobs are named after their parameters (LabeledKnob::setParameter).
    static const char* const stageTitles[] { "Stage x1", "Stage x2", "Stage x3" };

    for (size_t i = 0; i < stackButtons.size(); ++i)
    {
        stackButtons[i].setTitle (stageTitles[i]);
        // One radio group: a screen reader hears which stage is selected.
        stackButtons[i].setRadioGroupId (stageRadioGroup, juce::dontSendNotification);
    }

    clipButton.setTitle ("Soft Clip");
    presetsButton.setTitle ("Factory Presets");
    abButton.setTitle ("A/B Snapshot");
    copyButton.setTitle ("Copy to Other Slot");
    powerButton.setTitle ("Effect On"); // lit while the effect runs: off is bypass
    linkButton.setTitle ("Website");

    // Tab order: header, band view (crossovers, then each lane), global knobs, stages, clip, link.
    int order = 1;

    for (auto* c : std::initializer_list<juce::Component*> {
             &presetsButton, &abButton, &copyButton, &powerButton, &bandView, &depthKnob, &timeKnob, &inKnob, &outKnob,
             &mixKnob, &stackButtons[0], &stackButtons[1], &stackButtons[2], &clipButton, &linkButton })
        c->setExplicitFocusOrder (order++);

    // Return (the framework's) or Space on a focused button presses it.
    for (auto* b :
         std::initializer_list<juce::Button*> { &presetsButton, &abButton, &copyButton, &powerButton, &stackButtons[0],
                                                &stackButtons[1], &stackButtons[2], &clipButton, &linkButton })
    {
        b->setWantsKeyboardFocus (true);
        keyboard.pressWithSpace (*b);
    }

    for (int band = 0; band < DazuviVizirProcessor::numBands; ++band)
        keyboard.pressWithSpace (bandView.onButton (band));

    // A click never takes the keyboard from the host (HostKeyboard.h).
    keyboard.applyToControls();

    juce::Desktop::getInstance().addFocusChangeListener (this);
}

void DazuviVizirEditor::parentHierarchyChanged() { keyboard.windowChanged(); }

void DazuviVizirEditor::globalFocusChanged (juce::Component*)
{
    // The focus mark moves: a plain repaint is rare (focus changes come from the keyboard).
    repaint();
}

void DazuviVizirEditor::paintOverChildren (juce::Graphics& g)
{
    // The keyboard focus, drawn round the focused control. The crossovers and text fields mark
    // their own focus.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (focused == nullptr || ! isParentOf (focused) || dynamic_cast<juce::TextEditor*> (focused) != nullptr
        || focused == &bandView.crossoverHandle (0) || focused == &bandView.crossoverHandle (1))
        return;

    const auto area = getLocalArea (focused->getParentComponent(), focused->getBounds()).toFloat().expanded (1.5f);
    g.setColour (theme::accent1.withAlpha (0.9f));
    g.drawRoundedRectangle (area, 4.0f, 1.5f);
}

DazuviVizirEditor::~DazuviVizirEditor()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    setLookAndFeel (nullptr);
}

//==============================================================================
void DazuviVizirEditor::resized()
{
    // A host may make the window smaller than its limits; the layout never goes below them (the
    // part outside the window is then cut off rather than squeezed).
    auto b = getLocalBounds().withSize (juce::jmax (minWidth, getWidth()), juce::jmax (minHeight, getHeight()));
    headerArea = b.removeFromTop (headerHeight);
    footerArea = b.removeFromBottom (footerHeight);
    controlsArea = b.removeFromBottom (controlsHeight);

    bandView.setBounds (b.reduced (10, 6));

    // The link ends clear of the corner resizer, which would otherwise cover its last letters.
    linkButton.setBounds (footerArea.withTrimmedRight (linkRightMargin).removeFromRight (200));

    auto header = headerArea.reduced (12, 11);
    powerButton.setBounds (header.removeFromRight (26));
    header.removeFromRight (16);
    copyButton.setBounds (header.removeFromRight (48));
    header.removeFromRight (6);
    abButton.setBounds (header.removeFromRight (30));
    header.removeFromRight (6);
    presetsButton.setBounds (header.removeFromRight (74));

    auto strip = controlsArea.reduced (14, 8);
    const auto vizBlock = strip.removeFromRight (96);
    const int vizSide = juce::jmin (vizBlock.getWidth(), vizBlock.getHeight());
    coreViz.setBounds (vizBlock.withSizeKeepingCentre (vizSide, vizSide));

    strip.removeFromRight (6);
    meter.setBounds (strip.removeFromRight (16).reduced (0, 4));
    strip.removeFromRight (10);

    for (auto* knob : { &depthKnob, &timeKnob, &inKnob, &outKnob, &mixKnob })
    {
        knob->setBounds (strip.removeFromLeft (78));
        strip.removeFromLeft (2);
    }

    strip.removeFromLeft (14);
    auto stackColumn = strip.removeFromLeft (52);
    stackColumn.removeFromTop (18); // the "STACK" caption

    for (auto& button : stackButtons)
        button.setBounds (stackColumn.removeFromTop (24).reduced (0, 1));

    strip.removeFromLeft (10);
    clipButton.setBounds (strip.removeFromLeft (54).withSizeKeepingCentre (54, 26));

    storeWindowSize();
}

void DazuviVizirEditor::storeWindowSize()
{
    auto& state = processorRef.apvts.state;
    state.setProperty (storedWidthKey, juce::jlimit (minWidth, maxWidth, getWidth()), nullptr);
    state.setProperty (storedHeightKey, juce::jlimit (minHeight, maxHeight, getHeight()), nullptr);
}

void DazuviVizirEditor::paint (juce::Graphics& g)
{
    drawBackground (g);

    // The logo lies within the header; clipped to it, the renderer's work on each of its shapes
    // involves only the part of the repainted area that is there.
    const juce::Graphics::ScopedSaveState state (g);

    if (g.reduceClipRegion (headerArea))
        drawLogo (g);
}

void DazuviVizirEditor::drawBackground (juce::Graphics& g)
{
    const auto width = (float) getWidth();

    g.fillAll (theme::bg);

    g.setColour (theme::panel);
    g.fillRect (headerArea);
    g.setColour (theme::gridBold);
    g.drawHorizontalLine (headerArea.getBottom() - 1, 0.0f, width);

    g.setColour (theme::panel);
    g.fillRect (controlsArea);
    g.setColour (theme::gridBold);
    g.drawHorizontalLine (controlsArea.getY(), 0.0f, width);

    // The texts only where they are being painted (a refresh repaints the logo, the meter and the
    // visualiser, none of which they touch).
    const auto& first = stackButtons.front();
    const auto& last = stackButtons.back();
    const juce::Rectangle<int> stackCaption (first.getX() - 4, controlsArea.getY() + 6,
                                             last.getRight() - first.getX() + 8, 12);

    if (g.clipRegionIntersects (stackCaption.expanded (8)))
    {
        g.setFont (theme::font (9.5f, true).withExtraKerningFactor (0.16f));
        g.setColour (theme::textDim);
        g.drawText ("STACK", stackCaption, juce::Justification::centred, true);
    }

    g.setColour (theme::grid);
    g.drawHorizontalLine (footerArea.getY(), 0.0f, width);

    if (g.clipRegionIntersects (footerArea.expanded (8)))
    {
        g.setFont (theme::mono (8.5f));
        g.setColour (theme::textDim.withAlpha (0.55f));
        g.drawText (juce::String ("VOZUZI VIVUV v") + JucePlugin_VersionString, footerArea.withTrimmedLeft (14),
                    juce::Justification::centredLeft, true);
    }
}

int DazuviVizirEditor::animatedLogoWidth()
{
    // Everything drawLogo animates lies left of where the credit line starts.
    if (logoWidth == 0)
    {
        const auto wordFont = logo::font();
        logoWidth = (int) (textWidth (wordFont, logo::firstWordSpaced) + textWidth (wordFont, logo::secondWordText))
                    + logo::creditGap;
    }

    return logoWidth;
}

// The logo, left in the header: the emblem (a pulsing glow, three turning arcs in a ring and a hot
// core), the two-word wordmark with its glowing second word and the underline that grows with
// the signal, then the credit line. `logoPulse` (0 … 1) follows the signal, `logoPhase` turns
// the arcs.
void DazuviVizirEditor::drawLogo (juce::Graphics& g)
{
    const auto top = headerArea.getY();
    const int centreY = top + headerArea.getHeight() / 2; // whole pixels

    drawEmblem (g, centreY);
    const auto wordmarkWidth = drawWordmark (g, top);
    drawCredit (g, top, wordmarkWidth);
}

void DazuviVizirEditor::drawEmblem (juce::Graphics& g, int centreY)
{
    using namespace logo;
    const auto cy = (float) centreY;
    const auto p = logoPulse;
    const auto ph = logoPhase;

    g.setGradientFill (juce::ColourGradient (theme::accent1.withAlpha (0.3f * p + 0.2f), emblemX, cy,
                                             theme::accent1.withAlpha (0.0f), glowReach + glowReachPulse * p, cy,
                                             true));
    g.fillEllipse (glowLeft, cy - glowRadius, 2.0f * glowRadius, 2.0f * glowRadius);

    // Three turning arcs, 120 degrees apart.
    const juce::Colour arcColours[] { theme::accent1, theme::accent2, theme::accent3 };

    for (int k = 0; k < 3; ++k)
    {
        const auto start = ph + (float) k * twoPi / 3.0f;
        juce::Path arc;
        arc.addCentredArc (emblemX, cy, arcRadius, arcRadius, 0.0f, start, start + arcAngle, true);
        g.setColour (arcColours[k].withAlpha (0.9f));
        g.strokePath (arc,
                      juce::PathStrokeType (arcThickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // The ring round the arcs.
    logoRing.draw (g, { ringBoxLeft, centreY - ringBoxReach, ringBoxSize, ringBoxSize }, [cy] (juce::Graphics& ig) {
        ig.setColour (theme::text.withAlpha (0.25f));
        ig.drawEllipse (ringLeft, cy - ringRadius, 2.0f * ringRadius, 2.0f * ringRadius, ringThickness);
    });

    const auto coreRadius = coreRadiusPulse * p + coreRadiusAtRest;
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.95f), emblemX, cy,
                                             theme::accent1.withAlpha (0.0f), coreReach + coreReachPulse * p, cy,
                                             true));
    g.fillEllipse (emblemX - coreRadius, cy - coreRadius, 2.0f * coreRadius, 2.0f * coreRadius);
}

float DazuviVizirEditor::drawWordmark (juce::Graphics& g, int top)
{
    using namespace logo;
    const auto p = logoPulse;
    const auto wordFont = logo::font();
    const auto w1 = textWidth (wordFont, firstWordSpaced);
    const auto w2 = textWidth (wordFont, secondWordText);
    const auto x = wordLeft + w1;
    const auto wordTop = top + wordDrop;

    firstWord.draw (g, { (int) wordLeft - 2, wordTop, (int) w1 + 2, wordHeight },
                    [&wordFont, wordTop] (juce::Graphics& ig) {
        ig.setFont (wordFont);
        ig.setColour (theme::text);
        ig.drawText (firstWordText, (int) wordLeft, wordTop, wordBoxWidth, wordHeight, juce::Justification::centredLeft,
                     true);
    });

    // The second word's glow (four faint copies around it) and the word itself, filled with a
    // gradient: all five are the same shape at whole-pixel places, taken from pictures of its
    // coverage. The renderer strengthens the edges of glyphs drawn in a bright plain colour, and
    // only those: the glow's picture is drawn in the glow's colour, the word's in black. The
    // pictures reach two pixels past the glyphs' advance on either side.
    const auto wordWidth = (int) std::ceil (w2) + 4;

    const auto secondWordAt = [&] (LayerCache& shape, juce::Colour drawnIn, int left, int y) {
        const auto draw = [&wordFont, left, y] (juce::Graphics& target) {
            target.setFont (wordFont);
            target.drawText (secondWordText, left, y, wordBoxWidth, wordHeight, juce::Justification::centredLeft, true);
        };

        shape.fillCoverage (
            g, { left - 2, y, wordWidth, wordHeight },
            [&draw, drawnIn] (juce::Graphics& ig) {
            ig.setColour (drawnIn);
            draw (ig);
            },
            [&draw, &g] { draw (g); });
    };

    g.setColour (theme::accent1.withAlpha (0.18f * p + 0.1f));
    for (const auto& offset : glowOffsets)
        secondWordAt (secondWordGlow, theme::accent1, (int) (x + offset.x), top + (int) offset.y);

    juce::ColourGradient wordFill (theme::accent1, x, 0.0f, theme::accent3, x + w2, 0.0f, false);
    wordFill.addColour (0.55, theme::accent2);
    g.setGradientFill (wordFill);
    secondWordAt (secondWord, juce::Colours::black, (int) x, wordTop);

    // The underline, as long as the wordmark at full pulse.
    const auto W = w1 + w2;
    g.setGradientFill (juce::ColourGradient (theme::accent1.withAlpha (0.55f), wordLeft, 0.0f,
                                             theme::accent3.withAlpha (0.1f), wordLeft + W, 0.0f, false));
    g.fillRoundedRectangle (wordLeft, (float) top + underlineDrop, (0.65f * p + 0.35f) * W, underlineThickness,
                            underlineThickness / 2.0f);
    return W;
}

void DazuviVizirEditor::drawCredit (juce::Graphics& g, int top, float wordmarkWidth)
{
    using namespace logo;

    // Only where it is being painted (the refresh repaints the logo alone).
    const int c = (int) wordmarkWidth + creditGap;
    const auto height = headerArea.getHeight();

    if (! g.clipRegionIntersects ({ c, top, creditReach, height }))
        return;

    const auto creditFont = theme::font (10.5f, true).withExtraKerningFactor (0.22f);
    g.setFont (creditFont);
    const auto w3 = textWidth (creditFont, makerSpaced);
    g.setColour (theme::textDim.brighter (0.15f));
    g.drawText (maker, c, top, creditBoxWidth, height, juce::Justification::centredLeft, true);
    g.setColour (theme::accent1.withAlpha (0.92f));
    g.drawText (partner, c + (int) w3, top, creditBoxWidth, height, juce::Justification::centredLeft, true);
}

//==============================================================================
void DazuviVizirEditor::clockTick()
{
    // Asked on every tick: no host tells a plug-in that it hid the window around the editor.
    if (! onscreen::isShowing (*this))
    {
        ticksNotShown = juce::jmin (ticksNotShown + 1, maxTicksToCatchUp);
        return;
    }

    timerCallback();
}

void DazuviVizirEditor::timerCallback()
{
    // The ticks missed while the editor was not showing are made up in one step.
    const auto ticks = 1 + std::exchange (ticksNotShown, 0);

    spectrum.update (processorRef.ring, processorRef.currentSampleRate, ticks);
    bandView.refresh();

    coreViz.lowActivity = spectrum.lowActivity;
    coreViz.midActivity = spectrum.midActivity;
    coreViz.highActivity = spectrum.highActivity;
    coreViz.advancePhase (processorRef.outRms.load (std::memory_order_relaxed));
    coreViz.repaint();

    // The meter at rest (bars and hold marks where they were drawn) is left alone.
    const auto meterShown = meter.shownFractions();
    meter.advance (processorRef.outPeakL.load (std::memory_order_relaxed),
                   processorRef.outPeakR.load (std::memory_order_relaxed), ticks);

    if (meter.shownFractions() != meterShown)
        meter.repaint();

    // A non-finite activity would stick in the phase for good, so it counts as silence.
    const auto activity = (spectrum.lowActivity + spectrum.midActivity) * 1.2f;
    logoPulse = std::isfinite (activity) ? juce::jlimit (0.0f, 1.0f, activity) : 0.0f;
    logoPhase = wrapPhase (logoPhase + logoPulse * 0.12f + 0.025f);
    // Only the logo and the wordmark move; the credit line and the buttons stay as they are.
    repaint (headerArea.withWidth (juce::jmin (headerArea.getWidth(), animatedLogoWidth())));

    const auto stage = (int) processorRef.apvts.getRawParameterValue (paramid::stack)->load (std::memory_order_relaxed);

    for (int i = 0; i < (int) stackButtons.size(); ++i)
        if (stackButtons[(size_t) i].getToggleState() != (stage == i))
            stackButtons[(size_t) i].setToggleState (stage == i, juce::dontSendNotification);

    const juce::String abText (processorRef.isB ? "B" : "A");

    if (abButton.getButtonText() != abText)
        abButton.setButtonText (abText);
}

//==============================================================================
void DazuviVizirEditor::applyPreset (int index) { applyFactoryPreset (processorRef, index); }

juce::PopupMenu DazuviVizirEditor::buildPresetMenu()
{
    juce::PopupMenu menu;
    int itemId = 1;

    for (const auto& preset : factoryPresets())
        menu.addItem (itemId++, preset.name, true, false);

    return menu;
}

void DazuviVizirEditor::presetMenuFinished (const juce::Component::SafePointer<DazuviVizirEditor>& editor, int result)
{
    if (editor != nullptr && result > 0)
        editor->applyPreset (result - 1);
}

juce::PopupMenu::Options DazuviVizirEditor::presetMenuOptions()
{
    // The menu is a child of the editor rather than a window of its own: inside a host's plug-in
    // window a separate menu window may never show. It is dismissed if the editor goes away.
    return juce::PopupMenu::Options()
        .withTargetComponent (&presetsButton)
        .withParentComponent (this)
        .withDeletionCheck (*this);
}

void DazuviVizirEditor::showPresetMenu()
{
    // The callback only acts on an editor that still exists.
    juce::Component::SafePointer<DazuviVizirEditor> safeThis (this);
    // The menu's window picks its look-and-feel before it joins the editor, so it does not
    // inherit ours and has to be given it.
    auto menu = buildPresetMenu();
    menu.setLookAndFeel (&lnf);
    menu.showMenuAsync (presetMenuOptions(), [safeThis] (int result) { presetMenuFinished (safeThis, result); });
}

//==============================================================================
// The processor makes its editor here, so that the processor's own source needs none of the
// editor's headers.
juce::AudioProcessorEditor* DazuviVizirProcessor::createEditor() { return new DazuviVizirEditor (*this); }
