// zant on a real window, run under Xvfb: a game in edit mode opens its user
// window, the renderer starts on it, frames run, and the window's close
// button (the window manager's delete request, sent here as an X client
// would) ends the game in order; a script error shows its message box,
// whatever script it is in, and the test reads what the box shows.
// Asked to end (Ctrl-C, Esc, the window's close), a game ends through its
// end functions within a second, a frame that loops for ever or a box that
// shows notwithstanding, and leaves no process behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>

#include "tests/runtime/game/program/program_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

// Last: the X headers define words (None, Bool, Status) others use.
#include "tests/support/x11_window.h"
#include "tests/support/x11_window_text.h"
#include <X11/keysym.h>

namespace {

// The leak checker's options for zant on a real display (read only by a
// sanitized build): the suppressions of libraries outside the project, and a
// full unwind of each allocation, since Mesa's GLX driver is unloaded before
// the check and only a full stack still names the library that kept its
// block.
const char* const kLeakOptions = "LSAN_OPTIONS=fast_unwind_on_malloc=0:suppressions=" LSAN_SUPPRESSIONS;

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

// Presses and releases Esc in the named window, as a person at the
// keyboard would; false when there is no such window. The window found is
// told through `found` (0: none).
bool PressEscapeIn(const char* name, Window& found)
{
    found = SendKeyTo(name, XK_Escape, {KeyPress, KeyRelease}, false);
    return found != 0;
}

// Whether a window of that name is on the X server.
bool WindowShows(const char* name)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const bool found = FindWindowNamed(display, DefaultRootWindow(display), name) != 0;
    XCloseDisplay(display);
    return found;
}

// Whether the X server answers, waiting up to 10 s for it (a virtual
// display that has just started may not take connections yet; a program
// that cannot connect runs headless and shows no box).
bool DisplayAnswers()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (Display* display = XOpenDisplay(nullptr)) {
            XCloseDisplay(display);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The boxes titled SCRIPT ERROR!!! of a run: which of the expected ones
// were read on screen, how many were shown, whether the program's window
// showed on the X server.
struct BOXES_READ {
    std::vector<bool> read;
    int shown = 0;
    bool onTheDisplay = false;
};

// Runs zant on the game under the display, reading every box titled
// SCRIPT ERROR!!! off the screen: a box that shows every line of one of
// `boxLines` is read as that one. Each box is answered with Esc (its last
// button) once it is read, or once it has shown for 15 s unread (then it
// counts as shown but read as none). A program that cannot open
// the display runs headless and shows no box (seen when several virtual
// displays start at once): such a run, told by the program's hidden
// window never showing on the server, is made again.
PROGRAM_RUN RunReadingBoxes(const TempDir& game, const std::vector<std::vector<std::string>>& boxLines,
                            BOXES_READ& boxes)
{
    PROGRAM_RUN run;
    boxes.onTheDisplay = false;
    for (int attempt = 0; attempt < 3 && !boxes.onTheDisplay; ++attempt) {
        boxes.read.assign(boxLines.size(), false);
        boxes.shown = 0;
        // The box answered last, until it has gone from the screen; when
        // the box shown now was first seen.
        bool answered = false;
        bool seen = false;
        std::chrono::steady_clock::time_point since;
        TEXT_MASKS masks;
        std::filesystem::remove(game.File("ZANT_0.log"));
        PROGRAM_RUNNER zant;
        run = zant.Run(
            game.path(), {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", kLeakOptions},
            [&] {
                boxes.onTheDisplay = boxes.onTheDisplay || WindowShows("Control");
                Display* display = XOpenDisplay(nullptr);
                if (!display)
                    return false;
                const Window box = FindWindowNamed(display, DefaultRootWindow(display), "SCRIPT ERROR!!!");
                if (!box) {
                    answered = false;
                    seen = false;
                } else if (!answered) {
                    if (!seen)
                        since = std::chrono::steady_clock::now();
                    seen = true;
                    const SCREEN_PART part = ReadWindowPixels(display, box);
                    bool known = false;
                    for (size_t i = 0; i < boxLines.size() && !known; ++i) {
                        known = !boxes.read[i];
                        for (const std::string& line : boxLines[i])
                            known = known && PartShowsLine(part, masks.Of(display, line));
                        if (known)
                            boxes.read[i] = true;
                    }
                    if (known || std::chrono::steady_clock::now() - since > std::chrono::seconds(15)) {
                        Window pressed = 0;
                        if (PressEscapeIn("SCRIPT ERROR!!!", pressed)) {
                            ++boxes.shown;
                            answered = true;
                        }
                    }
                }
                XCloseDisplay(display);
                return false;
            },
            90);
    }
    return run;
}

} // namespace

// A run error under a display shows its box ("SCRIPT ERROR!!!", the
// report), in the default on-error mode too; a frame function failing the
// same way every frame shows it once, and the game goes on once it is
// answered. The box waits for its answer, as the program's boxes do: this
// test answers it with Esc, as a person would (the run's time-out ends a
// box nobody answers).
TEST(RealWindowTest, AScriptErrorShowsItsBoxOnceAndTheGameGoesOn)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display: run under xvfb-run";
    ASSERT_TRUE(DisplayAnswers());
    TempDir game;
    game.Write("Main.logo", "_SetRenderer -1\n_SetRuntime true false 320 240\nset n 0\n"
                            "to frame [ set n n + 1 _Print [\"frame \" n] set x 1 / 0 ]\n_SetOnFrame @frame\n");
    const auto log = [&] { return ReadFile(game.File("ZANT_0.log")); };
    // A program that cannot open the display runs headless and shows no
    // box (seen when several virtual displays start at once): such a run,
    // told by the program's hidden window never showing on the server, is
    // made again.
    int boxes = 0;
    bool onTheDisplay = false;
    PROGRAM_RUN run;
    for (int attempt = 0; attempt < 3 && !onTheDisplay; ++attempt) {
        boxes = 0;
        Window last = 0;
        std::filesystem::remove(game.File("ZANT_0.log"));
        PROGRAM_RUNNER zant;
        run = zant.Run(
            game.path(),
            {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", kLeakOptions},
            [&] {
                onTheDisplay = onTheDisplay || WindowShows("Control");
                Window box = 0;
                if (PressEscapeIn("SCRIPT ERROR!!!", box) && box != last) {
                    ++boxes;
                    last = box;
                }
                return log().find("frame 20") != std::string::npos;
            },
            60);
    }
    ASSERT_TRUE(onTheDisplay) << log();
    ASSERT_FALSE(run.timedOut) << log() << run.standardError;
    EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError;
    EXPECT_EQ(boxes, 1) << log() << run.standardError;
    EXPECT_NE(log().find("... repeated 10 times"), std::string::npos) << log();
}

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
    // names.
    const PROGRAM_RUN run = zant.Run(
        game.path(), {"SDL_VIDEODRIVER=x11", kLeakOptions}, [&] { return log().find("frame 3") != std::string::npos; }, 60,
        [&](int) { closed = CloseWindow("ZANT User window"); });
    ASSERT_FALSE(run.timedOut) << log() << run.standardError;
    EXPECT_TRUE(closed);
    EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError;
    const std::vector<std::string> entries = LogEntries(log());
    ASSERT_GE(entries.size(), 8u) << log();
    EXPECT_EQ(entries[4], "hello");
    EXPECT_EQ(entries[5], "frame 1");
    EXPECT_EQ(entries.back(), "bye");
}

namespace {

// How a person (or the system) asks the game to end.
enum class ASK { kInterruptGroup, kInterruptProgram, kEscape, kClose };

bool Ask(ASK ask, int processId)
{
    Window found = 0;
    switch (ask) {
    case ASK::kInterruptGroup:
        return kill(-processId, SIGINT) == 0;  // Ctrl-C in the terminal
    case ASK::kInterruptProgram:
        return kill(processId, SIGINT) == 0;  // kill -INT
    case ASK::kEscape:
        found = SendKeyTo("ZANT User window", XK_Escape, {KeyPress});
        return found != 0;
    case ASK::kClose:
        return CloseWindow("ZANT User window");
    }
    return false;
}

// Waits (generously, for a loaded machine) for the group's last process
// to end: the processes still running when the wait gave up.
int LeftInGroupAfterItsEnd(int group)
{
    int left = RunningInProcessGroup(group);
    WaitUntil([&] { return (left = RunningInProcessGroup(group)) == 0; });
    return left;
}

}  // namespace

// Each way of asking a game on a real display to end, in the states where
// it was seen to fail: a frame function in an endless loop (the interrupt
// stops it, no box), a script error's box showing (the interrupt closes
// it), the end function itself in an endless loop (a second interrupt ends
// the program at once, status 130). The end functions ran within a second
// of the request (the file they write is there; 2 s allowed here for a
// loaded machine and the sanitizer build: the watchdog's own end, without
// them, comes only after 8 s), the program ended with its status, and no
// process of its group is left.
TEST(RealWindowTest, AGameAskedToEndRunsItsEndFunctionsAndLeavesNoProcess)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display: run under xvfb-run";
    ASSERT_TRUE(DisplayAnswers());
    // Windows come and go while this test looks for them by name: a window
    // gone between the listing and the look is not an error that ends it.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const char* const kLoop = "while true [ ]";
    const char* const kError = "set x 1 / 0";
    const struct CASE {
        const char* what;
        const char* atFrame3;  // what frame 3 does
        bool endLoops;  // the end function loops for ever once it wrote its file
        ASK ask;
        const char* waitFor;  // the window that shows before the request, or null
        int status;
    } cases[] = {
        {"Ctrl-C while a frame loops for ever", kLoop, false, ASK::kInterruptGroup, nullptr, kNormalEndStatus},
        {"Esc while a frame loops for ever", kLoop, false, ASK::kEscape, nullptr, kNormalEndStatus},
        {"the window's close while a frame loops for ever", kLoop, false, ASK::kClose, nullptr, kNormalEndStatus},
        {"the window's close", "", false, ASK::kClose, nullptr, kNormalEndStatus},
        {"kill -INT while a script error's box shows", kError, false, ASK::kInterruptProgram, "SCRIPT ERROR!!!",
         kNormalEndStatus},
        {"Ctrl-C while a script error's box shows", kError, false, ASK::kInterruptGroup, "SCRIPT ERROR!!!",
         kNormalEndStatus},
        {"Ctrl-C twice, the end function looping for ever", kLoop, true, ASK::kInterruptGroup, nullptr, 130},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir game;
        game.Write("Main.logo", std::string("_CreateUserWindow\n_SetRenderer -1\nset n 0\n"
                                            "to frame [ set n n + 1 _Print [\"frame \" n] if n = 3 [ ") +
                                    c.atFrame3 + " ] ]\nto bye [ _SaveString \"ended.txt\" \"bye\" " +
                                    (c.endLoops ? "while true [ ] " : "") +
                                    "]\n_SetOnFrame @frame\n_SetOnEnd @bye\n");
        const auto log = [&] { return ReadFile(game.File("ZANT_0.log")); };
        const auto ended = [&] { return std::filesystem::exists(game.File("ended.txt")); };
        // A program that cannot open the display runs headless (seen when
        // several virtual displays start at once): its hidden window never
        // shows on the server, and such a run is made again.
        bool onTheDisplay = false;
        bool asked = false;
        int group = 0;
        double seconds = -1.0;  // from the request to the end functions' file
        PROGRAM_RUN run;
        for (int attempt = 0; attempt < 3 && !onTheDisplay; ++attempt) {
            std::filesystem::remove(game.File("ZANT_0.log"));
            std::filesystem::remove(game.File("ended.txt"));
            PROGRAM_RUNNER zant;
            zant.SetOwnProcessGroup(true);
            run = zant.Run(
                game.path(), {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", kLeakOptions},
                [&] {
                    // (The hidden window is made before the first script runs.)
                    const bool frames = log().find("frame 3") != std::string::npos;
                    onTheDisplay = onTheDisplay || WindowShows("Control");
                    if (!onTheDisplay)
                        return frames;  // headless: made again
                    return c.waitFor ? WindowShows(c.waitFor) : frames;
                },
                60,
                [&](int processId) {
                    group = processId;
                    if (!onTheDisplay) {
                        kill(-processId, SIGKILL);
                        return;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // into the loop or the box
                    const auto askedAt = std::chrono::steady_clock::now();
                    asked = Ask(c.ask, processId);
                    for (int wait = 0; wait < 500 && !ended(); ++wait)
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - askedAt).count();
                    if (c.status == 130) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // into its loop
                        kill(-processId, SIGINT);
                    }
                });
        }
        ASSERT_TRUE(onTheDisplay) << log();
        ASSERT_FALSE(run.timedOut) << log() << run.standardError;
        EXPECT_TRUE(asked);
        EXPECT_EQ(run.exitStatus, c.status) << log() << run.standardError;
        EXPECT_TRUE(ended()) << log();
        EXPECT_LT(seconds, 2.0) << log();
        EXPECT_EQ(log().find("without its end functions"), std::string::npos) << log();
        EXPECT_EQ(LeftInGroupAfterItsEnd(group), 0) << log();
    }
}

// Every script error shows on screen once, whatever script it is in: a
// level script with a syntax error and a character script that calls a
// native by a wrong name (neither the first script) each show a box
// titled SCRIPT ERROR!!!, read here off the screen: the message, the file
// and the line. The log has both with their file and line. Each box is
// answered with Esc once it is read (or once it has shown long enough to
// be read); the game goes on and ends by itself.
TEST(RealWindowTest, CompileErrorsOfMemberScriptsShowInBoxesOnScreen)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display: run under xvfb-run";
    ASSERT_TRUE(DisplayAnswers());
    TempDir game;
    game.Write("Main.logo", "_SetRenderer -1\n_SetRuntime true false 320 240\n_CreateScene \"S\" \"s.logo\"\n");
    game.Write("s.logo", "set n 0\nto frame [ set n n + 1 _Print [\"frame \" n] if n = 3 [ _Quit ] ]\n"
                         "_SetOnFrame @frame\n_CreatePlayer \"hero\" \"hero.logo\" true\n_CreateLevel \"level.logo\"\n"
                         "_Print \"scene made\"\n");
    game.Write("level.logo", "set a 1\n_Print \"level\"\n]]\n");
    game.Write("hero.logo", "set m 5\n_SetMas m\n");
    const std::string levelPlace = game.File("level.logo") + ", line 3";
    const std::string heroPlace = game.File("hero.logo") + ", line 2";
    // What each box must show, line by line.
    const std::vector<std::vector<std::string>> boxLines = {
        {"ERREUR DE SYNTAXE...", "compile error in " + levelPlace},
        {"unknown word \"_SetMas\" in " + heroPlace, "compile error in " + heroPlace},
    };
    const auto log = [&] { return ReadFile(game.File("ZANT_0.log")); };
    BOXES_READ boxes;
    const PROGRAM_RUN run = RunReadingBoxes(game, boxLines, boxes);
    ASSERT_TRUE(boxes.onTheDisplay) << log();
    ASSERT_FALSE(run.timedOut) << log() << run.standardError;
    EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError;
    EXPECT_TRUE(boxes.read[0]) << "the level's box was not read on screen\n" << log();
    EXPECT_TRUE(boxes.read[1]) << "the character's box was not read on screen\n" << log();
    EXPECT_EQ(boxes.shown, 2) << log() << run.standardError;
    const std::string text = log();
    EXPECT_NE(text.find("compile error in " + levelPlace), std::string::npos) << text;
    EXPECT_NE(text.find("unknown word \"_SetMas\" in " + heroPlace), std::string::npos) << text;
    EXPECT_NE(text.find("frame 3"), std::string::npos) << text;
}

// A run error shows where it stood and what happened, whatever script it
// is in: a level's native that fails shows its box with the function, the
// file and the line of the call (not the functions of other scripts above
// it) and buttons that say what they do; the level's remainder by zero and
// a script thread's division by zero (a thread that cannot show a box
// itself) each show their report with what happened in plain words.
TEST(RealWindowTest, RunErrorsOfEveryScriptShowWhereAndWhatInBoxes)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display: run under xvfb-run";
    ASSERT_TRUE(DisplayAnswers());
    TempDir game;
    game.Write("Main.logo", "_SetRenderer -1\n_SetRuntime true false 320 240\nto work [\n  set z 0\n  set y 1 / z\n]\n"
                            "set t new Thread\nt._SetFunction @work\nt._Start\n_CreateScene \"S\" \"s.logo\"\n");
    game.Write("s.logo", "set n 0\nto frame [ set n n + 1 _Print [\"frame \" n] if n = 8 [ _Quit ] ]\n"
                         "_SetOnFrame @frame\n_CreateLevel \"level.logo\"\n");
    game.Write("level.logo", "set k 0\nto tick [\n  set k k + 1\n  if k = 2 [ _SetCameraActive \"nope\" ]\n"
                             "  if k = 3 [ set z 0 set y 1 % z ]\n]\n_SetOnFrame @tick\n");
    const std::string level = game.File("level.logo");
    const std::vector<std::vector<std::string>> boxLines = {
        {"_SetCameraActive : nope,  ?", "VM : in function tick, file " + level + ", line 4",
         "Cancel: stop the script here", "Try Again: call it again", "Continue: go on as if it worked"},
        {"what happened: a remainder (%) by zero, or a value that is not a number",
         "VM : in function tick, file " + level + ", line 5", "OK: the game goes on"},
        {"what happened: a division by zero, or a value that is not a number",
         "VM : in function work, file Main.logo, line 5", "OK: the game goes on"},
    };
    const auto log = [&] { return ReadFile(game.File("ZANT_0.log")); };
    BOXES_READ boxes;
    const PROGRAM_RUN run = RunReadingBoxes(game, boxLines, boxes);
    ASSERT_TRUE(boxes.onTheDisplay) << log();
    ASSERT_FALSE(run.timedOut) << log() << run.standardError;
    EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError;
    EXPECT_TRUE(boxes.read[0]) << "the failed native's box was not read on screen\n" << log();
    EXPECT_TRUE(boxes.read[1]) << "the level's run error was not read on screen\n" << log();
    EXPECT_TRUE(boxes.read[2]) << "the thread's run error was not read on screen\n" << log();
    EXPECT_EQ(boxes.shown, 3) << log() << run.standardError;
    EXPECT_NE(log().find("frame 8"), std::string::npos) << log();
}
