#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The keyboard of a plug-in window that a host embeds. A click into an embedded window moves the
// system's keyboard focus into it (the framework asks for it on every mouse press), and from then
// on the host's own shortcuts (space for play/stop, say) would stop working. These hand such keys
// back to the host.
namespace hostkeyboard
{
// True when `component`'s window lies inside a window of the host (a plug-in editor in a host),
// false for a window of its own (the Standalone app) or no window at all.
bool isEmbedded (juce::Component& component);

// Gives the keyboard focus back to the host window that `component`'s window is embedded in, and
// delivers `key` to it. False where that cannot be done (not embedded, or no X11 display).
bool passToHost (juce::Component& component, const juce::KeyPress& key);
} // namespace hostkeyboard

// The editor's keyboard policy. A click never takes the keyboard from the host: only Tab (or
// typing into a text field) moves the focus into the editor's controls, and the keys the editor
// does not use go on to the host. In detail:
// - Return (the framework's) or Space on a focused button presses it;
// - a click anywhere in the editor (but into a text field) takes the focus off the control that
//   Tab left it on, and no control takes the focus on a click;
// - the editor is a focus scope of its own, so that the framework does not focus its first
//   control when a click gives the plug-in's window the system's keyboard focus;
// - on the window's top-level component, Tab enters the editor's controls and every other key
//   that no control uses goes back to the host where the window is embedded in one.
class EditorKeyboard final : private juce::MouseListener
{
public:
    explicit EditorKeyboard (juce::Component& editor);
    ~EditorKeyboard() override;

    // Lets Space press `button` when it has the focus, as Return does.
    void pressWithSpace (juce::Button& button);

    // Applies the policy to the editor and every control it holds now: call it once they are all
    // added.
    void applyToControls();

    // Follows the editor into the window it now sits in (from its parentHierarchyChanged).
    void windowChanged();

    // What Space on `origin` does: true when it pressed a button.
    bool pressSpace (juce::Component& origin);

private:
    void mouseDown (const juce::MouseEvent&) override;

    struct SpacePresses final : juce::KeyListener
    {
        bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    };

    struct KeysToHost final : juce::KeyListener
    {
        explicit KeysToHost (juce::Component& e) : editor (e) {}
        bool keyPressed (const juce::KeyPress&, juce::Component*) override;
        juce::Component& editor;
    };

    juce::Component& editor;
    SpacePresses spacePresses;
    KeysToHost keysToHost { editor };
    juce::Component::SafePointer<juce::Component> keysToHostSource;

    JUCE_DECLARE_NON_COPYABLE (EditorKeyboard)
};
