#pragma once

#include "BandView.h"
#include "HostKeyboard.h"
#include "LayerCache.h"
#include "OnScreen.h"
#include "PluginProcessor.h"
#include "SpectrumEngine.h"
#include "Theme.h"
#include "Widgets.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

// The plug-in's window: header (logo, presets, A/B, copy, power), the band view, the control strip
// (global knobs, stages, clip, meter, visualiser) and the footer. A 30 Hz clock pulls the values
// the audio thread publishes into the display while the editor shows on screen.
class DazuviVizirEditor final : public juce::AudioProcessorEditor, private juce::FocusChangeListener
{
public:
    explicit DazuviVizirEditor (DazuviVizirProcessor&);
    ~DazuviVizirEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    // One refresh of the display from the values the audio thread publishes. The display clock
    // calls it 30 times a second while the editor shows on screen; while it does not (a host hid
    // the window it embeds the editor in, or the window is minimised), the clock's ticks do
    // nothing at all, and the first refresh once it shows again catches the analysis and the
    // meter up with the ticks it missed.
    void timerCallback();

    // Resets every parameter to its default, then sets the values of factory preset `index`
    // (FactoryPresets.h). An index out of range changes nothing.
    void applyPreset (int index);

    // The menu the PRESETS button opens: one item per preset in list order, item ID = index + 1,
    // none ticked. Rebuilt on every click.
    static juce::PopupMenu buildPresetMenu();

    // What happens when the preset menu closes with `result` (0 = dismissed): the chosen preset is
    // applied to the editor if it still exists. The menu is asynchronous, so the editor may have
    // been closed in the meantime; then nothing happens.
    static void presetMenuFinished (const juce::Component::SafePointer<DazuviVizirEditor>& editor, int result);

    // Where the menu opens: under the PRESETS button, as a child of the editor.
    juce::PopupMenu::Options presetMenuOptions();

    static constexpr int defaultWidth = 1180, defaultHeight = 660;
    static constexpr int minWidth = 1000, minHeight = 560, maxWidth = 2200, maxHeight = 1400;

private:
    // The constructor's steps, in order.
    void addBandViewAndKnobs();
    void addStageButtons();
    void addButtons();
    void addFooterLinkAndDisplays();
    void restoreWindowSize();

    void drawLogo (juce::Graphics&);
    void drawEmblem (juce::Graphics&, int centreY);
    float drawWordmark (juce::Graphics&, int top); // returns the wordmark's width
    void drawCredit (juce::Graphics&, int top, float wordmarkWidth);
    void drawBackground (juce::Graphics&);
    void storeWindowSize();
    int animatedLogoWidth();
    void setUpKeyboardAndAccessibility();
    void globalFocusChanged (juce::Component*) override;

    void parentHierarchyChanged() override;
    void showPresetMenu();

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    DazuviVizirProcessor& processorRef;
    EditorKeyboard keyboard { *this }; // outlives the buttons it listens to
    VozuziLookAndFeel lnf;
    juce::TooltipWindow tooltipWindow { this, 500 };
    SpectrumEngine spectrum;
    BandView bandView { processorRef, spectrum };
    LabeledKnob depthKnob { "Depth", theme::accent1 };
    LabeledKnob timeKnob { "Time", theme::accent1 };
    LabeledKnob inKnob { "In", theme::text };
    LabeledKnob outKnob { "Out", theme::text };
    LabeledKnob mixKnob { "Mix", theme::accent2 };
    std::array<juce::TextButton, 3> stackButtons;
    juce::TextButton clipButton { "CLIP" };
    juce::TextButton presetsButton { "PRESETS" };
    juce::TextButton abButton { "A" };
    juce::TextButton copyButton { "COPY" };
    IconButton powerButton;
    juce::HyperlinkButton linkButton;
    OutMeter meter;
    CoreViz coreViz;
    std::unique_ptr<SliderAttachment> depthAttachment, timeAttachment, inAttachment, outAttachment, mixAttachment;
    std::unique_ptr<ButtonAttachment> clipAttachment, powerAttachment;
    juce::Rectangle<int> headerArea, controlsArea, footerArea;
    float logoPulse = 0.0f;
    float logoPhase = 0.0f;
    int logoWidth = 0; // of the part of the header the logo animates; measured once

    // What stays the same between refreshes, drawn once per size and display scale: the
    // emblem's ring, the wordmark's first word, and the shape of its second word, which is
    // filled anew each time (its glow's strength follows the signal).
    LayerCache logoRing { *this, juce::Image::ARGB };
    LayerCache firstWord { *this, juce::Image::ARGB };
    LayerCache secondWordGlow { *this, juce::Image::SingleChannel };
    LayerCache secondWord { *this, juce::Image::SingleChannel };

    // The clock's ticks that found the editor not showing since the last refresh (limited: the
    // display has long settled after that many).
    static constexpr int maxTicksToCatchUp = 100000;
    int ticksNotShown = 0;
    void clockTick();

    struct DisplayClock final : juce::Timer
    {
        explicit DisplayClock (DazuviVizirEditor& e) : editor (e) {}
        void timerCallback() override { editor.clockTick(); }
        DazuviVizirEditor& editor;
    };

    DisplayClock displayClock { *this }; // last: stopped before anything it reaches goes

    friend struct EditorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DazuviVizirEditor)
};
