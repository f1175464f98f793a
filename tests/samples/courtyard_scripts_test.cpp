// The sample's scripts: each compiles against the natives of the object it
// belongs to (the game engine, the scene, the level), with the rows the
// program does not hold yet declared as they will be; and the whole game,
// run headless through zant with its scripted input, ends by itself after
// its frames with no error line in its log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "runtime/game/engine/game_engine.h"
#include "runtime/script/program/program.h"
#include "tests/runtime/game/program/program_runner.h"
#include "tests/runtime/level/level_natives_call.h"
#include "tests/samples/courtyard_fixture.h"
#include "tests/samples/log_marks.h"

namespace {

// Texts that mark something gone wrong in a log entry: failed natives,
// compile and run errors, the engine's load errors, missing nodes and
// files, refused names.
std::vector<std::string> ErrorLines(const std::vector<std::string>& entries)
{
    return LinesMarked(entries, {"ERROR", "error", "erreur", "doesn't exist", "not available", "refused", "Warning",
                                 "OBSOLETE", "CallNative"});
}

std::string Names(const std::vector<NATIVE_ROW>& rows)
{
    std::string names;
    for (const NATIVE_ROW& row : rows)
        names += (names.empty() ? "" : ", ") + std::string(row.name);
    return names;
}

} // namespace

class CourtyardScriptsTest : public CourtyardTest {
protected:
    NATIVE_OBJECT* Owner(const std::string& kind)
    {
        if (kind == "GameEngine")
            return &Engine();
        if (kind == "Scene")
            return scene;
        if (!level)
            level = new LEVEL(scene);  // never the scene's level: only its natives are used
        return level;
    }
    void RegisterOwnerNatives(NATIVE_OBJECT* owner, NATIVE_FUNCTION_ARRAY& natives)
    {
        static_cast<SCRIPTABLE*>(owner)->RegisterNatives(natives);
    }
    void TearDown() override
    {
        if (level)
            level->DeleteLater();
        CourtyardTest::TearDown();
    }

    // What the game still needs that the program does not have: the
    // renderer (when asked), the scene's rows, the level's camera row.
    std::string WaitsFor(bool renderer)
    {
        std::vector<std::string> waits;
        if (renderer && !std::filesystem::exists(std::filesystem::path(ZANT_PATH).parent_path() / "libQuellin.so"))
            waits.push_back("the fixed-function renderer Quellin (issue 29)");
        NATIVE_FUNCTION_ARRAY sceneNatives;
        scene->RegisterNatives(sceneNatives);
        const std::vector<NATIVE_ROW> missing = MissingRows("Scene", sceneNatives);
        if (!missing.empty())
            waits.push_back("the Scene natives " + Names(missing) + " (issue 38)");
        // The level looks through the camera node of its file.
        LEVEL* probe = MakeLevel("_SetMesh \"courtyard.qz\"\n");
        LEVEL_ARGS camera;
        camera.Text(0, "Camera");
        if (!probe || !CallLevel(probe, "_SetCameraActive", camera.values))
            waits.push_back("the level native _SetCameraActive (level cameras)");
        std::string text;
        for (const std::string& wait : waits)
            text += (text.empty() ? "" : "; ") + wait;
        return text;
    }

    LEVEL* level = nullptr;
};

TEST_F(CourtyardScriptsTest, EveryScriptCompilesAgainstTheNativesOfItsOwner)
{
    for (const SAMPLE_SCRIPT& script : kCourtyardScripts) {
        const std::string source = ReadSource(script.file);
        ASSERT_FALSE(source.empty()) << script.file;
        std::unique_ptr<SCRIPT> program(
            CreateScriptFromData(reinterpret_cast<const uint8_t*>(source.data()), uint32_t(source.size()), nullptr));
        ASSERT_NE(program, nullptr) << script.file;
        std::string output;
        program->printCallback = [&output](const char* text) { output += text; };
        NATIVE_OBJECT* owner = Owner(script.owner);
        RegisterOwnerNatives(owner, program->natives);
        std::vector<NATIVE_ROW> missing = MissingRows(script.owner, program->natives);
        std::unique_ptr<NATIVE_FUNCTION> declared;
        if (!missing.empty()) {
            missing.push_back(NATIVE_ROW_END);
            declared = std::make_unique<NATIVE_FUNCTION>(missing.data(), nullptr, script.owner, nullptr, 0);
            declared->self = owner;
            program->natives.push_back(declared.get());
        }
        EXPECT_TRUE(program->Prepare()) << script.file << "\n" << output;
        EXPECT_EQ(output, "") << script.file;
        program.reset();
    }
}

// Runs a copy of the built game folder, with its autoplay switch, through
// the real program, headless: the game plays its scripted input, chimes,
// and quits itself after its frames; the program shuts down normally with
// no error line in its log. A replacement of one line of Main.logo (by
// another) may change the game first. Answers the log's entries.
std::vector<std::string> RunTheBuiltGame(const std::string& line = "", const std::string& replacement = "")
{
    TempDir game;
    std::filesystem::copy(COURTYARD_GAME_FOLDER, game.path(), std::filesystem::copy_options::recursive);
    game.Write("autoplay.txt", "");
    if (!line.empty()) {
        std::string main = ReadFile(game.File("Main.logo"));
        const size_t at = main.find(line);
        EXPECT_NE(at, std::string::npos) << line;
        if (at != std::string::npos)
            main.replace(at, line.size(), replacement);
        game.Write("Main.logo", main);
    }
    PROGRAM_RUNNER zant;
    const PROGRAM_RUN run =
        zant.Run(game.path(), {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"}, nullptr, 120);
    const std::string log = ReadFile(game.File("ZANT_0.log"));
    EXPECT_FALSE(run.timedOut) << log;
    EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError;
    const std::vector<std::string> entries = LogEntries(log);
    EXPECT_EQ(ErrorLines(entries), std::vector<std::string>{}) << log;
    for (const char* expected : {"courtyard: level loaded", "courtyard: chime at frame 45", "courtyard: frame 120",
                                 "courtyard: autoplay done after 150 frames"})
        EXPECT_NE(std::find_if(entries.begin(), entries.end(),
                               [expected](const std::string& e) { return e.rfind(expected, 0) == 0; }),
                  entries.end())
            << expected << "\n"
            << log;
    return entries;
}

TEST_F(CourtyardScriptsTest, TheGameRunsHeadlessThroughZantAndQuitsItselfWithNoErrorLine)
{
    const std::string waits = WaitsFor(true);
    if (!waits.empty())
        GTEST_SKIP() << "waits for " << waits;
    RunTheBuiltGame();
}

// The start-up measure's switch (the program's usage text): with
// ZANT_END_AFTER_FIRST_FRAME=1 the game that would play its 150 frames and
// quit ends with status 0 once its first frame is drawn: its scene was
// made, and no frame's line (every 30th) and no end of the autoplay was
// reached.
TEST_F(CourtyardScriptsTest, TheFirstFrameSwitchEndsTheGameAtItsFirstDrawnFrame)
{
    const std::string waits = WaitsFor(true);
    if (!waits.empty())
        GTEST_SKIP() << "waits for " << waits;
    TempDir game;
    std::filesystem::copy(COURTYARD_GAME_FOLDER, game.path(), std::filesystem::copy_options::recursive);
    game.Write("autoplay.txt", "");
    PROGRAM_RUNNER zant;
    const PROGRAM_RUN run = zant.Run(
        game.path(), {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "ZANT_END_AFTER_FIRST_FRAME=1"}, nullptr,
        120);
    const std::string log = ReadFile(game.File("ZANT_0.log"));
    ASSERT_FALSE(run.timedOut) << log;
    EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError;
    const std::vector<std::string> entries = LogEntries(log);
    EXPECT_EQ(ErrorLines(entries), std::vector<std::string>{}) << log;
    const auto has = [&entries](const std::string& start) {
        return std::any_of(entries.begin(), entries.end(),
                           [&start](const std::string& e) { return e.rfind(start, 0) == 0; });
    };
    EXPECT_TRUE(has("courtyard: scene ready")) << log;
    EXPECT_FALSE(has("courtyard: frame ")) << log;
    EXPECT_FALSE(has("courtyard: autoplay done")) << log;
}

// The same game asking for the shader renderer instead of the
// fixed-function one.
TEST_F(CourtyardScriptsTest, TheGameRunsWithTheShaderRendererWithNoErrorLine)
{
    const std::string waits = WaitsFor(true);
    if (!waits.empty())
        GTEST_SKIP() << "waits for " << waits;
    const std::vector<std::string> entries = RunTheBuiltGame("_OldSchoolRenderer", "_DirectxShaderRenderer");
    // The renderer's own line (the engine's lines carry its mark first).
    EXPECT_NE(std::find_if(entries.begin(), entries.end(),
                           [](const std::string& e) {
                               return e.find("Initializing DirectX Shader Renderer") != std::string::npos;
                           }),
              entries.end());
}

// The camera the scripted input walks, worked out step by step from what
// the game does each frame (30 frames a second): Up walks 300 cm a second
// along the heading, Left and Right turn 90 degrees a second, the walk
// stays within 900 cm of the centre. Autoplay holds Up for frames 1-40 and
// 81-110, Left for 41-70, Right for 111-148 (the walk ends facing the
// crates and the pillar).
struct WALK {
    double x = 0, y = -800, yaw = 0;
};

WALK ScriptedWalk(int frames)
{
    WALK w;
    const double dt = 1.0 / 30.0, degrees = M_PI / 180.0;
    for (int f = 1; f <= frames; ++f) {
        const bool up = f <= 40 || (f > 80 && f <= 110);
        const bool left = f > 40 && f <= 70;
        const bool right = f > 110 && f <= 148;
        w.yaw += 90.0 * dt * ((left ? 1 : 0) - (right ? 1 : 0));
        const double step = 300.0 * dt * (up ? 1 : 0);
        w.x = std::clamp(w.x - step * std::sin(w.yaw * degrees), -900.0, 900.0);
        w.y = std::clamp(w.y + step * std::cos(w.yaw * degrees), -900.0, 900.0);
    }
    return w;
}

// The scene and its level run in the test host (the test renderer) for the
// autoplay's frames: the camera ends where the scripted input walked it,
// the spinning crate has turned, the chime played, the game asked to quit.
TEST_F(CourtyardScriptsTest, TheScriptedInputWalksTheCameraInTheTestHost)
{
    const std::string waits = WaitsFor(false);
    if (!waits.empty())
        GTEST_SKIP() << "waits for " << waits;
    { std::ofstream(GameFile("autoplay.txt")); }
    SCENE* courtyard = MakeScene("Courtyard", "Courtyard.logo");
    ASSERT_NE(courtyard, nullptr) << RawOutput();
    Engine().activeScene = courtyard;
    LEVEL* yard = static_cast<LEVEL*>(courtyard->GetLevel());
    ASSERT_NE(yard, nullptr) << RawOutput();
    Passes(150);
    const std::vector<std::string> entries = Output();
    EXPECT_EQ(ErrorLines(entries), std::vector<std::string>{}) << RawOutput();
    for (const char* line : {"courtyard: chime at frame 45", "courtyard: autoplay done after 150 frames"})
        EXPECT_NE(std::find(entries.begin(), entries.end(), line), entries.end()) << line << "\n" << RawOutput();

    const WALK walk = ScriptedWalk(150);
    qzcNode* camera = yard->FindMesh("Camera");
    ASSERT_NE(camera, nullptr);
    const qzsMatrix3x4& m = camera->GetXformTM();
    EXPECT_NEAR(m.o()[0], walk.x, 0.5);
    EXPECT_NEAR(m.o()[1], walk.y, 0.5);
    EXPECT_NEAR(m.o()[2], 250.0, 1e-3);
    EXPECT_NEAR(m.i()[0], std::cos(walk.yaw * M_PI / 180.0), 1e-4);  // right-hand axis along the heading
    EXPECT_NEAR(m.i()[1], std::sin(walk.yaw * M_PI / 180.0), 1e-4);
    EXPECT_NEAR(m.i()[2], 0.0, 1e-5);
    // The spinner: 45 degrees a second for 150 frames, 225 degrees.
    qzcNode* spinner = yard->FindMesh("Spinner");
    ASSERT_NE(spinner, nullptr);
    EXPECT_NEAR(spinner->GetXformTM().i()[0], std::cos(225.0 * M_PI / 180.0), 1e-3);
    EXPECT_NEAR(std::fabs(spinner->GetXformTM().i()[1]), std::fabs(std::sin(225.0 * M_PI / 180.0)), 1e-3);
}
