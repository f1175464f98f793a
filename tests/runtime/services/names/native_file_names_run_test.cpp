// The names of files that natives take from scripts, as a game run by the
// real program zant gives them: a name holding a line end, a tab or another
// control character is refused with the path rule's message (the name shown
// with its control characters escaped) and the native fails, by every
// native that names a file; no file whose name holds one is made. The
// interface's bitmap and font names keep to the length their saves hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/runtime/game/program/program_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tga_picture.h"

namespace {

const std::vector<std::string> kHeadless = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};

// Where a call runs: the scene's script (the scene's and the engine's
// natives), the level's or the interface's.
enum class WHERE { kScene, kLevel, kInterface };

struct NAME_CASE {
    WHERE where;
    const char* native;
    // The call; NAME stands for the quoted name.
    const char* call;
};

const NAME_CASE kCases[] = {
    {WHERE::kScene, "_Compile", R"(_Compile "GameEngine" "tool.logo" NAME false)"},
    {WHERE::kScene, "_TGAFileToDDS", R"(_TGAFileToDDS "pic.tga" NAME)"},
    {WHERE::kScene, "_TGADirToDDS", R"(_TGADirToDDS "pics" NAME)"},
    {WHERE::kScene, "_PFFEncode", R"(_PFFEncode ["" ""] [["SOUND_WAV" "EN" "t.wav"]] [] [NAME 25])"},
    {WHERE::kScene, "_CreateFont", R"(_CreateFont [NAME "DejaVu Sans" 14 0 false false])"},
    {WHERE::kScene, "_OpenABigFile", R"(_OpenABigFile NAME)"},
    {WHERE::kScene, "_PlaySound", R"(_PlaySound NAME false 1)"},
    {WHERE::kScene, "_SetScriptDirectory", R"(_SetScriptDirectory NAME)"},
    {WHERE::kScene, "_LoadTexture", R"(_LoadTexture "t" NAME false)"},
    {WHERE::kScene, "_SnapShot", R"(_SnapShot NAME)"},
    {WHERE::kScene, "_LoadVideo", R"(_LoadVideo NAME)"},
    {WHERE::kScene, "_SetBackgroundImage", R"(_SetBackgroundImage NAME)"},
    {WHERE::kLevel, "_GetAnimation", R"(set a _GetAnimation NAME false)"},
    {WHERE::kLevel, "_SavePathway", R"(set b _SavePathway "p" NAME)"},
    {WHERE::kInterface, "Bitmap", R"(set b _GetBitmap NAME)"},
    {WHERE::kInterface, "Bitmap", R"(_SetFontBitmap NAME)"},
    {WHERE::kInterface, "Font", R"(_SetFont NAME)"},
};

// Names with a control character, as the script writes them and as the
// refusal shows them.
struct BAD_NAME {
    const char* script;
    const char* shown;
};
const BAD_NAME kBadNames[] = {{R"(line\nend.tga)", R"(line\nend.tga)"},
                              {R"(tab\tbed.tga)", R"(tab\tbed.tga)"},
                              {"bell\x07.tga", R"(bell\x07.tga)"}};

std::string WithName(const char* call, const std::string& quoted)
{
    std::string text = call;
    text.replace(text.find("NAME"), 4, quoted);
    return text;
}

// A frame function running one call a frame (a failing native ends the
// run of the script it is in), then `last`.
std::string Frames(const std::vector<std::string>& calls, const std::string& last)
{
    std::string script = "set k 0\nto frame [\n  set k k + 1\n";
    for (size_t i = 0; i < calls.size(); ++i)
        script += "  if k = " + std::to_string(i + 1) + " [ " + calls[i] + " ]\n";
    script += "  if k = " + std::to_string(calls.size() + 1) + " [ " + last + " ]\n]\n_SetOnFrame @frame\n";
    return script;
}

class NativeFileNamesRunTest : public ::testing::Test {
protected:
    // Runs the calls of each script kind; the scene's ends the game once
    // the others have run theirs.
    std::vector<std::string> Play(const std::vector<std::string>& scene, const std::vector<std::string>& level,
                                  const std::vector<std::string>& interface)
    {
        std::filesystem::create_directories(game.File("pics"));
        std::filesystem::create_directories(game.File("EXTDatasTexture"));
        game.Write("pic.tga", TgaPicture(8, 8, 1, 2, 3, 255));
        game.Write("pics/a.tga", TgaPicture(8, 8, 1, 2, 3, 255));
        game.Write("tool.logo", "_Print 1\n");
        game.Write("Main.logo", "_SetRenderer 0\n_SetRuntime true false 320 240\n_CreateScene \"S\" \"s.logo\"\n");
        const size_t last = std::max({scene.size(), level.size(), interface.size()}) + 3;
        std::vector<std::string> sceneCalls = scene;
        sceneCalls.resize(last, "");
        game.Write("s.logo", "_CreateLevel \"l.logo\"\n_CreateInterface \"i.logo\"\n" +
                                 Frames(sceneCalls, "_Print \"done\" _Quit"));
        game.Write("l.logo", Frames(level, "_Print \"level done\""));
        game.Write("i.logo", "_CreatePanel\n_SetCurrentPanel 0\n_SetText \"hello\"\n" +
                                 Frames(interface, "_Print \"interface done\""));
        PROGRAM_RUNNER zant;
        const PROGRAM_RUN run = zant.Run(game.path(), kHeadless, nullptr, 120);
        const std::string log = ReadFile(game.File("ZANT_0.log"));
        EXPECT_FALSE(run.timedOut) << log;
        EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError << log;
        const std::vector<std::string> entries = LogEntries(log);
        for (const char* end : {"done", "level done", "interface done"})
            EXPECT_NE(std::find(entries.begin(), entries.end(), end), entries.end()) << end << "\n" << log;
        return entries;
    }
    // The files and folders of the game folder whose names hold a control
    // character.
    std::vector<std::string> ControlNamed() const
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(game.path())) {
            const std::string name = entry.path().filename().string();
            if (std::any_of(name.begin(), name.end(), [](char c) { return uint8_t(c) < 0x20 || c == 0x7F; }))
                found.push_back(entry.path().string());
        }
        return found;
    }
    static size_t Count(const std::vector<std::string>& entries, const std::string& start)
    {
        return size_t(std::count_if(entries.begin(), entries.end(),
                                    [&start](const std::string& e) { return e.rfind(start, 0) == 0; }));
    }
    TempDir game;
};

} // namespace

TEST_F(NativeFileNamesRunTest, ANameWithAControlCharacterIsRefusedByEveryNativeThatNamesAFile)
{
    for (const BAD_NAME& bad : kBadNames) {
        SCOPED_TRACE(bad.shown);
        std::filesystem::remove(game.File("ZANT_0.log"));
        std::vector<std::string> calls[3];
        for (const NAME_CASE& c : kCases)
            calls[int(c.where)].push_back(WithName(c.call, std::string("\"") + bad.script + "\""));
        const std::vector<std::string> log = Play(calls[0], calls[1], calls[2]);
        const std::string all = ::testing::PrintToString(log);
        for (const NAME_CASE& c : kCases) {
            SCOPED_TRACE(c.call);
            const bool gui = c.where == WHERE::kInterface;
            const std::string said = gui ? std::string("ERRR : ") + c.native + " name refused (a control character) : " +
                                               bad.shown
                                         : std::string(c.native) + " : name refused (a control character) : " +
                                               bad.shown;
            EXPECT_GE(Count(log, said), 1u) << said;
        }
        // Every call failed: the script's error, one for each.
        EXPECT_EQ(Count(log, "SCRIPT ERROR!!! : "), std::size(kCases)) << all;
        if (HasFailure())
            break;
        EXPECT_EQ(ControlNamed(), std::vector<std::string>{});
    }
}

// The interface keeps a bitmap's or a font's name in 256 bytes of its save:
// a longer name is refused before it is used, as other natives refuse
// theirs.
TEST_F(NativeFileNamesRunTest, AnInterfaceNameLongerThanItsSaveHoldsIsRefused)
{
    const std::string longName(256, 'n');
    const std::string fits(255, 'n');
    const std::vector<std::string> log =
        Play({}, {},
             {"set b _GetBitmap \"" + longName + "\"", "_SetFontBitmap \"" + longName + "\"", "_SetFont \"" + longName + "\"",
              "_Print [\"fits \" _GetBitmap \"" + fits + "\"]"});
    const std::string all = ::testing::PrintToString(log);
    EXPECT_EQ(Count(log, "ERRR : Bitmap name refused (longer than 255 characters) : " + longName), 2u) << all;
    EXPECT_EQ(Count(log, "ERRR : Font name refused (longer than 255 characters) : " + longName), 1u) << all;
    EXPECT_EQ(Count(log, "SCRIPT ERROR!!! : "), 3u) << all;
    EXPECT_EQ(Count(log, "fits "), 1u) << all;
}
