// The "Scene" rows that make and restart characters, ask about their
// cameras and hand them pads, and the "Level" row that forwards to the
// first: a table of calls with their answers, messages and effects (a
// missing script still counted, the 257th character refused, a pad given
// to an absent character); the cylinder test of `_SendEventOnCylCollide`
// with each of its five conditions failing alone; the scene's frame running
// characters before the physics step and their follow cameras after it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "runtime/services/input/pad.h"
#include "runtime/level/level.h"
#include "runtime/level/level_natives.h"
#include "runtime/physics/physic.h"
#include "runtime/script/objects/event.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/scene/character/character_fixture.h"
#include "tests/runtime/scene/character/character_natives_call.h"

namespace {

using Lines = std::vector<std::string>;

class ScenePlayerNativesTest : public CharacterTest {
protected:
    bool Call(const char* row, SCENE_ARGS& args) { return CallScene(scene, row, args.values); }
    PLAYER* Last() { return static_cast<PLAYER*>(scene->characters.back()); }
};

TEST_F(ScenePlayerNativesTest, CharactersAreMadeRestartedAndAskedAsTheRowsSay)
{
    WriteScript("walker.logo", "_Print \"walker runs\"\n");
    SCENE_ARGS make;
    make.Text(0, "Bob").Text(1, "walker.logo").Boolean(2, true);
    size_t before = Output().size();
    ASSERT_TRUE(Call("_CreatePlayer", make));
    EXPECT_EQ(OutputSince(before), Lines{"walker runs"});
    PLAYER* bob = Last();
    EXPECT_EQ(MainVMThread->result.GetProcessID(), bob->GetProcess());
    EXPECT_TRUE(bob->characterName.EqualsText("Bob"));
    EXPECT_TRUE(bob->IsPresent());

    // A missing script: a message, false, and the character still counted.
    SCENE_ARGS missing;
    missing.Text(0, "Ghost").Text(1, "none.logo").Boolean(2, false);
    before = Output().size();
    EXPECT_FALSE(Call("_CreatePlayer", missing));
    ASSERT_GT(Output().size(), before);
    EXPECT_EQ(Output().back(), "Script doesn't exist!!!");
    EXPECT_EQ(scene->characters.size(), 2u);
    EXPECT_FALSE(Last()->IsPresent());

    // The pending skin of `_CreatePlayerWithMesh` is set before the script.
    WriteScript("skinned.logo", "_SetMesh \"x.qzs\"\n");
    SCENE_ARGS mesh;
    mesh.Text(0, "Sue").Text(1, "skinned.logo").Boolean(2, true).Text(3, "skin.qzs");
    ASSERT_TRUE(Call("_CreatePlayerWithMesh", mesh)) << RawOutput();
    PLAYER* sue = Last();
    ASSERT_NE(sue->skinScene.get(), nullptr);
    EXPECT_STREQ(sue->skinScene->GetName(), "skin.qzs");

    PROCESS_ID* bobProcess = bob->GetProcess();
    const CALL_CASE<SCENE> cases[] = {
        {"_PlayerHasCamera", [&](SCENE_ARGS& a) { a.Process(0, bobProcess); }, true, {},
         [](SCENE&) { EXPECT_FALSE(MainVMThread->result.GetBoolean()); }},
        {"_PlayerHasCamera", [&](SCENE_ARGS& a) { a.Process(0, scene->GetProcess()); }, false,
         {"Player doesn't exist!!!"}, nullptr},
        {"_PlayerHasCamera", [&](SCENE_ARGS& a) { a.Number(0, 1.0f); }, false, {}, nullptr},
        {"_ResetPlayer", [&](SCENE_ARGS& a) { a.Process(0, bobProcess); }, true, {"walker runs"},
         [&](SCENE&) { EXPECT_EQ(MainVMThread->result.GetProcessID(), bob->GetProcess()); }},
        {"_ResetPlayer", [&](SCENE_ARGS& a) { a.Process(0, scene->GetProcess()); }, false,
         {"Player doesn't exist!!!"}, nullptr},
    };
    RunCallCases(
        cases, *scene, [this](const char* row, SCENE_ARGS& args) { return Call(row, args); },
        [this] { return Output().size(); }, [this](size_t before) { return OutputSince(before); });
    // A preset or a lock gives the character a camera.
    bob->lockedCameraId = 3;
    SCENE_ARGS ask;
    ask.Process(0, bob->GetProcess());
    ASSERT_TRUE(Call("_PlayerHasCamera", ask));
    EXPECT_TRUE(MainVMThread->result.GetBoolean());
}

TEST_F(ScenePlayerNativesTest, TheLevelRowMakesCharactersInItsScene)
{
    WriteScript("walker.logo", "_Print \"walker runs\"\n");
    auto* level = new LEVEL(scene);
    scene->SetLevel(level);
    SCENE_ARGS make;
    make.Text(0, "Ann").Text(1, "walker.logo").Boolean(2, true);
    NATIVE_CALL_MARK mark(*level);
    ASSERT_TRUE(level_natives::CreatePlayer(make.values, MainVMThread, level));
    ASSERT_EQ(scene->characters.size(), 1u);
    EXPECT_TRUE(Last()->characterName.EqualsText("Ann"));
    auto* alone = new LEVEL(nullptr);
    EXPECT_FALSE(level_natives::CreatePlayer(make.values, MainVMThread, alone));
    alone->DeleteLater();
}

TEST_F(ScenePlayerNativesTest, TheScenesHoldsTwoHundredFiftySixCharacters)
{
    for (uint32_t i = 0; i < SCENE::kMaxCharacters; ++i)
        ASSERT_NE(scene->CreatePlayer(true), nullptr) << i;
    EXPECT_EQ(scene->CreatePlayer(true), nullptr);
    WriteScript("walker.logo", "\n");
    SCENE_ARGS make;
    make.Text(0, "One more").Text(1, "walker.logo").Boolean(2, true);
    const size_t before = Output().size();
    EXPECT_FALSE(Call("_CreatePlayer", make));
    EXPECT_EQ(OutputSince(before), Lines{});
    EXPECT_EQ(scene->characters.size(), SCENE::kMaxCharacters);
}

TEST_F(ScenePlayerNativesTest, PadsGoOnlyToPresentCharacters)
{
    PLAYER* present = MakeCharacter();
    ASSERT_NE(present, nullptr);
    PLAYER* absent = MakeCharacter("\n", "absent.logo");
    ASSERT_NE(absent, nullptr);
    absent->isPresent = 0;
    PAD* pad = PAD::Create();
    const PAD* absentPad = absent->pad;
    struct CASE {
        PLAYER* character;
        bool answer;
        const PAD* pad;  // the character's pad afterwards
    };
    const CASE cases[] = {{present, true, pad}, {absent, true, absentPad}};
    for (const CASE& c : cases) {
        SCENE_ARGS args;
        args.Process(0, c.character->GetProcess());
        args.values[1].SetObject(pad);
        EXPECT_EQ(Call("_SetPlayerPad", args), c.answer);
        EXPECT_EQ(c.character->pad, c.pad);
    }
    EXPECT_EQ(scene->GetPlayerPad(present->GetProcess()), pad);
    present->isControlPrivate = 1;
    EXPECT_EQ(scene->GetPlayerPad(present->GetProcess()), nullptr);
    // Not a pad; not a character.
    SCENE_ARGS notPad;
    notPad.Process(0, present->GetProcess()).Number(1, 1.0f);
    EXPECT_FALSE(Call("_SetPlayerPad", notPad));
    SCENE_ARGS unknown;
    unknown.Process(0, scene->GetProcess());
    unknown.values[1].SetObject(pad);
    const size_t before = Output().size();
    EXPECT_FALSE(Call("_SetPlayerPad", unknown));
    EXPECT_EQ(OutputSince(before), Lines{"Player doesn't exist!!!"});
}

// Two characters facing each other along y, 150 apart; every field of the
// cylinder set before the test. Each case breaks one condition alone.
TEST_F(ScenePlayerNativesTest, CylinderEventsReachOnlyCharactersWhoseCylindersMeet)
{
    // The colliding character's secondary event: numbered (schedule mode 0,
    // as numbered events get receivers only there), sent at once with the
    // value its row was given.
    PLAYER* own = MakeSkinned("to second p [ _Print [\"second \" p] ]\n"
                              "_SetScheduleMode 0\n"
                              "_CreateEvent 9\n"
                              "_AttachToEvent 9 processid @second\n"
                              "_SetScheduleMode 1\n"
                              "_SetCylSecondaryEvent 9 11\n");
    PLAYER* other = MakeSkinned();
    ASSERT_NE(own, nullptr) << RawOutput();
    ASSERT_NE(other, nullptr);
    ApplyPendingReceivers();  // as the next event dispatch does
    const uint32_t event = CreateNamedEvent(STRING("touch"));
    struct CASE {
        const char* name;
        std::function<void(COLLISION_CYLINDER& own, COLLISION_CYLINDER& other)> change;
        bool reaches;
    };
    const CASE cases[] = {
        {"all five hold", [](COLLISION_CYLINDER&, COLLISION_CYLINDER&) {}, true},
        {"too far apart", [](COLLISION_CYLINDER& c, COLLISION_CYLINDER&) { c.radius = 49.0f; }, false},
        {"too low a top", [](COLLISION_CYLINDER& c, COLLISION_CYLINDER&) { c.heightRatioMin = 1.1f; }, false},
        {"too high a bottom", [](COLLISION_CYLINDER& c, COLLISION_CYLINDER&) { c.heightRatioMax = -0.1f; }, false},
        {"not in own view", [](COLLISION_CYLINDER& c, COLLISION_CYLINDER&) { c.angle = 3.1415927f; }, false},
        {"not facing the other", [](COLLISION_CYLINDER& c, COLLISION_CYLINDER&) { c.otherAngle = 3.1415927f; },
         false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        own->SetPosition(qzsPoint3f(0.0f, 0.0f, 0.0f));
        other->SetPosition(qzsPoint3f(0.0f, 150.0f, 0.0f));
        own->SetOrientation(180.0f);  // facing +y: (sin a, -cos a) = (0, 1)
        other->SetOrientation(0.0f);  // facing -y
        for (COLLISION_CYLINDER* cylinder : {&own->cylinder, &other->cylinder}) {
            cylinder->height = 175.0f;
            cylinder->radius = 50.0f;
            cylinder->distance = 50.1f;
            cylinder->testHeightMin = 0.0f;
            cylinder->testHeightMax = 1.0f;
            cylinder->heightRatioMin = 0.0f;
            cylinder->heightRatioMax = 1.0f;
            cylinder->angle = 0.0f;
            cylinder->otherAngle = 0.0f;
            cylinder->fov = 0.7f;
            cylinder->otherFov = 0.7f;
        }
        c.change(own->cylinder, other->cylinder);
        const uint32_t queued = GetPostedEventCount();
        SCRIPT_VALUE parameter;
        parameter.SetInteger(5);
        const size_t said = Output().size();
        EXPECT_TRUE(scene->SendCylinderCollisionEvents(own, event, parameter));
        ASSERT_EQ(GetPostedEventCount(), queued + (c.reaches ? 1u : 0u));
        if (c.reaches) {
            const POSTED_EVENT& posted = GetPostedEvent(queued);
            EXPECT_EQ(posted.id, event);
            EXPECT_EQ(posted.target, other->GetProcess());
            EXPECT_EQ(posted.sender, own->GetProcess());
            EXPECT_TRUE(posted.parameter.IsNumber());
            EXPECT_EQ(posted.parameter.AsInteger(), 5);
            EXPECT_EQ(OutputSince(said), Lines{"second 11"});
        } else {
            EXPECT_EQ(OutputSince(said), Lines{});
        }
    }
}

// The characters update before the physics step, their follow cameras
// after it: a body falling under gravity during the step is where the
// camera finds it.
TEST_F(ScenePlayerNativesTest, FollowCamerasAreUpdatedAfterTheStep)
{
    PLAYER* character = MakeSkinned();
    ASSERT_NE(character, nullptr);
    character->cameraPresets.emplace_back();
    ASSERT_TRUE(scene->AssignCamera(0, &character->camera));
    character->SetPosition(qzsPoint3f(0.0f, 0.0f, 5000.0f));
    qzsPoint3f before;
    character->GetCentre(before);
    ASSERT_TRUE(Pass());
    qzsPoint3f after;
    character->GetCentre(after);
    EXPECT_NE(after.z, before.z) << "the body moved in the step";
    EXPECT_EQ(character->camera.target.x, after.x);
    EXPECT_EQ(character->camera.target.y, after.y);
    EXPECT_EQ(character->camera.target.z, after.z);
}

} // namespace
