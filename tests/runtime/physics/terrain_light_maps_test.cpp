// Terrain light maps decoded by ImageMagick: a flat terrain lit from above
// and at 45 degrees, a raised wall's shadow, the files' names (tile row
// first), tiles not written again until edited, the progress lines, and
// sizes refused before any work.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/physics/terrain.h"
#include "tests/runtime/media/pictures/picture_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

class TerrainLightMapTest : public ::testing::Test {
protected:
    // A folder of each test's own: ctest runs the tests side by side.
    std::string Name(const char* stem) const { return m_dir.File(stem); }
    // The decoded picture as bytes blue, green, red, alpha.
    static std::vector<uint8_t> Decode(const std::string& dds)
    {
        EXPECT_TRUE(RunCommand("convert " + dds + " -depth 8 rgba:" + dds + ".rgba")) << dds;
        return RgbaToBgra(ReadWhole(dds + ".rgba"));
    }
    static void Flat(TERRAIN& terrain, int32_t u, int32_t v, int16_t height)
    {
        ASSERT_TRUE(terrain.SetTileCounts(u, v));
        terrain.sizeU = 3100.0f * float(u);
        terrain.sizeV = 3100.0f * float(v);
        for (int32_t i = 0; i < u * v; ++i)
            for (int16_t& s : terrain.Tile(i % u, i / u)->samples)
                s = height;
    }

    TempDir m_dir;
};

} // namespace

TEST_F(TerrainLightMapTest, AFlatTerrainLitFromAboveIsWhiteAndOpaque)
{
    TERRAIN terrain;
    Flat(terrain, 1, 1, 100);
    std::string output = DebugOutputOf([&] {
        EXPECT_TRUE(terrain.CalcLightMaps(qzsPoint3f(0.0f, 0.0f, 3.0f), Name("flat"), qzsPoint2f(64.0f, 64.0f)));
    });
    EXPECT_EQ(output, Framed("map : 0 0\n"));
    const std::vector<uint8_t> pixels = Decode(Name("flat_0_0.dds"));
    ASSERT_EQ(pixels.size(), 64u * 64u * 4u);
    for (size_t i = 0; i < pixels.size(); ++i)
        ASSERT_EQ(pixels[i], 255) << i / 4 << " " << i % 4;
}

// n . l = cos 45 degrees: trunc(255 x 0.7071) = 180, which DXT1 keeps
// within its 5-bit red and blue steps (8.2 apart).
TEST_F(TerrainLightMapTest, ALightAt45DegreesGives180)
{
    TERRAIN terrain;
    Flat(terrain, 1, 1, 100);
    const int expected = int(std::trunc(255.0 * std::cos(M_PI / 4.0)));
    ASSERT_EQ(expected, 180);
    ASSERT_TRUE(terrain.CalcLightMaps(qzsPoint3f(1.0f, 0.0f, 1.0f), Name("tilted"), qzsPoint2f(128.0f, 64.0f)));
    const std::vector<uint8_t> pixels = Decode(Name("tilted_0_0.dds"));
    ASSERT_EQ(pixels.size(), 128u * 64u * 4u);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        for (int k = 0; k < 3; ++k)
            ASSERT_NEAR(pixels[i + k], expected, 5) << i / 4;
        ASSERT_EQ(pixels[i + 3], 255);
    }
}

// A wall along collision column 10 of a flat tile, the light low from -x:
// the ground just beyond the wall (+x) is in its shadow, 20; the ground
// before it is lit.
TEST_F(TerrainLightMapTest, ARaisedWallShadowsTheGroundBehindIt)
{
    TERRAIN terrain;
    Flat(terrain, 1, 1, 0);
    for (int r = 0; r < 32; ++r)
        terrain.Tile(0, 0)->At(10, r) = 3000;
    const qzsPoint3f light(-1.0f, 0.0f, 1.0f);
    ASSERT_TRUE(terrain.CalcLightMaps(light, Name("wall"), qzsPoint2f(64.0f, 64.0f)));
    const std::vector<uint8_t> pixels = Decode(Name("wall_0_0.dds"));
    ASSERT_EQ(pixels.size(), 64u * 64u * 4u);
    // Cells of 100 units: from cell 12 on (beyond the wall's slope) a ray at
    // 45 degrees rises less than 3000 before it is back over the wall; cells
    // 2 to 7 lie on the light's side.
    const auto value = [&](int cell, int row) { return int(pixels[(size_t(row * 2) * 64 + size_t(cell * 2)) * 4]); };
    for (int row = 2; row < 30; ++row) {
        for (int cell = 12; cell < 16; ++cell)
            EXPECT_NEAR(value(cell, row), 20, 5) << cell << " " << row;
        for (int cell = 2; cell < 8; ++cell)
            EXPECT_NEAR(value(cell, row), 180, 5) << cell << " " << row;
    }
}

TEST_F(TerrainLightMapTest, TilesAreNamedRowFirstAndWrittenOnlyWhenEdited)
{
    TERRAIN terrain;
    Flat(terrain, 2, 1, 10);
    std::string output = DebugOutputOf([&] {
        EXPECT_TRUE(terrain.CalcLightMaps(qzsPoint3f(0.0f, 0.0f, 1.0f), Name("map"), qzsPoint2f(64.0f, 64.0f)));
    });
    EXPECT_EQ(output, Framed("map : 0 0\n") + Framed("map : 0 1\n"));
    EXPECT_TRUE(std::filesystem::exists(Name("map_0_0.dds")));
    EXPECT_TRUE(std::filesystem::exists(Name("map_0_1.dds")));
    EXPECT_FALSE(std::filesystem::exists(Name("map_1_0.dds")));
    EXPECT_EQ(std::filesystem::file_size(Name("map_0_1.dds")), 128u + 64u * 64u / 2u);

    // Nothing edited: nothing written.
    std::filesystem::remove(Name("map_0_0.dds"));
    std::filesystem::remove(Name("map_0_1.dds"));
    output = DebugOutputOf([&] {
        EXPECT_TRUE(terrain.CalcLightMaps(qzsPoint3f(0.0f, 0.0f, 1.0f), Name("map"), qzsPoint2f(64.0f, 64.0f)));
    });
    EXPECT_EQ(output, "");
    EXPECT_FALSE(std::filesystem::exists(Name("map_0_0.dds")));
    // An edit inside tile 1 marks it alone.
    terrain.Elevate(qzsPoint2f(3100.0f, 0.0f), qzsPoint2f(400.0f, 0.0f), 50.0f);
    output = DebugOutputOf([&] {
        EXPECT_TRUE(terrain.CalcLightMaps(qzsPoint3f(0.0f, 0.0f, 1.0f), Name("map"), qzsPoint2f(64.0f, 64.0f)));
    });
    EXPECT_EQ(output, Framed("map : 0 1\n"));
    EXPECT_FALSE(std::filesystem::exists(Name("map_0_0.dds")));
    EXPECT_TRUE(std::filesystem::exists(Name("map_0_1.dds")));
}

TEST_F(TerrainLightMapTest, SizesAndLightsAreCheckedBeforeAnyWork)
{
    TERRAIN terrain;
    Flat(terrain, 1, 1, 10);
    const qzsPoint2f sizes[] = {{0.0f, 64.0f}, {64.0f, -4.0f}, {63.5f, 64.0f}, {65536.0f, 4.0f}, {NAN, 64.0f}};
    for (const qzsPoint2f& size : sizes) {
        EXPECT_FALSE(terrain.CalcLightMaps(qzsPoint3f(0.0f, 0.0f, 1.0f), Name("bad"), size)) << size.x << " " << size.y;
        EXPECT_EQ(terrain.Tile(0, 0)->marks & TERRAIN_TILE::kRelight, TERRAIN_TILE::kRelight);
    }
    EXPECT_FALSE(terrain.CalcLightMaps(qzsPoint3f(0.0f, 0.0f, 0.0f), Name("bad"), qzsPoint2f(64.0f, 64.0f)));
    // A size that is no multiple of 4: the encoder refuses; the tile stays
    // marked.
    EXPECT_FALSE(terrain.CalcLightMaps(qzsPoint3f(0.0f, 0.0f, 1.0f), Name("odd"), qzsPoint2f(30.0f, 64.0f)));
    EXPECT_EQ(terrain.Tile(0, 0)->marks & TERRAIN_TILE::kRelight, TERRAIN_TILE::kRelight);
    EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(Name("x")).parent_path()));
}
