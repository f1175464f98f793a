// The main loop's watchdog: on a clock of the test's own, what it logs and
// when it ends the process; then on its own thread against a loop that
// blocks on purpose.
#include "runtime/game/program/frame_watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Recorder {
    double now = 0.0;
    bool interrupted = false;
    std::vector<std::string> lines;
    std::vector<int> ends;

    FRAME_WATCHDOG::ACTIONS Actions()
    {
        FRAME_WATCHDOG::ACTIONS actions;
        actions.log = [this](const std::string& text) { lines.push_back(text); };
        actions.end = [this](int status) { ends.push_back(status); };
        actions.interrupted = [this] { return interrupted; };
        actions.now = [this] { return now; };
        return actions;
    }
};

FRAME_WATCHDOG::SETTINGS Settings()
{
    FRAME_WATCHDOG::SETTINGS settings;
    settings.stallSeconds = 5.0;
    settings.interruptGraceSeconds = 3.0;
    return settings;
}

const char kStallLine[] =
    "the main loop has not finished a frame for 5 s: the drawing thread or a native call does not come back";

TEST(FrameWatchdogTest, AStallIsReportedOnceAndItsEndToo)
{
    Recorder recorder;
    FRAME_WATCHDOG watchdog(Settings(), recorder.Actions());
    watchdog.Beat();
    watchdog.Check();  // t = 0: the first beat seen
    for (recorder.now = 0.25; recorder.now < 4.9; recorder.now += 0.25)
        watchdog.Check();
    EXPECT_TRUE(recorder.lines.empty());
    recorder.now = 5.0;
    watchdog.Check();
    ASSERT_EQ(recorder.lines.size(), 1u);
    EXPECT_EQ(recorder.lines[0], kStallLine);
    for (recorder.now = 5.25; recorder.now < 60.0; recorder.now += 0.25)
        watchdog.Check();
    EXPECT_EQ(recorder.lines.size(), 1u);
    watchdog.Beat();
    watchdog.Check();
    ASSERT_EQ(recorder.lines.size(), 2u);
    EXPECT_EQ(recorder.lines[1], "the main loop finishes frames again");
    EXPECT_TRUE(recorder.ends.empty());
}

TEST(FrameWatchdogTest, ALoopThatBeatsIsNeverReported)
{
    Recorder recorder;
    FRAME_WATCHDOG watchdog(Settings(), recorder.Actions());
    recorder.interrupted = true;
    for (recorder.now = 0.0; recorder.now < 100.0; recorder.now += 4.0) {
        watchdog.Beat();
        watchdog.Check();
    }
    EXPECT_TRUE(recorder.lines.empty());
    EXPECT_TRUE(recorder.ends.empty());
}

// A loop that runs a script for long finishes no frame: the stall is
// handed once to the loop's own thread (which names the script), not
// logged by the watchdog; the process is never ended while the script runs
// (it takes an interrupt itself, an end function is never cut short).
TEST(FrameWatchdogTest, AScriptThatRunsOnIsAStallForTheLoopToName)
{
    Recorder recorder;
    FRAME_WATCHDOG watchdog(Settings(), recorder.Actions());
    watchdog.Beat();
    watchdog.Check();
    std::vector<std::string> taken;
    recorder.interrupted = true;
    for (recorder.now = 0.25; recorder.now < 30.0; recorder.now += 0.25) {
        watchdog.Busy();
        watchdog.Check();
        const std::string stall = watchdog.TakeScriptStall();
        if (!stall.empty())
            taken.push_back(stall);
    }
    EXPECT_EQ(taken, std::vector<std::string>{"the main loop has not finished a frame for 5 s"});
    EXPECT_TRUE(recorder.lines.empty());
    EXPECT_TRUE(recorder.ends.empty());
    watchdog.Beat();
    watchdog.Check();
    EXPECT_EQ(recorder.lines, std::vector<std::string>{"the main loop finishes frames again"});
}

// The cause a stall is named for is what the loop's thread said last, not
// whether it got to say it since the watchdog's previous look: a script
// that runs on is named for the script even when its thread said so only
// once in seconds (a machine loaded many times over), and a wait for the
// drawing thread after a script for the drawing thread. A stall handed to
// the loop's thread that no script slice takes within a second is written
// by the watchdog.
TEST(FrameWatchdogTest, AStallIsNamedForWhatTheLoopSaidLast)
{
    const struct {
        const char* what;
        bool busyLast;  // else the script is followed by a wait for the drawing thread
        bool taken;  // the loop's thread takes a handed stall
        std::vector<std::string> taken_;
        std::vector<std::string> lines;
    } cases[] = {
        {"a script, seldom heard", true, true, {"the main loop has not finished a frame for 5 s"}, {}},
        {"a wait for the drawing thread after a script", false, true, {}, {kStallLine}},
        {"a script, then a call that never comes back", true, false, {}, {kStallLine}},
    };
    for (const auto& c : cases) {
        Recorder recorder;
        FRAME_WATCHDOG watchdog(Settings(), recorder.Actions());
        watchdog.Beat();
        watchdog.Check();
        recorder.now = 0.1;
        watchdog.Busy();
        if (!c.busyLast)
            watchdog.Waiting();
        std::vector<std::string> taken;
        for (recorder.now = 0.25; recorder.now < 10.0; recorder.now += 0.25) {
            watchdog.Check();
            if (c.taken) {
                const std::string stall = watchdog.TakeScriptStall();
                if (!stall.empty())
                    taken.push_back(stall);
            }
        }
        EXPECT_EQ(taken, c.taken_) << c.what;
        EXPECT_EQ(recorder.lines, c.lines) << c.what;
    }
}

// When the process is ended: while the game runs, no pass for the grace
// time since an interrupt was first seen (stalled or not yet); once the
// program leaves, a reported stall, interrupted or waiting for the drawing
// thread, still so the grace time after that was first seen. The stall
// line always comes before the end.
TEST(FrameWatchdogTest, AnInterruptEndsOnlyAStalledLoopAfterTheGrace)
{
    const char* const kInterrupted =
        "interrupted while the main loop is stalled: the program ends without its end functions";
    const char* const kLeaving =
        "the program's end waits for a drawing thread that does not come back: it ends without waiting any longer";
    const struct {
        const char* what;
        double interruptAt;  // when the interrupt arrives
        double beatAt;  // when the loop beats again (< 0: never)
        double until;
        bool leaving;  // the program is ending from the start
        double waitsUntil;  // the main thread waits for the drawing thread until then
        const char* ended;  // the last line when ended, else null
    } cases[] = {
        {"interrupt during the stall", 6.0, -1.0, 20.0, false, 0.0, kInterrupted},
        {"interrupt before the stall is seen", 1.0, -1.0, 20.0, false, 0.0, kInterrupted},
        {"interrupt before the stall is seen, ended within the grace", 1.0, -1.0, 4.0, false, 0.0, kInterrupted},
        {"interrupt before the stall is seen, not yet past the grace", 1.0, -1.0, 3.9, false, 0.0, nullptr},
        {"interrupt before the stall is seen, the loop comes back", 1.0, 3.5, 11.0, false, 0.0, nullptr},
        {"the loop comes back within the grace", 6.0, 8.0, 12.0, false, 0.0, nullptr},
        {"no interrupt", -1.0, -1.0, 60.0, false, 0.0, nullptr},
        {"no interrupt, waiting for the drawing thread", -1.0, -1.0, 60.0, false, 100.0, nullptr},
        {"not yet past the grace", 6.0, -1.0, 8.9, false, 0.0, nullptr},
        {"leaving, waiting past the grace", -1.0, -1.0, 20.0, true, 100.0, kLeaving},
        {"leaving, waiting, not yet past the grace", -1.0, -1.0, 7.9, true, 100.0, nullptr},
        {"leaving, stalled elsewhere (a long save)", -1.0, -1.0, 60.0, true, 0.0, nullptr},
        {"leaving, the wait ends within the grace", -1.0, -1.0, 60.0, true, 7.0, nullptr},
        {"leaving, the shut-down goes on within the grace", -1.0, 6.0, 10.0, true, 100.0, nullptr},
        {"leaving after an interrupt", 1.0, -1.0, 20.0, true, 0.0, kInterrupted},
    };
    for (const auto& c : cases) {
        Recorder recorder;
        FRAME_WATCHDOG watchdog(Settings(), recorder.Actions());
        watchdog.Beat();
        if (c.leaving)
            watchdog.Leaving();
        bool beaten = false;
        for (recorder.now = 0.0; recorder.now <= c.until + 1e-9; recorder.now += 0.25) {
            recorder.interrupted = c.interruptAt >= 0.0 && recorder.now >= c.interruptAt;
            if (!beaten && c.beatAt >= 0.0 && recorder.now >= c.beatAt) {
                beaten = true;
                watchdog.Beat();
            }
            if (recorder.now < c.waitsUntil)
                watchdog.Waiting();
            watchdog.Check();
        }
        EXPECT_EQ(!recorder.ends.empty(), c.ended != nullptr) << c.what;
        if (c.ended) {
            EXPECT_EQ(recorder.ends[0], FRAME_WATCHDOG::kEndStatus) << c.what;
            EXPECT_EQ(recorder.lines.back(), c.ended) << c.what;
            const auto ended = std::find(recorder.lines.begin(), recorder.lines.end(), c.ended);
            EXPECT_TRUE(std::any_of(recorder.lines.begin(), ended, [](const std::string& line) {
                return line.rfind("the main loop has not finished a frame for ", 0) == 0;
            })) << c.what;
        }
    }
}

// A loop blocked in a call that never comes back (as a drawing call of a
// spinning rasteriser): the watchdog's own thread reports it and, once the
// interrupt arrives, ends the process within the grace.
TEST(FrameWatchdogTest, ItsThreadEndsABlockedLoopOnInterrupt)
{
    std::atomic<bool> interrupted{false};
    std::atomic<int> ended{-1};
    std::atomic<int> lines{0};
    FRAME_WATCHDOG::ACTIONS actions;
    actions.log = [&](const std::string&) { ++lines; };
    actions.end = [&](int status) { ended = status; };
    actions.interrupted = [&] { return interrupted.load(); };
    actions.now = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    FRAME_WATCHDOG::SETTINGS settings;
    settings.stallSeconds = 0.2;
    settings.interruptGraceSeconds = 0.2;
    settings.periodSeconds = 0.02;
    FRAME_WATCHDOG watchdog(settings, actions);
    watchdog.Start();
    watchdog.Beat();
    std::atomic<bool> release{false};
    std::thread loop([&] {
        while (!release)  // the blocked call
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    while (lines == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    interrupted = true;
    while (ended < 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    release = true;
    loop.join();
    watchdog.Stop();
    EXPECT_EQ(ended, FRAME_WATCHDOG::kEndStatus);
    EXPECT_GE(lines, 2);
}

} // namespace
