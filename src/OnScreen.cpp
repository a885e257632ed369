// The X11 part of the framework (its display connection and the dynamically loaded X11 calls) is
// only visible with its X headers included.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "OnScreen.h"

#if JUCE_WINDOWS
#include <windows.h>
#endif

namespace onscreen
{
bool isShowing (juce::Component& component)
{
    if (! component.isShowing())
        return false;

    auto* peer = component.getPeer();

    if (peer == nullptr)
        return false;

#if JUCE_LINUX || JUCE_BSD
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();

    if (system == nullptr || system->getDisplay() == nullptr)
        return true;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    ::XWindowAttributes attributes {};

    // IsViewable: the window and every ancestor are mapped. A window that cannot be asked about
    // (gone with its host's window) shows nothing either.
    return juce::X11Symbols::getInstance()->xGetWindowAttributes (system->getDisplay(),
                                                                  (::Window) peer->getNativeHandle(), &attributes)
               != 0
           && attributes.map_state == IsViewable;
#elif JUCE_WINDOWS
    return IsWindowVisible ((HWND) peer->getNativeHandle()) != 0;
#else
    return true;
#endif
}
} // namespace onscreen
