#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace onscreen
{
// Whether `component` can be seen on screen: it is showing in the framework's sense (visible,
// inside a window that is not minimised) and its native window is viewable. A host may hide the
// window it embeds a plug-in's editor in and keep the editor (Ardour does so with a VST3's window
// when the user closes it): the editor's own window then stays mapped, but the system shows none
// of it because an ancestor is not. On Linux the window's map state is asked of the X server (one
// round trip); on Windows the window and all its ancestors must be visible. Elsewhere the
// framework's answer stands.
bool isShowing (juce::Component& component);
} // namespace onscreen
