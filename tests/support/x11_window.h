// Finding a program's window on the X server the tests run under (Xvfb):
// the tests that talk to a real window as an X client would.
// Include it last: the X headers define words (None, Bool, Status) others use.
#pragma once

#include <cstring>
#include <initializer_list>

#include <X11/Xlib.h>

// Whether a window's name property (of any text type: the message boxes of
// SDL write theirs as UTF-8) is `name`.
inline bool HasNameProperty(Display* display, Window window, const char* property, const char* name)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* value = nullptr;
    const Atom atom = XInternAtom(display, property, False);
    if (XGetWindowProperty(display, window, atom, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after,
                           &value) != Success ||
        !value)
        return false;
    const bool match = format == 8 && count == std::strlen(name) && std::memcmp(value, name, count) == 0;
    XFree(value);
    return match;
}

// The first window at or below `from` whose name (WM_NAME or _NET_WM_NAME)
// is `name`, or 0.
inline Window FindWindowNamed(Display* display, Window from, const char* name)
{
    if (HasNameProperty(display, from, "WM_NAME", name) || HasNameProperty(display, from, "_NET_WM_NAME", name))
        return from;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, from, &root, &parent, &children, &count))
        return 0;
    Window result = 0;
    for (unsigned int i = 0; i < count && !result; ++i)
        result = FindWindowNamed(display, children[i], name);
    if (children)
        XFree(children);
    return result;
}

// Sends the window named `name` events of the key, one of each type given
// (KeyPress, KeyRelease), as the X server delivers typing; when `focus`,
// the window is given the keyboard focus first. The window found, or 0.
inline Window SendKeyTo(const char* name, KeySym key, std::initializer_list<int> types, bool focus = true)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    const Window window = FindWindowNamed(display, DefaultRootWindow(display), name);
    if (window) {
        if (focus)
            XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XEvent event{};
        event.xkey.display = display;
        event.xkey.window = window;
        event.xkey.root = DefaultRootWindow(display);
        event.xkey.time = CurrentTime;
        event.xkey.same_screen = True;
        event.xkey.keycode = XKeysymToKeycode(display, key);
        for (int type : types) {
            event.xkey.type = type;
            XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
        }
        XFlush(display);
    }
    XCloseDisplay(display);
    return window;
}
