// The real zant with a renderer whose drawing thread stalls on purpose in a
// frame (the stalling renderer plug-in, as renderer kind 1): the main
// thread, waiting at its next hand-over, still reads the window's messages.
// Esc, the window's close button and Ctrl-C then end the game: through its
// normal path (end functions, status 0) when the frame comes back, else,
// the stall reported, after the watchdog's grace (status 0 as well: the
// game ended as asked, though without its end functions). Every case is run headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/game/program/frame_watchdog.h"
#include "tests/runtime/game/program/program_runner.h"
#include "tests/support/program_log.h"
#include "tests/support/temp_dir.h"

namespace {

const char* const kGame =
    "to bye [ _Print \"bye\" ]\n"
    "_SetOnEnd @bye\n"
    "_SetRenderer 1\n"
    "_SetRuntime true false 320 240\n"
    "_CreateScene \"S\" \"s.logo\"\n"
    "_Print \"playing\"\n";

const char* const kStalls = "QZ stalling renderer -> the drawing thread stalls";
const char* const kStallReported = "the main loop has not finished a frame for ";
const char* const kEndedStalled =
    "interrupted while the main loop is stalled: the program ends without its end functions";

// What the person (or the system) does while the frame stalls.
struct ACT {
    const char* name;
    const char* then;  // ZANT_TEST_STALL_THEN
    int signal;  // sent by the test, 0: none
    const char* interrupt;  // as the log names it
};
const ACT kActs[] = {
    {"Esc", "esc", 0, "Esc"},
    {"the window's close button", "close", 0, "window close"},
    {"Ctrl-C", "none", SIGINT, "SIGINT"},
};

std::string AwaitedLine(const ACT& act)
{
    return std::string("the drawing thread still holds its frame when ") + act.interrupt +
           " arrives: the game ends once the frame comes back";
}

class DrawingStallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        game.Write("Main.logo", kGame);
        game.Write("s.logo", "_Print \"scene\"\n");
    }
    std::vector<std::string> Entries() const { return LogEntries(ReadFile(game.File("ZANT_0.log"))); }
    bool Has(const std::string& entry) const
    {
        const std::vector<std::string> entries = Entries();
        return std::find(entries.begin(), entries.end(), entry) != entries.end();
    }
    bool HasStartingWith(const std::string& start) const
    {
        for (const std::string& entry : Entries())
            if (entry.compare(0, start.size(), start) == 0)
                return true;
        return false;
    }
    // zant with the stalling renderer, the act done once the frame stalls.
    PROGRAM_RUN Run(const ACT& act, const std::string& stallSeconds)
    {
        std::filesystem::remove(game.File("ZANT_0.log"));
        PROGRAM_RUNNER zant(std::vector<PROGRAM_RUNNER::LIBRARY>{{STALLING_RENDERER_PATH, "libBrannoc.so"}});
        std::vector<std::string> environment = {"SDL_VIDEODRIVER=offscreen", "ZANT_TEST_STALL_FRAME=3",
                                                std::string("ZANT_TEST_STALL_THEN=") + act.then};
        if (!stallSeconds.empty())
            environment.push_back("ZANT_TEST_STALL_SECONDS=" + stallSeconds);
        return zant.Run(
            game.path(), environment, [this] { return Has(kStalls); }, 60,
            [&act](int id) {
                if (act.signal)
                    kill(id, act.signal);
            });
    }
    TempDir game;
};

} // namespace

// The frame never comes back: the stall is reported, the interrupt taken
// while waiting, and the process ended after the grace, without the end
// functions (which would need the drawing thread).
TEST_F(DrawingStallTest, AFrameThatNeverComesBackIsLeftOnEscCloseAndInterrupt)
{
    for (const ACT& act : kActs) {
        SCOPED_TRACE(act.name);
        const PROGRAM_RUN run = Run(act, "");
        const std::string log = ReadFile(game.File("ZANT_0.log"));
        ASSERT_FALSE(run.timedOut) << log;
        EXPECT_EQ(run.exitStatus, FRAME_WATCHDOG::kEndStatus) << run.standardError;
        EXPECT_TRUE(Has("playing")) << log;
        EXPECT_TRUE(Has(kStalls)) << log;
        EXPECT_TRUE(Has(AwaitedLine(act))) << log;
        EXPECT_TRUE(HasStartingWith(kStallReported)) << log;
        EXPECT_TRUE(Has(kEndedStalled)) << log;
        EXPECT_FALSE(Has("bye")) << log;
    }
}

// The frame comes back two seconds after the act: the game ends through
// its normal path, end functions included, and no stall is ended.
TEST_F(DrawingStallTest, AFrameThatComesBackLetsTheGameEndThroughItsNormalPath)
{
    for (const ACT& act : kActs) {
        SCOPED_TRACE(act.name);
        const PROGRAM_RUN run = Run(act, "3");
        const std::string log = ReadFile(game.File("ZANT_0.log"));
        ASSERT_FALSE(run.timedOut) << log;
        EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError;
        EXPECT_TRUE(Has(AwaitedLine(act))) << log;
        EXPECT_TRUE(Has("bye")) << log;
        EXPECT_FALSE(Has(kEndedStalled)) << log;
        EXPECT_FALSE(HasStartingWith(kStallReported)) << log;
    }
}
