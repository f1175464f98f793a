// The sample game cellar played with the keyboard, under Xvfb: zant runs
// the built game folder in a window (no autoplay), and the test types on
// that window as the X server delivers typing: Up held for a second and a
// half (and on, with a save now and then, until the hero has walked a
// metre: a loaded machine draws fewer frames), then X, then Esc. The hero, which the scene gave the keyboard's
// pad (`_SetPlayerPad` with `_GetPadNamed "KEY_CONTROL"`), walks east on
// the floor, no further than the east wall; X saves the game; Esc ends it.
//
// Without a display (ZANT_TEST_X11 unset) the test is skipped; CTest runs
// it under xvfb-run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/runtime/game/program/program_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"
// Last: the X headers define words (None, Bool, Status) others use.
#include "tests/support/x11_window.h"
#include <X11/keysym.h>

namespace {

// The room's east wall stops the hero's sphere (radius 40) 0.01 short of
// it; the hero starts at x = -250 facing east, on the floor (z = 0.01).
constexpr double kStartX = -250.0, kEastStop = 400.0 - 40.0 - 0.01, kOnFloor = 0.01;

bool Holds(const std::vector<std::string>& entries, const std::string& prefix)
{
    for (const std::string& entry : entries)
        if (entry.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// Sends the window named "Cellar" a press or a release of the key, with
// the keyboard focus; false without the window.
bool SendKey(KeySym key, int type) { return SendKeyTo("Cellar", key, {type}) != 0; }

// A state the game's save printed: where the hero stood.
struct STATE {
    std::string entry;
    double x, y, z;
};

std::vector<STATE> States(const std::string& log)
{
    const std::regex state(
        R"(^cellar: state at frame ([0-9]+): score ([0-9]+), hero at +\[ ([-0-9.e]+) ([-0-9.e]+) ([-0-9.e]+) )");
    std::vector<STATE> found;
    for (const std::string& entry : LogEntries(ReadFile(log))) {
        std::smatch m;
        if (std::regex_search(entry, m, state))
            found.push_back({entry, std::stod(m[3]), std::stod(m[4]), std::stod(m[5])});
    }
    return found;
}

void Wait(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

} // namespace

TEST(CellarKeysTest, UpWalksTheHeroEastToTheWallXSavesAndEscEnds)
{
    if (!std::getenv("ZANT_TEST_X11"))
        GTEST_SKIP() << "needs a display: run under xvfb-run";
    TempDir game;
    std::filesystem::copy(CELLAR_GAME_FOLDER, game.path(), std::filesystem::copy_options::recursive);
    std::filesystem::remove(game.File("autoplay.txt"));
    std::filesystem::remove(game.File("cellar.sav"));
    const std::string log = game.File("ZANT_0.log");
    bool typed = true;
    // X saves; the save prints the state: waits for that line.
    auto save = [&] {
        const size_t before = States(log).size();
        typed = SendKey(XK_x, KeyPress) && SendKey(XK_x, KeyRelease) && typed;
        WaitUntil([&] { return States(log).size() > before; });
    };
    PROGRAM_RUNNER zant;
    const PROGRAM_RUN run = zant.Run(
        game.path(), {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"},
        [&log] { return Holds(LogEntries(ReadFile(log)), "cellar: scene ready"); }, 240,
        [&](int) {
            Wait(0.5);
            typed = SendKey(XK_Up, KeyPress) && typed;
            Wait(1.5);
            // A loaded machine draws fewer frames in that time: Up stays
            // held until a save shows the hero a metre on (each save is a
            // state line of its own).
            WaitUntil([&] {
                save();
                const std::vector<STATE> found = States(log);
                return !typed || (!found.empty() && found.back().x > kStartX + 100.0);
            });
            typed = SendKey(XK_Up, KeyRelease) && typed;
            Wait(0.3);
            save();
            Wait(0.3);
            typed = SendKey(XK_Escape, KeyPress) && SendKey(XK_Escape, KeyRelease) && typed;
        });
    const std::string text = ReadFile(log);
    ASSERT_FALSE(run.timedOut) << text;
    EXPECT_TRUE(typed) << "no window named Cellar";
    EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError;
    // Every state: no further than the wall, on the axis (within a
    // millimetre: a long frame on a loaded machine meets the wall in one
    // step, and the slide along its triangles leaves a fraction of one). The
    // last, once the hero stopped: it walked east at least a metre, on the floor.
    const std::vector<STATE> found = States(log);
    ASSERT_FALSE(found.empty()) << text;
    for (const STATE& state : found) {
        EXPECT_LE(state.x, kEastStop + 0.01) << state.entry;
        EXPECT_NEAR(state.y, 0.0, 0.1) << state.entry;
    }
    EXPECT_GT(found.back().x, kStartX + 100.0) << found.back().entry;
    EXPECT_NEAR(found.back().z, kOnFloor, 0.005) << found.back().entry;
    EXPECT_TRUE(std::filesystem::exists(game.File("cellar.sav")));
}
