// The terrain's collision queries against a brute-force scan of every
// triangle the collision rules give the grid (built here from the rules:
// sample (c, r) of tile (u, v) at posX + u tileU + (c - 16) cellX, cells
// (A, B, C) and (B, D, C), holes dropping triangles), on random terrains
// with holes; and a body at rest on a terrain in the built-in world.
#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>

#include <gtest/gtest.h>

#include "runtime/physics/collision_primitives.h"
#include "runtime/physics/terrain.h"
#include "tests/runtime/physics/physic_world_fixture.h"

namespace {

// The brute-force copy of the grid in two forms: `respected` for the queries that keep holes open,
// `ignored` for RayCastThroughHoles. spans[i] belongs to respected[i], so an entry must be pushed
// to both together.
struct CELL_TRIANGLES {
    std::vector<COLLISION_TRIANGLE> respected;  // with the hole rules
    std::vector<COLLISION_TRIANGLE> ignored;    // holes at their height bits
    // The cell's span in x and y, for the box test.
    std::vector<std::array<float, 4>> spans;    // per respected triangle
};

// Every triangle of the grid by the rules, cell by cell.
CELL_TRIANGLES AllTriangles(const TERRAIN& terrain)
{
    CELL_TRIANGLES all;
    const float tileU = terrain.sizeU / terrain.nbU, tileV = terrain.sizeV / terrain.nbV;
    // A tile's 32 samples make 31 cells. For the random terrain this gives 9300 / 93 = 100 in x
    // and 4960 / 62 = 80 in y. The results are compared exactly, so even the form of these
    // divisions matters: tileU / 31 could round differently.
    const float cellX = terrain.sizeU / (terrain.nbU * 31.0f), cellY = terrain.sizeV / (terrain.nbV * 31.0f);
    for (int32_t v = 0; v < terrain.TileCountV(); ++v)
        for (int32_t u = 0; u < terrain.TileCountU(); ++u)
            for (int r = 0; r < 31; ++r)
                for (int c = 0; c < 31; ++c) {
                    const TERRAIN_TILE& tile = *terrain.Tile(u, v);
                    // Sample 16 sits on the tile's position, so a tile reaches from 16 cells
                    // before it to 15 cells after it. Column 31 of one tile and column 0 of the
                    // next therefore fall on the same x: 15 cells equal 31 - 16. Masking with
                    // 0x7FFF removes the hole bit, so a hole still has a height for the `ignored`
                    // list.
                    const auto at = [&](int cc, int rr) {
                        const int16_t s = tile.At(cc, rr);
                        return qzsPoint3f(terrain.posX + float(u) * tileU + float(cc - 16) * cellX,
                                          terrain.posY + float(v) * tileV + float(rr - 16) * cellY,
                                          float(s & 0x7FFF));
                    };
                    // The hole bit is the sign bit of the 16-bit sample, so a negative value is a
                    // hole. The order is A, B, C, D: the cell's start, its neighbour in x, its
                    // neighbour in y, and the opposite corner.
                    const bool hole[4] = {tile.At(c, r) < 0, tile.At(c + 1, r) < 0, tile.At(c, r + 1) < 0,
                                          tile.At(c + 1, r + 1) < 0};
                    COLLISION_TRIANGLE first, second;
                    // Both triangles run anticlockwise seen from above, so their normals point up.
                    // Another corner order would turn faces over for the ray test, and would also
                    // fail the comparison in Sorted, which keeps the order of corners.
                    first.Set(at(c, r), at(c + 1, r), at(c, r + 1));
                    second.Set(at(c + 1, r), at(c + 1, r + 1), at(c, r + 1));
                    // Pushed ahead of the hole checks, so this list gets two triangles for each
                    // cell whatever its samples hold.
                    all.ignored.push_back(first);
                    all.ignored.push_back(second);
                    // B and C belong to both triangles, so a hole at either empties the cell. A
                    // hole at A drops only the first triangle, and one at D only the second.
                    if (hole[1] || hole[2])
                        continue;
                    // Smallest and largest x, then smallest and largest y, of the whole cell. Both
                    // triangles share it, so a box that touches a cell is expected to collect
                    // both, even if it lies over just one of them.
                    const std::array<float, 4> span = {at(c, r).x, at(c + 1, r).x, at(c, r).y, at(c, r + 1).y};
                    if (!hole[0])
                        all.respected.push_back(first), all.spans.push_back(span);
                    if (!hole[3])
                        all.respected.push_back(second), all.spans.push_back(span);
                }
    return all;
}

// A rolling terrain of 3 x 2 tiles with scattered holes.
void MakeRandomTerrain(TERRAIN& terrain, std::mt19937& random, float holeShare)
{
    ASSERT_TRUE(terrain.SetTileCounts(3, 2));
    // Cells of 100 by 80 units. With unequal sides and unequal tile counts, a query that mixes up
    // its axes can't agree with the scan.
    terrain.sizeU = 3.0f * 3100.0f, terrain.sizeV = 2.0f * 2480.0f;
    terrain.posX = -700.0f, terrain.posY = 300.0f;
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float a = 1.0f + 3.0f * unit(random), b = 1.0f + 3.0f * unit(random);
    for (int32_t v = 0; v < 2; ++v)
        for (int32_t u = 0; u < 3; ++u)
            for (int r = 0; r < 32; ++r)
                for (int c = 0; c < 32; ++c) {
                    // Counts 31 steps a tile, so column 31 of one tile and column 0 of the next
                    // get the same x and the wave runs on across the border.
                    const float x = float(u * 31 + c) / 31.0f, y = float(v * 31 + r) / 31.0f;
                    // The height lies between 800 - 600 = 200 and 800 + 600 + 200 = 1600, well
                    // below the hole bit, so only the next step can make a hole.
                    int h = int(800.0f + 600.0f * std::sin(a * x) * std::cos(b * y) + 200.0f * unit(random));
                    if (unit(random) < holeShare)
                        h |= 0x8000;
                    terrain.Tile(u, v)->At(c, r) = int16_t(h);
                }
    // The two copies of a border sample drew their own noise and their own chance of a hole, so
    // they differ until they are stitched. This must come before AllTriangles reads the grid.
    terrain.StitchBorders();
}

// Finds the nearest front-side crossing as a fraction of `ray`. `best` starts at 2, beyond the end
// of the ray, and keeps that value on a miss, so callers read it only when the answer is true.
bool BruteRay(const std::vector<COLLISION_TRIANGLE>& triangles, const qzsPoint3f& origin, const qzsPoint3f& ray,
              float& best)
{
    bool hit = false;
    best = 2.0f;
    for (const COLLISION_TRIANGLE& triangle : triangles) {
        const qzsPlane plane(triangle.normal, -(triangle.normal * triangle.corners[0]));
        float s;
        // `s` is set by the first call, so the order of the conditions matters; a crossing no
        // nearer than the best so far also skips the test against the triangle.
        if (IntersectSegmentPlaneFront(origin, ray, plane, s) && s < best &&
            PointInTriangle(triangle, origin + ray * s))
            best = s, hit = true;
    }
    return hit;
}

using CORNERS = std::tuple<float, float, float, float, float, float, float, float, float>;

// Brings two collections into one order, so they compare equal however the query walked the cells.
// Nothing is merged: a triangle collected twice still makes the lists differ.
std::vector<CORNERS> Sorted(const std::vector<COLLISION_TRIANGLE>& triangles)
{
    std::vector<CORNERS> out;
    for (const COLLISION_TRIANGLE& t : triangles)
        out.emplace_back(t.corners[0].x, t.corners[0].y, t.corners[0].z, t.corners[1].x, t.corners[1].y,
                         t.corners[1].z, t.corners[2].x, t.corners[2].y, t.corners[2].z);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(TerrainCollisionTest, BoxesCollectTheTrianglesOfTheCellsTheyTouch)
{
    std::mt19937 random(7);
    TERRAIN terrain;
    MakeRandomTerrain(terrain, random, 0.05f);
    const CELL_TRIANGLES all = AllTriangles(terrain);
    // The grid covers -2300 to 7000 in x and -980 to 3980 in y, so these centres also give boxes
    // that straddle its edge or miss it.
    std::uniform_real_distribution<float> x(-3000.0f, 10000.0f), y(-2000.0f, 6000.0f), half(0.0f, 600.0f);
    for (int trial = 0; trial < 300; ++trial) {
        // The box spans -50 to 50 in z while the ground lies at 200 or higher, yet triangles are
        // expected: collecting goes by x and y alone.
        const AABB box(qzsPoint3f(x(random), y(random), 0.0f), qzsPoint3f(half(random), half(random), 50.0f));
        std::vector<COLLISION_TRIANGLE> got;
        terrain.CollectTriangles(box, got);
        std::vector<COLLISION_TRIANGLE> expected;
        const float x0 = box.centre.x - box.half.x, x1 = box.centre.x + box.half.x;
        const float y0 = box.centre.y - box.half.y, y1 = box.centre.y + box.half.y;
        for (size_t i = 0; i < all.respected.size(); ++i) {
            const auto& s = all.spans[i];
            // Both ends are inclusive, so a box that only touches the edge of a cell collects it.
            if (s[0] <= x1 && x0 <= s[1] && s[2] <= y1 && y0 <= s[3])
                expected.push_back(all.respected[i]);
        }
        ASSERT_EQ(Sorted(got), Sorted(expected)) << trial;
    }
    // Entirely outside the grid: nothing.
    std::vector<COLLISION_TRIANGLE> none;
    terrain.CollectTriangles(AABB(qzsPoint3f(-50000.0f, 0.0f, 0.0f), qzsPoint3f(100.0f, 100.0f, 100.0f)), none);
    // Comparisons with NaN are false, so a NaN centre matches no cell. Both calls share `none`,
    // and the check below covers them together.
    terrain.CollectTriangles(AABB(qzsPoint3f(NAN, 0.0f, 0.0f), qzsPoint3f(100.0f, 100.0f, 100.0f)), none);
    EXPECT_TRUE(none.empty());
}

TEST(TerrainCollisionTest, RaysAgreeWithEveryTriangleScanned)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> x(-2000.0f, 10000.0f), y(-1000.0f, 6000.0f), unit(0.0f, 1.0f);
    int hits = 0, holeHits = 0;
    for (int terrainIndex = 0; terrainIndex < 4; ++terrainIndex) {
        TERRAIN terrain;
        MakeRandomTerrain(terrain, random, 0.08f);
        const CELL_TRIANGLES all = AllTriangles(terrain);
        for (int trial = 0; trial < 400; ++trial) {
            qzsPoint3f origin(x(random), y(random), 0.0f), target(x(random), y(random), 0.0f);
            switch (trial % 4) {
            case 0: origin.z = 3000.0f, target.z = -500.0f; break;            // from above
            case 1: origin.z = -500.0f, target.z = 3000.0f; break;            // from below: back faces only
            case 2: origin.z = 1400.0f, target.z = 1300.0f + 100.0f * unit(random); break;  // shallow
            default:                                                           // straight down
                // Leaves x and y of the ray at exactly 0, a ray that never leaves the column it
                // starts in.
                target = origin + qzsPoint3f(0.0f, 0.0f, 0.0f);
                origin.z = 3000.0f, target.z = -100.0f;
                break;
            }
            const qzsPoint3f ray = target - origin;
            float expected, t = -1.0f;
            const bool brute = BruteRay(all.respected, origin, ray, expected);
            ASSERT_EQ(terrain.RayCast(origin, ray, t), brute) << terrainIndex << " " << trial;
            if (brute) {
                // Exact equality, so RayCast has to reach its fraction by the same arithmetic as
                // BruteRay.
                ASSERT_EQ(t, expected) << terrainIndex << " " << trial;
                ++hits;
            }
            // Overwrites `expected`, so the result with holes respected must be checked before
            // this line.
            const bool bruteThrough = BruteRay(all.ignored, origin, ray, expected);
            ASSERT_EQ(terrain.RayCastThroughHoles(origin, ray, t), bruteThrough) << terrainIndex << " " << trial;
            if (bruteThrough) {
                ASSERT_EQ(t, expected) << terrainIndex << " " << trial;
                // Counts the rays that meet ground only when holes are ignored, which shows that
                // the two queries really differ on these terrains.
                holeHits += brute ? 0 : 1;
            }
        }
    }
    // The rays met the terrain often, and holes made a difference.
    EXPECT_GT(hits, 400);
    EXPECT_GT(holeHits, 0);
}

TEST(TerrainCollisionTest, ShortRaysAndRaysFromBelowPass)
{
    TERRAIN terrain;
    ASSERT_TRUE(terrain.SetTileCounts(1, 1));
    terrain.sizeU = terrain.sizeV = 3100.0f;
    for (int16_t& s : terrain.Tile(0, 0)->samples)
        s = 100;
    float t = -1.0f;
    // Straight down onto the flat tile: the sample height.
    ASSERT_TRUE(terrain.RayCast(qzsPoint3f(10.0f, 20.0f, 300.0f), qzsPoint3f(0.0f, 0.0f, -400.0f), t));
    // The ray falls 400 from a height of 300 and meets the ground after 200, so `t` is 0.5 and 300
    // - 400 * 0.5 = 100.
    EXPECT_FLOAT_EQ(300.0f - 400.0f * t, 100.0f);
    // From below it passes.
    EXPECT_FALSE(terrain.RayCast(qzsPoint3f(10.0f, 20.0f, -300.0f), qzsPoint3f(0.0f, 0.0f, 600.0f), t));
    // A ray of length 0.05 answers false with holes respected, even on the
    // surface.
    EXPECT_FALSE(terrain.RayCast(qzsPoint3f(10.0f, 20.0f, 100.02f), qzsPoint3f(0.0f, 0.0f, -0.05f), t));
    // Holes: respected, the ray passes; ignored, it meets the height bits.
    terrain.SetHole(qzsPoint2f(0.0f, 0.0f), 800.0f, true);
    EXPECT_FALSE(terrain.RayCast(qzsPoint3f(10.0f, 20.0f, 300.0f), qzsPoint3f(0.0f, 0.0f, -400.0f), t));
    // The same ray as the one above that passed. Making the hole set only the top bit, so the
    // height of 100 is still there to be met.
    ASSERT_TRUE(terrain.RayCastThroughHoles(qzsPoint3f(10.0f, 20.0f, 300.0f), qzsPoint3f(0.0f, 0.0f, -400.0f), t));
    EXPECT_FLOAT_EQ(300.0f - 400.0f * t, 100.0f);
    // A terrain of no size answers nothing.
    terrain.sizeU = 0.0f;
    EXPECT_FALSE(terrain.RayCastThroughHoles(qzsPoint3f(10.0f, 20.0f, 300.0f), qzsPoint3f(0.0f, 0.0f, -400.0f), t));
}

TEST(TerrainCollisionTest, SweepsAgreeWithEveryTriangleScanned)
{
    std::mt19937 random(23);
    std::uniform_real_distribution<float> x(-1000.0f, 9000.0f), y(0.0f, 5000.0f), unit(0.0f, 1.0f);
    int found = 0;
    for (int terrainIndex = 0; terrainIndex < 3; ++terrainIndex) {
        TERRAIN terrain;
        MakeRandomTerrain(terrain, random, 0.05f);
        const CELL_TRIANGLES all = AllTriangles(terrain);
        for (int trial = 0; trial < 150; ++trial) {
            const float radius = 1.0f + 99.0f * unit(random);
            // Centres start between 1600 and 2400, at or above the highest ground, with radii of 1
            // to 100. Some spheres stay clear of the terrain, since the fall is anything from 0 to
            // 2500.
            const qzsSphere sphere(qzsPoint3f(x(random), y(random), 1600.0f + 800.0f * unit(random)), radius);
            const qzsPoint3f displacement(600.0f * (unit(random) - 0.5f), 600.0f * (unit(random) - 0.5f),
                                          -2500.0f * unit(random));
            const float length = displacement.norm();
            float expected = length;
            bool brute = false;
            for (const COLLISION_TRIANGLE& triangle : all.respected) {
                // A new record for each triangle, so each sweep is judged alone and the minimum
                // picks the nearest.
                PHYSIC_HIT record;
                if (SweepSphereTriangle(triangle, sphere, displacement, record)) {
                    brute = true;
                    expected = std::min(expected, length * record.timeOfImpact);
                }
            }
            // Goes in as the full length of the move and comes out as the distance to the first
            // contact. The comparison below also runs on misses, where the value must still be the
            // full length.
            float distance = length;
            ASSERT_EQ(terrain.SweepSphere(sphere, displacement, distance), brute) << terrainIndex << " " << trial;
            ASSERT_EQ(distance, expected) << terrainIndex << " " << trial;
            found += brute ? 1 : 0;
        }
    }
    EXPECT_GT(found, 100);
}

// Adds nothing to the fixture; it gives the world tests a suite name of their own.
class TerrainWorldTest : public PhysicWorldTest {};

TEST_F(TerrainWorldTest, ABodyComesToRestOnATerrainInTheWorld)
{
    TERRAIN terrain;
    ASSERT_TRUE(terrain.SetTileCounts(2, 2));
    terrain.sizeU = terrain.sizeV = 6200.0f;
    for (int i = 0; i < 4; ++i)
        for (int16_t& s : terrain.Tile(i % 2, i / 2)->samples)
            s = 250;
    terrain.JoinWorld(&world);
    ASSERT_EQ(world.GetTerrains().size(), 1u);
    PHYSIC_OBJECT_ZANT* body = AddBody(qzsPoint3f(1234.0f, 2345.0f, 400.0f), 10.0f);
    for (int n = 1; n <= 300; ++n)
        world.Step(kFrame);
    // The ground at 250 plus the radius of 10, with the body resting 0.01 clear of it.
    EXPECT_NEAR(Position(body).z, 260.01f, 1e-2);
    EXPECT_NEAR(body->newSpeed[2], 0.0f, 0.05f);
    // The world's sphere query meets it too, naming no last hit.
    const float sphere[4] = {0.0f, 0.0f, 1000.0f, 5.0f};
    const qzsPoint3f down(0.0f, 0.0f, -2000.0f);
    float distance = 0.0f;
    EXPECT_TRUE(world.SweepSphere(sphere, &down, &distance, false));
    // From 1000 down to the ground at 250, less the radius of 5, makes 745. `distance` went in as
    // 0, so here it is purely a result, unlike in the terrain's own SweepSphere.
    EXPECT_NEAR(distance, 1000.0f - 250.0f - 5.0f, 1e-2);
    EXPECT_EQ(world.lastHitStaticMesh, -1);
    EXPECT_EQ(world.lastHitId, -1);
    // Leaving, the terrain no longer holds the body.
    terrain.LeaveWorld(&world);
    EXPECT_TRUE(world.GetTerrains().empty());
    // The body is still at x 1234, y 2345, far from this path, so only the terrain could have
    // stopped the sphere.
    EXPECT_FALSE(world.SweepSphere(sphere, &down, &distance, false));
}

TEST_F(TerrainWorldTest, ATerrainLeavesItsWorldsWhenDeletedAndForgetsAWorldThatEnds)
{
    auto terrain = std::make_unique<TERRAIN>();
    auto other = std::make_unique<PHYSIC_ZANT>();
    terrain->JoinWorld(&world);
    terrain->JoinWorld(other.get());
    terrain->JoinWorld(&world);  // no duplicate
    EXPECT_EQ(terrain->WorldCount(), 2);
    EXPECT_EQ(world.GetTerrains().size(), 1u);
    // A world that ends must take itself off the terrain's list, or the terrain's own end below
    // would reach into a destroyed world.
    other.reset();  // the world ends first
    EXPECT_EQ(terrain->WorldCount(), 1);
    terrain.reset();
    EXPECT_TRUE(world.GetTerrains().empty());
}

// One terrain shared by more scenes' worlds than a fixed list would hold:
// each world holds bodies up on it, and the terrain leaves every one of
// them when it goes.
TEST_F(TerrainWorldTest, ATerrainJoinsAsManyWorldsAsItIsGivenAndLeavesThemAll)
{
    constexpr int kWorlds = 12;
    auto terrain = std::make_unique<TERRAIN>();
    ASSERT_TRUE(terrain->SetTileCounts(1, 1));
    terrain->sizeU = terrain->sizeV = 3100.0f;
    for (int16_t& s : terrain->Tile(0, 0)->samples)
        s = 100;
    std::vector<std::unique_ptr<PHYSIC_ZANT>> worlds;
    // Declared after `worlds` and so destroyed before them: no body outlives the world it was made
    // for.
    std::vector<std::unique_ptr<PHYSIC_OBJECT_ZANT>> dropped;
    for (int w = 0; w < kWorlds; ++w) {
        worlds.push_back(std::make_unique<PHYSIC_ZANT>());
        EXPECT_TRUE(terrain->JoinWorld(worlds.back().get())) << w;
        dropped.push_back(std::make_unique<PHYSIC_OBJECT_ZANT>(worlds.back().get()));
        dropped.back()->SetShape(0);
        // The cast relies on shape type 0 being a sphere tree.
        static_cast<SPHERE_TREE*>(dropped.back()->GetShape())->radius = 10.0f;
        // Spaced 50 apart, from 0 to 550 in x, so all the bodies fall onto the one tile, which
        // reaches to 1500.
        const qzsPoint3f at(float(50 * w), 0.0f, 200.0f);
        dropped.back()->SetPosition(&at);
        worlds.back()->AddObject(dropped.back().get());
    }
    EXPECT_EQ(terrain->WorldCount(), kWorlds);
    for (int n = 0; n < 60; ++n)
        for (auto& world : worlds)
            world->Step(kFrame);
    for (int w = 0; w < kWorlds; ++w) {
        EXPECT_EQ(worlds[size_t(w)]->GetTerrains().size(), 1u) << w;
        // Ground at 100, a radius of 10 and the gap of 0.01, in every world alike.
        EXPECT_NEAR(Position(dropped[size_t(w)].get()).z, 110.01f, 1e-3f) << w;
    }
    // A world that ends first is forgotten; the rest are left by the terrain.
    worlds[3]->RemoveObject(dropped[3].get());
    // Empties the slot without erasing it, so `worlds` and `dropped` still match by index; the
    // last loop skips the null entry.
    worlds[3].reset();
    EXPECT_EQ(terrain->WorldCount(), kWorlds - 1);
    // Has to end while the other 11 worlds are still alive, so that the loop below can see that
    // each has lost its terrain.
    terrain.reset();
    for (size_t w = 0; w < worlds.size(); ++w) {
        if (!worlds[w])
            continue;
        EXPECT_TRUE(worlds[w]->GetTerrains().empty()) << w;
        worlds[w]->RemoveObject(dropped[w].get());
    }
}

