// The level's path finder through its "PathFinding" rows, as the machine
// calls them: zones added by name with the messages for missing ones, the
// open and door-state rows by table (a door loaded without a target left
// out and never matched), the parameters, routes written into a level
// path (no route: the start once, false), the point messages; and routes
// projected and smoothed over a level mesh loaded by `_SetMesh` in a scene
// with the built-in world, every route point resting on the ground.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "runtime/navigation/level_item_classes.h"
#include "runtime/navigation/path_finding.h"
#include "runtime/physics/physic_zant.h"
#include "runtime/scene/character/player.h"
#include "runtime/scene/scene.h"
#include "tests/runtime/level/level_fixture.h"
#include "tests/runtime/level/level_item_records.h"
#include "tests/runtime/level/level_natives_call.h"
#include "tests/runtime/physics/physic_world_fixture.h"
#include "tests/runtime/physics/script_list_text.h"

using namespace level_item_records;

namespace {

using LINES = std::vector<std::string>;

// The built-in world fixture's quad meshes, for level files.
struct QUAD_MESHES : PhysicWorldTest {
    using PhysicWorldTest::QuadMesh;
};

struct BOX {
    float x0, x1, y0, y1, z0, z1;
};

class PathFindingLevelTest : public LevelTest {
protected:
    void TearDown() override
    {
        MainVMThread->result.Clear();
        LevelTest::TearDown();
    }
    // A zone of the level, named, as a box; valid until the next
    // allocation (the level holds it).
    static void AddZone(LEVEL* level, const char* name, const BOX& b)
    {
        ZONE* zone = static_cast<ZONE*>(ZONE::Create());
        ASSERT_NE(zone, nullptr);
        level->zones.push_back(zone);
        zone->name.AppendUtf8(name);
        for (const qzsPoint3f& p : {qzsPoint3f(b.x0, b.y0, b.z0), qzsPoint3f(b.x1, b.y0, b.z0),
                                    qzsPoint3f(b.x1, b.y1, b.z0), qzsPoint3f(b.x0, b.y1, b.z0)})
            zone->points.add(p);
        zone->depth = b.z1 - b.z0;
        zone->Rebuild();
    }
    static void AddPath(LEVEL* level, const char* name)
    {
        PATH* path = static_cast<PATH*>(PATH::Create());
        ASSERT_NE(path, nullptr);
        level->paths.push_back(path);
        path->name.AppendUtf8(name);
    }
    static bool Row(LEVEL* level, const char* name, LEVEL_ARGS& args)
    {
        for (const NATIVE_ROW* row = PathFindingNatives; row->name; ++row)
            if (std::string(row->name) == name) {
                NATIVE_CALL_MARK mark(*level->pathFinder);
                return row->function(args.values, MainVMThread, level->pathFinder);
            }
        ADD_FAILURE() << "no row " << name;
        return false;
    }
    static void Point(LEVEL_ARGS& args, int i, float x, float y, float z)
    {
        List(args, i, "[" + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + "]");
    }
    // A list argument written as a script writes it (a copy is held).
    static void List(LEVEL_ARGS& args, int i, const std::string& text)
    {
        const std::unique_ptr<LIST> list = script_list_text::Parse(text);
        args.values[i].SetList(list.get());
    }
    // The corridor of three nested boxes, its finder precalculated.
    LEVEL* Corridor()
    {
        LEVEL* level = MakeLevel("_Print \"level\"\n");
        if (!level)
            return nullptr;
        AddZone(level, "a", {0, 100, 0, 100, 0, 100});
        AddZone(level, "b", {90, 200, -10, 110, -10, 110});
        AddZone(level, "c", {190, 300, -20, 120, -20, 120});
        AddPath(level, "road");
        for (const char* name : {"a", "b", "c"}) {
            LEVEL_ARGS zone;
            zone.Text(0, name);
            EXPECT_TRUE(Row(level, "_AddZoneToPathFinder", zone));
        }
        LEVEL_ARGS none;
        EXPECT_TRUE(Row(level, "_PrecalcPathFinder", none));
        LEVEL_ARGS off;
        off.Boolean(0, false);
        EXPECT_TRUE(Row(level, "_SetPathFinderProjToStatic", off));
        return level;
    }
    // The result as texts and booleans, nested lists in brackets.
    static std::string Show(const SCRIPT_VALUE& value)
    {
        if (value.type == TYPE_STRING)
            return value.GetString()->ToUtf8().get();
        if (value.type == TYPE_BOOLEAN)
            return value.GetBoolean() ? "true" : "false";
        if (value.type != TYPE_LIST)
            return "?";
        std::string text = "[";
        for (uint32_t i = 0; i < value.GetList()->Count(); ++i)
            text += (i ? " " : "") + Show(value.GetList()->At(i));
        return text + "]";
    }
};

TEST_F(PathFindingLevelTest, ZonesJoinByNameAndMissingOnesAreNamed)
{
    LEVEL* level = Corridor();
    ASSERT_NE(level, nullptr);
    PATH_FINDING* finder = level->pathFinder;
    EXPECT_EQ(finder->zones.size(), 3);
    const struct {
        const char* row;
        std::vector<const char*> names;
        bool answers;
        LINES printed;
    } cases[] = {
        {"_AddZoneToPathFinder", {"nowhere"}, false, {"nowhere", " : Zone doesn't exist"}},
        {"_RemoveZoneFromPathFinder", {"nowhere"}, false, {"nowhere", " : Zone doesn't exist"}},
        {"_RemoveChildToZonePathFinder", {"nowhere"}, false, {"nowhere", " : Zone doesn't exist"}},
        {"_AddChildToZonePathFinder", {"nowhere", "a"}, false, {"nowhere", " : Zone doesn't exist"}},
        {"_AddChildToZonePathFinder", {"a", "nowhere"}, true, {"Warning : ", "nowhere", " : Zone doesn't exist"}},
        {"_AddChildToZonePathFinder", {"a", "c"}, true, {}},
        {"_RemoveChildToZonePathFinder", {"a"}, true, {}},
    };
    for (const auto& c : cases) {
        LEVEL_ARGS args;
        for (size_t i = 0; i < c.names.size(); ++i)
            args.Text(int(i), c.names[i]);
        const size_t before = Output().size();
        EXPECT_EQ(Row(level, c.row, args), c.answers) << c.row;
        EXPECT_EQ(OutputSince(before), c.printed) << c.row;
    }
    EXPECT_EQ(finder->zones[0]->childZones.size(), 0);
    LEVEL_ARGS none;
    ASSERT_TRUE(Row(level, "_GetAllZonesPathFinder", none));
    EXPECT_EQ(Show(MainVMThread->result), "[a true b true c true]");

    // A point inside b only, then one outside every zone; a bad point.
    LEVEL_ARGS at;
    Point(at, 0, 150, 50, 50);
    ASSERT_TRUE(Row(level, "_GetPathZone", at));
    EXPECT_EQ(Show(MainVMThread->result), "b");
    LEVEL_ARGS outside;
    Point(outside, 0, -50, 50, 50);
    ASSERT_TRUE(Row(level, "_GetPathZone", outside));
    EXPECT_EQ(MainVMThread->result.type, TYPE_NIL);
    ASSERT_TRUE(Row(level, "_FindNearestPathZone", outside));
    EXPECT_EQ(Show(MainVMThread->result), "a");
    LEVEL_ARGS bad;
    bad.Text(0, "1 2 3");
    for (const char* row : {"_GetPathZone", "_FindNearestPathZone"}) {
        const size_t before = Output().size();
        EXPECT_FALSE(Row(level, row, bad)) << row;
        EXPECT_EQ(OutputSince(before), LINES{"!!!!!!!!! Bad qzsPoint3f !!!!!!!!!!!"}) << row;
    }
}

TEST_F(PathFindingLevelTest, DoorStatesAreReadAndRestoredByTable)
{
    LEVEL* level = Corridor();
    ASSERT_NE(level, nullptr);
    LEVEL_ARGS none;
    ASSERT_TRUE(Row(level, "_GetPathFinderDoorState", none));
    EXPECT_EQ(Show(MainVMThread->result), "[[a b true] [b a true c true] [c b true]]");
    SCRIPT_VALUE saved;
    saved.AssignCopy(MainVMThread->result);

    const struct {
        const char* row;
        std::vector<const char*> names;
        const char* state;
    } cases[] = {
        {"_ClosePathFinderDoors", {"b", "c"}, "[[a b true] [b a true c false] [c b true]]"},
        {"_OpenPathFinderDoors", {"b", "c"}, "[[a b true] [b a true c true] [c b true]]"},
        {"_ClosePathFinderZone", {"a"}, "[[a b false] [b a true c true] [c b true]]"},
        {"_OpenPathFinderZone", {"a"}, "[[a b true] [b a true c true] [c b true]]"},
        {"_ClosePathFinderZone", {"c"}, "[[a b true] [b a true c true] [c b false]]"},
    };
    for (const auto& c : cases) {
        LEVEL_ARGS args;
        for (size_t i = 0; i < c.names.size(); ++i)
            args.Text(int(i), c.names[i]);
        ASSERT_TRUE(Row(level, c.row, args)) << c.row;
        ASSERT_TRUE(Row(level, "_GetPathFinderDoorState", none));
        EXPECT_EQ(Show(MainVMThread->result), c.state) << c.row;
    }
    // Closing a door closes its zone too; the state list gives it back.
    EXPECT_EQ(level->pathFinder->zones[2]->open, 0);
    LEVEL_ARGS restore;
    restore.values[0].AssignCopy(saved);
    ASSERT_TRUE(Row(level, "_SetPathFinderDoorState", restore));
    ASSERT_TRUE(Row(level, "_GetPathFinderDoorState", none));
    EXPECT_EQ(Show(MainVMThread->result), "[[a b true] [b a true c true] [c b true]]");
    saved.Clear();

    // A door loaded without a target is left out and never matched.
    auto* loose = new DOOR();
    loose->owner = level->pathFinder->zones[0];
    loose->open = 0;
    level->pathFinder->zones[0]->doors.add(loose);
    ASSERT_TRUE(Row(level, "_GetPathFinderDoorState", none));
    EXPECT_EQ(Show(MainVMThread->result), "[[a b true] [b a true c true] [c b true]]");
    ASSERT_TRUE(Row(level, "_SetPathFinderDoorState", restore));
    EXPECT_EQ(loose->open, 0);

    // An element without a name fails; the elements before it applied.
    LEVEL_ARGS wrong;
    List(wrong, 0, "[[\"a\" \"b\" 0] [3]]");
    SCRIPT_VALUE& closed = wrong.values[0].GetList()->At(0).GetList()->At(2);
    closed.Clear();
    closed.SetBoolean(0);
    EXPECT_FALSE(Row(level, "_SetPathFinderDoorState", wrong));
    EXPECT_EQ(level->pathFinder->zones[0]->doors[0]->open, 0);
}

TEST_F(PathFindingLevelTest, ParametersFollowTheirRows)
{
    LEVEL* level = MakeLevel("_Print \"level\"\n");
    ASSERT_NE(level, nullptr);
    PATH_FINDING* f = level->pathFinder;
    const auto number = [&](const char* row, float v) {
        LEVEL_ARGS args;
        args.Number(0, v);
        return Row(level, row, args);
    };
    const auto flag = [&](const char* row, bool v) {
        LEVEL_ARGS args;
        args.Boolean(0, v);
        return Row(level, row, args);
    };
    EXPECT_TRUE(number("_SetPathFinderDelta", 7));
    EXPECT_EQ(f->delta, 7.0f);
    EXPECT_TRUE(number("_SetPathFinderMinDistDoor", 100));
    EXPECT_EQ(f->stageMaxLength, 100.0f);
    EXPECT_EQ(f->doorDistance, 20.0f);
    EXPECT_TRUE(number("_SetPathFinderStageMaxLength", 250));
    EXPECT_EQ(f->stageMaxLength, 250.0f);
    EXPECT_TRUE(number("_SetPathFinderGroundZero", -3));
    EXPECT_EQ(f->groundZero, -3.0f);
    // The two projection modes exclude each other.
    const struct {
        const char* row;
        bool value;
        int projection, toStatic, toGround;
    } modes[] = {
        {"_SetPathFinderProjToGroundZero", true, 1, 0, 1},
        {"_SetPathFinderProjToStatic", false, 1, 0, 1},
        {"_SetPathFinderProjToGroundZero", false, 0, 0, 0},
        {"_SetPathFinderProjToStatic", true, 1, 1, 0},
        {"_SetPathFinderProjToGroundZero", false, 1, 1, 0},
    };
    for (const auto& m : modes) {
        EXPECT_TRUE(flag(m.row, m.value)) << m.row;
        EXPECT_EQ((std::vector<int>{f->projection, f->projectToStatic, f->projectToGroundZero}),
                  (std::vector<int>{m.projection, m.toStatic, m.toGround}))
            << m.row << " " << m.value;
    }
    for (const char* row : {"_SetPathFinderOptimisationDoor", "_SetPathFinderOptimisationChilds",
                            "_SetPathFinderResolveCollision"})
        EXPECT_TRUE(flag(row, true)) << row;
    EXPECT_EQ((std::vector<int>{f->doorOptimisation, f->childOptimisation, f->resolveCollision}),
              (std::vector<int>{1, 1, 1}));
    // Wrong types change nothing.
    LEVEL_ARGS text;
    text.Text(0, "5");
    EXPECT_FALSE(Row(level, "_SetPathFinderDelta", text));
    EXPECT_FALSE(Row(level, "_SetPathFinderOptimisationDoor", text));
    EXPECT_EQ(f->delta, 7.0f);
}

TEST_F(PathFindingLevelTest, RoutesAreWrittenIntoTheLevelsPath)
{
    LEVEL* level = Corridor();
    ASSERT_NE(level, nullptr);
    LEVEL_ARGS route;
    route.Text(0, "road");
    Point(route, 1, 10, 50, 50);
    Point(route, 2, 290, 50, 50);
    ASSERT_TRUE(Row(level, "_CalcPath", route));
    EXPECT_EQ(MainVMThread->result.type, TYPE_BOOLEAN);
    EXPECT_TRUE(MainVMThread->result.GetBoolean());
    PATH* road = level->FindPath(STRING("road"));
    ASSERT_EQ(road->points.size(), 4);
    EXPECT_FLOAT_EQ(road->length, 280.0f);

    // Doors closed: no route, the answer false, the start written once
    // (twice, collapsed).
    LEVEL_ARGS close;
    close.Text(0, "a").Text(1, "b");
    ASSERT_TRUE(Row(level, "_ClosePathFinderDoors", close));
    ASSERT_TRUE(Row(level, "_CalcPath", route));
    EXPECT_EQ(MainVMThread->result.type, TYPE_BOOLEAN);
    EXPECT_FALSE(MainVMThread->result.GetBoolean());
    road = level->FindPath(STRING("road"));
    ASSERT_EQ(road->points.size(), 1);
    EXPECT_EQ(road->points[0]->position, qzsPoint3f(10, 50, 50));
    // The nearest-zone form gives nothing then, and answers false.
    ASSERT_TRUE(Row(level, "_CalcPathNearestZone", route));
    EXPECT_FALSE(MainVMThread->result.GetBoolean());

    LEVEL_ARGS missing;
    missing.Text(0, "nowhere");
    Point(missing, 1, 10, 50, 50);
    Point(missing, 2, 290, 50, 50);
    const size_t before = Output().size();
    EXPECT_FALSE(Row(level, "_CalcPath", missing));
    EXPECT_EQ(OutputSince(before), LINES{"Path doesn't exist"});
    LEVEL_ARGS none;
    ASSERT_TRUE(Row(level, "_ClearPathFinder", none));
    EXPECT_EQ(level->pathFinder->zones.size(), 0);
}

// The character rows route from a character of the level's scene into the
// character's own path: from its position, or from its centre raised by
// half its body's height with the nearest-zone search.
TEST_F(PathFindingLevelTest, CharacterRoutesAreWrittenIntoTheCharactersOwnPath)
{
    WriteScript("C.logo", "set steps 0\n");
    LEVEL* level = Corridor();
    ASSERT_NE(level, nullptr);
    SCENE* scene = static_cast<SCENE*>(level->GetScene());
    ASSERT_NE(scene, nullptr);
    auto* walker = new PLAYER(scene, true);
    ASSERT_TRUE(scene->AddPlayer(walker));
    SCRIPT* script = walker->Restart(STRING("C.logo"));
    ASSERT_TRUE(script && script->Run(MainVMThread)) << RawOutput();
    walker->SetPosition(qzsPoint3f(10, 50, 50));
    qzsPoint3f at;
    walker->GetPosition(at);
    ASSERT_EQ(at, qzsPoint3f(10, 50, 50));

    LEVEL_ARGS route;
    route.values[0].SetProcessID(walker->GetProcess());
    Point(route, 1, 290, 50, 50);
    route.Number(2, 90.0f).Number(3, 0.0f).Number(4, 50.0f);
    ASSERT_TRUE(Row(level, "_CalcPlayerPath", route)) << RawOutput();
    EXPECT_TRUE(MainVMThread->result.GetBoolean());
    ASSERT_NE(walker->path, nullptr);
    ASSERT_GE(walker->path->points.size(), 2);
    EXPECT_EQ(walker->path->points[0]->position, qzsPoint3f(10, 50, 50));
    EXPECT_EQ(walker->path->points[walker->path->points.size() - 1]->position, qzsPoint3f(290, 50, 50));
    EXPECT_FLOAT_EQ(walker->path->length, 280.0f);

    // The nearest-zone form starts half the body's height above it.
    const float half = walker->GetBody()->GetHeight() * 0.5f;
    LEVEL_ARGS nearest;
    nearest.values[0].SetProcessID(walker->GetProcess());
    Point(nearest, 1, 290, 50, 50);
    ASSERT_TRUE(Row(level, "_CalcPlayerPathNearestZone", nearest)) << RawOutput();
    ASSERT_GE(walker->path->points.size(), 1);
    EXPECT_EQ(walker->path->points[0]->position, qzsPoint3f(10.0f, 50.0f, 50.0f + half));

    // With the doors out of the start zone closed there is no route: both
    // forms answer false.
    LEVEL_ARGS close;
    close.Text(0, "a").Text(1, "b");
    ASSERT_TRUE(Row(level, "_ClosePathFinderDoors", close));
    ASSERT_TRUE(Row(level, "_CalcPlayerPath", route)) << RawOutput();
    EXPECT_EQ(MainVMThread->result.type, TYPE_BOOLEAN);
    EXPECT_FALSE(MainVMThread->result.GetBoolean());
    ASSERT_EQ(walker->path->points.size(), 1);
    EXPECT_EQ(walker->path->points[0]->position, qzsPoint3f(10, 50, 50));
    ASSERT_TRUE(Row(level, "_CalcPlayerPathNearestZone", nearest)) << RawOutput();
    EXPECT_FALSE(MainVMThread->result.GetBoolean());
    ASSERT_TRUE(Row(level, "_OpenPathFinderDoors", close));

    // A process that is not a character of the scene; arguments of the
    // wrong kind fail with the result untouched.
    const struct {
        PROCESS_ID* process;
        bool goalIsList;
        bool answers;
        LINES printed;
    } cases[] = {
        {level->GetProcess(), true, false, LINES{"Player doesn't exist"}},
        {walker->GetProcess(), false, false, LINES{}},
    };
    for (const auto& c : cases) {
        LEVEL_ARGS args;
        args.values[0].SetProcessID(c.process);
        if (c.goalIsList)
            Point(args, 1, 290, 50, 50);
        else
            args.Number(1, 290.0f);
        args.Number(2, 0.0f).Number(3, 0.0f).Number(4, 50.0f);
        const size_t before = Output().size();
        EXPECT_EQ(Row(level, "_CalcPlayerPath", args), c.answers);
        EXPECT_EQ(OutputSince(before), c.printed);
    }
}

TEST_F(PathFindingLevelTest, RoutesOverALevelMeshRestOnTheGround)
{
    // A scene of the built-in world; its level's mesh file holds a ramp
    // rising 0.1 per unit along x as its static object.
    SCENE* world = MakeScene("W", nullptr);
    ASSERT_NE(world, nullptr);
    ASSERT_NE(dynamic_cast<PHYSIC_ZANT*>(world->GetPhysic()), nullptr);
    qztPtr<qzcScene> file(NewEngineScene());
    qzcObject* ground = AddObject(file.get(), "static");
    const QUAD ramp = {qzsPoint3f(-100, -200, -10), qzsPoint3f(500, -200, 50), qzsPoint3f(500, 300, 50),
                       qzsPoint3f(-100, 300, -10)};
    qztPtr<qzcMeshStream> mesh = QUAD_MESHES::QuadMesh({ramp});
    ground->SetMesh(mesh.get());
    SaveLevelFile("ramp.qz", file.get());
    WriteScript("R.logo", "_SetMesh \"ramp.qz\"\n");
    auto* level = new LEVEL(world);
    world->SetLevel(level);
    SCRIPT* program = level->Restart(STRING("R.logo"));
    ASSERT_TRUE(program && program->Run(MainVMThread)) << RawOutput();
    ASSERT_EQ(level->staticNodes.size(), 1);
    AddZone(level, "low", {0, 200, 0, 100, -50, 150});
    AddZone(level, "high", {150, 400, 0, 250, -60, 160});
    AddPath(level, "walk");
    for (const char* name : {"low", "high"}) {
        LEVEL_ARGS zone;
        zone.Text(0, name);
        ASSERT_TRUE(Row(level, "_AddZoneToPathFinder", zone));
    }
    LEVEL_ARGS none;
    ASSERT_TRUE(Row(level, "_PrecalcPathFinder", none));
    LEVEL_ARGS route;
    route.Text(0, "walk");
    Point(route, 1, 20, 50, 100);
    Point(route, 2, 350, 220, 100);
    ASSERT_TRUE(Row(level, "_CalcPath", route));
    ASSERT_TRUE(MainVMThread->result.GetBoolean());
    PATH* walk = level->FindPath(STRING("walk"));
    ASSERT_GE(walk->points.size(), 3);
    // A sphere of radius 5 dropped onto the ramp z = 0.1 x stops with its
    // centre 5 / cos(slope) above the ramp under it.
    const double rest = 5.0 * std::sqrt(1.0 + 0.1 * 0.1);
    for (int32_t i = 0; i < walk->points.size(); ++i) {
        const qzsPoint3f& p = walk->points[i]->position;
        EXPECT_NEAR(p.z, 0.1 * p.x + rest, 0.01) << i;
    }
    EXPECT_NEAR(walk->points[0]->position.x, 20.0f, 1e-3);
    EXPECT_NEAR(walk->points[walk->points.size() - 1]->position.y, 220.0f, 1e-3);
}

} // namespace
