// A character's route through the level's waypoint networks: the "Scene"
// rows that fill, name, lock and hand out a character's path, and the
// "Level" rows that forward to the route rows, on a scene running the
// built-in physics world. Each expected route is worked out here from the
// network's waypoints and the chain of waypoints it must follow: the start,
// the start projected on the first leg of the chain, the waypoints between,
// the end projected on the last leg, the end; first legs are compared from
// those projections. Each row's argument checks and messages run as a
// table of calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "runtime/level/level.h"
#include "runtime/navigation/level_item_classes.h"
#include "runtime/level/level_natives.h"
#include "runtime/navigation/level_items.h"
#include "runtime/navigation/pathway.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/script_lock.h"
#include "tests/runtime/scene/character/character_natives_call.h"
#include "tests/runtime/scene/picking_fixture.h"

namespace {

using Lines = std::vector<std::string>;
using POINTS = std::vector<qzsPoint3f>;
const Lines kNoPlayerForRoute = {"Player doesn't exist!!!`"};
const Lines kNoPlayerForName = {"Player doesn't exist !!!"};
constexpr float kRadius = 10.0f;

// A network: its waypoints and its links, each followed both ways.
struct NETWORK {
    POINTS points;
    std::vector<std::pair<uint16_t, uint16_t>> links;
};

// p projected on the segment from a to b, clamped to it, in double
// precision.
qzsPoint3f Project(const qzsPoint3f& p, const qzsPoint3f& a, const qzsPoint3f& b)
{
    const double ab[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
    const double ap[3] = {double(p.x) - a.x, double(p.y) - a.y, double(p.z) - a.z};
    const double length2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    double t = length2 > 0.0 ? (ap[0] * ab[0] + ap[1] * ab[1] + ap[2] * ab[2]) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return qzsPoint3f(float(a.x + t * ab[0]), float(a.y + t * ab[1]), float(a.z + t * ab[2]));
}

// The route from start to end along the chain of waypoint indices (the
// entry first, the exit last).
POINTS Route(const NETWORK& net, const std::vector<int>& chain, const qzsPoint3f& start, const qzsPoint3f& end)
{
    const auto at = [&](size_t i) { return net.points[size_t(chain[i])]; };
    const size_t n = chain.size();
    POINTS route = {start, Project(start, at(0), at(1))};
    for (size_t i = 1; i + 1 < n; ++i)
        route.push_back(at(i));
    route.push_back(Project(end, at(n - 1), at(n - 2)));
    route.push_back(end);
    return route;
}

double FirstLeg(const POINTS& route)
{
    const qzsPoint3f d = route[1] - route[0];
    return std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
}

// The list [x y z] as a row's argument.
void SetPointList(SCENE_ARGS& args, int i, const std::vector<float>& numbers)
{
    args.values[i].Clear();
    args.values[i].Reset(TYPE_LIST);
    for (float v : numbers) {
        SCRIPT_VALUE item;
        item.SetFloat(v);
        args.values[i].GetList()->AddLast(item);
    }
}

class SceneRouteNativesTest : public PickingTest {
protected:
    void SetUp() override
    {
        PickingTest::SetUp();
        if (HasFatalFailure())
            return;
        character = AddCharacter(P3(0.0f, 0.0f, 0.0f));
        ASSERT_NE(character->GetBody(), nullptr);
        character->GetBody()->GetWorldCentre(&start);
        end = start + qzsPoint3f(1000.0f, 0.0f, 0.0f);
    }

    // The point at the offset from the character's centre.
    qzsPoint3f At(float x, float y, float z = 0.0f) const { return start + qzsPoint3f(x, y, z); }

    // A new network of the level made by its row, with the waypoints and
    // links, precalculated.
    void AddNetwork(LEVEL* owner, const char* name, const NETWORK& net)
    {
        SCENE_ARGS args;
        args.Text(0, name).Number(1, 100.0f).Number(2, kRadius).Number(3, 0.0f);
        ASSERT_TRUE(CallTableRow(LevelNatives, owner, "_CreatePathway", args.values));
        PATHWAY& made = *owner->pathways.back();
        for (const qzsPoint3f& p : net.points)
            made.AddWaypoint(p);
        for (const auto& link : net.links) {
            made.AddEdge(link.first, link.second);
            made.AddEdge(link.second, link.first);
        }
        owner->pathways.back()->PrecalcRoutes();
        EXPECT_TRUE(owner->pathways.back()->IsLocked());
    }

    // The route row for the character (or another process) towards the
    // target: the row's answer; `filled` gets the boolean result.
    bool FindRoute(const char* row, const qzsPoint3f& target, bool& filled, PROCESS_ID* who = nullptr)
    {
        SCENE_ARGS args;
        args.Process(0, who ? who : character->GetProcess());
        SetPointList(args, 1, {target.x, target.y, target.z});
        MainVMThread->result.Clear();
        const bool answer = CallScene(scene, row, args.values);
        filled = MainVMThread->result.type == TYPE_BOOLEAN && MainVMThread->result.GetBoolean();
        EXPECT_TRUE(!answer || MainVMThread->result.type == TYPE_BOOLEAN) << row;
        return answer;
    }

    bool Lock(bool on)
    {
        SCENE_ARGS args;
        args.Process(0, character->GetProcess()).Boolean(1, on);
        return CallScene(scene, "_LockPlayerPath", args.values);
    }

    static POINTS PathPoints(const PLAYER& who)
    {
        POINTS out;
        for (int32_t i = 0; i < who.path->points.size(); ++i)
            out.push_back(who.path->points[i]->position);
        return out;
    }

    static void ExpectRoute(const POINTS& got, const POINTS& want)
    {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_LT((got[i] - want[i]).norm(), 1e-2f) << "point " << i;
    }

    // The route row with the level's networks in their order and then
    // reversed: each time the path holds the winner's route.
    void ExpectWinnerBothWays(const POINTS& winner)
    {
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass);
            bool filled = false;
            ASSERT_TRUE(FindRoute("_FindPlayerPath", end, filled));
            EXPECT_TRUE(filled);
            ExpectRoute(PathPoints(*character), winner);
            std::reverse(level->pathways.begin(), level->pathways.end());
        }
    }

    PLAYER* character = nullptr;
    qzsPoint3f start;
    qzsPoint3f end;
};

} // namespace

// Of two networks that both find a route, the one whose route has the
// shorter first leg fills the path, whichever comes first in the level's
// list.
TEST_F(SceneRouteNativesTest, TheShorterFirstLegFillsThePath)
{
    const NETWORK near = {{At(60, 15), At(500, -300), At(940, 15)}, {{0, 1}, {1, 2}}};
    const NETWORK far = {{At(60, 45), At(500, 300), At(940, 45)}, {{0, 1}, {1, 2}}};
    AddNetwork(level, "far", far);
    AddNetwork(level, "near", near);
    const POINTS nearRoute = Route(near, {0, 1, 2}, start, end);
    const POINTS farRoute = Route(far, {0, 1, 2}, start, end);
    ASSERT_LT(FirstLeg(nearRoute), FirstLeg(farRoute));
    ExpectWinnerBothWays(nearRoute);
}

// With equal first legs the earlier network of the list keeps the path.
TEST_F(SceneRouteNativesTest, EqualFirstLegsKeepTheEarlierNetwork)
{
    const NETWORK straight = {{At(60, 30), At(500, 300), At(940, 30)}, {{0, 1}, {1, 2}}};
    const NETWORK detour = {{At(60, 30), At(500, 300), At(700, 500), At(940, 30)}, {{0, 1}, {1, 2}, {2, 3}}};
    AddNetwork(level, "straight", straight);
    AddNetwork(level, "detour", detour);
    const POINTS straightRoute = Route(straight, {0, 1, 2}, start, end);
    const POINTS detourRoute = Route(detour, {0, 1, 2, 3}, start, end);
    ASSERT_EQ(FirstLeg(straightRoute), FirstLeg(detourRoute));
    ASSERT_NE(straightRoute.size(), detourRoute.size());
    bool filled = false;
    ASSERT_TRUE(FindRoute("_FindPlayerPath", end, filled));
    EXPECT_TRUE(filled);
    ExpectRoute(PathPoints(*character), straightRoute);
    std::reverse(level->pathways.begin(), level->pathways.end());
    ASSERT_TRUE(FindRoute("_FindPlayerPath", end, filled));
    EXPECT_TRUE(filled);
    ExpectRoute(PathPoints(*character), detourRoute);
}

// A network without a route between its entry and its exit answers false
// and leaves the points the path had; so does a scene without a level.
TEST_F(SceneRouteNativesTest, NoRouteLeavesThePreviousPoints)
{
    const NETWORK chain = {{At(60, 15), At(500, -300), At(940, 15)}, {{0, 1}, {1, 2}}};
    const NETWORK apart = {{At(20, 5), At(980, 5)}, {}};
    AddNetwork(level, "chain", chain);
    bool filled = false;
    ASSERT_TRUE(FindRoute("_FindPlayerPathNoCast", end, filled));
    ASSERT_TRUE(filled);
    const POINTS before = PathPoints(*character);
    ExpectRoute(before, Route(chain, {0, 1, 2}, start, end));

    SCENE_ARGS remove;
    remove.Text(0, "chain");
    ASSERT_TRUE(CallTableRow(LevelNatives, level, "_RemovePathway", remove.values));
    AddNetwork(level, "apart", apart);
    ASSERT_EQ(level->pathways.size(), 1u);
    for (const char* row : {"_FindPlayerPath", "_FindPlayerPathNoCast"}) {
        SCOPED_TRACE(row);
        filled = true;
        EXPECT_TRUE(FindRoute(row, end, filled));
        EXPECT_FALSE(filled);
        ExpectRoute(PathPoints(*character), before);
    }

    SCENE_ARGS none;
    ASSERT_TRUE(CallScene(scene, "_RemoveLevel", none.values));
    FlushDeletedObjects();
    ASSERT_EQ(scene->GetLevel(), nullptr);
    level = nullptr;
    filled = true;
    EXPECT_TRUE(FindRoute("_FindPlayerPath", end, filled));
    EXPECT_FALSE(filled);
    ExpectRoute(PathPoints(*character), before);
}

// A locked path is left alone; unlocked, the same call fills it.
TEST_F(SceneRouteNativesTest, ALockedPathIsUntouchedUntilUnlocked)
{
    const NETWORK chain = {{At(60, 15), At(500, -300), At(940, 15)}, {{0, 1}, {1, 2}}};
    AddNetwork(level, "chain", chain);
    ASSERT_TRUE(Lock(true));
    EXPECT_EQ(character->isPathLocked, 1);
    for (const char* row : {"_FindPlayerPath", "_FindPlayerPathNoCast"}) {
        bool filled = true;
        EXPECT_TRUE(FindRoute(row, end, filled)) << row;
        EXPECT_FALSE(filled) << row;
        EXPECT_TRUE(PathPoints(*character).empty()) << row;
    }
    ASSERT_TRUE(Lock(false));
    EXPECT_EQ(character->isPathLocked, 0);
    bool filled = false;
    EXPECT_TRUE(FindRoute("_FindPlayerPath", end, filled));
    EXPECT_TRUE(filled);
    ExpectRoute(PathPoints(*character), Route(chain, {0, 1, 2}, start, end));
}

// A wall of the level's physics world hides the nearest waypoint from the
// character: with visibility casts the route enters the network at the
// next one, without them it enters through the wall.
TEST_F(SceneRouteNativesTest, VisibilityCastsStopAtAWallThatNoCastGoesThrough)
{
    const qzsPoint3f wall[4] = {At(-30, 50, -50), At(30, 50, -50), At(30, 50, 50), At(-30, 50, 50)};
    AddStaticQuad(wall);
    const NETWORK net = {{At(0, 100), At(150, -10), At(940, 10)}, {{0, 2}, {1, 2}}};
    AddNetwork(level, "hall", net);
    bool filled = false;
    ASSERT_TRUE(FindRoute("_FindPlayerPath", end, filled));
    EXPECT_TRUE(filled);
    ExpectRoute(PathPoints(*character), Route(net, {1, 2}, start, end));
    ASSERT_TRUE(FindRoute("_FindPlayerPathNoCast", end, filled));
    EXPECT_TRUE(filled);
    ExpectRoute(PathPoints(*character), Route(net, {0, 2}, start, end));
    // The points are the path's own: a collection keeps them.
    {
        SCRIPT_LOCKED locked;
        GetMemoryManager()->Collect();
    }
    ExpectRoute(PathPoints(*character), Route(net, {0, 2}, start, end));
}

// `_GetPlayerPath` answers the character's own "Path" object, the same on
// every call and after its points changed.
TEST_F(SceneRouteNativesTest, GetPlayerPathAnswersTheCharactersPath)
{
    SCENE_ARGS args;
    args.Process(0, character->GetProcess());
    ASSERT_TRUE(CallScene(scene, "_GetPlayerPath", args.values));
    ASSERT_EQ(MainVMThread->result.type, TYPE_OBJECT);
    NATIVE_OBJECT* first = MainVMThread->result.GetObject();
    EXPECT_EQ(first, character->path);
    EXPECT_EQ(first->GetClassRegistration(), &PathRegistration);
    ASSERT_TRUE(CallScene(scene, "_GetPlayerPath", args.values));
    EXPECT_EQ(MainVMThread->result.GetObject(), first);

    AddNetwork(level, "chain", {{At(60, 15), At(500, -300), At(940, 15)}, {{0, 1}, {1, 2}}});
    bool filled = false;
    ASSERT_TRUE(FindRoute("_FindPlayerPath", end, filled));
    ASSERT_TRUE(CallScene(scene, "_GetPlayerPath", args.values));
    ASSERT_EQ(MainVMThread->result.type, TYPE_OBJECT);
    EXPECT_EQ(MainVMThread->result.GetObject(), character->path);
    EXPECT_EQ(static_cast<PATH*>(MainVMThread->result.GetObject())->points.size(), 5);
}

// Each row's argument checks, messages and effects, in order.
TEST_F(SceneRouteNativesTest, EachRowChecksItsArgumentsAndNamesAMissingCharacter)
{
    PROCESS_ID* who = character->GetProcess();
    PROCESS_ID* stranger = scene->GetProcess();
    const auto pathId = [](const char* text) {
        return [=](PLAYER& p) { EXPECT_TRUE(p.pathId.EqualsText(text)) << text; };
    };
    const auto locked = [](uint8_t on) { return [=](PLAYER& p) { EXPECT_EQ(p.isPathLocked, on); }; };
    // A route row's arguments: the process and a target list.
    const auto towards = [](PROCESS_ID* process, std::vector<float> numbers) {
        return [=](SCENE_ARGS& a) {
            a.Process(0, process);
            SetPointList(a, 1, numbers);
        };
    };
    const auto noPoints = [](PLAYER& p) { EXPECT_EQ(p.path->points.size(), 0); };
    const CALL_CASE<PLAYER> cases[] = {
        {"_SetPlayerPath", [&](SCENE_ARGS& a) { a.Process(0, who).Text(1, "guard"); }, true, {}, pathId("guard")},
        {"_SetPlayerPath", [&](SCENE_ARGS& a) { a.Process(0, who).Integer(1, 3); }, false, {}, pathId("guard")},
        {"_SetPlayerPath", [&](SCENE_ARGS& a) { a.Process(0, who).Number(1, -1.5f); }, false, {}, pathId("guard")},
        {"_SetPlayerPath", [&](SCENE_ARGS& a) { a.Process(0, who).Boolean(1, true); }, false, {}, pathId("guard")},
        {"_SetPlayerPath", [&](SCENE_ARGS& a) { a.Process(0, who).Integer(1, -1); }, true, {}, pathId("")},
        {"_SetPlayerPath", [&](SCENE_ARGS& a) { a.Process(0, who).Text(1, "patrol"); }, true, {}, pathId("patrol")},
        {"_SetPlayerPath", [&](SCENE_ARGS& a) { a.Process(0, who).Number(1, -1.0f); }, true, {}, pathId("")},
        {"_SetPlayerPath", [&](SCENE_ARGS& a) { a.Process(0, stranger).Text(1, "x"); }, false, kNoPlayerForName,
         pathId("")},
        {"_SetPlayerPath", [&](SCENE_ARGS& a) { a.Text(0, "who").Text(1, "x"); }, false, {}, pathId("")},
        {"_LockPlayerPath", [&](SCENE_ARGS& a) { a.Process(0, who).Boolean(1, true); }, true, {}, locked(1)},
        {"_LockPlayerPath", [&](SCENE_ARGS& a) { a.Process(0, who).Integer(1, 0); }, false, {}, locked(1)},
        {"_LockPlayerPath", [&](SCENE_ARGS& a) { a.Process(0, who).Boolean(1, false); }, true, {}, locked(0)},
        {"_LockPlayerPath", [&](SCENE_ARGS& a) { a.Process(0, stranger).Boolean(1, true); }, false,
         kNoPlayerForName, locked(0)},
        {"_LockPlayerPath", [&](SCENE_ARGS& a) { a.Process(0, stranger).Integer(1, 1); }, false, {}, locked(0)},
        {"_LockPlayerPath", [&](SCENE_ARGS& a) { a.Integer(0, 1).Boolean(1, true); }, false, {}, locked(0)},
        {"_FindPlayerPath", towards(who, {1, 2}), false, {}, noPoints},
        {"_FindPlayerPath", [&](SCENE_ARGS& a) { a.Process(0, who).Number(1, 5.0f); }, false, {}, noPoints},
        {"_FindPlayerPath", towards(stranger, {1, 2, 3}), false, kNoPlayerForRoute, noPoints},
        {"_FindPlayerPath", towards(stranger, {1, 2}), false, {}, noPoints},
        {"_FindPlayerPath", [&](SCENE_ARGS& a) { a.Integer(0, 7); SetPointList(a, 1, {1, 2, 3}); }, false, {},
         noPoints},
        // No network in the level: success, no route.
        {"_FindPlayerPath", towards(who, {1, 2, 3}), true, {}, noPoints},
        {"_FindPlayerPathNoCast", towards(who, {1, 2}), false, {}, noPoints},
        {"_FindPlayerPathNoCast", towards(stranger, {1, 2, 3}), false, kNoPlayerForRoute, noPoints},
        {"_FindPlayerPathNoCast", [&](SCENE_ARGS& a) { a.Text(0, "who"); SetPointList(a, 1, {1, 2, 3}); }, false,
         {}, noPoints},
        {"_FindPlayerPathNoCast", towards(who, {1, 2, 3, 4}), true, {}, noPoints},
        {"_GetPlayerPath", [&](SCENE_ARGS& a) { a.Process(0, stranger); }, false, {}, nullptr},
        {"_GetPlayerPath", [&](SCENE_ARGS& a) { a.Integer(0, 0); }, false, {}, nullptr},
    };
    RunCallCases(
        cases, *character, [this](const char* row, SCENE_ARGS& args) { return CallScene(scene, row, args.values); },
        [this] { return Output().size(); }, [this](size_t before) { return OutputSince(before); });
}

// The Level rows `_FindPlayerPath` and `_FindPlayerPathNoCast` from a level
// script, on a character the script makes: each prints what the Scene row
// answers (true: a route was found), and the path holds the last route; a
// missing character gets the Scene row's message through the level.
TEST_F(SceneRouteNativesTest, TheLevelRowsForwardToTheScene)
{
    const qzsPoint3f wall[4] = {P3(-30, 50, -400), P3(30, 50, -400), P3(30, 50, 400), P3(-30, 50, 400)};
    AddStaticQuad(wall);
    const NETWORK net = {{P3(0, 100, 0), P3(150, -10, 0), P3(940, 10, 0)}, {{0, 2}, {1, 2}}};
    WriteScript("walker.logo", "\n");
    WriteScript("L.logo",
                "set p _CreatePlayer \"Ann\" \"walker.logo\" true\n"
                "set a _FindPlayerPathNoCast p [1000.0 0.0 0.0]\n"
                "_Print a\n"
                "set b _FindPlayerPath p [1000.0 0.0 0.0]\n"
                "_Print b\n"
                "_Print true\n"
                "_Print \"level done\"\n");
    auto* owner = new LEVEL(scene);
    scene->SetLevel(owner);
    level = owner;
    SCRIPT* program = owner->Restart(STRING("L.logo"));
    ASSERT_NE(program, nullptr);
    AddNetwork(owner, "hall", net);
    const size_t before = Output().size();
    ASSERT_TRUE(program->Run(MainVMThread)) << RawOutput();
    const Lines out = OutputSince(before);
    ASSERT_EQ(out.size(), 4u) << RawOutput();
    EXPECT_EQ(out[0], out[2]);
    EXPECT_EQ(out[1], out[2]);
    EXPECT_EQ(out[3], "level done");
    auto* ann = dynamic_cast<PLAYER*>(scene->characters.back());
    ASSERT_NE(ann, nullptr);
    qzsPoint3f from;
    ann->GetBody()->GetWorldCentre(&from);
    // The last call casts: the wall hides the nearest waypoint.
    ExpectRoute(PathPoints(*ann), Route(net, {1, 2}, from, P3(1000, 0, 0)));

    NATIVE_CALL_MARK mark(*owner);
    SCENE_ARGS args;
    args.Process(0, scene->GetProcess());
    SetPointList(args, 1, {1, 2, 3});
    for (NATIVE_FN row : {level_natives::FindPlayerPath, level_natives::FindPlayerPathNoCast}) {
        const size_t missing = Output().size();
        EXPECT_FALSE(row(args.values, MainVMThread, owner));
        EXPECT_EQ(OutputSince(missing), kNoPlayerForRoute);
    }
}
