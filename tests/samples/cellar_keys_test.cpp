// The sample game cellar played with the keyboard, under Xvfb: zant runs
// the built game folder in a window (no autoplay), and the test types on
// that window as the X server delivers typing: Up held for a second and a
// half, then X, then Esc. The hero, which the scene gave the keyboard's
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
    PROGRAM_RUNNER zant;
    const PROGRAM_RUN run = zant.Run(
        game.path(), {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"},
        [&log] { return Holds(LogEntries(ReadFile(log)), "cellar: scene ready"); }, 120,
        [&](int) {
            Wait(0.5);
            typed = SendKey(XK_Up, KeyPress) && typed;
            Wait(1.5);
            typed = SendKey(XK_Up, KeyRelease) && typed;
            Wait(0.3);
            typed = SendKey(XK_x, KeyPress) && SendKey(XK_x, KeyRelease) && typed;
            for (int i = 0; i < 100 && !Holds(LogEntries(ReadFile(log)), "cellar: save posted"); ++i)
                Wait(0.05);
            Wait(0.3);
            typed = SendKey(XK_Escape, KeyPress) && SendKey(XK_Escape, KeyRelease) && typed;
        });
    const std::string text = ReadFile(log);
    ASSERT_FALSE(run.timedOut) << text;
    EXPECT_TRUE(typed) << "no window named Cellar";
    EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError;
    const std::vector<std::string> entries = LogEntries(text);
    // The state the save printed: the hero walked east (at least a metre:
    // 300 cm a second for a second and a half, unless the frames ran
    // slower), on the floor, no further than the wall; the save is there.
    const std::regex state(
        R"(^cellar: state at frame ([0-9]+): score ([0-9]+), hero at +\[ ([-0-9.e]+) ([-0-9.e]+) ([-0-9.e]+) )");
    int states = 0;
    for (const std::string& entry : entries) {
        std::smatch m;
        if (!std::regex_search(entry, m, state))
            continue;
        ++states;
        const double x = std::stod(m[3]), y = std::stod(m[4]), z = std::stod(m[5]);
        EXPECT_GT(x, kStartX + 100.0) << entry;
        EXPECT_LE(x, kEastStop + 0.01) << entry;
        EXPECT_NEAR(y, 0.0, 0.01) << entry;
        EXPECT_NEAR(z, kOnFloor, 0.005) << entry;
    }
    EXPECT_EQ(states, 1) << text;
    EXPECT_TRUE(std::filesystem::exists(game.File("cellar.sav")));
}
