// Windows, the window-message pump, message boxes, the cursor and the screen
// saver over SDL2.
//
// Windows are SDL_Window pointers passed around as opaque `void*` handles
// (the renderer settings and the editor interface carry them that way).
// Video starts with SDL's own choice of driver; where no display answers,
// the offscreen driver serves, so a program without a display runs headless
// and its windows exist but show nothing. Windows get SDL_WINDOW_OPENGL only
// when the driver offers OpenGL to windows (x11, wayland), never under the
// offscreen and dummy drivers.
//
// What always holds: video, windows, the pump, message boxes, the cursor
// and the screen saver are touched only by the thread that started video
// (the main thread); PumpEventsForKeys and IsVideoThread may be called from
// any thread and do nothing off that thread.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Starts SDL video (and its events) once; false when no driver starts,
// not even the offscreen one. The calling thread becomes the video thread.
bool StartVideo();
// Ends SDL video; windows still open are destroyed by SDL.
void StopVideo();
bool IsVideoStarted();
// The name of the running video driver ("x11", "offscreen" ...), empty
// before StartVideo.
std::string VideoDriverName();
// A driver that shows windows to a person (not offscreen or dummy).
bool HasDisplay();
bool IsVideoThread();

// A window of the given client size at the default position; hidden or
// shown; resizable or not. Null when it cannot be made.
void* CreateWindow(const char* titleUtf8, int width, int height, bool visible, bool resizable);
void DestroyWindow(void* window);
bool IsWindowOpenGL(void* window);
// Client size in pixels (0 x 0 for a null window).
void GetWindowClientSize(void* window, int& width, int& height);
// Whether the window has the keyboard focus; without a display every
// window counts as active.
bool IsWindowActive(void* window);
// Whether the window came back from minimised (restored or maximised)
// since the last call for it; the mark is taken. False for null.
bool TakeWindowRestored(void* window);
// Sets the window's icon from 32-bit pixels (bytes red, green, blue, alpha,
// rows top to bottom).
void SetWindowIcon(void* window, const uint8_t* rgba, int width, int height);
void ShowCursor(bool shown);
// The window's title bar text (UTF-8); SetWindowTitle of null does nothing.
void SetWindowTitle(void* window, const char* titleUtf8);
std::string GetWindowTitle(void* window);

// One message taken from the queue, in the terms the program's loop needs.
struct WindowEvent {
    enum Kind {
        kOther,         // anything else: nothing to do
        kQuit,          // the application is asked to quit
        kClose,         // a window's close request
        kKey,           // key down or up: the keys are read as a state instead
        kMouseMove,     // x, y: position in the window's client area
        kButtonDown,    // button: 0 left, 1 right, 2 middle
        kButtonUp,
        kCaptureLost,   // the window lost the mouse (or the focus)
    };
    Kind kind = kOther;
    void* window = nullptr;  // the window the message is for, null for none
    int x = 0;
    int y = 0;
    int button = 0;
};
// Takes the next message; false when the queue is empty.
bool PollWindowEvent(WindowEvent& event);
// Waits until a message is queued (without taking it), at most the given
// time; answers at once without a display.
void WaitWindowEvent(uint32_t timeoutMilliseconds);
// Lets SDL read the system's input queue so the key state follows the
// keyboard while the video thread waits on something else; nothing on
// other threads.
void PumpEventsForKeys();
// Pushes a close request for the window into the queue, as the system does
// when its close button is pressed.
bool PushCloseRequest(void* window);
// Whether a request to quit or to close a window waits in the queue (read
// after pumping the system's queue, left there for PollWindowEvent); false
// off the video thread.
bool IsCloseRequestQueued();

// The cursor relative to a window's client area in pixels, from the global
// cursor position where the driver tells it, else from the last position
// SDL saw. SetCursorInWindow moves it there.
void GetCursorInWindow(void* window, float& x, float& y);
void SetCursorInWindow(void* window, int x, int y);

// A modal message box. Buttons and the answer are indexes into the labels;
// -1 when no box can be shown (no display, not the video thread, after an
// interrupt, or the box was closed by one), and the caller then answers
// for the user. Its drawing process ends with the program (box_process.h).
enum class BoxIcon { kInformation, kWarning, kError };
int ShowMessageBox(const char* textUtf8, const char* captionUtf8, const char* const* buttonLabels,
                   int buttonCount, BoxIcon icon);

// Keeps the screen saver and display blanking off while the program runs;
// RestoreScreenSaver puts back what was there before.
void InhibitScreenSaver();
void RestoreScreenSaver();
bool IsScreenSaverInhibited();

} // namespace platform
