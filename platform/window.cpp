// Windows, messages, message boxes, the cursor and the screen saver over
// SDL2 video.
#include "platform/window.h"

#include <SDL.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "platform/box_process.h"
#include "platform/keys.h"

namespace platform {
namespace {

std::atomic<bool> g_videoStarted{false};
std::thread::id g_videoThread;
bool g_screenSaverInhibited = false;
bool g_screenSaverWasEnabled = true;

SDL_Window* AsWindow(void* window) { return static_cast<SDL_Window*>(window); }

bool DriverIs(const char* name)
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, name) == 0;
}

void* WindowOfId(uint32_t id) { return SDL_GetWindowFromID(id); }

// Windows minimised, and windows back from minimised not yet asked about,
// by window id. The watch runs on the thread that delivers the event.
std::mutex g_restoreLock;
std::set<uint32_t> g_minimised;
std::set<uint32_t> g_restored;

int SDLCALL WatchRestore(void*, SDL_Event* event)
{
    if (event->type != SDL_WINDOWEVENT)
        return 1;
    const uint32_t id = event->window.windowID;
    std::lock_guard<std::mutex> lock(g_restoreLock);
    switch (event->window.event) {
    case SDL_WINDOWEVENT_MINIMIZED:
        g_minimised.insert(id);
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        if (g_minimised.erase(id) != 0)
            g_restored.insert(id);
        break;
    default:
        break;
    }
    return 1;
}

} // namespace

bool StartVideo()
{
    if (g_videoStarted.load())
        return true;
    StartKeyboardState();  // the key state follows every event from the first on
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        // No display answers: the offscreen driver runs the same program
        // headless.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return false;
    }
    g_videoThread = std::this_thread::get_id();
    SDL_AddEventWatch(WatchRestore, nullptr);
    g_videoStarted.store(true);
    return true;
}

void StopVideo()
{
    if (!g_videoStarted.load())
        return;
    RestoreScreenSaver();
    SDL_DelEventWatch(WatchRestore, nullptr);
    {
        std::lock_guard<std::mutex> lock(g_restoreLock);
        g_minimised.clear();
        g_restored.clear();
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    g_videoStarted.store(false);
}

bool IsVideoStarted() { return g_videoStarted.load(); }

std::string VideoDriverName()
{
    const char* driver = g_videoStarted.load() ? SDL_GetCurrentVideoDriver() : nullptr;
    return driver ? driver : "";
}

bool HasDisplay() { return g_videoStarted.load() && !DriverIs("offscreen") && !DriverIs("dummy"); }

bool IsVideoThread() { return g_videoStarted.load() && std::this_thread::get_id() == g_videoThread; }

void* CreateWindow(const char* titleUtf8, int width, int height, bool visible, bool resizable)
{
    if (!g_videoStarted.load())
        return nullptr;
    uint32_t flags = visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if (resizable)
        flags |= SDL_WINDOW_RESIZABLE;
    if (HasDisplay())
        flags |= SDL_WINDOW_OPENGL;
    SDL_Window* window = SDL_CreateWindow(titleUtf8 ? titleUtf8 : "", SDL_WINDOWPOS_UNDEFINED,
                                          SDL_WINDOWPOS_UNDEFINED, width, height, flags);
    if (!window && (flags & SDL_WINDOW_OPENGL))
        window = SDL_CreateWindow(titleUtf8 ? titleUtf8 : "", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                  width, height, flags & ~uint32_t(SDL_WINDOW_OPENGL));
    return window;
}

void DestroyWindow(void* window)
{
    if (window && g_videoStarted.load())
        SDL_DestroyWindow(AsWindow(window));
}

bool IsWindowOpenGL(void* window)
{
    return window && (SDL_GetWindowFlags(AsWindow(window)) & SDL_WINDOW_OPENGL) != 0;
}

void GetWindowClientSize(void* window, int& width, int& height)
{
    width = height = 0;
    if (window)
        SDL_GetWindowSize(AsWindow(window), &width, &height);
}

bool IsWindowActive(void* window)
{
    if (!HasDisplay())
        return true;
    return window && (SDL_GetWindowFlags(AsWindow(window)) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

bool TakeWindowRestored(void* window)
{
    if (!window || !g_videoStarted.load())
        return false;
    const uint32_t id = SDL_GetWindowID(AsWindow(window));
    std::lock_guard<std::mutex> lock(g_restoreLock);
    return g_restored.erase(id) != 0;
}

void SetWindowIcon(void* window, const uint8_t* rgba, int width, int height)
{
    if (!window || !rgba || width <= 0 || height <= 0)
        return;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba), width, height, 32,
                                                              width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface)
        return;
    SDL_SetWindowIcon(AsWindow(window), surface);
    SDL_FreeSurface(surface);
}

void SetWindowTitle(void* window, const char* titleUtf8)
{
    if (window && titleUtf8)
        SDL_SetWindowTitle(AsWindow(window), titleUtf8);
}

std::string GetWindowTitle(void* window)
{
    if (!window)
        return std::string();
    const char* title = SDL_GetWindowTitle(AsWindow(window));
    return title ? title : "";
}

void ShowCursor(bool shown)
{
    if (g_videoStarted.load())
        SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

bool PollWindowEvent(WindowEvent& out)
{
    out = WindowEvent();
    if (!g_videoStarted.load())
        return false;
    SDL_Event event;
    if (SDL_PollEvent(&event) != 1)
        return false;
    switch (event.type) {
    case SDL_QUIT:
        out.kind = WindowEvent::kQuit;
        break;
    case SDL_WINDOWEVENT:
        out.window = WindowOfId(event.window.windowID);
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            out.kind = WindowEvent::kClose;
        else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST || event.window.event == SDL_WINDOWEVENT_LEAVE)
            out.kind = WindowEvent::kCaptureLost;
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        out.kind = WindowEvent::kKey;
        out.window = WindowOfId(event.key.windowID);
        break;
    case SDL_MOUSEMOTION:
        out.kind = WindowEvent::kMouseMove;
        out.window = WindowOfId(event.motion.windowID);
        out.x = event.motion.x;
        out.y = event.motion.y;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const uint8_t button = event.button.button;
        if (button != SDL_BUTTON_LEFT && button != SDL_BUTTON_RIGHT && button != SDL_BUTTON_MIDDLE)
            break;
        out.kind = event.type == SDL_MOUSEBUTTONDOWN ? WindowEvent::kButtonDown : WindowEvent::kButtonUp;
        out.window = WindowOfId(event.button.windowID);
        out.button = button == SDL_BUTTON_LEFT ? 0 : button == SDL_BUTTON_RIGHT ? 1 : 2;
        out.x = event.button.x;
        out.y = event.button.y;
        break;
    }
    default:
        break;
    }
    return true;
}

void WaitWindowEvent(uint32_t timeoutMilliseconds)
{
    if (!HasDisplay())
        return;
    SDL_WaitEventTimeout(nullptr, int(timeoutMilliseconds));
}

void PumpEventsForKeys()
{
    if (IsVideoThread())
        SDL_PumpEvents();
}

bool PushCloseRequest(void* window)
{
    if (!window || !g_videoStarted.load())
        return false;
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    event.window.windowID = SDL_GetWindowID(AsWindow(window));
    return SDL_PushEvent(&event) == 1;
}

bool IsCloseRequestQueued()
{
    if (!g_videoStarted.load() || !IsVideoThread())
        return false;
    SDL_PumpEvents();
    SDL_Event events[64];
    if (SDL_PeepEvents(events, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0)
        return true;
    const int count = SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < count; ++i)
        if (events[i].window.event == SDL_WINDOWEVENT_CLOSE)
            return true;
    return false;
}

void GetCursorInWindow(void* window, float& x, float& y)
{
    x = y = 0.0f;
    if (!g_videoStarted.load())
        return;
    int px = 0, py = 0;
    if (window && HasDisplay() && !DriverIs("wayland")) {
        int wx = 0, wy = 0;
        SDL_GetGlobalMouseState(&px, &py);
        SDL_GetWindowPosition(AsWindow(window), &wx, &wy);
        x = float(px - wx);
        y = float(py - wy);
        return;
    }
    // The position SDL last saw in its window with the mouse focus.
    SDL_GetMouseState(&px, &py);
    x = float(px);
    y = float(py);
}

void SetCursorInWindow(void* window, int x, int y)
{
    if (window && g_videoStarted.load())
        SDL_WarpMouseInWindow(AsWindow(window), x, y);
}

int ShowMessageBox(const char* textUtf8, const char* captionUtf8, const char* const* buttonLabels,
                   int buttonCount, BoxIcon icon)
{
    if (!HasDisplay() || !IsVideoThread() || buttonCount <= 0 || buttonCount > 8 || BoxesAreOver())
        return -1;
    SDL_MessageBoxButtonData buttons[8];
    for (int i = 0; i < buttonCount; ++i) {
        buttons[i].flags = 0;
        if (i == 0)
            buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (i == buttonCount - 1)
            buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        buttons[i].buttonid = i;
        buttons[i].text = buttonLabels[i];
    }
    SDL_MessageBoxData data{};
    data.flags = icon == BoxIcon::kError     ? SDL_MESSAGEBOX_ERROR
                 : icon == BoxIcon::kWarning ? SDL_MESSAGEBOX_WARNING
                                             : SDL_MESSAGEBOX_INFORMATION;
    data.title = captionUtf8 ? captionUtf8 : "";
    data.message = textUtf8 ? textUtf8 : "";
    data.numbuttons = buttonCount;
    data.buttons = buttons;
    int answer = -1;
    // The video library draws the box in a child process it waits for.
    BOX_PROCESS_SCOPE child;
    if (SDL_ShowMessageBox(&data, &answer) != 0)
        return -1;
    return answer;
}

void InhibitScreenSaver()
{
    if (!g_videoStarted.load() || g_screenSaverInhibited)
        return;
    g_screenSaverWasEnabled = SDL_IsScreenSaverEnabled() == SDL_TRUE;
    SDL_DisableScreenSaver();
    g_screenSaverInhibited = true;
}

void RestoreScreenSaver()
{
    if (!g_screenSaverInhibited)
        return;
    if (g_videoStarted.load() && g_screenSaverWasEnabled)
        SDL_EnableScreenSaver();
    g_screenSaverInhibited = false;
}

bool IsScreenSaverInhibited() { return g_screenSaverInhibited; }

} // namespace platform
