#pragma once

// What the editor's tests share: access to the editor's private parts, the test fixture and the
// helpers for windows, focus, keys and repaints.
#include "EditorSnapshot.h"
#include "FactoryPresets.h"
#include "MessageLoop.h"
#include "MouseEvents.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "ProcessorHelpers.h"
#include "Snapshot.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstring>

#include <cmath>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <vector>

// Reaches the editor's private children and display state.
struct EditorTestAccess
{
    using E = DazuviVizirEditor;
    static BandView& bandView (E& e) { return e.bandView; }
    static LabeledKnob& knob (E& e, int i)
    {
        LabeledKnob* knobs[] { &e.depthKnob, &e.timeKnob, &e.inKnob, &e.outKnob, &e.mixKnob };
        return *knobs[i];
    }
    static juce::TextButton& stackButton (E& e, int i) { return e.stackButtons[(size_t) i]; }
    static juce::TextButton& clipButton (E& e) { return e.clipButton; }
    static juce::TextButton& presetsButton (E& e) { return e.presetsButton; }
    static juce::TextButton& abButton (E& e) { return e.abButton; }
    static juce::TextButton& copyButton (E& e) { return e.copyButton; }
    static IconButton& powerButton (E& e) { return e.powerButton; }
    static juce::HyperlinkButton& linkButton (E& e) { return e.linkButton; }
    static OutMeter& meter (E& e) { return e.meter; }
    static CoreViz& coreViz (E& e) { return e.coreViz; }
    static juce::Rectangle<int> headerArea (E& e) { return e.headerArea; }
    static juce::Rectangle<int> controlsArea (E& e) { return e.controlsArea; }
    static juce::Rectangle<int> footerArea (E& e) { return e.footerArea; }
    static float& logoPulse (E& e) { return e.logoPulse; }
    static float& logoPhase (E& e) { return e.logoPhase; }
    static void drawLogo (E& e, juce::Graphics& g) { e.drawLogo (g); }
    static void clockTick (E& e) { e.clockTick(); }
    static SpectrumEngine& spectrum (E& e) { return e.spectrum; }
    static bool pressSpace (E& e, juce::Component& c) { return e.keyboard.pressSpace (c); }
};

namespace editortest
{
using helpers::setPlain;
using A = EditorTestAccess;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

inline float plain (DazuviVizirProcessor& p, const juce::String& id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

inline std::vector<float> parameterValues (DazuviVizirProcessor& p)
{
    std::vector<float> values;

    for (auto* param : p.getParameters())
        values.push_back (param->getValue());

    return values;
}

inline void pumpMessages() { messageloop::deliverPending (100000); }

inline int litStackButton (DazuviVizirEditor& e)
{
    int lit = -1, count = 0;

    for (int i = 0; i < 3; ++i)
        if (A::stackButton (e, i).getToggleState())
        {
            lit = i;
            ++count;
        }

    return count == 1 ? lit : -1 - count;
}

struct GestureCounter final : juce::AudioProcessorParameter::Listener
{
    int begins = 0;
    int ends = 0;

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
};

struct EditorTest : ::testing::Test
{
    EditorTest()
    {
        processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    void open() { editor = std::make_unique<DazuviVizirEditor> (processor); }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    void play (const juce::AudioBuffer<float>& source)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        for (int start = 0; start + blockSize <= source.getNumSamples(); start += blockSize)
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, source, ch, start, blockSize);

            processor.processBlock (block, midi);
        }
    }

    DazuviVizirProcessor processor;
    std::unique_ptr<DazuviVizirEditor> editor;
};

//==============================================================================
// A mouse event as the framework delivers it (MouseEvents.h).
inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {})
{
    return mouseevents::at (c, p, mods);
}

inline void forEachDescendant (juce::Component& c, const std::function<void (juce::Component&)>& f)
{
    for (auto* child : c.getChildren())
    {
        f (*child);
        forEachDescendant (*child, f);
    }
}

// Runs the message loop until `done` holds, for at most `milliseconds`: round trips through
// the display server (focus changes, events between windows) take a few steps.
inline bool pumpUntil (const std::function<bool()>& done, int milliseconds = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (! done() && juce::Time::getMillisecondCounter() < end)
    {
        pumpMessages();
        juce::Thread::sleep (5);
    }

    return done();
}

inline bool hasFocusInside (juce::Component& parent)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return focused != nullptr && parent.isParentOf (focused);
}

// Gives a window on the desktop the system's keyboard focus and lets the framework handle the
// focus-in event that follows. False when the window never gets the focus.
inline bool focusWindow (juce::ComponentPeer& peer)
{
    const auto focused = pumpUntil ([&] {
        peer.grabFocus();
        return peer.isFocused();
    });
    pumpUntil ([] { return false; }, 100); // the window's focus-in event
    return focused;
}

// The plug-in window's top level, holding the editor as a host's wrapper does, on the desktop
// (inside `parent`, a host's native window, when given) and focused. Null when it cannot be.
inline juce::ComponentPeer* showFocused (juce::Component& window, juce::Component& editor, void* parent = nullptr)
{
    window.setSize (editor.getWidth(), editor.getHeight());
    window.addAndMakeVisible (editor);
    window.addToDesktop (0, parent);
    window.setVisible (true);
    auto* peer = window.getPeer();
    return peer != nullptr && focusWindow (*peer) ? peer : nullptr;
}

// A host's window that the plug-in window is embedded in; it records the keys it receives.
struct HostWindow final : juce::Component
{
    HostWindow()
    {
        setSize (1300, 800);
        setWantsKeyboardFocus (true);
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        keys.add (key);
        return true;
    }

    juce::Array<juce::KeyPress> keys;
};

// What one call asks the editor to repaint, collected as its window would collect it.
inline juce::RectangleList<int> repaintsOf (juce::Component& editor, const std::function<void()>& action)
{
    juce::RectangleList<int> region;
    editor.setCachedComponentImage (new editorsnapshot::RepaintRecorder (region));
    region.clear(); // installing the recorder asked for a repaint of everything
    action();
    editor.setCachedComponentImage (nullptr);
    return region;
}
} // namespace editortest
