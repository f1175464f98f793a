// Characters and the level's zones and placement points, with real
// characters in the scene's built-in physics world: a character walking
// into and out of a zone, frame by frame, and what `_GetCurrentZone`
// answers meanwhile; `_Teleport` of a character and of an interactive
// object; the Scene rows `_PlayerSpawn` and `_PlayerOnSpawn`; the
// Character row `_Spawn` with its notification radius. Expected positions
// and calls come from the rules: a spawned character stands 1 above its
// point with the point's heading; a character strictly inside the radius
// is told, one exactly at it is not.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "runtime/level/level.h"
#include "runtime/level/objects/object.h"
#include "runtime/navigation/level_items.h"
#include "runtime/physics/physic.h"
#include "runtime/script/objects/event.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/level/level_natives_call.h"
#include "tests/runtime/scene/character/character_fixture.h"
#include "tests/runtime/scene/character/character_natives_call.h"
#include "tests/runtime/script/objects/source_scriptable.h"

namespace {

constexpr float kHeight = 180.0f;

// The level: a zone "Hall" around the origin whose functions record the
// current zone, event 7, and the placement points of the spawn tests.
constexpr const char* kLevelScript =
    "to In p [\n  _Print \"in\"\n  set during _GetCurrentZone\n]\n"
    "to Out p [\n  _Print \"out\"\n]\n"
    "to Frame [\n  set outside _GetCurrentZone\n]\n"
    "set during 0\n"
    "set outside 0\n"
    "_SetOnFrame @Frame\n"
    "_NewZone \"Hall\"\n"
    "_AddZonePoint \"Hall\" -100 -100 0\n"
    "_AddZonePoint \"Hall\" 100 -100 0\n"
    "_AddZonePoint \"Hall\" 100 100 0\n"
    "_AddZonePoint \"Hall\" -100 100 0\n"
    "_SetZoneDepth \"hall\" 400\n"
    "_ZoneActive \"hall\" true\n"
    "_SetZoneOnEntered \"HALL\" @In\n"
    "_SetZoneOnExit \"Hall\" @Out\n"
    "_SetScheduleMode 0\n"
    "_CreateEvent 7\n"
    "_SetScheduleMode 1\n"
    "_NewPlacementPoint \"S0\" 10 20 30\n"
    "_NewPlacementPoint \"S1\" 1000 0 0\n"
    "_NewPlacementPoint \"S2\" -1000 0 0\n"
    "_SetPlacementPointHasSpawnPoint \"S1\" true\n"
    "_SetPlacementPointHasSpawnPoint \"S2\" true\n"
    "_SetPlacementPointOrientation \"S0\" 45\n"
    "_SetPlacementPointOrientation \"S1\" 90\n"
    "_SetPlacementPointOrientation \"S2\" 180\n";

class CharacterZonesTest : public CharacterTest {
protected:
    void SetUp() override
    {
        CharacterTest::SetUp();
        WriteScript("L.logo", kLevelScript);
        level = new LEVEL(scene);
        scene->SetLevel(level);
        SCRIPT* program = level->Restart(STRING("L.logo"));
        ASSERT_TRUE(program && program->Run(MainVMThread)) << RawOutput();
        ASSERT_EQ(level->zones.size(), 1u);
        ASSERT_EQ(level->placementPoints.size(), 3u);
    }
    // A character whose receiver of event 7 prints "told <name>".
    PLAYER* Character(const std::string& name)
    {
        const std::string source = "to told p [ _Print \"told " + name +
                                   "\" ]\n_SetScheduleMode 0\n_AttachToEvent 7 processid @told\n_SetScheduleMode 1\n";
        PLAYER* character = MakeCharacter(source, (name + ".logo").c_str());
        EXPECT_NE(character, nullptr) << RawOutput();
        if (character && character->GetBody())
            character->GetBody()->SetHeight(kHeight);
        ApplyPendingReceivers();  // as the next event dispatch does
        return character;
    }
    static qzsPoint3f Position(PLAYER& character)
    {
        qzsPoint3f p;
        return character.GetPosition(p);
    }
    static void ExpectAt(PLAYER& character, float x, float y, float z, float heading)
    {
        const qzsPoint3f p = Position(character);
        EXPECT_FLOAT_EQ(p.x, x);
        EXPECT_FLOAT_EQ(p.y, y);
        EXPECT_FLOAT_EQ(p.z, z);
        EXPECT_FLOAT_EQ(character.orientation, heading);
    }
    // The body's centre at (x, y, 0): its vertical segment of one height
    // crosses the zone's polygon when (x, y) lies inside it.
    static void StandAt(PLAYER& character, float x, float y)
    {
        qzsPoint3f position, centre;
        character.GetPosition(position);
        character.GetCentre(centre);
        character.SetPosition(qzsPoint3f(x, y, position.z - centre.z));
    }
    std::vector<std::string> Frame()
    {
        const size_t before = Output().size();
        SetGlobalFrameTime(kDt);
        scene->UpdateFrame();
        return OutputSince(before);
    }
    bool Row(const char* table, const char* row, SCENE_ARGS& args, std::vector<std::string>* printed)
    {
        const size_t before = Output().size();
        bool answer = false;
        if (std::string(table) == "Level")
            answer = CallLevel(level, row, args.values);
        else
            answer = CallScene(scene, row, args.values);
        *printed = OutputSince(before);
        return answer;
    }

    LEVEL* level = nullptr;
};

using LINES = std::vector<std::string>;

} // namespace

TEST_F(CharacterZonesTest, ACharacterWalkingInAndOutCallsTheZoneFunctionsWithTheZoneCurrent)
{
    PLAYER* walker = Character("W");
    ASSERT_NE(walker, nullptr);
    ASSERT_TRUE(walker->IsPhysicActive());
    // Each frame: where the walker stands before it, what the level's zone
    // update prints in it (it delivers what the previous frame found).
    struct STEP {
        float x;
        LINES printed;
    };
    const STEP steps[] = {
        {500, {}},       // outside
        {0, {}},         // found inside at this frame's end
        {0, {"in"}},     // entered, one update later
        {20, {}},        // still inside
        {500, {}},       // found nowhere at this frame's end
        {500, {"out"}},  // left, one update later
        {500, {}},
    };
    int n = 0;
    for (const STEP& step : steps) {
        StandAt(*walker, step.x, 0.0f);
        LINES printed = Frame();
        // Only the zone functions' lines.
        LINES calls;
        for (const std::string& line : printed)
            if (line == "in" || line == "out")
                calls.push_back(line);
        EXPECT_EQ(calls, step.printed) << "frame " << n++ << RawOutput();
    }
    // The entry function ran with "Hall" current; the level's own frame
    // function never has a current zone.
    SCRIPT_VALUE* during = ScriptGlobal(level, "during");
    ASSERT_NE(during, nullptr);
    ASSERT_EQ(during->type, TYPE_STRING);
    EXPECT_EQ(std::string(during->GetString()->ToUtf8().get()), "Hall");
    SCRIPT_VALUE* outside = ScriptGlobal(level, "outside");
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(outside->type, TYPE_NIL);
    EXPECT_EQ(level->currentZone, -1);
}

TEST_F(CharacterZonesTest, TeleportPlacesACharacterWithItsHeadingAndAnObjectWithout)
{
    PLAYER* character = Character("T");
    ASSERT_NE(character, nullptr);
    WriteScript("O.logo", "\n");
    auto* object = new OBJECT(scene);
    scene->objects.push_back(object);
    SCRIPT* program = object->Restart(STRING("O.logo"));
    ASSERT_TRUE(program && program->Run(MainVMThread));

    SCENE_ARGS toCharacter;
    toCharacter.Text(0, "S0").Process(1, character->GetProcess());
    LINES printed;
    ASSERT_TRUE(Row("Level", "_Teleport", toCharacter, &printed));
    EXPECT_TRUE(printed.empty());
    ExpectAt(*character, 10, 20, 30, 45);

    SCENE_ARGS toObject;
    toObject.Text(0, "S1").Process(1, object->GetProcess());
    ASSERT_TRUE(Row("Level", "_Teleport", toObject, &printed));
    qzsPoint3f at;
    object->GetPosition(at);
    EXPECT_FLOAT_EQ(at.x, 1000.0f);
    EXPECT_FLOAT_EQ(at.y, 0.0f);
    EXPECT_FLOAT_EQ(at.z, 0.0f);
    // The character stayed where it was.
    ExpectAt(*character, 10, 20, 30, 45);

    SCENE_ARGS missing;
    missing.Text(0, "s0").Process(1, character->GetProcess());
    EXPECT_FALSE(Row("Level", "_Teleport", missing, &printed));
    EXPECT_EQ(printed, LINES{"Placement point doesn't exist !!!"});
    // A process that is neither: nothing moves, the row succeeds.
    SCENE_ARGS nobody;
    nobody.Text(0, "S2").Process(1, level->GetProcess());
    EXPECT_TRUE(Row("Level", "_Teleport", nobody, &printed));
    ExpectAt(*character, 10, 20, 30, 45);
}

TEST_F(CharacterZonesTest, TheSpawnRowsOfTheScene)
{
    PLAYER* character = Character("P");
    ASSERT_NE(character, nullptr);
    struct CASE {
        const char* row;
        std::function<void(SCENE_ARGS&)> arguments;
        bool answer;
        LINES printed;
        float x, y, z, heading;  // where the character stands afterwards
    };
    PROCESS_ID* self = character->GetProcess();
    PROCESS_ID* stranger = level->GetProcess();
    const CASE cases[] = {
        // Spawn points in turn, 1 above the point, with its heading.
        {"_PlayerSpawn", [&](SCENE_ARGS& a) { a.Process(0, self); }, true, {}, 1000, 0, 1, 90},
        {"_PlayerSpawn", [&](SCENE_ARGS& a) { a.Process(0, self); }, true, {}, -1000, 0, 1, 180},
        {"_PlayerSpawn", [&](SCENE_ARGS& a) { a.Process(0, self); }, true, {}, 1000, 0, 1, 90},
        // Any point by its exact name.
        {"_PlayerOnSpawn", [&](SCENE_ARGS& a) { a.Process(0, self).Text(1, "S0"); }, true, {}, 10, 20, 31, 45},
        {"_PlayerOnSpawn", [&](SCENE_ARGS& a) { a.Process(0, self).Text(1, "s0"); }, false,
         {"Placement point doesn't exist!!!"}, 10, 20, 31, 45},
        // The declared number fails without a message.
        {"_PlayerOnSpawn", [&](SCENE_ARGS& a) { a.Process(0, self).Number(1, 1); }, false, {}, 10, 20, 31, 45},
        {"_PlayerSpawn", [&](SCENE_ARGS& a) { a.Process(0, stranger); }, false, {"Player doesn't exist!!!"}, 10, 20,
         31, 45},
        {"_PlayerOnSpawn", [&](SCENE_ARGS& a) { a.Process(0, stranger).Text(1, "S0"); }, false,
         {"Player doesn't exist!!!"}, 10, 20, 31, 45},
    };
    for (const CASE& c : cases) {
        SCENE_ARGS args;
        c.arguments(args);
        LINES printed;
        EXPECT_EQ(Row("Scene", c.row, args, &printed), c.answer) << c.row;
        EXPECT_EQ(printed, c.printed) << c.row;
        ExpectAt(*character, c.x, c.y, c.z, c.heading);
    }
    // Without spawn points, then without a level.
    for (PLACEMENT_POINT* point : level->placementPoints)
        point->spawn = 0;
    SCENE_ARGS args;
    args.Process(0, self);
    LINES printed;
    EXPECT_FALSE(Row("Scene", "_PlayerSpawn", args, &printed));
    EXPECT_EQ(printed, LINES{"no spawn placement point"});
    scene->SetLevel(nullptr);
    level = nullptr;
    EXPECT_FALSE(CallScene(scene, "_PlayerSpawn", args.values));
    SCENE_ARGS named;
    named.Process(0, self).Text(1, "S0");
    const size_t before = Output().size();
    EXPECT_FALSE(CallScene(scene, "_PlayerOnSpawn", named.values));
    EXPECT_EQ(OutputSince(before), LINES{"No level"});
}

TEST_F(CharacterZonesTest, SpawnTellsTheCharactersStrictlyInsideTheRadiusInTurn)
{
    PLAYER* spawner = Character("X");
    PLAYER* atRadius = Character("A");
    PLAYER* near1 = Character("B");
    PLAYER* near2 = Character("C");
    ASSERT_TRUE(spawner && atRadius && near1 && near2);
    // A exactly 5 from S1 (3, 4), B within it, C within 5 of S2.
    atRadius->SetPosition(qzsPoint3f(1003.0f, 4.0f, 0.0f));
    near1->SetPosition(qzsPoint3f(1001.0f, 1.0f, 0.0f));
    near2->SetPosition(qzsPoint3f(-998.0f, 0.0f, 0.0f));
    struct CASE {
        float radius;
        LINES told;
        float x, heading;  // the spawner afterwards (y 0, z 1)
    };
    const CASE cases[] = {
        {5, {"told B"}, 1000, 90},
        {5, {"told C"}, -1000, 180},
        {5, {"told B"}, 1000, 90},
        {0, {}, -1000, 180},  // radius 0 tells nobody
        {1.5f, {"told B"}, 1000, 90},
        {1.0f, {}, -1000, 180},
    };
    for (const CASE& c : cases) {
        SCENE_ARGS args;
        args.Integer(0, 7).Number(1, c.radius);
        const size_t before = Output().size();
        ASSERT_TRUE(CallCharacter(spawner, "_Spawn", args.values)) << RawOutput();
        EXPECT_EQ(OutputSince(before), c.told) << c.radius;
        ExpectAt(*spawner, c.x, 0, 1, c.heading);
    }
    // A radius that is not a number holds no distance: refused, nobody told,
    // the spawner left where it stood.
    {
        SCENE_ARGS args;
        args.Integer(0, 7).Number(1, std::nanf(""));
        const size_t before = Output().size();
        EXPECT_FALSE(CallCharacter(spawner, "_Spawn", args.values));
        for (const std::string& line : OutputSince(before))
            EXPECT_EQ(line.rfind("told", 0), std::string::npos) << line;
        ExpectAt(*spawner, -1000, 0, 1, 180);
    }
    // Without a spawn point, then without a level.
    for (PLACEMENT_POINT* point : level->placementPoints)
        point->spawn = 0;
    SCENE_ARGS args;
    args.Integer(0, 7).Number(1, 5);
    size_t before = Output().size();
    EXPECT_FALSE(CallCharacter(spawner, "_Spawn", args.values));
    EXPECT_EQ(OutputSince(before), LINES{"Placement point doesn't exist"});
    scene->SetLevel(nullptr);
    before = Output().size();
    EXPECT_FALSE(CallCharacter(spawner, "_Spawn", args.values));
    EXPECT_EQ(OutputSince(before), LINES{"No level"});
}
