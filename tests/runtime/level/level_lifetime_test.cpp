// The level inside its scene: its script reaches the "Level" table, the
// scene's and the game engine's natives; its on-frame functions run in the
// scene's frame after the scene's own scripts; a level whose process is
// not alive runs nothing and leaves its native-call mark clear; a replaced
// level is cleared at once and deleted between frames; a level without a
// scene refuses the natives that need one.
#include <gtest/gtest.h>

#include <filesystem>

#include "runtime/game/engine/game_engine.h"
#include "runtime/physics/physic_recorder.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/vm/process_id.h"
#include "tests/runtime/level/level_fixture.h"
#include "tests/runtime/level/level_natives_call.h"

namespace {

// Runs levels inside a live scene and judges them mostly by the order of the lines they print.
// SetUp builds one scene whose script prints in each frame, MakeLevel attaches a level running the
// given script, and Passes advances whole frames. A test notes the length of the output, acts,
// then compares only the lines added since, so start-up prints stay out of the expectation. Other
// tests construct a LEVEL directly or through the class registration, to see which scene it takes
// when no owner is given.
const char* const kLevelScript =
    "to frame [ _Print \"level frame\" ]\n"
    "_SetOnFrame @frame\n"
    "_Print \"level up\"\n";

} // namespace

class LevelLifetimeTest : public LevelTest {
protected:
    // Calls SceneTest::SetUp rather than LevelTest::SetUp, because this fixture makes its own
    // scene, "S", with a frame function that prints. Without that print the tests could not tell
    // whether the scene or the level ran first.
    void SetUp() override
    {
        SceneTest::SetUp();
        ASSERT_TRUE(RunMain("_Print \"main done\"\n"));
        ASSERT_TRUE(StartRenderer());
        scene = MakeSceneWith("S", "to frame [ _Print \"scene frame\" ]\n_SetOnFrame @frame\n");
        ASSERT_NE(scene, nullptr) << RawOutput();
        std::filesystem::create_directories(std::string(GetDataRoot()) + "/EXTDataLevel");
    }
};

TEST_F(LevelLifetimeTest, TheLevelRunsItsFrameFunctionsInsideTheScenesFrame)
{
    LEVEL* level = MakeLevel(kLevelScript);
    ASSERT_NE(level, nullptr) << RawOutput();
    EXPECT_EQ(scene->GetLevel(), level);
    EXPECT_STREQ(level->GetClassName(), "Level");
    // Counted after MakeLevel, so "level up" and the earlier prints are not part of the
    // comparison. Two passes then give the same three lines twice.
    const size_t before = Output().size();
    Passes(2);
    EXPECT_EQ(OutputSince(before),
              (std::vector<std::string>{"scene frame", "level frame", "render S", "scene frame", "level frame",
                                        "render S"}))
        << RawOutput();
    EXPECT_FALSE(level->IsInNativeCall());
}

TEST_F(LevelLifetimeTest, ALevelScriptReachesTheLevelTheSceneAndTheGameEngineNatives)
{
    qztPtr<qzcScene> file(NewEngineScene());
    AddNode(file, "room");
    SaveLevelFile("a.qz", file);
    LEVEL* level = MakeLevel("_SetMesh \"a.qz\"\n"
                             "if _IsNodeExist \"room\" [ _Print \"room found\" ]\n"
                             "if _IsSceneExist \"S\" [ _Print \"scene found\" ]\n");
    ASSERT_NE(level, nullptr) << RawOutput();
    const std::vector<std::string> out = Output();
    // Only the last two lines are compared, since the set-up has already printed "main done". The
    // order follows the script: the node look-up can succeed only after _SetMesh has loaded the
    // file.
    EXPECT_EQ(std::vector<std::string>(out.end() - 2, out.end()),
              (std::vector<std::string>{"room found", "scene found"}))
        << RawOutput();
}

TEST_F(LevelLifetimeTest, ALevelWhoseProcessIsNotAliveRunsNothingAndLeavesItsMarkClear)
{
    LEVEL* level = MakeLevel(kLevelScript);
    ASSERT_NE(level, nullptr);
    // Clears the alive bit alone, so the level stays attached to the scene and the missing "level
    // frame" line can come only from the process state.
    level->GetProcess()->flags &= ~PROCESS_ID::kAlive;
    const size_t before = Output().size();
    Passes(1);
    EXPECT_EQ(OutputSince(before), (std::vector<std::string>{"scene frame", "render S"})) << RawOutput();
    EXPECT_FALSE(level->IsInNativeCall());
    // The bit is put back so that whatever runs after the test meets the process as MakeLevel left
    // it.
    level->GetProcess()->flags |= PROCESS_ID::kAlive;
}

TEST_F(LevelLifetimeTest, AReplacedLevelIsClearedAtOnceAndDeletedBetweenFrames)
{
    qztPtr<qzcScene> file(NewEngineScene());
    AddNode(file, "room");
    AddNode(file, "hall");
    SaveLevelFile("a.qz", file);
    LEVEL* level = MakeLevel("_SetMesh \"a.qz\"\n");
    ASSERT_NE(level, nullptr);
    qzcScene* engineScene = scene->GetEngineScene();
    // The smart pointer holds its own reference, so the node can still be asked for its parent
    // after the old level has let go of it.
    qztPtr<qzcNode> room(level->FindMesh("room"));
    ASSERT_TRUE(room);
    EXPECT_EQ(room->GetParent(), engineScene);
    EXPECT_EQ(level->meshes.size(), 2);

    // Making a second level replaces the first. The old pointer may still be read below because no
    // frame has passed yet; after Passes it must not be used.
    LEVEL* next = MakeLevel(kLevelScript);
    ASSERT_NE(next, nullptr);
    // The old level is queued and cleared: its nodes left the scene.
    EXPECT_EQ(room->GetParent(), nullptr);
    EXPECT_EQ(level->meshes.size(), 0);
    EXPECT_TRUE(level->records.empty());
    const size_t before = Output().size();
    Passes(1);
    // A single "level frame" shows that only the new level runs, as the old one had no frame
    // script.
    EXPECT_EQ(OutputSince(before), (std::vector<std::string>{"scene frame", "level frame", "render S"}))
        << RawOutput();
}

TEST_F(LevelLifetimeTest, ALevelWithoutASceneRefusesTheNativesThatNeedOne)
{
    qztPtr<qzcScene> file(NewEngineScene());
    AddNode(file, "room");
    SaveLevelFile("a.qz", file);
    auto* level = new LEVEL(nullptr);
    for (const char* row : {"_SetMesh", "_AddMesh", "_SetMap", "_SetLocalMesh", "_LinkToScene"}) {
        LEVEL_ARGS args;
        args.Text(0, "a.qz");
        const size_t before = Output().size();
        // Each row gets a valid file name, so the missing scene is the only reason left for the
        // refusal, and the message must appear exactly once.
        EXPECT_FALSE(CallLevel(level, row, args.values)) << row;
        EXPECT_EQ(OutputSince(before), (std::vector<std::string>{"Scene doesn't exist"})) << row;
    }
    LEVEL_ARGS on;
    on.Boolean(0, true);
    EXPECT_FALSE(CallLevel(level, "_DisplayBackground", on.values));
    EXPECT_TRUE(level->records.empty());
    level->DeleteLater();
}

TEST_F(LevelLifetimeTest, TheRegistrationMakesADefaultLevelOfTheActiveScene)
{
    const CLASS_REGISTRATION* registration = FindClassRegistration("LEVEL");
    ASSERT_NE(registration, nullptr);
    ASSERT_NE(registration->create, nullptr);
    NATIVE_OBJECT* made = registration->create();
    auto* level = static_cast<LEVEL*>(made);
    EXPECT_EQ(level->GetScene(), scene);
    EXPECT_EQ(level->GetClassRegistration(), registration);
    level->DeleteLater();
}

// While a scene load re-creates its members, an owner-less level takes the
// loading scene, not the active one; the scope restores the previous one.
TEST_F(LevelLifetimeTest, ALevelMadeDuringASceneLoadTakesTheLoadingScene)
{
    // This second scene is never made the active one, which is what lets the checks tell the two
    // sources of a default scene apart.
    auto* loading = new SCENE();
    LEVEL* level = nullptr;
    {
        // The inner block ends the scope before LoadingScene is checked; the level made inside
        // keeps its pointer to the loading scene.
        LOADING_SCENE_SCOPE scope(loading);
        level = static_cast<LEVEL*>(FindClassRegistration("LEVEL")->create());
        EXPECT_EQ(level->GetScene(), loading);
    }
    EXPECT_EQ(LoadingScene, nullptr);
    auto* later = static_cast<LEVEL*>(FindClassRegistration("LEVEL")->create());
    EXPECT_EQ(later->GetScene(), scene);
    level->DeleteLater();
    later->DeleteLater();
    loading->DeleteLater();
}
