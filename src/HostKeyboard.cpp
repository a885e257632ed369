// The X11 part of the framework (its display connection and the dynamically loaded X11 calls) is
// only visible with its X headers included.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "HostKeyboard.h"

namespace hostkeyboard
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
using juce::X11Symbols;

struct HostWindow
{
    ::Display* display = nullptr;
    ::Window window = 0;
    bool takesFocusMessages = false; // lists WM_TAKE_FOCUS in its WM_PROTOCOLS
};

bool hasProperty (::Display* display, ::Window window, ::Atom property)
{
    ::Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const auto status = X11Symbols::getInstance()->xGetWindowProperty (
        display, window, property, 0, 0, False, AnyPropertyType, &type, &format, &count, &remaining, &data);
    if (data != nullptr)
        X11Symbols::getInstance()->xFree (data);

    return status == Success && type != 0;
}

bool listsAtom (::Display* display, ::Window window, ::Atom property, ::Atom wanted)
{
    ::Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    bool found = false;

    if (X11Symbols::getInstance()->xGetWindowProperty (display, window, property, 0, 64, False, XA_ATOM, &type, &format,
                                                       &count, &remaining, &data)
            == Success
        && data != nullptr && format == 32)
    {
        const auto* atoms = reinterpret_cast<const ::Atom*> (data);

        for (unsigned long i = 0; i < count; ++i)
            found = found || atoms[i] == wanted;
    }

    if (data != nullptr)
        X11Symbols::getInstance()->xFree (data);

    return found;
}

// The host's top-level window that `component`'s window is embedded in: the nearest ancestor a
// window manager manages (it carries WM_STATE), or without a window manager the ancestor just
// below the root. None (window 0) where the component's window is a top-level window itself
// (managed, so carrying WM_STATE, or just below the root).
HostWindow findHostWindow (juce::Component& component)
{
    HostWindow host;
    auto* peer = component.getPeer();
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();

    if (peer == nullptr || system == nullptr || system->getDisplay() == nullptr)
        return host;

    auto* display = system->getDisplay();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x = X11Symbols::getInstance();
    const auto wmState = x->xInternAtom (display, "WM_STATE", False);
    const auto own = (::Window) peer->getNativeHandle();
    auto window = own;

    if (hasProperty (display, own, wmState)) // a top-level window that a window manager manages
        return host;

    for (;;)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;

        if (x->xQueryTree (display, window, &root, &parent, &children, &count) == 0)
            return host;

        if (children != nullptr)
            x->xFree (children);

        if (parent == 0 || parent == root)
            break;

        window = parent;

        if (hasProperty (display, window, wmState))
            break;
    }

    if (window == own)
        return host;

    host.display = display;
    host.window = window;
    host.takesFocusMessages = listsAtom (display, window, x->xInternAtom (display, "WM_PROTOCOLS", False),
                                         x->xInternAtom (display, "WM_TAKE_FOCUS", False));
    return host;
}

// The X key symbol of a key as the framework reports it on X11: special keys carry the low byte
// of their symbol (0xff..) with a flag, characters their own code.
::KeySym keySymbolOf (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    constexpr int extendedKeyFlag = 0x10000000;

    if ((code & extendedKeyFlag) != 0)
        return (::KeySym) (0xff00 | (code & 0xff));

    if (code == juce::KeyPress::escapeKey || code == juce::KeyPress::backspaceKey || code == juce::KeyPress::tabKey
        || code == juce::KeyPress::returnKey)
        return (::KeySym) (0xff00 | (code & 0xff));

    return (::KeySym) juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) code);
}

// The focus back to the host: a toolkit that takes focus messages puts it on the window it wants
// (GTK on a hidden window of its own, away from the pointer); otherwise on its top level.
void giveFocusToHost (X11Symbols& x, const HostWindow& host)
{
    if (host.takesFocusMessages)
    {
        XEvent message {};
        message.xclient.type = ClientMessage;
        message.xclient.window = host.window;
        message.xclient.message_type = x.xInternAtom (host.display, "WM_PROTOCOLS", False);
        message.xclient.format = 32;
        message.xclient.data.l[0] = (long) x.xInternAtom (host.display, "WM_TAKE_FOCUS", False);
        message.xclient.data.l[1] = CurrentTime;
        x.xSendEvent (host.display, host.window, False, NoEventMask, &message);
    }
    else
    {
        x.xSetInputFocus (host.display, host.window, RevertToParent, CurrentTime);
    }
}

// The key itself, pressed and released, to the host's top level.
void sendKeyToHost (X11Symbols& x, const HostWindow& host, const juce::KeyPress& key)
{
    auto* display = host.display;
    const auto root = x.xRootWindow (display, x.xDefaultScreen (display));
    const auto mods = key.getModifiers();
    unsigned int state = 0;
    state |= mods.isShiftDown() ? ShiftMask : 0u;
    state |= mods.isCtrlDown() ? ControlMask : 0u;
    state |= mods.isAltDown() ? Mod1Mask : 0u;

    const auto keycode = x.xKeysymToKeycode (display, keySymbolOf (key));

    if (keycode == 0)
        return;

    // X's KeyPress event type: the framework's headers hide the macro of that name.
    constexpr int keyPressEvent = KeyRelease - 1;

    for (const int type : { keyPressEvent, KeyRelease })
    {
        XEvent event {};
        event.xkey.type = type;
        event.xkey.display = display;
        event.xkey.window = host.window;
        event.xkey.root = root;
        event.xkey.subwindow = 0;
        event.xkey.time = CurrentTime;
        event.xkey.same_screen = True;
        event.xkey.state = state;
        event.xkey.keycode = keycode;
        x.xSendEvent (display, host.window, True, type == keyPressEvent ? KeyPressMask : KeyReleaseMask, &event);
    }
}
} // namespace

bool isEmbedded (juce::Component& component) { return findHostWindow (component).window != 0; }

bool passToHost (juce::Component& component, const juce::KeyPress& key)
{
    const auto host = findHostWindow (component);

    if (host.window == 0)
        return false;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x = X11Symbols::getInstance();
    giveFocusToHost (*x, host);
    sendKeyToHost (*x, host, key);
    x->xFlush (host.display);
    return true;
}
#else
bool isEmbedded (juce::Component&) { return false; }
bool passToHost (juce::Component&, const juce::KeyPress&) { return false; }
#endif
} // namespace hostkeyboard

//==============================================================================
EditorKeyboard::EditorKeyboard (juce::Component& e) : editor (e) {}

EditorKeyboard::~EditorKeyboard()
{
    editor.removeMouseListener (this);

    if (auto* source = keysToHostSource.getComponent())
        source->removeKeyListener (&keysToHost);
}

void EditorKeyboard::pressWithSpace (juce::Button& button) { button.addKeyListener (&spacePresses); }

bool EditorKeyboard::pressSpace (juce::Component& origin)
{
    return spacePresses.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey), &origin);
}

void EditorKeyboard::applyToControls()
{
    std::function<void (juce::Component&)> noFocusOnClick = [&noFocusOnClick] (juce::Component& c) {
        if (dynamic_cast<juce::TextEditor*> (&c) == nullptr)
            c.setMouseClickGrabsKeyboardFocus (false);

        for (auto* child : c.getChildren())
            noFocusOnClick (*child);
    };

    noFocusOnClick (editor);
    editor.setWantsKeyboardFocus (false);
    editor.setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    editor.addMouseListener (this, true);
}

bool EditorKeyboard::SpacePresses::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    if (key != juce::KeyPress (juce::KeyPress::spaceKey))
        return false;

    if (auto* button = dynamic_cast<juce::Button*> (origin); button != nullptr && button->isEnabled())
    {
        button->triggerClick();
        return true;
    }

    return false;
}

void EditorKeyboard::windowChanged()
{
    auto* top = editor.getTopLevelComponent();

    if (top == keysToHostSource.getComponent())
        return;

    if (auto* old = keysToHostSource.getComponent())
        old->removeKeyListener (&keysToHost);

    keysToHostSource = top;
    top->addKeyListener (&keysToHost);
}

void EditorKeyboard::mouseDown (const juce::MouseEvent& e)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (focused != nullptr && editor.isParentOf (focused)
        && dynamic_cast<juce::TextEditor*> (e.eventComponent) == nullptr)
        focused->giveAwayKeyboardFocus();
}

bool EditorKeyboard::KeysToHost::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const bool inside = focused != nullptr && editor.isParentOf (focused);

    if (key.getKeyCode() == juce::KeyPress::tabKey && ! key.getModifiers().isCtrlDown()
        && ! key.getModifiers().isAltDown())
    {
        if (inside)
            return false; // the framework moves on to the next control

        const auto controls = editor.createKeyboardFocusTraverser()->getAllComponents (&editor);

        if (controls.empty())
            return false;

        (key.getModifiers().isShiftDown() ? controls.back() : controls.front())->grabKeyboardFocus();
        return true;
    }

    return hostkeyboard::passToHost (editor, key);
}
