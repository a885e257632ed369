// Answers questions about the X server behind JUCE's display connection, but only once JUCE's X
// window system exists; otherwise each function returns 0, does nothing, or returns false. The
// define exposes the X11 declarations these calls use.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "XServer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/socket.h>

namespace xserver
{
namespace
{
::Display* display()
{
    // Never creates the window system, so these queries cannot open a display connection
    // themselves.
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    return system != nullptr ? system->getDisplay() : nullptr;
}
} // namespace

pid_t pid()
{
    if (display() == nullptr)
        return 0;

    ucred server {};
    socklen_t length = sizeof server;
    const auto fd = juce::X11Symbols::getInstance()->xConnectionNumber (display());
    // SO_PEERCRED gives the credentials of the process at the socket's other end; any failure
    // yields 0.
    return getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &server, &length) == 0 ? server.pid : 0;
}

void sync (void* window)
{
    if (display() == nullptr)
        return;

    // With False, XSync keeps the queued events, so the paint handling below still sees the
    // server's replies.
    juce::X11Symbols::getInstance()->xSync (display(), False);
    juce::XWindowSystem::getInstance()->processPendingPaintsForWindow ((::Window) window);
}

bool windowsPaintArgb()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    return system != nullptr && system->canUseARGBImages();
}
} // namespace xserver
