// Reading the text a window shows on the X server the tests run under
// (Xvfb), as a person reads it off the screen: a line of text is drawn by
// the test with the font the message boxes of SDL use (the core font set
// "-*-*-medium-r-normal--*-120-*-*-*-*-*-*" in the locale of the
// environment, which the box takes too) and looked for, pixel for pixel,
// in what the server shows where the window lies.
//
// What always holds: a line is found only where every pixel its glyphs
// cover has one colour and no other pixel of its ink box has that colour,
// so a line is never found in a longer word's pixels nor in a box that
// shows another text. Core fonts are bitmaps drawn without smoothing, so
// the same text in the same font gives the same pixels.
// Include it last: the X headers define words (None, Bool, Status) others use.
#pragma once

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// The font of SDL's message boxes on X11.
constexpr const char* kMessageBoxFontSet = "-*-*-medium-r-normal--*-120-*-*-*-*-*-*";

// The pixels of a line drawn in the message boxes' font: `width` by
// `height` flags, row after row, of its ink box; empty when the font or the
// line cannot be drawn.
struct TEXT_MASK {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> ink;
};

inline TEXT_MASK DrawTextMask(Display* display, const std::string& utf8)
{
    TEXT_MASK mask;
    // The box sets the locale of the environment before it makes its font
    // set; the test does the same and puts its own back.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "");
    char** missing = nullptr;
    int missingCount = 0;
    char* fallback = nullptr;
    XFontSet fonts = XCreateFontSet(display, kMessageBoxFontSet, &missing, &missingCount, &fallback);
    if (missing)
        XFreeStringList(missing);
    if (fonts) {
        XRectangle ink{}, logical{};
        Xutf8TextExtents(fonts, utf8.c_str(), int(utf8.size()), &ink, &logical);
        if (ink.width > 0 && ink.height > 0) {
            const Window root = DefaultRootWindow(display);
            const Pixmap pixmap = XCreatePixmap(display, root, ink.width, ink.height, 1);
            GC gc = XCreateGC(display, pixmap, 0, nullptr);
            XSetForeground(display, gc, 0);
            XFillRectangle(display, pixmap, gc, 0, 0, ink.width, ink.height);
            XSetForeground(display, gc, 1);
            Xutf8DrawString(display, pixmap, fonts, gc, -ink.x, -ink.y, utf8.c_str(), int(utf8.size()));
            if (XImage* image = XGetImage(display, pixmap, 0, 0, ink.width, ink.height, 1, XYPixmap)) {
                mask.width = ink.width;
                mask.height = ink.height;
                mask.ink.resize(size_t(mask.width) * mask.height);
                for (int y = 0; y < mask.height; ++y)
                    for (int x = 0; x < mask.width; ++x)
                        mask.ink[size_t(y) * mask.width + x] = XGetPixel(image, x, y) ? 1 : 0;
                XDestroyImage(image);
            }
            XFreeGC(display, gc);
            XFreePixmap(display, pixmap);
        }
        XFreeFontSet(display, fonts);
    }
    std::setlocale(LC_ALL, saved.c_str());
    return mask;
}

// What the screen shows where the window lies (the part of it on the
// screen), as pixel values row after row; empty when nothing of it shows.
struct SCREEN_PART {
    int width = 0;
    int height = 0;
    std::vector<unsigned long> pixels;
};

inline SCREEN_PART ReadWindowPixels(Display* display, Window window)
{
    SCREEN_PART part;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return part;
    const Window root = DefaultRootWindow(display);
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child))
        return part;
    XWindowAttributes screen{};
    XGetWindowAttributes(display, root, &screen);
    const int left = x < 0 ? 0 : x, top = y < 0 ? 0 : y;
    const int right = std::min(x + attributes.width, screen.width);
    const int bottom = std::min(y + attributes.height, screen.height);
    if (right <= left || bottom <= top)
        return part;
    XImage* image = XGetImage(display, root, left, top, unsigned(right - left), unsigned(bottom - top), AllPlanes,
                              ZPixmap);
    if (!image)
        return part;
    part.width = right - left;
    part.height = bottom - top;
    part.pixels.resize(size_t(part.width) * part.height);
    for (int row = 0; row < part.height; ++row)
        for (int column = 0; column < part.width; ++column)
            part.pixels[size_t(row) * part.width + column] = XGetPixel(image, column, row);
    XDestroyImage(image);
    return part;
}

// Whether the line shows at (x, y) of the part: its ink in one colour (the
// colour under its first inked pixel), the rest of its ink box in others.
inline bool ShowsMaskAt(const SCREEN_PART& part, const TEXT_MASK& mask, size_t firstInk, int x, int y)
{
    const unsigned long colour =
        part.pixels[size_t(y + int(firstInk) / mask.width) * part.width + x + int(firstInk) % mask.width];
    for (int row = 0; row < mask.height; ++row) {
        const unsigned long* pixels = &part.pixels[size_t(y + row) * part.width + x];
        const uint8_t* ink = &mask.ink[size_t(row) * mask.width];
        for (int column = 0; column < mask.width; ++column)
            if ((pixels[column] == colour) != (ink[column] != 0))
                return false;
    }
    return true;
}

// Whether the part shows the line drawn in the mask anywhere on it.
inline bool PartShowsLine(const SCREEN_PART& part, const TEXT_MASK& mask)
{
    const size_t firstInk = size_t(std::find(mask.ink.begin(), mask.ink.end(), 1) - mask.ink.begin());
    if (firstInk == mask.ink.size())
        return false;
    for (int y = 0; y + mask.height <= part.height; ++y)
        for (int x = 0; x + mask.width <= part.width; ++x)
            if (ShowsMaskAt(part, mask, firstInk, x, y))
                return true;
    return false;
}

// The lines a test looks for, each drawn once (a font set is slow to make).
class TEXT_MASKS {
public:
    const TEXT_MASK& Of(Display* display, const std::string& utf8)
    {
        auto found = m_drawn.find(utf8);
        if (found == m_drawn.end() || found->second.ink.empty())
            found = m_drawn.insert_or_assign(utf8, DrawTextMask(display, utf8)).first;
        return found->second;
    }

private:
    std::map<std::string, TEXT_MASK> m_drawn;
};

// Whether the window shows the line of text (UTF-8) anywhere on it.
inline bool WindowShowsLine(Display* display, Window window, const std::string& utf8)
{
    return PartShowsLine(ReadWindowPixels(display, window), DrawTextMask(display, utf8));
}
