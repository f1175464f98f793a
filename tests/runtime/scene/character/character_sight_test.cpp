// Lines of sight (`_IsVisible`) and sphere casts (`_SphereCast`) through
// the scene's world, over a static mesh of quads (a floor and a wall) and
// a colliding zone, against a brute-force sweep of the same triangles
// worked out here in double precision: the first time the distance from
// the moving centre to a triangle falls to the radius, by sampling and
// bisection. Lines of sight leave zones out; sphere casts take them in.
#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "runtime/navigation/level_items.h"
#include "runtime/physics/physic.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/physics/double_geometry.h"
#include "tests/runtime/physics/physic_world_fixture.h"
#include "tests/runtime/scene/character/character_fixture.h"
#include "tests/runtime/scene/character/character_natives_call.h"

namespace {

using reference::D3;
constexpr double kSightPi = 3.14159;  // the line of sight's own pi

struct TRIANGLE {
    D3 a, b, c;
};

// Both triangles of each quad, as the stream mesh cuts them.
void AddTriangles(const QUAD& q, std::vector<TRIANGLE>& out)
{
    out.push_back({D3(q[0]), D3(q[1]), D3(q[2])});
    out.push_back({D3(q[0]), D3(q[2]), D3(q[3])});
}

// The travel along `move` of a sphere from `from` before it first touches
// one of the triangles, or a negative number when it touches none.
double BruteSweep(const std::vector<TRIANGLE>& triangles, const D3& from, const D3& move, double radius)
{
    double best = -1.0;
    for (const TRIANGLE& t : triangles) {
        auto gap = [&](double s) {
            const D3 centre = from + move * s;
            return reference::Length(centre - reference::ClosestOnTriangle(centre, t.a, t.b, t.c)) - radius;
        };
        double at = 0.0, smallest = 0.0;
        if (reference::FirstContact(gap, at, smallest) && (best < 0.0 || at < best))
            best = at;
    }
    return best < 0.0 ? -1.0 : best * reference::Length(move);
}

class CharacterSightTest : public CharacterTest {
protected:
    static constexpr float kZoneHeight = 100.0f;

    void SetUp() override
    {
        CharacterTest::SetUp();
        own = MakeSkinned();
        other = MakeSkinned();
        ASSERT_NE(own, nullptr);
        ASSERT_NE(other, nullptr);
        const QUAD floor = {qzsPoint3f(-1000, -1000, 0), qzsPoint3f(1000, -1000, 0), qzsPoint3f(1000, 1000, 0),
                            qzsPoint3f(-1000, 1000, 0)};
        // Facing +y, across y = -300 for x in [-100, 100].
        const QUAD wall = {qzsPoint3f(100, -300, 0), qzsPoint3f(-100, -300, 0), qzsPoint3f(-100, -300, 1000),
                           qzsPoint3f(100, -300, 1000)};
        qztPtr<qzcMeshStream> mesh = QuadStreamMesh({floor, wall});
        scene->GetPhysic()->AddStaticMesh(mesh.get(), nullptr, false);
        AddTriangles(floor, statics);
        AddTriangles(wall, statics);
        // A colliding zone: a square of half side 50 about (500, 500) at
        // height 100, facing up.
        const QUAD square = {qzsPoint3f(450.0f, 450.0f, kZoneHeight), qzsPoint3f(550.0f, 450.0f, kZoneHeight),
                             qzsPoint3f(550.0f, 550.0f, kZoneHeight), qzsPoint3f(450.0f, 550.0f, kZoneHeight)};
        zone = new (::operator new(sizeof(ZONE))) ZONE();
        for (const qzsPoint3f& p : square)
            ASSERT_TRUE(zone->AddPoint(p));
        zone->SetDepth(10.0f);
        zone->userId = 4;
        ASSERT_TRUE(zone->JoinWorld(scene->GetPhysic()));
        AddTriangles(square, zoneTriangles);
    }
    void TearDown() override
    {
        if (zone) {
            zone->LeaveWorld();
            zone->~ZONE();
            ::operator delete(zone);
        }
        CharacterTest::TearDown();
    }
    static void SetPointList(SCRIPT_VALUE& list, const D3& p)
    {
        list.Clear();
        list.Reset(TYPE_LIST);
        for (int i = 0; i < 3; ++i) {
            SCRIPT_VALUE item;
            item.SetFloat(float(p[i]));
            list.GetList()->AddLast(item);
        }
    }

    PLAYER* own = nullptr;
    PLAYER* other = nullptr;
    ZONE* zone = nullptr;
    std::vector<TRIANGLE> statics;
    std::vector<TRIANGLE> zoneTriangles;
};

TEST_F(CharacterSightTest, SphereCastsStopWhereTheBruteForceSweepStops)
{
    std::vector<TRIANGLE> all = statics;
    all.insert(all.end(), zoneTriangles.begin(), zoneTriangles.end());
    struct CASE {
        const char* name;
        D3 origin, move;
        double radius;
    };
    const CASE cases[] = {
        {"onto the floor", D3(0, 0, 500), D3(0, 0, -1000), 20},
        {"onto the zone", D3(500, 500, 500), D3(0, 0, -1000), 10},
        {"by the zone's edge", D3(556, 500, 500), D3(0, 0, -1000), 10},
        {"slanting onto the floor", D3(-200, 100, 300), D3(300, 200, -600), 15},
        {"into the wall", D3(0, 0, 200), D3(0, -1000, 0), 5},
        {"by the wall's end", D3(104, 0, 200), D3(0, -1000, 0), 5},
        {"short of the floor", D3(0, 0, 500), D3(0, 0, -100), 20},
        {"upwards", D3(0, 0, 500), D3(0, 0, 1000), 20},
        {"off the floor", D3(2000, 0, 500), D3(0, 0, -1000), 20},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        const double expected = BruteSweep(all, c.origin, c.move, c.radius);
        SCENE_ARGS a;
        SetPointList(a.values[0], c.origin);
        SetPointList(a.values[1], c.move);
        a.Number(2, float(c.radius));
        MainVMThread->result.SetInteger(-1);
        ASSERT_TRUE(CallCharacter(own, "_SphereCast", a.values));
        if (expected < 0.0) {
            EXPECT_EQ(MainVMThread->result.type, TYPE_NIL);
        } else {
            ASSERT_TRUE(MainVMThread->result.IsNumber());
            EXPECT_NEAR(MainVMThread->result.AsFloat(), expected, 0.05);
        }
    }
    SCENE_ARGS wrong;
    SetPointList(wrong.values[0], D3(0, 0, 0));
    wrong.Number(1, 3.0f).Number(2, 1.0f);
    EXPECT_FALSE(CallCharacter(own, "_SphereCast", wrong.values));
}

// The own character at the origin facing -y (heading 0); the other at
// places in front, behind, beyond the wall and beyond the zone.
TEST_F(CharacterSightTest, LinesOfSightAnswerAsTheFieldAndTheSweepsSay)
{
    own->SetPosition(qzsPoint3f(0.0f, 0.0f, 0.0f));
    own->SetOrientation(0.0f);
    const double ownHeight = own->GetBody()->GetHeight();
    const double otherHeight = other->GetBody()->GetHeight();
    // The zone lies across the line to (1000, 1000) at the sight height.
    struct CASE {
        const char* name;
        D3 at;
        double fov;
    };
    const CASE cases[] = {
        {"in front, open", D3(0, -200, 0), 90},
        {"behind, open", D3(0, 600, 0), 90},
        {"in front, beyond the wall", D3(0, -600, 0), 90},
        {"beside the wall", D3(400, -600, 0), 90},
        {"beside the wall, narrow view", D3(400, -600, 0), 20},
        {"to the side", D3(-600, -100, 0), 90},
        {"at the edge of the view", D3(-600, -1, 0), 179},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        other->SetPosition(reference::ToFloat(c.at));
        // The rule: the forward (sin 0, -cos 0) against the direction, then
        // a sweep of radius 1 either way between the two sight points.
        const D3 d = c.at;
        const bool inView = -d.y >= std::cos(c.fov * kSightPi / 180.0) * reference::Length(d);
        const D3 a = c.at + D3(0, 0, otherHeight), b = D3(0, 0, ownHeight);
        const bool open = BruteSweep(statics, a, b - a, 1.0) < 0.0 && BruteSweep(statics, b, a - b, 1.0) < 0.0;
        SCENE_ARGS args;
        args.Process(0, other->GetProcess()).Number(1, float(c.fov));
        ASSERT_TRUE(CallCharacter(own, "_IsVisible", args.values));
        EXPECT_EQ(MainVMThread->result.GetBoolean(), inView && open);
    }
    // The zone does not block a line of sight: a line passing through it
    // at the sight height.
    own->SetPosition(qzsPoint3f(500.0f, 700.0f, float(kZoneHeight - ownHeight)));
    other->SetPosition(qzsPoint3f(500.0f, 300.0f, float(kZoneHeight - otherHeight)));
    SCENE_ARGS through;
    through.Process(0, other->GetProcess()).Number(1, 90.0f);
    ASSERT_TRUE(CallCharacter(own, "_IsVisible", through.values));
    EXPECT_TRUE(MainVMThread->result.GetBoolean());
    // Out of the world, or not a character: false.
    other->SetPosition(qzsPoint3f(500.0f, 600.0f, 0.0f));
    own->SetPosition(qzsPoint3f(500.0f, 700.0f, 0.0f));
    ASSERT_TRUE(CallCharacter(own, "_IsVisible", through.values));
    EXPECT_TRUE(MainVMThread->result.GetBoolean());
    ASSERT_TRUE(other->SetPhysicActive(false));
    ASSERT_TRUE(CallCharacter(own, "_IsVisible", through.values));
    EXPECT_FALSE(MainVMThread->result.GetBoolean());
    SCENE_ARGS stranger;
    stranger.Process(0, scene->GetProcess()).Number(1, 90.0f);
    ASSERT_TRUE(CallCharacter(own, "_IsVisible", stranger.values));
    EXPECT_FALSE(MainVMThread->result.GetBoolean());
    SCENE_ARGS wrong;
    wrong.Process(0, other->GetProcess()).Text(1, "90");
    EXPECT_FALSE(CallCharacter(own, "_IsVisible", wrong.values));
}

} // namespace
