// "Terrain" from scripts: its table, its natives' checks, its files under
// the data-name rule, a tile drawn through a dynamic mesh's fill (positions
// and normals against the drawn mesh's formulas, the hole rules), and its
// place in a physics world while the collector moves it and after it dies.
// Also built with a collection on every allocation.
#include <cmath>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "runtime/base/files/io_mem.h"
#include "runtime/physics/physic_zant.h"
#include "runtime/physics/terrain.h"
#include "runtime/script/objects/native_type_names.h"
#include "tests/runtime/level/objects/objects_fixture.h"
#include "tests/runtime/physics/current_folder.h"

using namespace native_types;

class TerrainNativesTest : public ObjectsTest {
protected:
    void SetUp() override
    {
        ObjectsTest::SetUp();
        extraClasses.push_back(&TerrainDescriptor());
    }
    TERRAIN& Terrain(size_t slot) { return At<TERRAIN>(slot); }
    bool Row(const char* name, size_t self, const std::vector<ARG>& arguments = {})
    {
        return Call(TerrainDescriptor(), name, self, arguments);
    }
};

TEST_F(TerrainNativesTest, TheTableStandsWholeInItsOrder)
{
    struct ROW {
        const char* name;
        uint32_t required;
        uint32_t types[4];
        uint32_t result;
    };
    const ROW rows[] = {
        {"_Apply", 1, {OBJ, NON, NON, NON}, NON},          {"_GetNbVertices", 0, {NON, NON, NON, NON}, NUM},
        {"_GetNbIndices", 0, {NON, NON, NON, NON}, NUM},   {"_SetNbHeighMaps", 2, {NUM, NUM, NON, NON}, NON},
        {"_SetSize", 2, {NUM, NUM, NON, NON}, NON},        {"_SetPosition", 2, {NUM, NUM, NON, NON}, NON},
        {"_Dirty", 0, {NON, NON, NON, NON}, NON},          {"_Elevate", 3, {OBJ, OBJ, NUM, NON}, NON},
        {"_Erode", 3, {OBJ, OBJ, NUM, NON}, NON},          {"_Randomize", 3, {OBJ, OBJ, NUM, NON}, NON},
        {"_Hole", 3, {OBJ, NUM, BOO, NON}, NON},           {"_SetPhysic", 2, {PID, BOO, NON, NON}, NON},
        {"_RayCast", 4, {OBJ, OBJ, OBJ, BOO}, BOO},        {"_CalcLightMaps", 4, {OBJ, OBJ, STR, OBJ}, NON},
        {"_Save", 1, {STR, NON, NON, NON}, NON},           {"_Load", 1, {STR, NON, NON, NON}, NON},
    };
    NATIVE_FUNCTION& descriptor = TerrainDescriptor();
    EXPECT_STREQ(descriptor.name, "Terrain");
    for (uint32_t i = 0; i < std::size(rows); ++i) {
        const NATIVE_ROW* row = descriptor.GetRow(i);
        ASSERT_NE(row, nullptr) << i;
        EXPECT_STREQ(row->name, rows[i].name) << i;
        EXPECT_EQ(row->required, rows[i].required) << i;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(row->types[k], rows[i].types[k]) << i;
        EXPECT_EQ(row->result, rows[i].result) << i;
        EXPECT_EQ(std::string(row->help).rfind(i < 3 ? "MeshShape." : "Terrain.", 0), 0u) << i;
    }
    EXPECT_EQ(descriptor.GetRow(std::size(rows)), nullptr);
    EXPECT_STREQ(descriptor.GetRow(0)->help, "MeshShape. param : DynamicMesh");
    EXPECT_STREQ(descriptor.GetRow(3)->help, "Terrain. param : u, v");
    // The terrain brings its interface's place after its own.
    NATIVE_FUNCTION_ARRAY natives;
    const size_t t = Hold(TERRAIN::Create());
    Terrain(t).RegisterNatives(natives);
    ASSERT_EQ(natives.size(), 2u);
    EXPECT_EQ(natives[0], &descriptor);
    EXPECT_STREQ(natives[1]->name, "MeshShape");
    IO_MEM io;
    EXPECT_FALSE(Terrain(t).Save(io, nullptr));
    EXPECT_EQ(Terrain(t).GetSize(), 64u);
}

TEST_F(TerrainNativesTest, ScriptsShapeATerrainAndItsArgumentsAreChecked)
{
    ASSERT_EQ(RunObjects("set t new Terrain\n"
                         "_Print t._GetNbVertices\n_Print t._GetNbIndices\n"
                         "t._SetNbHeighMaps 2 1\nt._SetSize 4096 2048\nt._SetPosition 0 0\n"
                         "t._Elevate ( using Point3 [0 0 99] ) ( using Point3 [4 4 0] ) 300\n"
                         "set o using Point3 [0 0 0]\n"
                         "_Print t._RayCast ( using Point3 [10 5 1000] ) ( using Point3 [0 0 -2000] ) o true\n"),
              "1024\n5766\ntrue\n");
    const size_t t = HoldGlobal("t");
    EXPECT_EQ(Terrain(t).TileCountU(), 2);
    // The brush's column 16 of tile 0 is the collision's sample (16, 16)
    // at the origin: the ray meets the slope down from it.
    EXPECT_EQ(Terrain(t).Tile(0, 0)->At(16, 16), 300);
    const std::vector<float> out = Fields(At<POINT_3>(HoldGlobal("o")));
    EXPECT_EQ(out[0], 10.0f);
    EXPECT_EQ(out[1], 5.0f);
    EXPECT_GT(out[2], 150.0f);
    EXPECT_LT(out[2], 300.0f);

    // Wrong classes and types fail; counts of 0 fail and keep the grid.
    const size_t p2 = NewPoint2(0.0f, 0.0f), p3 = NewPoint3(0.0f, 0.0f, 0.0f);
    EXPECT_FALSE(Row("_Elevate", t, {ARG::Held(p2), ARG::Held(p3), ARG::Float(1.0f)}));
    EXPECT_FALSE(Row("_Elevate", t, {ARG::Held(p3), ARG::Held(p3), ARG::Text()}));
    EXPECT_FALSE(Row("_Hole", t, {ARG::Held(p3), ARG::Float(10.0f), ARG::Int(1)}));
    EXPECT_FALSE(Row("_RayCast", t, {ARG::Held(p3), ARG::Held(p3), ARG::Held(p2), ARG::Boolean()}));
    EXPECT_FALSE(Row("_CalcLightMaps", t, {ARG::Held(p3), ARG::Held(p2), ARG::Text(), ARG::Held(p2)}));
    EXPECT_FALSE(Row("_Apply", t, {ARG::Held(p3)}));
    EXPECT_FALSE(Row("_SetNbHeighMaps", t, {ARG::Int(0), ARG::Int(3)}));
    EXPECT_FALSE(Row("_Randomize", t, {ARG::Held(p3), ARG::Held(p3), ARG::Int(0)}));
    EXPECT_EQ(Terrain(t).TileCountU(), 2);
    EXPECT_TRUE(Row("_SetNbHeighMaps", t, {ARG::Float(3.7f), ARG::Int(1)}));
    EXPECT_EQ(Terrain(t).TileCountU(), 3);
    // A _SetPhysic whose process is not a scene's fails.
    EXPECT_FALSE(Row("_SetPhysic", t, {ARG::Nil(), ARG::Boolean()}));
}

TEST_F(TerrainNativesTest, FileNamesPassTheDataNameRule)
{
    CURRENT_FOLDER folder;
    std::filesystem::remove_all("Maps");
    // No folder "Maps" yet: the save fails and says why.
    EXPECT_NE(RunObjects("set t new Terrain\nt._SetNbHeighMaps 1 1\nt._Save \"Maps\\\\hills.ter\"\n"), "");
    EXPECT_NE(Printed().find("cannot write"), std::string::npos) << Printed();
    std::filesystem::create_directories("Maps");
    ASSERT_EQ(RunObjects("set t new Terrain\nt._SetNbHeighMaps 1 1\nt._SetSize 310 310\n"
                         "t._Elevate ( using Point3 [0 0 0] ) ( using Point3 [4 4 0] ) 77\n"
                         "t._Save \"Maps\\\\hills.ter\"\n"
                         "set u new Terrain\nu._Load \"maps/HILLS.TER\"\n"),
              "");
    const size_t u = HoldGlobal("u");
    EXPECT_EQ(Terrain(u).Tile(0, 0)->At(16, 16), 77);
    for (const char* name : {"../outside.ter", "/tmp/outside.ter", "C:outside.ter"}) {
        const std::string report = RunObjects(std::string("set t new Terrain\nt._SetNbHeighMaps 1 1\nt._Save \"") +
                                              name + "\"\n");
        EXPECT_NE(report, "") << name;
        EXPECT_FALSE(std::filesystem::exists("../outside.ter"));
    }
}

// A tile drawn by a dynamic mesh whose fill calls `_Apply`: positions and
// normals by the drawn mesh's formulas, texture coordinates i / 32, j / 32,
// and the triangles of the cells, a hole at row 0, column 5 dropping both
// triangles of cell (4, 0) and the first of cell (5, 0).
TEST_F(TerrainNativesTest, ATileIsDrawnThroughADynamicMesh)
{
    StartRenderer();
    ASSERT_EQ(RunObjects("set t new Terrain\nt._SetNbHeighMaps 2 2\nt._SetSize 6200 3100\nt._SetPosition 100 -50\n"
                         "to test it [ return true ]\n"
                         "to vertices [ return t._GetNbVertices ]\n"
                         "to indices [ return t._GetNbIndices ]\n"
                         "to fill it [ t._Apply it ]\n"
                         "set dm using DynamicMesh [ @fill @vertices @indices @test ]\n"),
              "");
    const size_t t = HoldGlobal("t"), m = HoldGlobal("dm");
    TERRAIN& terrain = Terrain(t);
    terrain.heightScale = 0.5f;
    // Tile (1, 1) holds a slope along x, tile (0, 1) and (1, 0) constants.
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c) {
            terrain.Tile(1, 1)->At(c, r) = int16_t(10 * c + r);
            terrain.Tile(0, 1)->At(c, r) = 400;
            terrain.Tile(1, 0)->At(c, r) = 700;
        }
    terrain.Tile(1, 1)->At(5, 0) = int16_t(0x8000 | 50);
    const float tileU = 3100.0f, tileV = 1550.0f, cellX = 100.0f, cellY = 50.0f;

    qztPtr<qzcObject> object(static_cast<qzcObject*>(qzCreate(12)));
    object->SetMesh(At<DYNAMIC_MESH>(m).Mesh());
    qzsMatrix3x4 at(1.0f);
    at.o() = qzsPoint3f(100.0f + tileU, -50.0f + tileV, 0.0f);
    object->SetNodeTM(at);
    auto* mesh = static_cast<qzcMeshDynamic*>(object->GetMesh());
    ASSERT_TRUE(mesh->GetCallback()(object));
    TestMeshTwin* twin = TwinOf(mesh);
    ASSERT_EQ(twin->positions.size(), 3u * 1024u);
    const TERRAIN& drawn = Terrain(t);
    const auto sample = [&](int32_t u, int32_t v, int c, int r) { return float(drawn.Tile(u, v)->At(c, r)) * 0.5f; };
    for (int j = 0; j < 32; ++j)
        for (int i = 0; i < 32; ++i) {
            const size_t k = size_t(j * 32 + i);
            const float h = sample(1, 1, i, j);
            ASSERT_FLOAT_EQ(twin->positions[3 * k], -(tileU + cellX) / 2.0f + float(i) * cellX) << k;
            ASSERT_FLOAT_EQ(twin->positions[3 * k + 1], -(tileV + cellY) / 2.0f + float(j) * cellY) << k;
            ASSERT_EQ(twin->positions[3 * k + 2], h) << k;
            ASSERT_EQ(twin->texCoords[2 * k], float(i) / 32.0f);
            ASSERT_EQ(twin->texCoords[2 * k + 1], float(j) / 32.0f);
            // Across the left border tile (0, 1); beyond the right and top
            // edges of the grid the vertex's own height; below, tile (1, 0).
            const float hL = i > 0 ? sample(1, 1, i - 1, j) : sample(0, 1, 31, j);
            const float hR = i < 31 ? sample(1, 1, i + 1, j) : h;
            const float hP = j > 0 ? sample(1, 1, i, j - 1) : sample(1, 0, i, 31);
            const float hN = j < 31 ? sample(1, 1, i, j + 1) : h;
            const double nx = hL - hR, ny = hP - hN, nz = std::sqrt(double(cellX) * cellX + double(cellY) * cellY);
            const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
            ASSERT_NEAR(twin->normals[3 * k], nx / length, 1e-6) << k;
            ASSERT_NEAR(twin->normals[3 * k + 1], ny / length, 1e-6) << k;
            ASSERT_NEAR(twin->normals[3 * k + 2], nz / length, 1e-6) << k;
        }
    EXPECT_EQ(mesh->GetFirstIndex(), 0);
    EXPECT_EQ(mesh->GetFaceCount(), 31 * 31 * 2 - 3);
    // Columns in the outer loop: cells (0, 0), (0, 1) ... first.
    const std::vector<uint16_t> first(twin->indices.begin(), twin->indices.begin() + 12);
    EXPECT_EQ(first, (std::vector<uint16_t>{0, 1, 32, 32, 1, 33, 32, 33, 64, 64, 33, 65}));
    // Cell (4, 0) draws nothing, cell (5, 0) only (c, b, d).
    const size_t cell40 = 6 * 31 * 4;
    EXPECT_EQ(std::vector<uint16_t>(twin->indices.begin() + cell40, twin->indices.begin() + cell40 + 3),
              (std::vector<uint16_t>{4 + 32, 4 + 1 + 32, 4 + 64}));  // cell (4, 1)
    const size_t cell50 = cell40 + 6 * 31 - 6;
    EXPECT_EQ(std::vector<uint16_t>(twin->indices.begin() + cell50, twin->indices.begin() + cell50 + 3),
              (std::vector<uint16_t>{5 + 32, 6, 6 + 32}));
    // The same object again, unedited: nothing written into the fresh
    // (zeroed) buffers; an edit refills.
    const int32_t locks = twin->locks;
    const size_t k = 3 * 33 + 2;
    ASSERT_NE(sample(1, 1, 1, 1), 0.0f);
    ASSERT_TRUE(mesh->GetCallback()(object));
    EXPECT_EQ(twin->positions[k], 0.0f);
    Terrain(t).Tile(1, 1)->marks |= TERRAIN_TILE::kRefillMesh;
    ASSERT_TRUE(mesh->GetCallback()(object));
    EXPECT_EQ(twin->positions[k], sample(1, 1, 1, 1));
    EXPECT_GT(twin->locks, locks);
}

// The world lists the terrain where it lies after every collection, and
// forgets it when it dies.
TEST_F(TerrainNativesTest, ATerrainInAWorldIsRebasedAndLeavesWhenItDies)
{
    PHYSIC_ZANT world;
    const size_t t = Hold(TERRAIN::Create());
    ASSERT_TRUE(Terrain(t).SetTileCounts(1, 1));
    Terrain(t).sizeU = Terrain(t).sizeV = 3100.0f;
    Terrain(t).JoinWorld(&world);
    for (int i = 0; i < 50; ++i) {
        NewPoint3(float(i), 0.0f, 0.0f);
        Manager().Collect();
        ASSERT_EQ(world.GetTerrains().size(), 1u);
        ASSERT_EQ(world.GetTerrains()[0], &Terrain(t)) << i;
    }
    float distance = 0.0f;
    const float sphere[4] = {0.0f, 0.0f, 500.0f, 10.0f};
    const qzsPoint3f down(0.0f, 0.0f, -1000.0f);
    EXPECT_TRUE(world.SweepSphere(sphere, &down, &distance, false));
    EXPECT_NEAR(distance, 490.0f, 1e-3);
    DropHeld();
    Manager().Collect();
    EXPECT_TRUE(world.GetTerrains().empty());
}
