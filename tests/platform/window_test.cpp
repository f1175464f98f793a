// Windows, messages, message boxes and the screen saver over SDL, headless
// (the offscreen driver): windows exist without OpenGL, the pump turns
// SDL's events into the program's messages, a message box cannot be shown
// and says so, and the screen saver is kept off and restored.
#include "platform/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

// Gives each test running video on the offscreen driver and an empty event queue. SDL's queue is
// shared by the whole process, so it is flushed on both sides of a test: an event left behind
// would turn up in the next test's polling.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SDL reads the variable when its video subsystem starts, so it has to be set before
        // StartVideo.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_TRUE(platform::StartVideo());
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override { SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); }
};

TEST_F(WindowTest, HeadlessWindowsHaveTheirSizeAndNoOpenGL)
{
    EXPECT_EQ(platform::VideoDriverName(), "offscreen");
    EXPECT_FALSE(platform::HasDisplay());
    EXPECT_TRUE(platform::IsVideoThread());
    // Width and height differ, so a size returned the wrong way round would show.
    void* window = platform::CreateWindow("probe", 320, 200, false, true);
    ASSERT_NE(window, nullptr);
    int width = 0, height = 0;
    platform::GetWindowClientSize(window, width, height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
    EXPECT_FALSE(platform::IsWindowOpenGL(window));
    EXPECT_TRUE(platform::IsWindowActive(window));  // no display: always active
    platform::DestroyWindow(window);
}

TEST_F(WindowTest, ThePumpTurnsEventsIntoTheProgramsMessages)
{
    void* window = platform::CreateWindow("probe", 100, 100, true, false);
    ASSERT_NE(window, nullptr);
    // SDL's events name their window by id, while the program's messages carry the window pointer.
    // The checks on taken[1] and taken[3] show that the pump maps the one back to the other.
    const uint32_t id = SDL_GetWindowID(static_cast<SDL_Window*>(window));
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = id;
    SDL_PushEvent(&key);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = id;
    motion.motion.x = 12;
    motion.motion.y = 34;
    SDL_PushEvent(&motion);
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.windowID = id;
    button.button.button = SDL_BUTTON_MIDDLE;
    SDL_PushEvent(&button);
    // Pushed through the platform's own function between raw SDL events: it must come out fourth,
    // after the button and before the quit.
    ASSERT_TRUE(platform::PushCloseRequest(window));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);

    std::vector<platform::WindowEvent> taken;
    platform::WindowEvent event;
    // Polling goes on past events of kind kOther, which may be queued besides those pushed here,
    // and keeps the rest in order.
    while (platform::PollWindowEvent(event))
        if (event.kind != platform::WindowEvent::kOther)
            taken.push_back(event);
    // An ASSERT, because the lines below index taken up to 4 and must not run on a shorter list.
    ASSERT_EQ(taken.size(), 5u);
    EXPECT_EQ(taken[0].kind, platform::WindowEvent::kKey);
    EXPECT_EQ(taken[1].kind, platform::WindowEvent::kMouseMove);
    EXPECT_EQ(taken[1].window, window);
    EXPECT_EQ(taken[1].x, 12);
    EXPECT_EQ(taken[1].y, 34);
    EXPECT_EQ(taken[2].kind, platform::WindowEvent::kButtonDown);
    // SDL numbers the buttons left 1, middle 2, right 3, and the message carries the same 2.
    EXPECT_EQ(taken[2].button, 2);
    EXPECT_EQ(taken[3].kind, platform::WindowEvent::kClose);
    EXPECT_EQ(taken[3].window, window);
    EXPECT_EQ(taken[4].kind, platform::WindowEvent::kQuit);
    platform::DestroyWindow(window);
}

TEST_F(WindowTest, AMessageBoxWithoutADisplayIsNotShown)
{
    const char* const labels[] = {"OK", "Cancel"};
    // The result -1 cannot be mistaken for an index into the two labels, 0 or 1.
    EXPECT_EQ(platform::ShowMessageBox("text", "caption", labels, 2, platform::BoxIcon::kWarning), -1);
}

TEST_F(WindowTest, TheScreenSaverIsKeptOffAndRestored)
{
    // SDL 2 keeps the screen saver off by default. Turned on first, it gives the inhibit something
    // to change and the restore a state to return to, which the last check relies on.
    SDL_EnableScreenSaver();
    platform::InhibitScreenSaver();
    EXPECT_TRUE(platform::IsScreenSaverInhibited());
    EXPECT_EQ(SDL_IsScreenSaverEnabled(), SDL_FALSE);
    platform::RestoreScreenSaver();
    EXPECT_FALSE(platform::IsScreenSaverInhibited());
    EXPECT_EQ(SDL_IsScreenSaverEnabled(), SDL_TRUE);
}

// A close request or a quit waiting in the queue is seen without being
// taken: the program's pump still gets it.
TEST_F(WindowTest, AQueuedCloseRequestIsSeenAndLeftInTheQueue)
{
    void* window = platform::CreateWindow("probe", 100, 100, true, false);
    ASSERT_NE(window, nullptr);
    platform::WindowEvent event;
    // Empties the queue of whatever creating the window put there, so that the first check starts
    // from nothing.
    while (platform::PollWindowEvent(event)) {
    }
    EXPECT_FALSE(platform::IsCloseRequestQueued());
    ASSERT_TRUE(platform::PushCloseRequest(window));
    EXPECT_TRUE(platform::IsCloseRequestQueued());
    // Asked a second time because a first look that took the request out would make this one
    // false.
    EXPECT_TRUE(platform::IsCloseRequestQueued());
    bool closed = false;
    // Runs until the queue is empty instead of stopping at the close, so the check after it sees
    // no leftovers.
    while (platform::PollWindowEvent(event))
        closed = closed || event.kind == platform::WindowEvent::kClose;
    EXPECT_TRUE(closed);
    EXPECT_FALSE(platform::IsCloseRequestQueued());
    // A quit names no window, yet it counts as a close request as well.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_TRUE(platform::IsCloseRequestQueued());
    while (platform::PollWindowEvent(event)) {
    }
    platform::DestroyWindow(window);
}

namespace {

// Queues a window event of that kind as if SDL had sent it. SDL_PushEvent returns 1 only when the
// event was really queued, 0 when a filter dropped it. A failed ASSERT here leaves just this
// helper: the test is marked failed but runs on.
void PushWindowEvent(void* window, uint8_t kind)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(window));
    event.window.event = kind;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

} // namespace

// A window counts as restored once after it was minimised and came back
// (restored or maximised); a restore without a minimise, or another
// window's, does not count.
TEST_F(WindowTest, AWindowBackFromMinimisedIsToldOnce)
{
    void* window = platform::CreateWindow("probe", 100, 100, true, false);
    // The second window shows that the minimised state is kept for each window apart.
    void* other = platform::CreateWindow("other", 100, 100, true, false);
    ASSERT_TRUE(window && other);
    EXPECT_FALSE(platform::TakeWindowRestored(window));
    EXPECT_FALSE(platform::TakeWindowRestored(nullptr));
    // The window was never minimised, so this restore must leave nothing to take. The test never
    // polls between a push and the question, so the answer does not depend on the program's pump
    // having run.
    PushWindowEvent(window, SDL_WINDOWEVENT_RESTORED);
    EXPECT_FALSE(platform::TakeWindowRestored(window));

    PushWindowEvent(window, SDL_WINDOWEVENT_MINIMIZED);
    EXPECT_FALSE(platform::TakeWindowRestored(window));
    PushWindowEvent(window, SDL_WINDOWEVENT_RESTORED);
    // Asking about the other window must neither report this restore nor use it up: the next line
    // still gets it.
    EXPECT_FALSE(platform::TakeWindowRestored(other));
    EXPECT_TRUE(platform::TakeWindowRestored(window));
    EXPECT_FALSE(platform::TakeWindowRestored(window));

    PushWindowEvent(window, SDL_WINDOWEVENT_MINIMIZED);
    PushWindowEvent(window, SDL_WINDOWEVENT_MAXIMIZED);
    // The maximise already ended the minimise, so this restore adds nothing: the three events give
    // one true, then false.
    PushWindowEvent(window, SDL_WINDOWEVENT_RESTORED);
    EXPECT_TRUE(platform::TakeWindowRestored(window));
    EXPECT_FALSE(platform::TakeWindowRestored(window));
    platform::DestroyWindow(other);
    platform::DestroyWindow(window);
}
