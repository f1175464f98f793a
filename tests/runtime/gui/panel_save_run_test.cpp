// Panels saved by a game and loaded by a new run of the real program zant,
// drawn by the fixed-function plug-in: what a loaded panel shows is what
// the saving run showed. The game: a hall whose menu has two panels over
// the same white picture, the left one tinted red by `_SetBitmapColor`;
// the hall saves itself at its third frame and draws itself at its
// seventh, in the run that saved and in the run that loaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/runtime/game/program/program_runner.h"
#include "tests/support/capture_log.h"
#include "tests/support/snapshot_pixel.h"
#include "tests/support/saved_game_main.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tga_picture.h"

namespace {

const std::vector<std::string> kHeadless = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};

const char* const kHall = R"(~ The hall: its menu, saved at frame 3, drawn at frame 7. ~
set k 0
_CreateInterface "menu.logo"
to frame [
  set k k + 1
  if k = 3 [ _Print ["hall: saved " _SaveData "game.sav" processid] ]
  if k = 7 [ _SnapShot "shot.jpg" _Print "hall: done" _Quit ]
]
_SetOnFrame @frame
)";

const char* const kMenu = R"(~ The menu: the white picture tinted red on the left, as it is on the right. ~
_CreatePanel
_SetCurrentPanel 0
_SetPosition 0.1 0.25 0
_SetSize 0.3 0.5
_SetBitmap _GetBitmap "white.tga"
_SetBitmapColor 255 0 0
_CreatePanel
_SetCurrentPanel 1
_SetPosition 0.6 0.25 0
_SetSize 0.3 0.5
_SetBitmap _GetBitmap "white.tga"
)";

class PanelSaveRunTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        std::filesystem::create_directories(game.File("EXTDatasScript"));
        std::filesystem::create_directories(game.File("EXTDatasTexture"));
        game.Write("EXTDatasTexture/white.tga", TgaPicture(8, 8, 255, 255, 255, 255));
        game.Write("Main.logo", SavedGameMain("Hall", "hall.logo"));
        game.Write("EXTDatasScript/hall.logo", kHall);
        game.Write("EXTDatasScript/menu.logo", kMenu);
    }
    std::string RawLog() const { return ReadFile(game.File("ZANT_0.log")); }
    // A run of zant on the hall, to its end: its log's entries.
    std::vector<std::string> Play()
    {
        std::filesystem::remove(game.File("ZANT_0.log"));
        std::filesystem::remove(game.File("shot.jpg"));
        PROGRAM_RUNNER zant;
        const PROGRAM_RUN run = zant.Run(game.path(), kHeadless, nullptr, 120);
        EXPECT_FALSE(run.timedOut) << RawLog();
        EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError;
        return LogEntries(RawLog());
    }
    // The drawn hall: white times the tint, red, on the left; white on the
    // right.
    void ExpectTintedOnTheLeft(const std::string& run)
    {
        SCOPED_TRACE(run);
        const std::vector<int> left = SnapshotPixel(game.File("shot.jpg"), 0.25f, 0.5f);
        const std::vector<int> right = SnapshotPixel(game.File("shot.jpg"), 0.75f, 0.5f);
        ASSERT_EQ(left.size(), 3u) << RawLog();
        ASSERT_EQ(right.size(), 3u);
        EXPECT_GT(left[0], 200);
        EXPECT_LT(left[1], 60);
        EXPECT_LT(left[2], 60);
        for (int channel : right)
            EXPECT_GT(channel, 200);
    }
    static bool Holds(const std::vector<std::string>& entries, const std::string& entry)
    {
        for (const std::string& e : entries)
            if (e == entry)
                return true;
        return false;
    }
    TempDir game;
};

} // namespace

TEST_F(PanelSaveRunTest, ALoadedPanelKeepsItsPictureTint)
{
    const std::vector<std::string> first = Play();
    ASSERT_TRUE(Holds(first, "hall: saved true")) << RawLog();
    ASSERT_TRUE(Holds(first, "hall: done")) << RawLog();
    ExpectTintedOnTheLeft("the run that saved");

    game.Write("load.txt", "");
    const std::vector<std::string> second = Play();
    ASSERT_TRUE(Holds(second, "main: loaded Hall")) << RawLog();
    ASSERT_TRUE(Holds(second, "hall: done")) << RawLog();
    ExpectTintedOnTheLeft("the run that loaded");
}
