// The terrain's grid and brushes against values worked out here from the
// brush rules: weights at the centre and the rim, a brush of outer size 0,
// heights held in their range, erosion and randomising across tile
// borders, and shared border samples after random edit sequences.
//
// The grids are 2048 world units a tile (64 per brush column) at the
// origin, so every position the walk visits is exact in single precision.
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "runtime/physics/terrain.h"
#include "runtime/script/vm/vm.h"

namespace {

constexpr float kTile = 2048.0f;
constexpr float kColumn = kTile / 32.0f;

// A terrain of u x v tiles of kTile a side whose tile (0, 0) is centred at
// the origin.
void MakeGrid(TERRAIN& terrain, int32_t u, int32_t v)
{
    ASSERT_TRUE(terrain.SetTileCounts(u, v));
    terrain.sizeU = kTile * float(u);
    terrain.sizeV = kTile * float(v);
    terrain.posX = terrain.posY = 0.0f;
}

// The world point in the middle of brush column c of tile u (rows alike).
float Middle(int32_t u, int32_t c) { return float(u) * kTile - kTile / 2.0f + (float(c) + 0.5f) * kColumn; }

// A brush that edits exactly the sample under its centre with weight 1 on
// grids of one or two tiles a side (steps of 1 or 2 world units): outer and
// inner radius 2 (R <= r weighs 1 inside R), met first at dy = -2, dx = 0.
const qzsPoint2f kOneSample(4.0f, 4.0f);

void ClearMarks(TERRAIN& terrain)
{
    for (int32_t v = 0; v < terrain.TileCountV(); ++v)
        for (int32_t u = 0; u < terrain.TileCountU(); ++u)
            terrain.Tile(u, v)->marks = 0;
}

void ExpectBordersShared(const TERRAIN& terrain)
{
    for (int32_t v = 0; v < terrain.TileCountV(); ++v)
        for (int32_t u = 0; u < terrain.TileCountU(); ++u)
            for (int k = 0; k < 32; ++k) {
                if (u + 1 < terrain.TileCountU()) {
                    ASSERT_EQ(terrain.Tile(u, v)->At(31, k), terrain.Tile(u + 1, v)->At(0, k)) << u << " " << v;
                }
                if (v + 1 < terrain.TileCountV()) {
                    ASSERT_EQ(terrain.Tile(u, v)->At(k, 31), terrain.Tile(u, v + 1)->At(k, 0)) << u << " " << v;
                }
            }
}

} // namespace

TEST(TerrainGridTest, TileCountsAreCheckedAndANewGridIsFlatAndStale)
{
    TERRAIN terrain;
    EXPECT_EQ(terrain.TileCountU(), 0);
    EXPECT_EQ(terrain.heightScale, 1.0f);
    ASSERT_TRUE(terrain.SetTileCounts(2, 3));
    EXPECT_EQ(terrain.nbU, 2.0f);
    EXPECT_EQ(terrain.nbV, 3.0f);
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(terrain.Tile(i % 2, i / 2)->marks, 3u);
        for (int k = 0; k < 1024; ++k)
            ASSERT_EQ(terrain.Tile(i % 2, i / 2)->samples[k], 0);
    }
    terrain.Tile(1, 2)->At(4, 5) = 77;
    // Counts of 0, below 0 or too many tiles keep the grid.
    for (auto counts : {std::pair<int32_t, int32_t>{0, 3}, {2, -1}, {-4, -4}, {65536, 2}, {1 << 20, 1 << 20}}) {
        EXPECT_FALSE(terrain.SetTileCounts(counts.first, counts.second)) << counts.first << " " << counts.second;
        EXPECT_EQ(terrain.TileCountU(), 2);
        EXPECT_EQ(terrain.TileCountV(), 3);
        EXPECT_EQ(terrain.Tile(1, 2)->At(4, 5), 77);
    }
    EXPECT_EQ(terrain.GetNbVertices(), 1024);
    EXPECT_EQ(terrain.GetNbIndices(), 5766);
    terrain.sizeU = 300.0f, terrain.sizeV = 900.0f;
    const qzsSphere sphere = terrain.GetBoundingSphere();
    EXPECT_EQ(sphere.radius, 300.0f);  // the larger of 150 and 300
    EXPECT_EQ(sphere.center.x, 0.0f);
}

// Centre (0, 0) lies at the start of column 16 and row 16 of tile (0, 0).
// With R = 256 and r = 0 the walk meets column 16 + k first at dx = 64 k,
// so along row 16 the weights are 1, 0.75, 0.5, 0.25 and 0 at the rim.
TEST(TerrainBrushTest, ElevationWeighsTheCentreFullyAndTheRimNothing)
{
    TERRAIN terrain;
    MakeGrid(terrain, 1, 1);
    ClearMarks(terrain);
    terrain.Elevate(qzsPoint2f(0.0f, 0.0f), qzsPoint2f(512.0f, 0.0f), 100.0f);
    const TERRAIN_TILE& tile = *terrain.Tile(0, 0);
    const int expected[] = {0, 0, 25, 50, 75, 100, 75, 50, 25, 0, 0};  // columns 11 to 21
    for (int k = 0; k < 11; ++k)
        EXPECT_EQ(tile.At(11 + k, 16), expected[k]) << "column " << 11 + k;
    // Row 17 is met first at dy = 64; its column 17 at dx = 64.
    EXPECT_EQ(tile.At(16, 17), 75);
    EXPECT_EQ(tile.At(17, 17), int(std::trunc((1.0 - std::sqrt(64.0 * 64.0 * 2.0) / 256.0) * 100.0)));
    EXPECT_EQ(tile.marks, 3u);
    // Every changed sample lies within the brush's reach.
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c)
            if (tile.At(c, r) != 0) {
                EXPECT_LE(std::hypot(double(c - 16), double(r - 16)) * 64.0, 256.0) << c << " " << r;
            }
}

TEST(TerrainBrushTest, ABrushOfOuterSizeZeroEditsNothing)
{
    TERRAIN terrain;
    MakeGrid(terrain, 2, 1);
    ClearMarks(terrain);
    terrain.Tile(0, 0)->At(31, 4) = 9;  // unstitched: the walk's stitch still runs
    terrain.Elevate(qzsPoint2f(0.0f, 0.0f), qzsPoint2f(0.0f, 0.0f), 500.0f);
    terrain.Erode(qzsPoint2f(0.0f, 0.0f), qzsPoint2f(-4.0f, 0.0f), 0.5f);
    terrain.SetHole(qzsPoint2f(0.0f, 0.0f), 0.0f, true);
    for (int k = 0; k < 1024; ++k)
        if (k != 4 * 32 + 31) {
            ASSERT_EQ(terrain.Tile(0, 0)->samples[k], 0) << k;
        }
    EXPECT_EQ(terrain.Tile(0, 0)->marks, 0u);
    EXPECT_EQ(terrain.Tile(1, 0)->At(0, 4), 9);
}

// Raising or digging holds a height within 0 to 32,767: it never reaches
// the hole bit.
TEST(TerrainBrushTest, ElevationStaysInTheHeightRangeAndLeavesHolesAlone)
{
    struct CASE {
        int16_t before;
        float strength;
        int16_t after;
    };
    const CASE cases[] = {{32767, 1.0f, 32767}, {32000, 5000.0f, 32767}, {0, -200.0f, 0},  {100, -200.0f, 0},
                          {10, -11.0f, 0},      {100, -50.0f, 50},       {0, -1e30f, 0},  {5, 1e30f, 32767}};
    for (const CASE& c : cases) {
        TERRAIN terrain;
        MakeGrid(terrain, 1, 1);
        const qzsPoint2f at(Middle(0, 10), Middle(0, 12));
        terrain.Tile(0, 0)->At(10, 12) = c.before;
        terrain.Elevate(at, kOneSample, c.strength);
        EXPECT_EQ(terrain.Tile(0, 0)->At(10, 12), c.after) << c.before << " by " << c.strength;
    }
    // A hole is left alone.
    TERRAIN terrain;
    MakeGrid(terrain, 1, 1);
    const qzsPoint2f at(Middle(0, 10), Middle(0, 12));
    terrain.Tile(0, 0)->At(10, 12) = int16_t(uint16_t(kTerrainHoleBit | 7u));
    terrain.Elevate(at, kOneSample, 5.0f);
    EXPECT_EQ(uint16_t(terrain.Tile(0, 0)->At(10, 12)), kTerrainHoleBit | 7u);
    // A hole made and cleared keeps its height bits.
    terrain.Tile(0, 0)->At(3, 3) = 1234;
    terrain.SetHole(qzsPoint2f(Middle(0, 3), Middle(0, 3)), 2.0f, true);
    EXPECT_EQ(uint16_t(terrain.Tile(0, 0)->At(3, 3)), 0x8000u | 1234u);
    terrain.SetHole(qzsPoint2f(Middle(0, 3), Middle(0, 3)), 2.0f, false);
    EXPECT_EQ(terrain.Tile(0, 0)->At(3, 3), 1234);
}

// A whole tile of height 0 dug by 200 stays a floor at 0 that rays meet.
TEST(TerrainBrushTest, DiggingBelowZeroLeavesAFloorThatRaysMeet)
{
    TERRAIN terrain;
    MakeGrid(terrain, 1, 1);
    terrain.Elevate(qzsPoint2f(0.0f, 0.0f), qzsPoint2f(4096.0f, 4096.0f), -200.0f);
    for (int16_t sample : terrain.Tile(0, 0)->samples)
        ASSERT_EQ(sample, 0);
    for (const qzsPoint3f& origin : {qzsPoint3f(0.0f, 0.0f, 100.0f), qzsPoint3f(-500.0f, 700.0f, 100.0f)}) {
        float t = -1.0f;
        ASSERT_TRUE(terrain.RayCast(origin, qzsPoint3f(0.0f, 0.0f, -200.0f), t)) << origin.x;
        EXPECT_NEAR(t, 0.5f, 1e-6f);
    }
}

// Column 31 of tile 0 reads its right neighbour in column 0 of tile 1,
// before the stitch copies the result across.
TEST(TerrainBrushTest, ErosionReadsNeighboursAcrossTileBorders)
{
    TERRAIN terrain;
    MakeGrid(terrain, 2, 2);
    TERRAIN_TILE& t00 = *terrain.Tile(0, 0);
    const int r = 31;
    t00.At(31, r) = 100;
    terrain.Tile(1, 0)->At(0, r) = 40;   // right
    t00.At(30, r) = 20;                   // left
    terrain.Tile(0, 1)->At(31, 0) = 8;    // next row
    t00.At(31, r - 1) = 4;                // previous row
    const float f = 0.5f;
    terrain.Erode(qzsPoint2f(Middle(0, 31), Middle(0, r)), kOneSample, f);
    const int expected = int(std::trunc((1.0 - f) * 100.0)) - int(std::trunc(-0.25 * f * (40 + 20 + 8 + 4)));
    EXPECT_EQ(expected, 59);
    EXPECT_EQ(t00.At(31, r), expected);
    // Stitched into both neighbours.
    EXPECT_EQ(terrain.Tile(1, 0)->At(0, r), expected);
    EXPECT_EQ(terrain.Tile(0, 1)->At(31, 0), expected);

    // A hole on the right leaves the sample alone; a hole elsewhere reads
    // as the right neighbour.
    t00.At(5, 5) = 100, t00.At(6, 5) = int16_t(0x8000 | 3), t00.At(4, 5) = 7;
    terrain.Erode(qzsPoint2f(Middle(0, 5), Middle(0, 5)), kOneSample, f);
    EXPECT_EQ(t00.At(5, 5), 100);
    t00.At(6, 5) = 30, t00.At(4, 5) = int16_t(0x8000 | 3), t00.At(5, 6) = 10, t00.At(5, 4) = 2;
    terrain.Erode(qzsPoint2f(Middle(0, 5), Middle(0, 5)), kOneSample, f);
    EXPECT_EQ(t00.At(5, 5), int(std::trunc(50.0)) - int(std::trunc(-0.25 * 0.5 * (30 + 30 + 10 + 2))));
    // At the grid's edge the missing neighbour reads as the sample.
    t00.At(0, 0) = 64, t00.At(1, 0) = 0, t00.At(0, 1) = 0;
    terrain.Erode(qzsPoint2f(Middle(0, 0), Middle(0, 0)), kOneSample, 1.0f);
    EXPECT_EQ(t00.At(0, 0), 0 - int(std::trunc(-0.25 * (0 + 64 + 0 + 64))));
}

// With weight 1 the random part drops out: the sample becomes the mean of
// its neighbours. With weight w < 1 it stays within the bounds the
// amplitude allows.
TEST(TerrainBrushTest, RandomisingStaysInBoundsAcrossTileBorders)
{
    TERRAIN terrain;
    MakeGrid(terrain, 2, 1);
    TERRAIN_TILE& t0 = *terrain.Tile(0, 0);
    t0.At(31, 8) = 500;
    terrain.Tile(1, 0)->At(0, 8) = 100;
    t0.At(30, 8) = 100, t0.At(31, 9) = 100, t0.At(31, 7) = 100;
    EXPECT_TRUE(terrain.Randomize(qzsPoint2f(Middle(0, 31), Middle(0, 8)), kOneSample, 1000));
    EXPECT_EQ(t0.At(31, 8), 100);
    EXPECT_EQ(terrain.Tile(1, 0)->At(0, 8), 100);

    // Centre at (0, 0), R = 256, r = 0: sample (17, 16) weighs 0.75.
    const int32_t amplitude = 40;
    for (int trial = 0; trial < 200; ++trial) {
        VM::randomSeed = uint32_t(trial * 7919);
        TERRAIN flat;
        MakeGrid(flat, 1, 1);
        for (int k = 0; k < 1024; ++k)
            flat.Tile(0, 0)->samples[k] = 1000;
        flat.Randomize(qzsPoint2f(0.0f, 0.0f), qzsPoint2f(512.0f, 0.0f), amplitude);
        // Neighbours are read in place, so bound them by the whole range a
        // sample can take: n in [1000 - 20, 1000 + 19].
        const double w = 0.75;
        const int got = flat.Tile(0, 0)->At(17, 16);
        EXPECT_GE(got, int(std::floor((1 - w) * 980 + 0.25 * w * 4 * 980)) - 5) << trial;
        EXPECT_LE(got, int(std::ceil((1 - w) * 1019 + 0.25 * w * 4 * 1019)) + 5) << trial;
    }
    // No amplitude: refused, nothing changed.
    const int16_t before = t0.At(10, 10);
    EXPECT_FALSE(terrain.Randomize(qzsPoint2f(Middle(0, 10), Middle(0, 10)), kOneSample, 0));
    EXPECT_FALSE(terrain.Randomize(qzsPoint2f(Middle(0, 10), Middle(0, 10)), kOneSample, -5));
    EXPECT_EQ(t0.At(10, 10), before);
}

TEST(TerrainBrushTest, SharedBordersStayEqualAfterRandomEditSequences)
{
    std::mt19937 random(64);
    std::uniform_real_distribution<float> where(-1500.0f, 7000.0f), radius(0.0f, 1500.0f), amount(-3000.0f, 3000.0f);
    TERRAIN terrain;
    MakeGrid(terrain, 3, 2);
    VM::randomSeed = 99;
    for (int step = 0; step < 120; ++step) {
        const qzsPoint2f centre(where(random), where(random) / 2.0f), size(radius(random), radius(random));
        switch (random() % 4) {
        case 0: terrain.Elevate(centre, size, amount(random)); break;
        case 1: terrain.Erode(centre, size, amount(random) / 3000.0f); break;
        case 2: terrain.Randomize(centre, size, 1 + int32_t(random() % 2000)); break;
        default: terrain.SetHole(centre, size.x / 4.0f, random() % 2 == 0); break;
        }
        ExpectBordersShared(terrain);
    }
}

TEST(TerrainBrushTest, HugeBrushesAndGridsOfNoSizeEndQuickly)
{
    TERRAIN terrain;
    MakeGrid(terrain, 1, 1);
    // Steps of 1 world unit over a radius of 10^12: refused, not walked.
    terrain.Elevate(qzsPoint2f(0.0f, 0.0f), qzsPoint2f(2e12f, 0.0f), 1.0f);
    terrain.Elevate(qzsPoint2f(1e30f, -1e30f), qzsPoint2f(1e6f, 0.0f), 1.0f);
    terrain.Elevate(qzsPoint2f(NAN, 0.0f), qzsPoint2f(100.0f, 0.0f), 1.0f);
    for (int k = 0; k < 1024; ++k)
        ASSERT_EQ(terrain.Tile(0, 0)->samples[k], 0);
    terrain.sizeU = 0.0f;
    terrain.Elevate(qzsPoint2f(0.0f, 0.0f), qzsPoint2f(100.0f, 0.0f), 1.0f);
    // A brush as wide as the grid with steps of one unit is walked.
    terrain.sizeU = kTile;
    terrain.Elevate(qzsPoint2f(0.0f, 0.0f), qzsPoint2f(4096.0f, 4096.0f), 1.0f);
    for (int k = 0; k < 1024; ++k)
        ASSERT_EQ(terrain.Tile(0, 0)->samples[k], 1) << k;
}
