// `_SetFontBitmap` in a game run by the real program zant, with either
// renderer plug-in: two panels share the default font; the hall draws them
// at its third frame and exports the font's glyph picture with
// `_SaveTexture`; the menu gives that picture back to the font at its fifth
// frame; the hall draws the panels again at its eighth. The font's own
// picture changes no pixel of either text. A picture that is not there
// fails the call and leaves the font as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/Halvek.h"
#include "tests/runtime/game/program/program_runner.h"
#include "tests/runtime/gui/hall_game_main.h"
#include "tests/support/capture_log.h"
#include "tests/support/temp_dir.h"

namespace {

const char* const kHall = R"(set k 0
_CreateInterface "menu.logo"
to frame [
  set k k + 1
  if k = 3 [ _SnapShot "before.jpg" _SaveTexture "Arial16w400" "EXTDatasTexture/font.tga" _Print "hall: exported" ]
  if k = 8 [ _SnapShot "after.jpg" _Print "hall: done" _Quit ]
]
_SetOnFrame @frame
)";

// The menu: two panels over the one default font (Arial16w400), red text on the upper
// one, green on the lower one; the picture given to the font is named by
// the game folder's "picture.txt".
std::string Menu(const std::string& picture)
{
    return "set upper _CreatePanel\n"
           "_SetCurrentPanel upper\n"
           "_SetPosition 0 0 0\n"
           "_SetSize 1 0.5\n"
           "_SetText \"Hello World 123\"\n"
           "_SetTextColor 255 0 0\n"
           "set lower _CreatePanel\n"
           "_SetCurrentPanel lower\n"
           "_SetPosition 0 0.5 0\n"
           "_SetSize 1 0.5\n"
           "_SetText \"Panels 4567 share\"\n"
           "_SetTextColor 0 255 0\n"
           "set m 0\n"
           "to frame [\n"
           "  set m m + 1\n"
           "  if m = 5 [ _SetCurrentPanel upper _Print \"menu: setting\" _SetFontBitmap \"" +
           picture +
           "\" _Print \"menu: set\" ]\n"
           "]\n"
           "_SetOnFrame @frame\n";
}

// How many pixels of the band [v0, v1) of the JPEG picture lean to the
// channel (0 red, 1 green): that channel above 120, the other two below
// 80. -1 when the picture does not decode.
int LeaningPixels(const std::string& path, float v0, float v1, int channel)
{
    qztPtr<qzcFile> file(static_cast<qzcFile*>(qzCreateFrom(qzcFile::StaticClass())));
    qztPtr<qzcBitmap> picture(static_cast<qzcBitmap*>(qzCreate(qzCLASS_Bitmap)));
    if (!file || !picture || file->Open(path.c_str(), qzOPEN_READ) != qzOK || picture->LoadJPG(file.get()) != qzOK)
        return -1;
    const uint8_t* bits = picture->GetBits(0);
    const int size = int(picture->GetPixelSize());
    if (!bits || size < 3)
        return -1;
    int count = 0;
    const int height = picture->GetHeight();
    for (int y = int(v0 * float(height)); y < int(v1 * float(height)); ++y)
        for (int x = 0; x < picture->GetWidth(); ++x) {
            const uint8_t* p = bits + int64_t(y) * picture->Pitch64(0) + int64_t(x) * size;
            const int rgb[3] = {p[2], p[1], p[0]};  // stored blue, green, red
            if (rgb[channel] > 120 && rgb[(channel + 1) % 3] < 80 && rgb[(channel + 2) % 3] < 80)
                ++count;
        }
    return count;
}

struct RUN_RESULT {
    PROGRAM_RUN run;
    std::string log;
};

// The engine runs in the test too: its JPEG reader reads the snapshots.
class PanelFontBitmapRunTest : public EngineTest, public ::testing::WithParamInterface<std::string> {
protected:
    RUN_RESULT Play(const std::string& picture)
    {
        std::filesystem::create_directories(game.File("EXTDatasScript"));
        std::filesystem::create_directories(game.File("EXTDatasTexture"));
        game.Write("Main.logo", HallGameMain(GetParam()));
        game.Write("EXTDatasScript/hall.logo", kHall);
        game.Write("EXTDatasScript/menu.logo", Menu(picture));
        PROGRAM_RUNNER zant;
        RUN_RESULT result;
        result.run = zant.Run(game.path(), {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"}, nullptr, 120);
        result.log = ReadFile(game.File("ZANT_0.log"));
        return result;
    }
    static bool Holds(const std::string& log, const std::string& entry)
    {
        for (const std::string& e : LogEntries(log))
            if (e == entry)
                return true;
        return false;
    }
    // Both texts were drawn before the call, and the frame after it is
    // the frame before it, byte for byte (a JPEG of the same pixels is the
    // same file).
    void ExpectTheSameTexts()
    {
        const std::string before = game.File("before.jpg"), after = game.File("after.jpg");
        EXPECT_GT(LeaningPixels(before, 0.0f, 0.5f, 0), 20) << "no red text drawn on the upper panel";
        EXPECT_GT(LeaningPixels(before, 0.5f, 1.0f, 1), 20) << "no green text drawn on the lower panel";
        EXPECT_EQ(LeaningPixels(after, 0.0f, 0.5f, 0), LeaningPixels(before, 0.0f, 0.5f, 0));
        EXPECT_EQ(LeaningPixels(after, 0.5f, 1.0f, 1), LeaningPixels(before, 0.5f, 1.0f, 1));
        const std::string a = ReadFile(after), b = ReadFile(before);
        ASSERT_FALSE(b.empty());
        EXPECT_TRUE(a == b) << "the texts drawn after _SetFontBitmap differ from those drawn before";
    }
    TempDir game;
};

TEST_P(PanelFontBitmapRunTest, TheFontsOwnPictureDrawsBothPanelsAsBefore)
{
    const RUN_RESULT result = Play("font.tga");
    ASSERT_FALSE(result.run.timedOut) << result.log;
    EXPECT_EQ(result.run.exitStatus, kNormalEndStatus) << result.run.standardError;
    ASSERT_TRUE(Holds(result.log, "hall: exported")) << result.log;
    ASSERT_TRUE(Holds(result.log, "menu: set")) << result.log;
    ASSERT_TRUE(Holds(result.log, "hall: done")) << result.log;
    ExpectTheSameTexts();
}

TEST_P(PanelFontBitmapRunTest, AMissingPictureFailsAndKeepsTheFont)
{
    const RUN_RESULT result = Play("missing.tga");
    ASSERT_FALSE(result.run.timedOut) << result.log;
    EXPECT_EQ(result.run.exitStatus, kNormalEndStatus) << result.run.standardError;
    ASSERT_TRUE(Holds(result.log, "menu: setting")) << result.log;
    // The call fails the menu's frame there: what follows it is not run.
    EXPECT_FALSE(Holds(result.log, "menu: set")) << result.log;
    EXPECT_NE(result.log.find("_SetFontBitmap"), std::string::npos) << result.log;
    EXPECT_EQ(result.log.find("invalid bitmap"), std::string::npos) << result.log;
    ASSERT_TRUE(Holds(result.log, "hall: done")) << result.log;
    ExpectTheSameTexts();
}

INSTANTIATE_TEST_SUITE_P(Renderers, PanelFontBitmapRunTest,
                         ::testing::Values("_OldSchoolRenderer", "_DirectxShaderRenderer"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param.substr(1); });

} // namespace
