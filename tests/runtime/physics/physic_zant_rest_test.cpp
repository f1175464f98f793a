// Bodies resting side by side for many frames on every kind of floor the
// built-in world has: a static mesh, a terrain and a colliding zone's
// polygon; single spheres and a column of stacked leaves under a snug
// bounding sphere (its lowest leaf touches where the root does). A resting
// body is carried to touch its floor exactly whenever another contact of
// the step is resolved; it must stay on the floor, never pass through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/physics/terrain.h"
#include "tests/runtime/physics/physic_world_fixture.h"

namespace {

enum class FLOOR { kStatic, kTerrain, kZone };

struct CASE {
    FLOOR floor;
    bool column;  // else one sphere
    int bodies;
};

std::string Describe(const CASE& c)
{
    const char* floors[] = {"static mesh", "terrain", "zone"};
    return std::string(floors[int(c.floor)]) + (c.column ? ", columns, " : ", spheres, ") +
           std::to_string(c.bodies) + " bodies";
}

constexpr float kRadius = 10.0f;
// The column: three leaves of kRadius stacked along z, touching, under the
// sphere that bounds them.
constexpr float kColumnRadius = 3.0f * kRadius;
// The height of every floor.
constexpr float kTerrainHeight = 250.0f;

class PhysicZantRestTest : public PhysicWorldTest {
protected:
    void TearDown() override
    {
        terrain.reset();
        PhysicWorldTest::TearDown();
    }

    // The floor's surface height.
    float MakeFloor(FLOOR floor)
    {
        switch (floor) {
        case FLOOR::kStatic:
            AddStatic({Floor(5000.0f)});
            return 0.0f;
        case FLOOR::kTerrain:
            // 2 x 2 tiles of 3100 at the origin: samples 100 apart from
            // -1600 to 4600 on both axes, all of one height.
            terrain = std::make_unique<TERRAIN>();
            EXPECT_TRUE(terrain->SetTileCounts(2, 2));
            terrain->sizeU = terrain->sizeV = 6200.0f;
            for (int i = 0; i < 4; ++i)
                for (int16_t& s : terrain->Tile(i % 2, i / 2)->samples)
                    s = int16_t(kTerrainHeight);
            terrain->JoinWorld(&world);
            return kTerrainHeight;
        case FLOOR::kZone:
            AddZone(5000.0f, 0.0f, 50.0f, 1);
            return 0.0f;
        }
        return 0.0f;
    }

    // A body whose lowest point starts `above` over the floor.
    PHYSIC_OBJECT_ZANT* Drop(const qzsPoint3f& at, bool column)
    {
        if (!column)
            return AddBody(at + qzsPoint3f(0.0f, 0.0f, kRadius), kRadius);
        return AddTreeBody(at + qzsPoint3f(0.0f, 0.0f, kColumnRadius), kColumnRadius,
                           {{0.0f, 0.0f, -2.0f * kRadius}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f * kRadius}},
                           kRadius);
    }

    std::unique_ptr<TERRAIN> terrain;
};

} // namespace

TEST_F(PhysicZantRestTest, BodiesSideBySideRestOnEveryFloorAndNeverPassThrough)
{
    const CASE cases[] = {
        {FLOOR::kStatic, false, 2}, {FLOOR::kStatic, false, 16}, {FLOOR::kStatic, true, 2},
        {FLOOR::kStatic, true, 16}, {FLOOR::kTerrain, false, 2}, {FLOOR::kTerrain, false, 16},
        {FLOOR::kTerrain, true, 2}, {FLOOR::kTerrain, true, 16}, {FLOOR::kZone, false, 2},
        {FLOOR::kZone, false, 16},  {FLOOR::kZone, true, 2},     {FLOOR::kZone, true, 16},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(Describe(c));
        const float surface = MakeFloor(c.floor);
        const float lowest = c.column ? kColumnRadius : kRadius;  // below the body's position
        // In rows of four, 100 apart (never touching each other), their
        // lowest points 10 to 85 above the floor: they land on different
        // frames.
        std::vector<PHYSIC_OBJECT_ZANT*> dropped;
        for (int i = 0; i < c.bodies; ++i)
            dropped.push_back(Drop(qzsPoint3f(1000.0f + 100.0f * float(i % 4), 1000.0f + 100.0f * float(i / 4),
                                              surface + 10.0f + 5.0f * float(i)),
                                   c.column));
        // The bodies found below the floor on some frame, and the most
        // sub-steps a frame took.
        std::vector<int> fellOnFrame(dropped.size(), 0);
        int mostSubSteps = 0;
        for (int n = 1; n <= 300; ++n) {
            world.Step(kFrame);
            mostSubSteps = std::max(mostSubSteps, world.GetLastSubSteps());
            for (size_t i = 0; i < dropped.size(); ++i)
                if (!fellOnFrame[i] && Position(dropped[i]).z - lowest < surface - 1e-3f)
                    fellOnFrame[i] = n;
        }
        for (size_t i = 0; i < dropped.size(); ++i)
            EXPECT_EQ(fellOnFrame[i], 0) << "body " << i << " went below the floor on that frame";
        EXPECT_LT(mostSubSteps, PHYSIC_ZANT::kMaxSubSteps);
        // Every body rests pushed 0.01 off its floor, where it landed.
        for (size_t i = 0; i < dropped.size(); ++i) {
            const qzsPoint3f p = Position(dropped[i]);
            EXPECT_NEAR(p.z - lowest, surface + 0.01f, 1e-3f) << "body " << i;
            EXPECT_EQ(p.x, 1000.0f + 100.0f * float(i % 4)) << "body " << i;
            EXPECT_EQ(p.y, 1000.0f + 100.0f * float(i / 4)) << "body " << i;
        }
        for (PHYSIC_OBJECT_ZANT* body : dropped)
            world.RemoveObject(body);
        world.SetStaticMesh(nullptr, nullptr, false);
        terrain.reset();
        for (ZONE* zone : zones)
            zone->LeaveWorld();
    }
}
