// The layer's own window as a real X window under Xvfb, driven by real X
// events: the window manager's close request is refused, losing the focus
// shows the last frame again, the window's end asks the program to end, and
// a resizable device's back buffer keeps the size asked for on the larger
// screen the test's registration gives Xvfb (ZANT_TEST_SCREEN,
// "WIDTHxHEIGHT") until its window grows. Elsewhere these tests skip.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gfx/window.h"
#include "tests/renderers/d3d9/dx_fixture.h"

// Last: Xlib's macros (None, Bool, Status...) would clash with the names
// of the headers above.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

class WindowEventsTest : public DxTest {
protected:
    void SetUp() override
    {
        DxTest::SetUp();
        const char* screen = std::getenv("ZANT_TEST_SCREEN");
        if (!screen || std::sscanf(screen, "%dx%d", &screenWidth, &screenHeight) != 2)
            GTEST_SKIP() << "needs the Xvfb screen the test's registration sets";
        ASSERT_TRUE(videoHeld) << SDL_GetError();
    }
    // The X connection is opened once for the suite, as a program holds it
    // for its whole run: a device's own hold on the video then only counts
    // up and down, and a connection closed by one test and opened again at
    // once by the next never happens (the next test's device then sometimes
    // opened no window).
    static void SetUpTestSuite()
    {
        if (std::getenv("ZANT_TEST_SCREEN"))
            videoHeld = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
    static void TearDownTestSuite()
    {
        if (videoHeld)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoHeld = false;
    }
    static bool videoHeld;
    // The X display and window of the device's own window.
    static bool XWindowOf(HWND window, Display** display, Window* x)
    {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!window || !SDL_GetWindowWMInfo(static_cast<SDL_Window*>(window), &info) ||
            info.subsystem != SDL_SYSWM_X11)
            return false;
        *display = info.info.x11.display;
        *x = info.info.x11.window;
        return true;
    }
    // Pumps SDL's events until the condition holds (or a generous number of
    // rounds passed): X delivers asynchronously.
    template <class CONDITION>
    static bool PumpUntil(CONDITION condition)
    {
        for (int round = 0; round < 200; ++round) {
            SDL_PumpEvents();
            if (condition())
                return true;
            SDL_Delay(10);
        }
        return false;
    }
    // The window's pixel as X shows it.
    static uint32_t ShownPixel(Display* display, Window window, int x, int y)
    {
        XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return 0;
        const uint32_t pixel = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
        XDestroyImage(image);
        return pixel;
    }

    int screenWidth = 0;
    int screenHeight = 0;
};

bool WindowEventsTest::videoHeld = false;

TEST_F(WindowEventsTest, CloseIsRefusedFocusLossShowsTheFrameAgainAndTheEndQuits)
{
    // The program's own hold on SDL's events, which outlives the device's
    // video.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
    TestDxGfx* device = MakeDevice(SmallSettings());
    ASSERT_NE(device, nullptr);
    HWND window = device->GetWindowHandle();
    Display* display = nullptr;
    Window x = 0;
    ASSERT_TRUE(XWindowOf(window, &display, &x));
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

    // The close button: WM_DELETE_WINDOW as a window manager sends it.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = x;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    ASSERT_NE(XSendEvent(display, x, False, NoEventMask, &close), 0);
    XFlush(display);
    bool closeSeen = false;
    ASSERT_TRUE(PumpUntil([&] {
        SDL_Event event;
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT) > 0)
            closeSeen |= event.window.event == SDL_WINDOWEVENT_CLOSE;
        return closeSeen;
    }));
    EXPECT_TRUE(gfx::IsWindow(window));
    EXPECT_EQ(device->GetWindowHandle(), window);

    // A frame drawn but not presented: green in the back buffer, the
    // window still showing the presented red.
    IDirect3DDevice9* d3d = device->GetDevice();
    ASSERT_NE(d3d, nullptr);
    d3d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
    d3d->Present(nullptr, nullptr, nullptr, nullptr);
    d3d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    XSync(display, False);
    SDL_SetWindowInputFocus(static_cast<SDL_Window*>(window));
    XSync(display, False);
    ASSERT_TRUE(PumpUntil([&] { return (SDL_GetWindowFlags(static_cast<SDL_Window*>(window)) &
                                        SDL_WINDOW_INPUT_FOCUS) != 0; }));
    EXPECT_EQ(ShownPixel(display, x, 32, 24), 0xFF0000u);
    // Another window takes the focus: the device's window shows its frame
    // again, now the green one.
    SDL_Window* other = SDL_CreateWindow("other", 100, 100, 16, 16, SDL_WINDOW_SHOWN);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return (SDL_GetWindowFlags(other) & SDL_WINDOW_SHOWN) != 0; }));
    SDL_SetWindowInputFocus(other);
    ASSERT_TRUE(PumpUntil([&] { return (SDL_GetWindowFlags(static_cast<SDL_Window*>(window)) &
                                        SDL_WINDOW_INPUT_FOCUS) == 0; }));
    XSync(display, False);
    EXPECT_EQ(ShownPixel(display, x, 32, 24), 0x00FF00u);
    SDL_DestroyWindow(other);

    // The window's end asks the program to end.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    device->Release();
    SDL_Event quit;
    EXPECT_EQ(SDL_PeepEvents(&quit, 1, SDL_GETEVENT, SDL_QUIT, SDL_QUIT), 1);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// On a real screen larger than the window, a resizable device's back
// buffer takes the window's size asked for, not the screen's; the window
// enlarged to the whole screen gets a back buffer of its size at the next
// frame.
TEST_F(WindowEventsTest, ResizableBackBufferTakesTheSizeAskedForAndGrowsWithTheWindow)
{
    qzsGfxInfo settings = SmallSettings();
    settings.flags = qzGFX_RESIZABLE;
    TestDxGfx* device = MakeDevice(settings);
    ASSERT_NE(device, nullptr);
    ASSERT_NE(device->GetWindowHandle(), nullptr) << SDL_GetError();
    EXPECT_EQ(device->GetPresentParameters().Windowed, TRUE);
    EXPECT_EQ(device->GetPresentParameters().BackBufferWidth, 64u);
    EXPECT_EQ(device->GetPresentParameters().BackBufferHeight, 48u);
    EXPECT_EQ(device->GetScreenViewport().x1, 64.0f);
    EXPECT_EQ(device->GetScreenViewport().y1, 48.0f);
    auto* window = static_cast<SDL_Window*>(device->GetWindowHandle());
    SDL_SetWindowSize(window, screenWidth, screenHeight);
    ASSERT_TRUE(PumpUntil([&] {
        int width = 0, height = 0;
        SDL_GetWindowSize(window, &width, &height);
        return width == screenWidth && height == screenHeight;
    }));
    EXPECT_EQ(device->Render(nullptr, nullptr), qzNO_RENDERER);  // reset for the larger window, frame drawn
    EXPECT_EQ(device->GetPresentParameters().BackBufferWidth, UINT(screenWidth));
    EXPECT_EQ(device->GetPresentParameters().BackBufferHeight, UINT(screenHeight));
    D3DSURFACE_DESC desc{};
    device->GetMainDepthSurface()->GetDesc(&desc);
    EXPECT_EQ(desc.Width, UINT(screenWidth));
    EXPECT_EQ(desc.Height, UINT(screenHeight));
}

} // namespace
