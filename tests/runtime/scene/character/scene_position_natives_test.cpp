// The "Scene" rows of member positions and links, and the "Level" rows
// that forward to three of them: positions of characters and interactive
// objects, the physics switch, placement points, links between objects,
// characters, level meshes and the scene (each member back on its own
// matrix at the scene), emitters of another class refused, a level
// timeline driving a character's follow camera, each row's argument checks
// and messages as tables of calls; the Level rows from a level script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/level/level.h"
#include "runtime/level/level_natives.h"
#include "runtime/level/objects/object.h"
#include "runtime/level/objects/particle_emitter.h"
#include "runtime/services/values/value_classes.h"
#include "runtime/navigation/level_items.h"
#include "runtime/physics/physic.h"
#include "runtime/script/program/program.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/scene/character/character_fixture.h"
#include "tests/runtime/scene/character/character_natives_call.h"

namespace {

using Lines = std::vector<std::string>;
// The whole line is compared, the space before the exclamation marks included. The rows print it
// for either kind of mismatch: an object's process where a character is wanted, and a character's
// process where an object is wanted.
const Lines kNoPlayer = {"Player doesn't exist !!!"};
// For a name found neither among the character's nodes ("foot") nor among the level's meshes
// ("castle"). `_LinkLevelNodeOnPlayerNode` and `_LinkParticleEmitter` word theirs differently, so
// their checks spell the text out.
const Lines kNoNode = {"Node doesn't exist !!!"};

// Gives each test two skinned characters and one object, so that a table can pass a process of the
// wrong kind as easily as the right one. No level is made here, because some tests first check
// what a row answers without one; the others call `MakeLevel` or build their own.
class ScenePositionNativesTest : public CharacterTest {
protected:
    // A fatal failure in here keeps the test body from running, so the tests use the three
    // pointers without checking them again. O.logo has to be written before `_CreateObject` is
    // asked to run it.
    void SetUp() override
    {
        CharacterTest::SetUp();
        WriteScript("O.logo", "\n");
        character = MakeSkinned();
        other = MakeSkinned();
        ASSERT_NE(character, nullptr);
        ASSERT_NE(other, nullptr);
        SCENE_ARGS make;
        make.Text(0, "O.logo");
        ASSERT_TRUE(CallScene(scene, "_CreateObject", make.values)) << RawOutput();
        // The new object is taken as the last entry of the scene's list. The cast gives null if
        // that entry is of another class, which the next line catches.
        object = dynamic_cast<OBJECT*>(scene->objects.back());
        ASSERT_NE(object, nullptr);
    }
    // Runs a table on the fixture's scene; N is deduced from the array. Nothing is reset between
    // rows, so a row may rely on what an earlier one did, and reordering a table can break its
    // checks.
    template <class SUBJECT, size_t N>
    void Run(const CALL_CASE<SUBJECT> (&cases)[N], SUBJECT& subject)
    {
        // The output's length and the lines added since are handed over as functions, so that each
        // call can be judged by what it printed itself and not by earlier output.
        RunCallCases(
            cases, subject, [this](const char* row, SCENE_ARGS& args) { return CallScene(scene, row, args.values); },
            [this] { return Output().size(); }, [this](size_t before) { return OutputSince(before); });
    }
    // A level of the scene running an empty script.
    LEVEL* MakeLevel()
    {
        // The script is written before `Restart` loads it, and the level is given to the scene
        // before the program runs. The result is checked with EXPECT because gtest's ASSERT macros
        // need a function that returns void.
        WriteScript("L.logo", "\n");
        auto* level = new LEVEL(scene);
        scene->SetLevel(level);
        SCRIPT* program = level->Restart(STRING("L.logo"));
        EXPECT_TRUE(program && program->Run(MainVMThread));
        return level;
    }
    // The link tests use "hand" as a node every skinned character here has, and "foot" as one it
    // lacks.
    qzcNode* Hand(PLAYER* p) const { return p->FindNode("hand"); }

    PLAYER* character = nullptr;
    // Lends its hand as a parent: linking `character` under its own hand would be refused as a
    // loop.
    PLAYER* other = nullptr;
    OBJECT* object = nullptr;
};

// The rows run on one object and one character and read back what earlier rows set. Values such as
// 1.5 and -2 are exact as floats, so the positions are compared without a tolerance.
TEST_F(ScenePositionNativesTest, PositionsAndThePhysicsSwitchActOnTheNamedMember)
{
    character->SetPosition(qzsPoint3f(10.0f, -20.0f, 30.0f));
    PROCESS_ID* who = character->GetProcess();
    PROCESS_ID* thing = object->GetProcess();
    const CALL_CASE<SCENE> cases[] = {
        {"_GetPlayerPosition", [&](SCENE_ARGS& a) { a.Process(0, who); }, true, {},
         [](SCENE&) { EXPECT_EQ(ResultNumbers(), (std::vector<float>{10.0f, -20.0f, 30.0f})); }},
        {"_GetPlayerPosition", [&](SCENE_ARGS& a) { a.Process(0, thing); }, false, kNoPlayer, nullptr},
        {"_GetPlayerPosition", [&](SCENE_ARGS& a) { a.Text(0, "Bob"); }, false, {}, nullptr},
        {"_SetObjectPosition", [&](SCENE_ARGS& a) { a.Process(0, thing).Number(1, 1.5f).Number(2, -2.0f).Number(3, 3.0f); },
         true, {},
         [&](SCENE&) {
             qzsPoint3f p;
             object->GetPosition(p);
             EXPECT_EQ(p, qzsPoint3f(1.5f, -2.0f, 3.0f));
         }},
        {"_SetObjectPosition", [&](SCENE_ARGS& a) { a.Process(0, who).Number(1, 0.0f).Number(2, 0.0f).Number(3, 0.0f); },
         false, kNoPlayer, nullptr},
        {"_SetObjectPosition", [&](SCENE_ARGS& a) { a.Process(0, thing).Number(1, 9.0f).Number(2, 9.0f).Text(3, "9"); },
         false, {},
         [&](SCENE&) {
             // The fourth argument is a text, so the call must fail before anything moves: the
             // object is still at (1.5, -2, 3) from the earlier row, not at 9 on the axes whose
             // numbers were valid.
             qzsPoint3f p;
             object->GetPosition(p);
             EXPECT_EQ(p, qzsPoint3f(1.5f, -2.0f, 3.0f));
         }},
        {"_GetObjectPosition", [&](SCENE_ARGS& a) { a.Process(0, thing); }, true, {},
         [](SCENE&) { EXPECT_EQ(ResultNumbers(), (std::vector<float>{1.5f, -2.0f, 3.0f})); }},
        {"_GetObjectPosition", [&](SCENE_ARGS& a) { a.Process(0, who); }, false, kNoPlayer, nullptr},
        {"_SetCharacterPhysic", [&](SCENE_ARGS& a) { a.Process(0, who).Boolean(1, false); }, true, {},
         [&](SCENE& s) {
             // Switching off has two effects that must agree: the body leaves the physics world
             // and the flag drops to 0. The next row switches it on again, which the table's last
             // row needs: there a number 0.0 stands in for the boolean, and the body would leave
             // the world if it were read as false.
             EXPECT_FALSE(InWorld(s, character->GetBody()));
             EXPECT_EQ(character->isPhysicActive, 0);
         }},
        {"_SetCharacterPhysic", [&](SCENE_ARGS& a) { a.Process(0, who).Boolean(1, true); }, true, {},
         [&](SCENE& s) {
             EXPECT_TRUE(InWorld(s, character->GetBody()));
             EXPECT_EQ(character->isPhysicActive, 1);
         }},
        {"_SetCharacterPhysic", [&](SCENE_ARGS& a) { a.Process(0, thing).Boolean(1, true); }, false, kNoPlayer,
         nullptr},
        {"_SetCharacterPhysic", [&](SCENE_ARGS& a) { a.Process(0, who).Number(1, 0.0f); }, false, {},
         [&](SCENE& s) { EXPECT_TRUE(InWorld(s, character->GetBody())); }},
    };
    Run(cases, *scene);
}

TEST_F(ScenePositionNativesTest, PlacementPointsAreReadFromTheLevel)
{
    SCENE_ARGS named;
    named.Text(0, "spawn");
    // Taken before the call, so that only its own message is compared.
    size_t before = Output().size();
    EXPECT_FALSE(CallScene(scene, "_GetPlacementPointPos", named.values));
    EXPECT_EQ(OutputSince(before), Lines{"No level"});
    LEVEL* level = MakeLevel();
    // The name is compared with its case: "spawn" finds this point, while "Spawn" in the table
    // below does not.
    level->placementPoints.push_back(PLACEMENT_POINT::Create(qzsPoint3f(4.0f, 5.0f, 6.0f)));
    level->placementPoints.back()->name = STRING("spawn");
    const CALL_CASE<SCENE> cases[] = {
        {"_GetPlacementPointPos", [](SCENE_ARGS& a) { a.Text(0, "spawn"); }, true, {},
         [](SCENE&) { EXPECT_EQ(ResultNumbers(), (std::vector<float>{4.0f, 5.0f, 6.0f})); }},
        {"_GetPlacementPointPos", [](SCENE_ARGS& a) { a.Text(0, "Spawn"); }, false,
         {"Placement point doesn't exist!!!"}, nullptr},
        {"_GetPlacementPointPos", [](SCENE_ARGS& a) { a.Number(0, 1.0f); }, false, {}, nullptr},
    };
    Run(cases, *scene);
}

// An object goes under a character's node (its own matrix off), then back
// at the scene on its own matrix; so does a character (its root on the
// body's transform at the scene).
TEST_F(ScenePositionNativesTest, MembersAreLinkedUnderNodesAndBackAtTheScene)
{
    qzcScene* engineScene = scene->GetEngineScene();
    PROCESS_ID* who = character->GetProcess();
    PROCESS_ID* whom = other->GetProcess();
    PROCESS_ID* thing = object->GetProcess();
    // Makes the check for one row. `parent` and `ownMatrix` are captured by value, since this
    // outer call is long over when the row is checked. The matrix is compared by address: at the
    // scene the node must use the object's own `matrix`, and under a hand none at all, so that it
    // follows the hand.
    auto objectUnder = [&](qzcNode* parent, bool ownMatrix) {
        return [this, parent, ownMatrix](SCENE&) {
            EXPECT_EQ(object->node->GetParent(), parent);
            EXPECT_EQ(object->node->GetUserTM(), ownMatrix ? &object->matrix : nullptr);
        };
    };
    // The same for a character's root, whose matrix at the scene is the physics body's transform.
    // The body is asked for it when the check runs, not when the table is built.
    auto rootUnder = [&](qzcNode* parent, bool bodyMatrix) {
        return [this, parent, bodyMatrix](SCENE&) {
            EXPECT_EQ(character->rootNode->GetParent(), parent);
            EXPECT_EQ(character->rootNode->GetUserTM(), bodyMatrix ? character->GetBody()->GetTransform() : nullptr);
        };
    };
    // The hand of the second character, so that neither the object nor `character` closes a loop
    // by going under it.
    qzcNode* hand = Hand(other);
    ASSERT_NE(hand, nullptr);
    // Each successful link is followed by a row that puts the member back at the scene. The
    // refused rows after it can then show that nothing moved: parent and matrix must still be
    // those of the scene.
    const CALL_CASE<SCENE> cases[] = {
        {"_LinkObjectToCharacterNode", [&](SCENE_ARGS& a) { a.Process(0, thing).Process(1, whom).Text(2, "hand"); },
         true, {}, objectUnder(hand, false)},
        {"_LinkObjectToScene", [&](SCENE_ARGS& a) { a.Process(0, thing); }, true, {}, objectUnder(engineScene, true)},
        {"_LinkObjectToCharacterNode", [&](SCENE_ARGS& a) { a.Process(0, who).Process(1, whom).Text(2, "hand"); },
         false, kNoPlayer, objectUnder(engineScene, true)},
        {"_LinkObjectToCharacterNode", [&](SCENE_ARGS& a) { a.Process(0, thing).Process(1, thing).Text(2, "hand"); },
         false, kNoPlayer, objectUnder(engineScene, true)},
        {"_LinkObjectToCharacterNode", [&](SCENE_ARGS& a) { a.Process(0, thing).Process(1, whom).Text(2, "foot"); },
         false, kNoNode, objectUnder(engineScene, true)},
        {"_LinkObjectToCharacterNode", [&](SCENE_ARGS& a) { a.Process(0, thing).Process(1, whom).Number(2, 1.0f); },
         false, {}, objectUnder(engineScene, true)},
        {"_LinkObjectToScene", [&](SCENE_ARGS& a) { a.Process(0, who); }, false, kNoPlayer, nullptr},
        {"_LinkCharacterToCharacterNode", [&](SCENE_ARGS& a) { a.Process(0, who).Process(1, whom).Text(2, "hand"); },
         true, {}, rootUnder(hand, false)},
        {"_LinkCharacterToScene", [&](SCENE_ARGS& a) { a.Process(0, who); }, true, {}, rootUnder(engineScene, true)},
        {"_LinkCharacterToCharacterNode", [&](SCENE_ARGS& a) { a.Process(0, who).Process(1, thing).Text(2, "hand"); },
         false, kNoPlayer, rootUnder(engineScene, true)},
        {"_LinkCharacterToCharacterNode", [&](SCENE_ARGS& a) { a.Process(0, who).Process(1, whom).Text(2, "foot"); },
         false, kNoNode, rootUnder(engineScene, true)},
        // Under its own hand: refused, the root where it was, on its body.
        {"_LinkCharacterToCharacterNode", [&](SCENE_ARGS& a) { a.Process(0, who).Process(1, who).Text(2, "hand"); },
         false, {"Node can't be linked under itself !!!"}, rootUnder(engineScene, true)},
        {"_LinkCharacterToScene", [&](SCENE_ARGS& a) { a.Process(0, thing); }, false, kNoPlayer, nullptr},
        {"_LinkCharacterToScene", [&](SCENE_ARGS& a) { a.Text(0, "Bob"); }, false, {}, nullptr},
        // Without a level there is no mesh to go under.
        {"_LinkCharacterToLevelNode", [&](SCENE_ARGS& a) { a.Process(0, who).Text(1, "tower"); }, false, kNoPlayer,
         nullptr},
    };
    Run(cases, *scene);
}

TEST_F(ScenePositionNativesTest, LevelMeshesAndCharactersAreLinkedEitherWay)
{
    PROCESS_ID* who = character->GetProcess();
    PROCESS_ID* thing = object->GetProcess();
    // "NO LEVEL LOADED" comes before the character is looked up.
    SCENE_ARGS early;
    // An object's process on purpose: if the character were looked up first, the message would be
    // "PLAYER DOESN'T EXIST".
    early.Text(0, "tower").Process(1, thing).Text(2, "hand");
    size_t before = Output().size();
    EXPECT_FALSE(CallScene(scene, "_LinkLevelNodeOnPlayerNode", early.values));
    EXPECT_EQ(OutputSince(before), Lines{"NO LEVEL LOADED"});

    LEVEL* level = MakeLevel();
    // Stands in for a mesh of the level. The rows look it up by name through the level, so it is
    // named and added to the registry, and the ASSERT on `FindMesh` confirms this before the table
    // depends on it.
    qztPtr<qzcNode> tower(static_cast<qzcNode*>(qzCreate(qzCLASS_Node)));
    tower->SetName("tower");
    tower->Link(scene->GetEngineScene());
    level->registry.add(tower.get());
    ASSERT_EQ(level->FindMesh("tower"), tower.get());
    qzcNode* hand = Hand(character);
    // The order matters. The character goes under the tower and must be back at the scene before
    // the tower goes under its hand, or that link would already close a loop. Only then does the
    // last row ask for one: tower under hand, hand under root, root under tower.
    const CALL_CASE<SCENE> cases[] = {
        {"_LinkCharacterToLevelNode", [&](SCENE_ARGS& a) { a.Process(0, who).Text(1, "tower"); }, true, {},
         [&](SCENE&) {
             EXPECT_EQ(character->rootNode->GetParent(), tower.get());
             EXPECT_EQ(character->rootNode->GetUserTM(), nullptr);
         }},
        {"_LinkCharacterToLevelNode", [&](SCENE_ARGS& a) { a.Process(0, who).Text(1, "castle"); }, false, kNoNode,
         nullptr},
        {"_LinkCharacterToLevelNode", [&](SCENE_ARGS& a) { a.Process(0, thing).Text(1, "tower"); }, false, kNoPlayer,
         nullptr},
        {"_LinkCharacterToScene", [&](SCENE_ARGS& a) { a.Process(0, who); }, true, {},
         [&](SCENE&) { EXPECT_EQ(character->rootNode->GetParent(), scene->GetEngineScene()); }},
        {"_LinkLevelNodeOnPlayerNode", [&](SCENE_ARGS& a) { a.Text(0, "tower").Process(1, who).Text(2, "hand"); },
         true, {}, [&](SCENE&) { EXPECT_EQ(tower->GetParent(), hand); }},
        {"_LinkLevelNodeOnPlayerNode", [&](SCENE_ARGS& a) { a.Text(0, "tower").Process(1, thing).Text(2, "hand"); },
         false, {"PLAYER DOESN'T EXIST"}, nullptr},
        {"_LinkLevelNodeOnPlayerNode", [&](SCENE_ARGS& a) { a.Text(0, "castle").Process(1, who).Text(2, "hand"); },
         false, {"NODE DOESN'T EXIST"}, nullptr},
        {"_LinkLevelNodeOnPlayerNode", [&](SCENE_ARGS& a) { a.Text(0, "tower").Process(1, who).Text(2, "foot"); },
         false, {"NODE DOESN'T EXIST"}, [&](SCENE&) { EXPECT_EQ(tower->GetParent(), hand); }},
        {"_LinkLevelNodeOnPlayerNode", [&](SCENE_ARGS& a) { a.Text(0, "tower").Text(1, "Bob").Text(2, "hand"); },
         false, {}, nullptr},
        // The character under the tower that hangs from its own hand.
        {"_LinkCharacterToLevelNode", [&](SCENE_ARGS& a) { a.Process(0, who).Text(1, "tower"); }, false,
         {"Node can't be linked under itself !!!"},
         [&](SCENE&) { EXPECT_EQ(character->rootNode->GetParent(), scene->GetEngineScene()); }},
    };
    Run(cases, *scene);
    // The tower still hangs from the character's hand. It is taken off here because the local
    // pointer ends with the test body, while the character outlasts it.
    tower->Unlink();
}

// An emitter is recognised by its class registration: an object of
// another class fails without a message and links nothing.
TEST_F(ScenePositionNativesTest, OnlyParticleEmittersAreLinked)
{
    SCENE_ARGS point;
    // A script object, but not an emitter: a check that the argument is merely some object would
    // let it through.
    point.Text(1, "").Object(0, POINT_3::New(qzsPoint3f(0.0f, 0.0f, 0.0f)));
    const size_t before = Output().size();
    EXPECT_FALSE(CallScene(scene, "_LinkParticleEmitter", point.values));
    EXPECT_EQ(OutputSince(before), Lines{});
    // Holds the emitter across the calls. Each use asks `held.value` for the object again instead
    // of keeping the pointer from `Create`, as the object may have moved in between.
    FIRST_REFERENCE_DATA held;
    held.value.SetObject(PARTICLE_EMITTER::Create());
    // Texts first: a text made after the object could move it.
    SCENE_ARGS emitter;
    emitter.Text(1, "").Object(0, held.value.GetObject());
    ASSERT_TRUE(CallScene(scene, "_LinkParticleEmitter", emitter.values));
    // Fetched after the call and used before the next text is made; it must not be used beyond
    // that point.
    auto* made = static_cast<PARTICLE_EMITTER*>(held.value.GetObject());
    EXPECT_EQ(made->Emitter()->GetParent(), scene->GetEngineScene());
    SCENE_ARGS missing;
    missing.Text(1, "nowhere").Object(0, held.value.GetObject());
    EXPECT_FALSE(CallScene(scene, "_LinkParticleEmitter", missing.values));
    // Counted from before the first call, so this single line also shows that the refused point
    // and the successful link printed nothing.
    EXPECT_EQ(OutputSince(before), Lines{"Node doesn't exist"});
}

// A timeline of the level (found with SCENE::FindTimeline) places the
// character's follow camera: its camera path starts at `rail`.
TEST_F(ScenePositionNativesTest, ATimelineDrivesTheFollowCamera)
{
    LEVEL* level = MakeLevel();
    SetGlobalFrameTime(1.0f / 30.0f);
    ASSERT_TRUE(scene->AssignCamera(0, &character->camera));
    // Preset 0 has to exist before the attach, which is expected to write the timeline's name
    // there as well as on the character.
    character->cameraPresets.emplace_back();
    character->SetPosition(qzsPoint3f(100.0f, -50.0f, 20.0f));
    // One update without a timeline puts the eye at its ordinary place. The ASSERT below makes
    // sure this is not already `rail`, or the later checks would prove nothing.
    character->camera.Update();
    const qzsPoint3f rail(-400.0f, 250.0f, 300.0f);
    ASSERT_NE(character->camera.eye, rail);
    level->timelines.push_back(static_cast<TIMELINE*>(TIMELINE::Create()));
    level->timelines.back()->name = STRING("rail");
    level->paths.push_back(static_cast<PATH*>(PATH::Create()));
    // The path runs 800 along x, from `rail` at -400 to 400, with y and z constant. The order of
    // the points counts, as the first is where the camera is expected.
    for (const qzsPoint3f& at : {rail, qzsPoint3f(400.0f, 250.0f, 300.0f)}) {
        PLACEMENT_POINT* point = PLACEMENT_POINT::Create(at);
        level->paths.back()->AddPoint(point);
    }
    TIMELINE* timeline = scene->FindTimeline(STRING("rail"));
    ASSERT_NE(timeline, nullptr);
    timeline->cameraPath = level->paths.back();
    // With both times at 0 the checks below expect the eye at the path's first point, not part of
    // the way along it.
    timeline->pathTimes[0] = timeline->pathTimes[1] = 0.0f;

    // Not a character: nothing changes, the call succeeds.
    SCENE_ARGS stranger;
    // Unlike the position and link rows, this one does not fail for an object's process, so the
    // proof that nothing happened is the character's empty timeline name.
    stranger.Text(0, "rail").Process(1, object->GetProcess());
    EXPECT_TRUE(CallScene(scene, "_AttachTimelineToCamera", stranger.values));
    EXPECT_EQ(character->timelineName.GetLength(), 0u);
    SCENE_ARGS attach;
    attach.Text(0, "rail").Process(1, character->GetProcess());
    ASSERT_TRUE(CallScene(scene, "_AttachTimelineToCamera", attach.values));
    EXPECT_TRUE(character->timelineName.EqualsText("rail"));
    EXPECT_TRUE(character->cameraPresets[0].timelineName.EqualsText("rail"));
    // No `Update` is called after the attach, so the row itself has to place the camera. Both the
    // follow camera's eye and the transform of the scene's camera 0 are checked, since one could
    // move without the other.
    EXPECT_NEAR((character->camera.eye - rail).norm(), 0.0f, 1e-3f);
    EXPECT_NEAR((scene->GetCamera(0)->GetXformTM().o() - rail).norm(), 0.0f, 1e-3f);
    // It stays on the rail while the character moves.
    character->SetPosition(qzsPoint3f(-300.0f, 0.0f, 0.0f));
    // The character has gone from x = 100 to x = -300; a camera still following it would have left
    // the rail.
    character->camera.Update();
    EXPECT_NEAR((character->camera.eye - rail).norm(), 0.0f, 1e-3f);
    SCENE_ARGS wrong;
    wrong.Number(0, 1.0f).Process(1, character->GetProcess());
    EXPECT_FALSE(CallScene(scene, "_AttachTimelineToCamera", wrong.values));
    // The frame time is global, so the thirtieth of a second must not be left behind for the next
    // test.
    SetGlobalFrameTime(0.0f);
}

// The Level rows `_GetPlayerPosition`, `_SetObjectPosition` and
// `_GetObjectPosition` from a level script: each printed list matches the
// list literal of the expected numbers printed after it.
TEST_F(ScenePositionNativesTest, TheLevelRowsForwardToTheScene)
{
    WriteScript("walker.logo", "\n");
    // Printing the row's list and then a literal with the same numbers spares the test from
    // knowing how the script prints floats. The new character's script is empty, so it is expected
    // at the origin.
    WriteScript("L.logo",
                "set o _CreateObject \"O.logo\"\n"
                "_SetObjectPosition o 1.5 -2.5 30.0\n"
                "set q _GetObjectPosition o\n"
                "_Print q\n"
                "_Print [1.5 -2.5 30.0]\n"
                "set p _CreatePlayer \"Ann\" \"walker.logo\" true\n"
                "set r _GetPlayerPosition p\n"
                "_Print r\n"
                "_Print [0.0 0.0 0.0]\n"
                "_Print \"level done\"\n");
    // `MakeLevel` can't be used here: it would overwrite L.logo with an empty script.
    auto* level = new LEVEL(scene);
    scene->SetLevel(level);
    SCRIPT* program = level->Restart(STRING("L.logo"));
    ASSERT_NE(program, nullptr);
    const size_t before = Output().size();
    ASSERT_TRUE(program->Run(MainVMThread)) << RawOutput();
    const Lines out = OutputSince(before);
    // Two pairs of lists and the closing text. "level done" coming last shows that no row stopped
    // the script on the way.
    ASSERT_EQ(out.size(), 5u) << RawOutput();
    EXPECT_EQ(out[0], out[1]);
    EXPECT_EQ(out[2], out[3]);
    EXPECT_EQ(out[4], "level done");
    qzsPoint3f p;
    // The script's object was made after the one from `SetUp`, so it is the last in the list.
    static_cast<OBJECT*>(scene->objects.back())->GetPosition(p);
    EXPECT_EQ(p, qzsPoint3f(1.5f, -2.5f, 30.0f));

    // The scene's messages, through the level.
    NATIVE_CALL_MARK mark(*level);
    SCENE_ARGS args;
    args.Process(0, object->GetProcess());
    const size_t missing = Output().size();
    // The functions are called directly from here on, with `args` reused: slot 0 holds the object
    // now and the character later, so each call has a valid process of one kind or the other.
    EXPECT_FALSE(level_natives::GetPlayerPosition(args.values, MainVMThread, level));
    EXPECT_EQ(OutputSince(missing), kNoPlayer);
    character->SetPosition(qzsPoint3f(7.0f, 8.0f, 9.0f));
    args.Process(0, character->GetProcess());
    ASSERT_TRUE(level_natives::GetPlayerPosition(args.values, MainVMThread, level));
    EXPECT_EQ(ResultNumbers(), (std::vector<float>{7.0f, 8.0f, 9.0f}));
    EXPECT_FALSE(level_natives::GetObjectPosition(args.values, MainVMThread, level));
    // Three valid numbers, so the character's process in slot 0 is the only reason left for the
    // refusal.
    args.Number(1, 1.0f).Number(2, 2.0f).Number(3, 3.0f);
    EXPECT_FALSE(level_natives::SetObjectPosition(args.values, MainVMThread, level));
    // A level without a scene. Slot 0 still holds the character whose position was read above, so
    // the failure comes from the absent scene and not from the arguments. This level was never
    // given to a scene, and the test disposes of it itself.
    auto* alone = new LEVEL(nullptr);
    EXPECT_FALSE(level_natives::GetPlayerPosition(args.values, MainVMThread, alone));
    alone->DeleteLater();
}

} // namespace
