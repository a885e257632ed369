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
