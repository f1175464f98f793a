// The zone's own rows called as the machine calls them: points, depth,
// centres, moves, flags, user data, the sphere cast, event functions of
// the wrong kind, and `_Collide` with the scene's physics world, through
// which a zone joins the world, leaves it when told, when it goes and when
// the collector drops it, and follows it when the collector moves it.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/navigation/level_item_classes.h"
#include "runtime/services/values/value_classes.h"
#include "runtime/navigation/level_items.h"
#include "runtime/physics/physic_recorder.h"
#include "runtime/script/memory/arena.h"
#include "tests/runtime/level/level_fixture.h"
#include "tests/runtime/level/level_natives_call.h"

namespace {

bool CallZone(ZONE* zone, const char* name, SCRIPT_VALUE* arguments)
{
    for (const NATIVE_ROW* row = ZoneNatives; row->name; ++row)
        if (std::strcmp(row->name, name) == 0) {
            NATIVE_CALL_MARK mark(*zone);
            return row->function(arguments, MainVMThread, zone);
        }
    ADD_FAILURE() << "no row " << name;
    return false;
}

class ZoneNativesTest : public LevelTest {
protected:
    void TearDown() override
    {
        for (ZONE* zone : held)
            UnregisterDisplayable(zone);
        held.clear();
        MainVMThread->result.Clear();
        GetMemoryManager()->Collect();
        LevelTest::TearDown();
    }
    // A zone of the scene, kept alive by the displayable registry.
    ZONE* NewZone()
    {
        auto* zone = static_cast<ZONE*>(ZONE::Create());
        zone->SetScene(scene);
        RegisterDisplayable(zone);
        held.push_back(zone);
        return zone;
    }
    void AddSquare(ZONE* zone, float half, float z)
    {
        const float corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
        for (const auto& c : corners) {
            LEVEL_ARGS at;
            at.Number(0, c[0]).Number(1, c[1]).Number(2, z);
            ASSERT_TRUE(CallZone(zone, "_AddPoint", at.values));
        }
    }
    PHYSIC_RECORDER& World() { return static_cast<PHYSIC_RECORDER&>(*scene->GetPhysic()); }

    std::vector<ZONE*> held;
};

} // namespace

TEST_F(ZoneNativesTest, PointsDepthCentresAndMoves)
{
    ZONE* zone = NewZone();
    LEVEL_ARGS none;
    // Without points both centres are the origin.
    ASSERT_TRUE(CallZone(zone, "_GetCenter", none.values));
    EXPECT_EQ(ResultNumbers(), (std::vector<float>{0, 0, 0}));
    ASSERT_TRUE(CallZone(zone, "_GetBarycenter", none.values));
    EXPECT_EQ(ResultNumbers(), (std::vector<float>{0, 0, 0}));

    AddSquare(zone, 50, 10);
    EXPECT_EQ(zone->points.size(), 4);
    EXPECT_EQ(zone->planes.size(), 6);
    // A point off the polygon's plane is dropped, and the row still succeeds.
    LEVEL_ARGS off;
    off.Number(0, 0).Number(1, 70).Number(2, 11);
    EXPECT_TRUE(CallZone(zone, "_AddPoint", off.values));
    EXPECT_EQ(zone->points.size(), 4);

    LEVEL_ARGS depth;
    depth.Number(0, 40);
    ASSERT_TRUE(CallZone(zone, "_SetDepth", depth.values));
    ASSERT_TRUE(CallZone(zone, "_GetCenter", none.values));
    EXPECT_EQ(ResultNumbers(), (std::vector<float>{0, 0, 10}));
    ASSERT_TRUE(CallZone(zone, "_GetBarycenter", none.values));
    EXPECT_EQ(ResultNumbers(), (std::vector<float>{0, 0, 30}));
    for (float low : {0.0f, -5.0f, 0.05f}) {
        LEVEL_ARGS thin;
        thin.Number(0, low);
        ASSERT_TRUE(CallZone(zone, "_SetDepth", thin.values));
        EXPECT_EQ(zone->depth, 0.1f) << low;
    }

    // Moves mark the faces and the display stale.
    zone->dirty = 0, zone->displayDirty = 0;
    LEVEL_ARGS by;
    by.Number(0, 5).Number(1, -5).Number(2, 1);
    ASSERT_TRUE(CallZone(zone, "_Translate", by.values));
    EXPECT_EQ(zone->points[0], qzsPoint3f(-45.0f, -55.0f, 11.0f));
    EXPECT_EQ(zone->dirty, 1);
    EXPECT_EQ(zone->displayDirty, 1);
    zone->dirty = 0, zone->displayDirty = 0;
    // A half turn about z around the centre (5, -5, 11).
    LEVEL_ARGS turn;
    turn.Number(0, 3.14159265f).Number(1, 0);
    ASSERT_TRUE(CallZone(zone, "_Rotate", turn.values));
    EXPECT_NEAR(zone->points[0].x, 55.0f, 1e-3);
    EXPECT_NEAR(zone->points[0].y, 45.0f, 1e-3);
    EXPECT_NEAR(zone->points[0].z, 11.0f, 1e-3);
    EXPECT_EQ(zone->dirty, 1);
    EXPECT_EQ(zone->displayDirty, 1);

    LEVEL_ARGS corner;
    corner.Number(0, zone->points[1].x).Number(1, zone->points[1].y).Number(2, zone->points[1].z);
    ASSERT_TRUE(CallZone(zone, "_RemovePoint", corner.values));
    EXPECT_EQ(zone->points.size(), 3);
    EXPECT_EQ(zone->planes.size(), 5);
    ASSERT_TRUE(CallZone(zone, "_RemovePoint", corner.values));  // none left equal: still true
    ASSERT_TRUE(CallZone(zone, "_RemoveAllPoints", none.values));
    EXPECT_EQ(zone->points.size(), 0);
    EXPECT_EQ(zone->planes.size(), 0);

    LEVEL_ARGS text;
    text.Text(0, "1").Number(1, 2).Number(2, 3);
    EXPECT_FALSE(CallZone(zone, "_AddPoint", text.values));
}

TEST_F(ZoneNativesTest, FlagsUserDataAndEventFunctionsOfTheWrongKind)
{
    ZONE* zone = NewZone();
    LEVEL_ARGS none, on, off;
    on.Boolean(0, true).Boolean(1, true);
    off.Boolean(0, false);
    for (const char* pair : {"_Active", "_Material"}) {
        ASSERT_TRUE(CallZone(zone, pair, on.values));
    }
    ASSERT_TRUE(CallZone(zone, "_IsActive", none.values));
    EXPECT_TRUE(MainVMThread->result.GetBoolean());
    ASSERT_TRUE(CallZone(zone, "_IsMaterial", none.values));
    EXPECT_TRUE(MainVMThread->result.GetBoolean());
    ASSERT_TRUE(CallZone(zone, "_Material", off.values));
    ASSERT_TRUE(CallZone(zone, "_IsMaterial", none.values));
    EXPECT_FALSE(MainVMThread->result.GetBoolean());
    LEVEL_ARGS number;
    number.Number(0, 1).Number(1, 1);
    EXPECT_FALSE(CallZone(zone, "_Active", number.values));
    EXPECT_FALSE(CallZone(zone, "_ZoneAllFaces", number.values));

    // Changing the winding makes the cached faces stale.
    zone->dirty = 0;
    ASSERT_TRUE(CallZone(zone, "_ZoneAllFaces", on.values));
    EXPECT_EQ(zone->collideAllFaces, 1);
    EXPECT_EQ(zone->flipFaces, 1);
    EXPECT_EQ(zone->dirty, 1);

    LEVEL_ARGS data;
    data.Text(0, "treasure");
    ASSERT_TRUE(CallZone(zone, "_SetUserData", data.values));
    ASSERT_TRUE(CallZone(zone, "_GetUserData", none.values));
    ASSERT_EQ(MainVMThread->result.type, TYPE_STRING);
    EXPECT_STREQ(MainVMThread->result.GetString()->ToUtf8().get(), "treasure");

    for (const char* setter : {"_SetOnEntered", "_AddOnEntered", "_SetOnFrame", "_SetOnExit", "_SetForEachEntityIn"}) {
        const size_t before = Output().size();
        EXPECT_FALSE(CallZone(zone, setter, data.values)) << setter;
        EXPECT_EQ(Output().size(), before) << setter;
    }
}

TEST_F(ZoneNativesTest, TheSphereCastAnswersHitAndTimesAndWarnsOfANullRadius)
{
    ZONE* zone = NewZone();
    AddSquare(zone, 50, 0);
    LEVEL_ARGS depth;
    depth.Number(0, 20);
    ASSERT_TRUE(CallZone(zone, "_SetDepth", depth.values));
    struct CASE {
        qzsPoint3f origin;
        float radius;
        qzsPoint3f delta;
        std::vector<float> expected;
        bool warns;
    };
    // Falling from z = 100 by 200: a sphere of 10 enters the top (z = 20)
    // at (100 - 30) / 200 and leaves the bottom at (100 + 10) / 200.
    const CASE cases[] = {
        {{0, 0, 100}, 10, {0, 0, -200}, {1, 70.0f / 200, 110.0f / 200}, false},
        {{200, 0, 100}, 10, {0, 0, -200}, {0, 0, 0}, false},
        {{0, 0, 100}, 0, {0, 0, -200}, {1, 80.0f / 200, 100.0f / 200}, true},
    };
    for (const CASE& c : cases) {
        SCRIPT_VALUE arguments[3];
        arguments[0].SetObject(POINT_3::New(c.origin));
        arguments[1].SetFloat(c.radius);
        arguments[2].SetObject(POINT_3::New(c.delta));
        const size_t before = Output().size();
        ASSERT_TRUE(CallZone(zone, "_SphereCast", arguments));
        const std::vector<float> got = ResultNumbers();
        ASSERT_EQ(got.size(), 3u);
        const SCRIPT_VALUE& hit = MainVMThread->result.GetList()->Items()[0];
        ASSERT_EQ(hit.type, TYPE_BOOLEAN);
        EXPECT_EQ(hit.GetBoolean(), c.expected[0] != 0.0f);
        for (size_t i = 1; i < 3; ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-5) << c.origin.x << " " << i;
        EXPECT_EQ(Output().size(), before + (c.warns ? 1 : 0));
        if (c.warns) {
            EXPECT_EQ(Output().back(), "Radius <= 0");
        }
        for (SCRIPT_VALUE& value : arguments)
            value.Clear();
    }
    // Both objects must be points.
    LEVEL_ARGS numbers;
    numbers.Number(0, 1).Number(1, 1).Number(2, 1);
    EXPECT_FALSE(CallZone(zone, "_SphereCast", numbers.values));
}

TEST_F(ZoneNativesTest, CollideJoinsAndLeavesTheScenesWorld)
{
    RecordPhysic(*scene);
    ZONE* zone = NewZone();
    LEVEL_ARGS none, on, off;
    on.Boolean(0, true);
    off.Boolean(0, false);
    ASSERT_TRUE(CallZone(zone, "_Collide", on.values));
    ASSERT_TRUE(CallZone(zone, "_Collide", on.values));
    EXPECT_EQ(World().GetZones(), std::vector<PHYSIC_ZONE*>{zone});
    ASSERT_TRUE(CallZone(zone, "_IsCollide", none.values));
    EXPECT_TRUE(MainVMThread->result.GetBoolean());
    ASSERT_TRUE(CallZone(zone, "_Collide", off.values));
    EXPECT_TRUE(World().GetZones().empty());
    ASSERT_TRUE(CallZone(zone, "_IsCollide", none.values));
    EXPECT_FALSE(MainVMThread->result.GetBoolean());

    // Without a scene there is no world to collide in.
    auto* lonely = static_cast<ZONE*>(ZONE::Create());
    RegisterDisplayable(lonely);
    held.push_back(lonely);
    EXPECT_FALSE(CallZone(lonely, "_Collide", on.values));
    EXPECT_EQ(lonely->collide, 0);
}

TEST_F(ZoneNativesTest, ACollidingZoneLeavesTheWorldWhenItGoesAndFollowsItsMoves)
{
    RecordPhysic(*scene);
    GetMemoryManager()->SetStress(true);  // every allocation collects and moves
    LEVEL_ARGS on;
    on.Boolean(0, true);
    {
        // Garbage first, then a kept zone: it moves down at each collection.
        PATH::Create();
        ZONE* kept = NewZone();
        ASSERT_TRUE(CallZone(kept, "_Collide", on.values));
        PATH::Create();  // a collection: the zone moves
        ASSERT_EQ(GetDisplayableCount(), int32_t(held.size()));
        ZONE* moved = static_cast<ZONE*>(GetDisplayableAt(GetDisplayableCount() - 1));
        held.back() = moved;
        EXPECT_EQ(World().GetZones(), std::vector<PHYSIC_ZONE*>{moved});
        EXPECT_EQ(moved->listedAs, moved);
    }
    // A colliding zone nobody keeps is dropped by the next collection and
    // leaves the world on its way.
    auto* dropped = static_cast<ZONE*>(ZONE::Create());
    dropped->SetScene(scene);
    ASSERT_TRUE(CallZone(dropped, "_Collide", on.values));
    EXPECT_EQ(World().GetZones().size(), 2u);
    GetMemoryManager()->SetStress(false);
    GetMemoryManager()->Collect();
    ASSERT_EQ(World().GetZones().size(), 1u);
    EXPECT_EQ(static_cast<ZONE*>(World().GetZones()[0]), GetDisplayableAt(GetDisplayableCount() - 1));
    // A world that ends first is forgotten by its zones.
    ZONE* zone = static_cast<ZONE*>(World().GetZones()[0]);
    UnloadPhysic(scene->physic);
    scene->physic = nullptr;
    EXPECT_EQ(zone->world, nullptr);
    RecordPhysic(*scene);
}
