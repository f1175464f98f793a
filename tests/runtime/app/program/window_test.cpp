// zant on a real window, run under Xvfb: a game in edit mode opens its user
// window, the renderer starts on it, frames run, and the window's close
// button (the window manager's delete request, sent here as an X client
// would) ends the game in order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "tests/runtime/app/program/program_runner.h"
#include "tests/support/temp_dir.h"

// Last: the X headers define words (None, Bool, Status) others use.
#include "tests/support/x11_window.h"

namespace {

// Sends the window manager's close request to the named window; false when
// there is no such window.
bool CloseWindow(const char* name)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const Window window = FindWindowNamed(display, DefaultRootWindow(display), name);
    if (window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    }
    XCloseDisplay(display);
    return window != 0;
}

} // namespace

TEST(RealWindowTest, ClosingTheUserWindowEndsTheGame)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display: run under xvfb-run";
    TempDir game;
    game.Write("Main.logo",
               "_Print \"hello\"\n_CreateUserWindow\n_SetRenderer -1\nset n 0\n"
               "to frame [ set n n + 1 _Print [\"frame \" n] ]\nto bye [ _Print \"bye\" ]\n"
               "_SetOnFrame @frame\n_SetOnEnd @bye\n");
    const auto log = [&] { return ReadFile(game.File("ZANT_0.log")); };
    bool closed = false;
    PROGRAM_RUNNER zant;
    // The real display's driver, whatever driver the caller's environment
    // names. Under the leak checker, the D-Bus library's own end-of-program
    // buffer is not ours.
    const PROGRAM_RUN run = zant.Run(
        game.path(), {"SDL_VIDEODRIVER=x11", "LSAN_OPTIONS=suppressions=" LSAN_SUPPRESSIONS}, [&] { return log().find("frame 3") != std::string::npos; }, 60,
        [&](int) { closed = CloseWindow("ZANT User window"); });
    ASSERT_FALSE(run.timedOut) << log() << run.standardError;
    EXPECT_TRUE(closed);
    EXPECT_EQ(run.exitStatus, 1) << run.standardError;
    const std::vector<std::string> entries = LogEntries(log());
    ASSERT_GE(entries.size(), 8u) << log();
    EXPECT_EQ(entries[4], "hello");
    EXPECT_EQ(entries[5], "frame 1");
    EXPECT_EQ(entries.back(), "bye");
}
