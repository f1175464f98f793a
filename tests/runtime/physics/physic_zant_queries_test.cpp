// The built-in world's questions: ray casts (with the submesh id of the
// triangle hit and zones in front of triangles), sphere sweeps onto flat
// and inclined floors, the ground height, contact lists, containment, the
// height range of the static meshes, and bodies stopped by colliding zones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "runtime/navigation/level_items.h"
#include "runtime/physics/collision_primitives.h"
#include "runtime/script/values/list.h"
#include "tests/runtime/physics/physic_world_fixture.h"

namespace {

using PhysicZantQueriesTest = PhysicWorldTest;

} // namespace

TEST_F(PhysicZantQueriesTest, ARayHitsTheFrontOfAFloorWithItsSubmeshId)
{
    // Submesh 0 far away, submesh 1 the floor under the ray.
    AddStatic({Floor(10, -5000), Floor(500)});
    const qzsPoint3f origin(0, 0, 100), down(0, 0, -200);
    PHYSIC_HIT record;
    ASSERT_TRUE(world.RayCast(&origin, &down, &record, 0));
    EXPECT_FLOAT_EQ(record.timeOfImpact, 0.5f);
    EXPECT_EQ(record.id, 1);
    EXPECT_EQ(world.lastHitId, 1);
    EXPECT_EQ(world.lastHitStaticMesh, 0);
    EXPECT_EQ(record.normal, qzsPoint3f(0, 0, 1));

    // From below the floor, the ray passes through its back.
    world.lastHitId = 42;
    const qzsPoint3f below(0, 0, -100), up(0, 0, 200);
    PHYSIC_HIT missed;
    EXPECT_FALSE(world.RayCast(&below, &up, &missed, 0));
    EXPECT_EQ(missed.id, -1);
    EXPECT_EQ(missed.timeOfImpact, 1.0f);
    EXPECT_EQ(world.lastHitStaticMesh, -1);
    EXPECT_EQ(world.lastHitId, 42);
}

TEST_F(PhysicZantQueriesTest, ARayThroughAZoneBeforeATriangleNamesTheZone)
{
    AddStatic({Floor(500)});
    AddZone(100, 40, 20, 7);
    const qzsPoint3f origin(0, 0, 100), down(0, 0, -200);
    PHYSIC_HIT record;
    ASSERT_TRUE(world.RayCast(&origin, &down, &record, 0));
    // The record keeps the triangle; the last hit is the zone's far face
    // at z = 60, entered at 0.2.
    EXPECT_FLOAT_EQ(record.timeOfImpact, 0.5f);
    EXPECT_EQ(record.id, 0);
    EXPECT_EQ(world.lastHitId, 7);
    EXPECT_EQ(world.lastHitStaticMesh, -1);
}

TEST_F(PhysicZantQueriesTest, SphereSweepsStopAtFlatAndInclinedFloors)
{
    const float radius = 10, height = 200;
    // Flat: the centre travels h - r.
    AddStatic({Floor(1000)});
    const float sphere[4] = {0, 0, height, radius};
    const qzsPoint3f down(0, 0, -1000);
    float distance = -1;
    ASSERT_TRUE(world.SweepSphere(sphere, &down, &distance, false));
    EXPECT_NEAR(distance, height - radius, 1e-3);
    EXPECT_EQ(world.lastHitStaticMesh, 0);

    // Inclined by theta about y through the origin: h - r / cos theta.
    for (const double theta : {0.3, 0.6, 1.0}) {
        const float c = float(std::cos(theta)) * 1000, s = float(std::sin(theta)) * 1000;
        world.SetStaticMesh(nullptr, nullptr, false);
        AddStatic({QUAD{qzsPoint3f(-c, -1000.0f, -s), qzsPoint3f(c, -1000.0f, s), qzsPoint3f(c, 1000.0f, s),
                        qzsPoint3f(-c, 1000.0f, -s)}});
        ASSERT_TRUE(world.SweepSphere(sphere, &down, &distance, false)) << theta;
        EXPECT_NEAR(distance, height - radius / std::cos(theta), 1e-2) << theta;
    }
}

TEST_F(PhysicZantQueriesTest, TheGroundHeightOverNothingIsFalseAndTheWholeReach)
{
    PHYSIC_OBJECT_ZANT* body = AddBody(qzsPoint3f(0, 0, 100), 10);
    const float radius = 10;
    float distance = -1;
    EXPECT_FALSE(world.GetGroundHeight(body, &radius, &distance));
    EXPECT_EQ(distance, 100000.0f);

    AddStatic({Floor(1000)});
    EXPECT_TRUE(world.GetGroundHeight(body, &radius, &distance));
    EXPECT_NEAR(distance, 100.0f, 1e-3);
    // A zone's polygon above the floor is met first.
    AddZone(100, 30, 5, 9);
    EXPECT_TRUE(world.GetGroundHeight(body, &radius, &distance));
    EXPECT_NEAR(distance, 70.0f, 1e-3);
    EXPECT_EQ(world.lastHitId, 9);
    EXPECT_EQ(world.lastHitStaticMesh, -1);
}

TEST_F(PhysicZantQueriesTest, ContactListsContainmentAndTheStaticTop)
{
    EXPECT_EQ(world.GetStaticTop(), 0.0f);
    EXPECT_EQ(world.GetStaticTopMin(), 0.0f);
    EXPECT_FALSE(world.IsInsideStatic(qzsPoint3f(0, 0, 0)));
    AddStatic({Floor(100, 0), Floor(100, 50)});
    AddStatic({Floor(100, 300)});
    // The grids' boxes are the meshes' boxes enlarged by 1000.
    EXPECT_EQ(world.GetStaticTop(), 1300.0f);
    EXPECT_EQ(world.GetStaticTopMin(), 1050.0f);
    EXPECT_TRUE(world.IsInsideStatic(qzsPoint3f(1100, 0, -1000)));
    EXPECT_FALSE(world.IsInsideStatic(qzsPoint3f(1100.5f, 0.0f, 0.0f)));

    LIST travels;
    const float sphere[4] = {0, 0, 100, 10};
    const qzsPoint3f down(0, 0, -200);
    ASSERT_TRUE(world.QuerySphere(sphere, &down, &travels));
    // Both quads of the first mesh, each as two triangles: 40 to the
    // upper floor, 90 to the lower.
    ASSERT_EQ(travels.Count(), 4u);
    std::vector<float> got;
    for (uint32_t i = 0; i < travels.Count(); ++i)
        got.push_back(travels.GetFloatAt(i));
    std::sort(got.begin(), got.end());
    EXPECT_NEAR(got[0], 40.0f, 1e-3);
    EXPECT_NEAR(got[1], 40.0f, 1e-3);
    EXPECT_NEAR(got[2], 90.0f, 1e-3);
    EXPECT_NEAR(got[3], 90.0f, 1e-3);

    world.SetStaticMesh(nullptr, nullptr, false);
    EXPECT_EQ(world.GetStaticMeshCount(), 0u);
}

TEST_F(PhysicZantQueriesTest, BodiesAreStoppedByAZonePolygonAndByAllItsFaces)
{
    ZONE* zone = AddZone(200, 0, 50, 3);
    PHYSIC_OBJECT_ZANT* body = AddBody(qzsPoint3f(0, 0, 40), 10);
    for (int n = 0; n < 30; ++n)
        world.Step(kFrame);
    // The polygon alone faces up, as its points run: the body rests on it.
    EXPECT_NEAR(Position(body).z, 10.01f, 1e-3);

    // All faces, outwards: the polygon now faces down and lets a body
    // inside fall through; the far end at z = 50 faces up and holds one
    // falling from above.
    zone->collideAllFaces = 1;
    const qzsPoint3f inside(0, 0, 20), above(0, 0, 100);
    body->SetPosition(&inside);
    body->SetSpeed(0, 0, 0);
    for (int n = 0; n < 30; ++n)
        world.Step(kFrame);
    EXPECT_LT(Position(body).z, -100.0f);
    body->SetPosition(&above);
    body->SetSpeed(0, 0, 0);
    for (int n = 0; n < 30; ++n)
        world.Step(kFrame);
    EXPECT_NEAR(Position(body).z, 60.01f, 1e-3);

    // Flipped faces point inwards: a body inside rests on the polygon.
    zone->flipFaces = 1;
    zone->dirty = 1;
    body->SetPosition(&inside);
    body->SetSpeed(0, 0, 0);
    for (int n = 0; n < 30; ++n)
        world.Step(kFrame);
    EXPECT_NEAR(Position(body).z, 10.01f, 1e-3);
}

TEST_F(PhysicZantQueriesTest, ATouchAtTimeZeroWithoutDepthStopsAtAGridAndAtAZoneAlike)
{
    // A sphere resting exactly on the surface, neither moving nor falling:
    // the touch is a contact (a second sub-step runs) that pushes it off
    // by the depth (0) and 0.01, on a zone's polygon as on a static mesh.
    world.SetGravity(qzsPoint3f(0.0f, 0.0f, 0.0f));
    const qzsPoint3f touching(0.0f, 0.0f, 10.0f);
    PHYSIC_OBJECT_ZANT* body = AddBody(touching, 10);
    AddZone(100, 0, 5, 1);
    world.Step(kFrame);
    EXPECT_EQ(world.GetLastSubSteps(), 2);
    EXPECT_NEAR(Position(body).z, 10.01f, 1e-5);

    zones.back()->LeaveWorld();
    body->SetPosition(&touching);
    AddStatic({Floor(100)});
    world.Step(kFrame);
    EXPECT_EQ(world.GetLastSubSteps(), 2);
    EXPECT_NEAR(Position(body).z, 10.01f, 1e-5);
}
