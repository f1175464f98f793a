// A correct game's log holds no warning and no error: an interface of
// several panels (pictures, texts, panels linked under others) made by a
// game run by the real program zant, with either renderer plug-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/runtime/game/program/program_runner.h"
#include "tests/runtime/gui/hall_game_main.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tga_picture.h"

namespace {

const char* const kHall = R"(set k 0
_CreateInterface "menu.logo"
_CreateInterface "hud.logo"
to frame [
  set k k + 1
  if k = 5 [ _Print "hall: done" _Quit ]
]
_SetOnFrame @frame
)";

const char* const kMenu = R"(set window _GetPanelObject _CreatePanel
window._SetPosition 0.1 0.1 0
window._SetSize 0.8 0.8
window._SetBitmapNamed "white.tga"
set title _GetPanelObject _CreatePanel
title._SetText "Inventory"
title._SetPosition 0.05 0.05 0
title._SetSize 0.5 0.1
title._Link window
set label _CreatePanel
_SetCurrentPanel label
_SetText "Start"
_SetTextColor 255 255 0
_SetPosition 0.1 0.8 0
_SetSize 0.3 0.1
)";

const char* const kHud = R"(set score _CreatePanel
_SetCurrentPanel score
_SetText "Score 0"
_SetPosition 0.7 0.02 0
_SetSize 0.3 0.1
set icon _CreatePanel
_SetCurrentPanel icon
_SetBitmap _GetBitmap "white.tga"
_SetPosition 0.02 0.02 0
_SetSize 0.05 0.05
)";

class PanelLogRunTest : public ::testing::TestWithParam<std::string> {};

TEST_P(PanelLogRunTest, PanelsOfTwoInterfacesLogNoWarningAndNoError)
{
    TempDir game;
    std::filesystem::create_directories(game.File("EXTDatasScript"));
    std::filesystem::create_directories(game.File("EXTDatasTexture"));
    game.Write("EXTDatasTexture/white.tga", TgaPicture(8, 8, 255, 255, 255, 255));
    game.Write("Main.logo", HallGameMain(GetParam()));
    game.Write("EXTDatasScript/hall.logo", kHall);
    game.Write("EXTDatasScript/menu.logo", kMenu);
    game.Write("EXTDatasScript/hud.logo", kHud);
    PROGRAM_RUNNER zant;
    const PROGRAM_RUN run = zant.Run(game.path(), {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"}, nullptr, 120);
    const std::string log = ReadFile(game.File("ZANT_0.log"));
    ASSERT_FALSE(run.timedOut) << log;
    EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError;
    // The one warning the engine gives by rule in a correct game: every
    // panel asks for the default font again, and each request after the
    // first is told the font is there already (and given it).
    const std::string kFontShared = "QZ Warning: qzCreateFont -> font already in gfx";
    const std::vector<std::string> entries = LogEntries(log);
    bool done = false;
    for (const std::string& entry : entries) {
        done = done || entry == "hall: done";
        if (entry == kFontShared)
            continue;
        EXPECT_EQ(entry.find("Warning"), std::string::npos) << entry;
        EXPECT_EQ(entry.find("Error"), std::string::npos) << entry;
    }
    EXPECT_TRUE(done) << log;
}

INSTANTIATE_TEST_SUITE_P(Renderers, PanelLogRunTest, ::testing::Values("_OldSchoolRenderer", "_DirectxShaderRenderer"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param.substr(1); });

} // namespace
