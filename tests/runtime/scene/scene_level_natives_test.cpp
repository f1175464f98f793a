// The scene's level, camera, character and run-control rows: a scene
// script that makes a level from a script file, replaces it, configures
// the scene's camera, makes and removes a sound effect object and quits,
// traced frame by frame under the manual clock; the level binding a camera
// of its scene file, the scene then drawn through it, and its own camera
// again once the level is replaced; the level rows' failures;
// the camera rows (negative indices refused like those past the end,
// flags, clips, controllers bound); the walks of present characters; the
// obsolete rows; the scene's time, its frame time and the wait.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "runtime/services/debug/debug_output.h"
#include "runtime/game/engine/game_engine.h"
#include "runtime/level/level.h"
#include "runtime/physics/physic_zant.h"
#include "runtime/scene/scene_natives.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"
#include "runtime/sound/script/sfx.h"
#include "tests/runtime/scene/scene_fixture.h"
#include "tests/runtime/scene/scene_natives_call.h"
#include "tests/support/manual_timer.h"
#include "tests/support/test_renderer.h"

namespace {

using Trace = std::vector<std::string>;

class SceneLevelNativesTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        ASSERT_TRUE(RunMain("_Print \"main done\"\n"));
        ASSERT_TRUE(StartRenderer());
        std::filesystem::create_directories(std::string(GetDataRoot()) + "/EXTDataLevel");
    }
    void TearDown() override
    {
        FlushDeletedObjects();
        SceneTest::TearDown();
    }
    // The output of `count` passes, without the engine loader's trace.
    Trace Frames(int count)
    {
        const size_t before = Output().size();
        Passes(count);
        return Since(before);
    }
    Trace Since(size_t before) const
    {
        const std::vector<std::string> all = Output();
        Trace since;
        for (size_t i = before; i < all.size(); ++i)
            if (all[i].rfind("QZ ", 0) != 0)
                since.push_back(all[i]);
        return since;
    }
    std::string Last() const
    {
        const std::vector<std::string> all = Output();
        return all.empty() ? std::string() : all.back();
    }
    // A character of the scene running an empty script.
    TRACE_CHARACTER* AddCharacter(SCENE* scene, const char* name, bool present)
    {
        WriteScript(std::string(name) + ".logo", "\n");
        auto* character = new TRACE_CHARACTER(name);
        character->present = present;
        EXPECT_TRUE(character->RunScript((std::string(name) + ".logo").c_str()));
        EXPECT_TRUE(scene->AddPlayer(character));
        return character;
    }
};

} // namespace

TEST_F(SceneLevelNativesTest, ASceneScriptMakesReplacesAndDropsItsMembersFrameByFrame)
{
    qztPtr<qzcScene> file(static_cast<qzcScene*>(qzCreate(qzCLASS_Scene)));
    auto* camera = static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera));
    camera->SetName("cam");
    camera->Link(file.get());
    const std::string levelFile = std::string(GetDataRoot()) + "/EXTDataLevel/room.qz";
    ASSERT_EQ(qzSave(levelFile.c_str(), file, 3), qzOK);
    WriteScript("l1.logo", "to frame [ _Print \"l1 frame\" ]\n_SetOnFrame @frame\n_Print \"l1 up\"\n");
    WriteScript("l2.logo", "_SetMesh \"room.qz\"\n"
                           "if _IsNodeExist \"cam\" [ _Print \"l2 has cam\" ]\n"
                           "to frame [ _Print \"l2 frame\" ]\n_SetOnFrame @frame\n_Print \"l2 up\"\n");
    // A sound effect object's script sees only the "Sfx" table.
    WriteScript("fx.logo", "_Launch\n");
    WriteScript("s.logo",
                "set n 0\n"
                "set a 0\n"
                "set b 0\n"
                "set fx 0\n"
                "to frame [\n"
                "  set n n + 1\n"
                "  _Print [\"S frame \" n]\n"
                "  if n = 1 [ set a _CreateLevel \"l1.logo\" ]\n"
                "  if n = 2 [ set b _CreateLevel \"l2.logo\"\n"
                "    if _IsExist b [ _Print \"b listed\" ] ]\n"
                "  if n = 3 [ _SetZNearFar 10 5000 0\n"
                "    _SetCameraFlags 0 true false false\n"
                "    set fx _CreateSFX \"fx.logo\"\n"
                "    if _IsExist fx [ _Print \"fx listed\" ] ]\n"
                "  if n = 5 [ _ChooseAndRemove [fx] true _Print \"fx removed\" ]\n"
                "  if n = 6 [ _Quit ]\n"
                "]\n"
                "_SetOnFrame @frame\n");
    ASSERT_TRUE(RunMain("_CreateScene \"S\" \"s.logo\"\n")) << RawOutput();
    auto* scene = dynamic_cast<SCENE*>(Engine().FindScene(STRING("S")));
    ASSERT_NE(scene, nullptr) << RawOutput();
    ASSERT_EQ(Engine().activeScene, scene);

    EXPECT_EQ(Frames(1), (Trace{"S frame 1", "l1 up", "l1 frame", "render "})) << RawOutput();
    auto* first = dynamic_cast<LEVEL*>(scene->GetLevel());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetScene(), scene);

    // The first level is queued when the second is made: it is gone from
    // the scene at once and deleted between frames.
    EXPECT_EQ(Frames(1), (Trace{"S frame 2", "l2 has cam", "l2 up", "b listed", "l2 frame", "render "}))
        << RawOutput();
    auto* second = dynamic_cast<LEVEL*>(scene->GetLevel());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    qzcNode* levelCamera = second->FindMesh("cam");
    ASSERT_NE(levelCamera, nullptr);
    EXPECT_EQ(levelCamera->GetParent(), scene->GetEngineScene());

    EXPECT_EQ(Frames(1), (Trace{"S frame 3", "fx listed", "l2 frame", "render "}))
        << RawOutput();
    qzcCamera* camera0 = scene->GetCamera(0);
    EXPECT_EQ(camera0->GetClipNear(), 10.0f);
    EXPECT_EQ(camera0->GetClipFar(), 5000.0f);
    EXPECT_EQ(camera0->GetFlags().word() & 28u, 16u);
    ASSERT_EQ(scene->soundEffects.size(), 1u);
    EXPECT_STREQ(scene->soundEffects[0]->GetClassName(), "Sfx");

    // The sound effect object runs in the scene's frame from the frame it
    // was made in: one frame time (1/30 s) each frame.
    auto* sfx = static_cast<SFX*>(scene->soundEffects[0]);
    EXPECT_FLOAT_EQ(sfx->GetElapsed(), GAME_ENGINE::kFrameLength);
    EXPECT_EQ(Frames(1), (Trace{"S frame 4", "l2 frame", "render "})) << RawOutput();
    EXPECT_FLOAT_EQ(sfx->GetElapsed(), 2.0f * GAME_ENGINE::kFrameLength);
    EXPECT_EQ(Frames(1), (Trace{"S frame 5", "fx removed", "l2 frame", "render "})) << RawOutput();
    EXPECT_TRUE(scene->soundEffects.empty());
    EXPECT_FALSE(Engine().IsQuitRequested());
    EXPECT_EQ(Frames(1), (Trace{"S frame 6", "l2 frame", "render "})) << RawOutput();
    EXPECT_TRUE(Engine().IsQuitRequested());
}

// The level's script binds a camera of its file from its frame function:
// each render is traced with the cameras the engine scene is drawn through
// ("camera 0" the scene's own) and the world place of a named one (the
// node's move plus the camera's own place, added here); the scene's own
// camera is drawn again once the level is replaced.
TEST_F(SceneLevelNativesTest, TheLevelsScriptBindsACameraOfItsFileAndTheSceneIsDrawnThroughIt)
{
    qztPtr<qzcScene> file(static_cast<qzcScene*>(qzCreate(qzCLASS_Scene)));
    auto* room = static_cast<qzcNode*>(qzCreate(qzCLASS_Node));
    room->SetName("room");
    qzsMatrix3x4 moved(1.0f);
    moved.o() = qzsPoint3f(100.0f, 0.0f, 0.0f);
    room->SetXformTM(moved);
    room->Link(file.get());
    auto* camera = static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera));
    camera->SetName("cam");
    qzsMatrix3x4 place(1.0f);
    place.o() = qzsPoint3f(10.0f, 20.0f, 30.0f);
    camera->SetXformTM(place);
    camera->Link(room);
    ASSERT_EQ(qzSave((std::string(GetDataRoot()) + "/EXTDataLevel/room.qz").c_str(), file, 3), qzOK);

    WriteScript("lc.logo", "_SetMesh \"room.qz\"\n"
                           "set k 0\n"
                           "to frame [\n"
                           "  set k k + 1\n"
                           "  _Print [\"L frame \" k]\n"
                           "  if k = 2 [ _SetCameraActive \"nope\" ]\n"
                           "  if k = 3 [ _SetCameraActive \"cam\" ]\n"
                           "]\n"
                           "_SetOnFrame @frame\n"
                           "_Print \"L up\"\n");
    WriteScript("l2.logo", "_Print \"L2 up\"\n");
    WriteScript("s.logo", "set n 0\n"
                          "to frame [\n"
                          "  set n n + 1\n"
                          "  _Print [\"S frame \" n]\n"
                          "  if n = 1 [ _CreateLevel \"lc.logo\" ]\n"
                          "  if n = 5 [ _CreateLevel \"l2.logo\" ]\n"
                          "]\n"
                          "_SetOnFrame @frame\n");
    SCENE* scene = nullptr;
    // Each render names the cameras the engine scene is drawn through
    // ("camera 0" the scene's own) and where a named one stands.
    test_renderer::SetTrace([&scene](const std::string& line) {
        std::string text = line;
        if (scene && line.rfind("render ", 0) == 0) {
            const qzcScene* engine = scene->GetEngineScene();
            text += " through";
            for (int32_t i = 0; i < engine->GetCameraCount(); ++i) {
                const qzcCamera* drawn = engine->GetCamera(i);
                if (drawn == scene->GetCamera(0)) {
                    text += " camera 0";
                    continue;
                }
                const qzsPoint3f at = drawn->GetObjectTM().o();
                char where[96];
                std::snprintf(where, sizeof where, " at %g %g %g", at.x, at.y, at.z);
                text += std::string(" ") + (drawn->GetName() ? drawn->GetName() : "?") + where;
            }
        }
        DebugPrint(text.c_str());
    });
    ASSERT_TRUE(RunMain("_CreateScene \"S\" \"s.logo\"\n")) << RawOutput();
    scene = dynamic_cast<SCENE*>(Engine().FindScene(STRING("S")));
    ASSERT_NE(scene, nullptr) << RawOutput();
    ASSERT_EQ(Engine().activeScene, scene);

    EXPECT_EQ(Frames(1), (Trace{"S frame 1", "L up", "L frame 1", "render  through camera 0"})) << RawOutput();
    auto* level = dynamic_cast<LEVEL*>(scene->GetLevel());
    ASSERT_NE(level, nullptr);
    // A missing node is refused with its message (the failed call then
    // reported as a script error); the drawn camera stays, and the level's
    // frame function runs again the next frame.
    const Trace second = Frames(1);
    ASSERT_GE(second.size(), 6u) << RawOutput();
    EXPECT_EQ(Trace(second.begin(), second.begin() + 5),
              (Trace{"S frame 2", "L frame 2", "LEVEL LINK : Node doesn't exist!!! ", "nope", ""}));
    EXPECT_EQ(second[5].rfind("SCRIPT ERROR!!! : _SetCameraActive : nope", 0), 0u) << second[5];
    EXPECT_EQ(second.back(), "render  through camera 0");
    // From the frame the level binds it, the scene is drawn through the
    // file's camera only, standing at (100, 0, 0) + (10, 20, 30).
    EXPECT_EQ(Frames(1), (Trace{"S frame 3", "L frame 3", "render  through cam at 110 20 30"})) << RawOutput();
    EXPECT_EQ(Frames(1), (Trace{"S frame 4", "L frame 4", "render  through cam at 110 20 30"})) << RawOutput();
    EXPECT_EQ(scene->GetEngineScene()->GetCamera(0), level->FindMesh("cam"));
    // The scene's own camera list is not touched.
    EXPECT_EQ(scene->cameras.size(), 1);

    // When the level is replaced its camera goes with it: from that frame
    // on the scene is drawn through its own camera again.
    EXPECT_EQ(Frames(1), (Trace{"S frame 5", "L2 up", "render  through camera 0"})) << RawOutput();
    EXPECT_EQ(Frames(1), (Trace{"S frame 6", "render  through camera 0"})) << RawOutput();
}

TEST_F(SceneLevelNativesTest, LevelRowsCreateResetAndRemoveTheLevel)
{
    SCENE* scene = MakeScene("S", nullptr);
    ASSERT_NE(scene, nullptr);
    WriteScript("l.logo", "_Print \"l up\"\n");
    SCENE_ARGS missing;
    missing.Text(0, "none.logo");
    EXPECT_FALSE(CallScene(scene, "_CreateLevel", missing.values));
    EXPECT_EQ(Last(), "Script doesn't exist");
    EXPECT_EQ(scene->GetLevel(), nullptr);
    // Before it, the loader named the file it looked for, in full (the
    // game folder is the current one).
    const Trace all = Output();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[all.size() - 2],
              "Script file missing: " +
                  (std::filesystem::current_path() / "EXTDatasScript" / "none.logo").string());

    SCENE_ARGS good;
    good.Text(0, "l.logo");
    ASSERT_TRUE(CallScene(scene, "_CreateLevel", good.values));
    EXPECT_EQ(Last(), "l up");
    SCENE_LEVEL* level = scene->GetLevel();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(MainVMThread->result.type, TYPE_PROCESSID);
    EXPECT_EQ(MainVMThread->result.GetProcessID(), level->GetProcess());

    // A missing script after a level: the old level is queued, none stays.
    EXPECT_FALSE(CallScene(scene, "_CreateLevel", missing.values));
    EXPECT_EQ(scene->GetLevel(), nullptr);
    FlushDeletedObjects();

    ASSERT_TRUE(CallScene(scene, "_CreateLevel", good.values));
    level = scene->GetLevel();
    const size_t before = Output().size();
    SCENE_ARGS none;
    ASSERT_TRUE(CallScene(scene, "_ResetLevel", none.values));
    EXPECT_EQ(Since(before), (Trace{"l up"}));
    EXPECT_EQ(scene->GetLevel(), level);
    ASSERT_TRUE(CallScene(scene, "_RemoveLevel", none.values));
    EXPECT_EQ(scene->GetLevel(), nullptr);
    EXPECT_FALSE(CallScene(scene, "_ResetLevel", none.values));
    EXPECT_TRUE(CallScene(scene, "_RemoveLevel", none.values));
    SCENE_ARGS bad;
    bad.Number(0, 3.0f);
    EXPECT_FALSE(CallScene(scene, "_CreateLevel", bad.values));
}

TEST_F(SceneLevelNativesTest, CameraRowsRefuseIndicesOutsideTheListNegativeOnesIncluded)
{
    SCENE* scene = MakeScene("S", nullptr);
    ASSERT_NE(scene, nullptr);
    TRACE_CHARACTER* hero = AddCharacter(scene, "hero", true);
    struct CASE {
        const char* row;
        int index;  // argument place of the index
    };
    const CASE cases[] = {{"_SetZNearFar", 2}, {"_SetCameraFlags", 0}, {"_FreePlayerCamera", 1},
                          {"_CameraPlayer", 1}, {"_FreeLevelCamera", 0}};
    for (const CASE& c : cases)
        for (int index : {-1, 1, -1000}) {
            SCENE_ARGS args;
            args.Number(0, 1.0f).Number(1, 2.0f).Number(2, 3.0f);
            if (c.index == 0 && std::string(c.row) == "_SetCameraFlags")
                args.Boolean(1, true).Boolean(2, true).Boolean(3, true);
            if (c.index == 1)
                args.Process(0, hero->GetProcess());
            args.Number(c.index, float(index));
            const size_t before = Output().size();
            EXPECT_FALSE(CallScene(scene, c.row, args.values)) << c.row << " " << index;
            EXPECT_EQ(Since(before), (Trace{"Please, create the camera before!!!"})) << c.row << " " << index;
        }
    EXPECT_NE(scene->GetCamera(0)->GetClipNear(), 1.0f);
}

TEST_F(SceneLevelNativesTest, CameraRowsConfigureTheCameraAndBindControllers)
{
    SCENE* scene = MakeScene("S", nullptr);
    ASSERT_NE(scene, nullptr);
    TRACE_CHARACTER* hero = AddCharacter(scene, "hero", true);
    qzcCamera* camera = scene->GetCamera(0);
    camera->SetFlags(qzFlags(0x100u | 4u | 8u));
    SCENE_ARGS flags;
    flags.Integer(0, 0).Boolean(1, true).Boolean(2, false).Boolean(3, false);
    ASSERT_TRUE(CallScene(scene, "_SetCameraFlags", flags.values));
    EXPECT_EQ(camera->GetFlags().word(), 0x100u | 16u);
    flags.Boolean(1, false).Boolean(2, true).Boolean(3, true);
    ASSERT_TRUE(CallScene(scene, "_SetCameraFlags", flags.values));
    EXPECT_EQ(camera->GetFlags().word(), 0x100u | 4u | 8u);
    flags.Number(3, 1.0f);
    EXPECT_FALSE(CallScene(scene, "_SetCameraFlags", flags.values));

    SCENE_ARGS clips;
    clips.Number(0, 2.5f).Number(1, 900.0f).Integer(2, 0);
    ASSERT_TRUE(CallScene(scene, "_SetZNearFar", clips.values));
    EXPECT_EQ(camera->GetClipNear(), 2.5f);
    EXPECT_EQ(camera->GetClipFar(), 900.0f);

    SCENE_ARGS none;
    ASSERT_TRUE(CallScene(scene, "_HasCamera", none.values));
    EXPECT_FALSE(MainVMThread->result.GetBoolean());
    SCENE_ARGS bind;
    bind.Process(0, hero->GetProcess()).Integer(1, 0);
    ASSERT_TRUE(CallScene(scene, "_CameraPlayer", bind.values));
    EXPECT_EQ(hero->follow.camera.get(), camera);
    ASSERT_TRUE(CallScene(scene, "_HasCamera", none.values));
    EXPECT_TRUE(MainVMThread->result.GetBoolean());

    // The two rows differ only in their unknown-character message.
    SCENE_ARGS stranger;
    auto* stray = new TRACE_CHARACTER("stray");  // not in the scene
    WriteScript("stray.logo", "\n");
    ASSERT_TRUE(stray->RunScript("stray.logo"));
    stranger.Process(0, stray->GetProcess()).Integer(1, 0);
    EXPECT_FALSE(CallScene(scene, "_FreePlayerCamera", stranger.values));
    EXPECT_EQ(Last(), "Player doesn't exist!!!`");
    EXPECT_FALSE(CallScene(scene, "_CameraPlayer", stranger.values));
    EXPECT_EQ(Last(), "Player doesn't exist!!!");
    stray->DeleteLater();

    // The level's free camera takes the camera from the character.
    SCENE_ARGS zero;
    zero.Integer(0, 0);
    EXPECT_FALSE(CallScene(scene, "_FreeLevelCamera", zero.values));
    EXPECT_EQ(Last(), "No level!!!");
    auto* level = new TRACE_LEVEL("L");
    scene->SetLevel(level);
    ASSERT_TRUE(CallScene(scene, "_FreeLevelCamera", zero.values));
    EXPECT_EQ(level->free.camera.get(), camera);
    EXPECT_EQ(hero->follow.camera.get(), nullptr);
}

TEST_F(SceneLevelNativesTest, PresentCharactersAreCountedAndWalkedInListOrder)
{
    SCENE* scene = MakeScene("S", nullptr);
    ASSERT_NE(scene, nullptr);
    TRACE_CHARACTER* a = AddCharacter(scene, "a", false);
    TRACE_CHARACTER* b = AddCharacter(scene, "b", true);
    TRACE_CHARACTER* c = AddCharacter(scene, "c", false);
    TRACE_CHARACTER* d = AddCharacter(scene, "d", true);
    auto* stray = new TRACE_CHARACTER("stray");  // not in the scene
    WriteScript("stray.logo", "\n");
    ASSERT_TRUE(stray->RunScript("stray.logo"));
    SCENE_ARGS none;
    ASSERT_TRUE(CallScene(scene, "_GetNbPresentPlayers", none.values));
    EXPECT_EQ(MainVMThread->result.AsInteger(), 2);
    ASSERT_TRUE(CallScene(scene, "_GetPlayersCount", none.values));
    EXPECT_EQ(MainVMThread->result.AsInteger(), 4);
    ASSERT_TRUE(CallScene(scene, "_GetFirstPresentPlayerID", none.values));
    EXPECT_EQ(MainVMThread->result.GetProcessID(), b->GetProcess());

    struct CASE {
        PROCESS_ID* from;
        PROCESS_ID* next;  // null: the boolean false
    };
    const CASE cases[] = {{a->GetProcess(), b->GetProcess()},
                          {b->GetProcess(), d->GetProcess()},
                          {c->GetProcess(), d->GetProcess()},
                          {d->GetProcess(), nullptr},
                          {stray->GetProcess(), nullptr}};
    for (const CASE& k : cases) {
        SCENE_ARGS from;
        from.Process(0, k.from);
        ASSERT_TRUE(CallScene(scene, "_GetNextPresentPlayerID", from.values));
        if (k.next) {
            EXPECT_EQ(MainVMThread->result.GetProcessID(), k.next);
        } else {
            EXPECT_EQ(MainVMThread->result.type, TYPE_BOOLEAN);
            EXPECT_FALSE(MainVMThread->result.GetBoolean());
        }
    }
    stray->DeleteLater();
    b->present = false;
    d->present = false;
    ASSERT_TRUE(CallScene(scene, "_GetFirstPresentPlayerID", none.values));
    EXPECT_EQ(MainVMThread->result.type, TYPE_BOOLEAN);
}

TEST_F(SceneLevelNativesTest, ObsoleteRowsSayItAndAllButOneFail)
{
    SCENE* scene = MakeScene("S", nullptr);
    ASSERT_NE(scene, nullptr);
    struct CASE {
        const char* row;
        const char* message;
    };
    const CASE cases[] = {{"_SetCameraParameters", "OBSOLETE!!!"},
                          {"_LockCamera", "OBSOLETE!!!"},
                          {"_TwoPlayersCamera", "OBSOLETE!!!"},
                          {"_GetPlayerID", "!!! OBSOLETE !!!"}};
    for (const CASE& c : cases) {
        SCENE_ARGS args;
        args.Integer(0, 1);
        EXPECT_FALSE(CallScene(scene, c.row, args.values)) << c.row;
        EXPECT_EQ(Last(), c.message) << c.row;
    }
    SCENE_ARGS number;
    number.Number(0, 7.9f);
    ASSERT_TRUE(CallScene(scene, "_GetPlayerProcessID", number.values));
    EXPECT_EQ(Last(), "!!! OBSOLETE!!!!");
    EXPECT_TRUE(MainVMThread->result.IsInteger());
    EXPECT_EQ(MainVMThread->result.GetInteger(), 7);
    SCENE_ARGS text;
    text.Text(0, "7");
    EXPECT_FALSE(CallScene(scene, "_GetPlayerProcessID", text.values));
}

TEST_F(SceneLevelNativesTest, SetAccelerationChangesTheFallOfTheScenesBodies)
{
    SCENE* scene = MakeScene("S", nullptr);
    ASSERT_NE(scene, nullptr);
    auto* world = dynamic_cast<PHYSIC_ZANT*>(scene->GetPhysic());
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->GetGravity(), qzsPoint3f(0.0f, 0.0f, -981.0f));
    PHYSIC_OBJECT* body = world->CreateObject();
    world->AddObject(body);
    SCENE_ARGS gravity;
    gravity.Number(0, 30.0f).Number(1, 0.0f).Number(2, -500.0f);
    ASSERT_TRUE(CallScene(scene, "_SetAcceleration", gravity.values));
    const double dt = 1.0 / 30.0;
    for (int n = 1; n <= 30; ++n)
        world->Step(float(dt));
    // Each frame adds g dt to the velocity, then moves by it: g dt^2 n(n+1)/2.
    qzsPoint3f at;
    body->GetPosition(&at);
    EXPECT_NEAR(at.x, 30.0 * dt * dt * 30.0 * 31.0 / 2.0, 1e-3);
    EXPECT_NEAR(at.z, -500.0 * dt * dt * 30.0 * 31.0 / 2.0, 1e-3);
    world->DestroyObject(body);

    // Not finite, or not a number: refused, the gravity kept.
    for (float bad : {INFINITY, -INFINITY, NAN}) {
        SCENE_ARGS wrong;
        wrong.Number(0, 0.0f).Number(1, bad).Number(2, -10.0f);
        EXPECT_FALSE(CallScene(scene, "_SetAcceleration", wrong.values));
    }
    SCENE_ARGS text;
    text.Number(0, 0.0f).Number(1, 0.0f).Text(2, "-10");
    EXPECT_FALSE(CallScene(scene, "_SetAcceleration", text.values));
    EXPECT_EQ(world->GetGravity(), qzsPoint3f(30.0f, 0.0f, -500.0f));
}

TEST_F(SceneLevelNativesTest, SceneTimeFrameTimeAndTheWait)
{
    SCENE* scene = MakeScene("S", nullptr);
    ASSERT_NE(scene, nullptr);
    SCENE_ARGS none;
    ASSERT_TRUE(CallScene(scene, "_GetSceneTime", none.values));
    const float start = MainVMThread->result.AsFloat();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    ASSERT_TRUE(CallScene(scene, "_GetSceneTime", none.values));
    const float later = MainVMThread->result.AsFloat();
    EXPECT_GE(later - start, 0.059f);
    EXPECT_LT(later - start, 5.0f);

    scene->SetTimeRatio(0.5f);
    SetGlobalFrameTime(0.04f);
    ASSERT_TRUE(CallScene(scene, "_Timer", none.values));
    EXPECT_FLOAT_EQ(MainVMThread->result.AsFloat(), 0.02f);

    // The wait reads the frame timer (the manual clock moves by its step at
    // each read) and sleeps a millisecond between reads.
    manual_clock::SetStep(0.01);
    const double clockBefore = manual_clock::Now();
    const auto wallBefore = std::chrono::steady_clock::now();
    SCENE_ARGS half;
    half.Number(0, 0.5f);
    ASSERT_TRUE(CallScene(scene, "_Wait", half.values));
    const double waited = manual_clock::Now() - clockBefore;
    EXPECT_GE(waited, 0.5 - 1e-6);
    EXPECT_LE(waited, 0.5 + 0.02 + 1e-6);
    // About 50 reads, a sleep of at least 1 ms between two.
    EXPECT_GE(std::chrono::steady_clock::now() - wallBefore, std::chrono::milliseconds(45));
    for (float seconds : {0.0f, -2.0f}) {
        const double at = manual_clock::Now();
        SCENE_ARGS nothing;
        nothing.Number(0, seconds);
        ASSERT_TRUE(CallScene(scene, "_Wait", nothing.values));
        EXPECT_EQ(manual_clock::Now(), at);
    }
    SCENE_ARGS text;
    text.Text(0, "1");
    EXPECT_FALSE(CallScene(scene, "_Wait", text.values));
}
