// Finding a program's window on the X server the tests run under (Xvfb):
// the tests that talk to a real window as an X client would.
// Include it last: the X headers define words (None, Bool, Status) others use.
#pragma once

#include <cstring>

#include <X11/Xlib.h>

// The first window at or below `from` whose name is `name`, or 0.
inline Window FindWindowNamed(Display* display, Window from, const char* name)
{
    char* found = nullptr;
    if (XFetchName(display, from, &found) && found) {
        const bool match = std::strcmp(found, name) == 0;
        XFree(found);
        if (match)
            return from;
    }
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
