// The pastille projection shared by both renderers, on engine stream
// meshes built here (no device needed): which triangles the octree keeps,
// how the octree is cut, the texture coordinates laid over the pastille's
// square, each triangle once per projection however many cells hold it,
// and meshes past 16 bits of vertex bytes or vertex numbers.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "renderers/d3d9/dx_pastille_projection.h"
#include "tests/support/capture_log.h"

namespace {

constexpr size_t kRoom = 1000;

using Triangle = std::array<qzsPoint3f, 3>;

class PastilleProjectionTest : public EngineTest {
protected:
    void TearDown() override
    {
        for (qzcReference* object : held)
            object->Release();
        held.clear();
        EngineTest::TearDown();
    }
    // A stream mesh of one submesh holding the triangles, after `before`
    // vertices that no index names (the submesh's position offset skips
    // them), with that bounding sphere.
    qzcMeshStream* NewMesh(const std::vector<Triangle>& triangles, float radius, uint32_t before = 0,
                           qzsPoint3f centre = qzsPoint3f(0.0f, 0.0f, 0.0f))
    {
        auto* mesh = static_cast<qzcMeshStream*>(qzCreate(qzCLASS_MeshStream));
        EXPECT_NE(mesh, nullptr);
        mesh->AddRef();
        held.push_back(mesh);
        for (uint32_t v = 0; v < before; ++v)
            mesh->GetVertices().add(qzsPoint3f(1e6f, 1e6f, 1e6f));
        for (const Triangle& triangle : triangles)
            for (const qzsPoint3f& corner : triangle) {
                mesh->GetIndices().add(uint16_t(mesh->GetIndices().size()));
                mesh->GetVertices().add(corner);
            }
        mesh->GetSubMeshesInfo().add(qzsSubmeshInfo{0, 0, uint32_t(triangles.size()), before * 12,
                                                    uint32_t(triangles.size() * 3), 0, 0, 0});
        mesh->SetBoundingSphere(qzsSphere{centre, radius});
        return mesh;
    }
    std::vector<qzcReference*> held;
};

Triangle Floor(float x, float y, float size)
{
    return {qzsPoint3f(x, y, 0.0f), qzsPoint3f(x + size, y, 0.0f), qzsPoint3f(x, y + size, 0.0f)};
}

TEST_F(PastilleProjectionTest, OnlyUpwardTrianglesNoSteeperThanSixtyDegreesAreKept)
{
    const struct {
        const char* name;
        Triangle triangle;
        size_t kept;
    } cases[] = {
        {"floor", Floor(0, 0, 1), 1},
        // Normal (0, -1, 0): a vertical wall.
        {"wall", {qzsPoint3f(0, 0, 0), qzsPoint3f(1, 0, 0), qzsPoint3f(0, 0, 1)}, 0},
        // Two equal corners.
        {"degenerate", {qzsPoint3f(0, 0, 0), qzsPoint3f(1, 1, 0), qzsPoint3f(1, 1, 0)}, 0},
        // Normal (0, -sqrt(3)/2, 1/2) exactly: z = 0.5 is not below cos 60.
        {"sixty degrees", {qzsPoint3f(0, 0, 0), qzsPoint3f(2, 0, 0), qzsPoint3f(0.0f, 1.0f, 1.7320508f)}, 1},
        // Facing down.
        {"ceiling", {qzsPoint3f(0, 0, 0), qzsPoint3f(0, 1, 0), qzsPoint3f(1, 0, 0)}, 0},
    };
    for (const auto& c : cases) {
        qzcDxPastilleProjection projection;
        projection.Build(NewMesh({c.triangle}, 10.0f));
        EXPECT_EQ(projection.GetTriangleCount(), c.kept) << c.name;
    }
    // The z = 0.5 case sits on the threshold only if the normal is what
    // the test says: check it independently.
    const qzsPoint3f e1(2, 0, 0), e2(0.0f, 1.0f, 1.7320508f);
    const double nz = double(e1.x) * e2.y - double(e1.y) * e2.x;
    const double ny = double(e1.z) * e2.x - double(e1.x) * e2.z;
    EXPECT_NEAR(nz / std::sqrt(nz * nz + ny * ny), 0.5, 1e-6);
}

TEST_F(PastilleProjectionTest, RadiusTwoThousandIsCutIntoCellsAndLargerIsOneLeaf)
{
    qzcDxPastilleProjection small, large;
    small.Build(NewMesh({Floor(0, 0, 1)}, 2000.0f));
    large.Build(NewMesh({Floor(0, 0, 1), Floor(1500, 1500, 1)}, 2000.5f));
    ASSERT_NE(small.GetOctree(), nullptr);
    ASSERT_NE(large.GetOctree(), nullptr);
    EXPECT_EQ(small.GetOctree()->subdivided, 1);
    // Five levels: a leaf edge of 4000 / 2^5 = 125.
    const qzsOctree* cell = small.GetOctree();
    int levels = 0;
    while (cell && cell->subdivided) {
        cell = cell->children[0];
        ++levels;
    }
    EXPECT_EQ(levels, 5);
    ASSERT_NE(cell, nullptr);
    EXPECT_FLOAT_EQ(cell->size, 125.0f);
    EXPECT_EQ(large.GetOctree()->subdivided, 0);
    EXPECT_EQ(large.GetOctree()->data.size(), 2);
}

TEST_F(PastilleProjectionTest, TextureCoordinatesMapThePastillesSquare)
{
    // Corners at -50, 0 and +50 from a pastille of radius 50 at the origin.
    qzcMeshStream* mesh = NewMesh({{qzsPoint3f(-50, -50, 0), qzsPoint3f(50, -50, 0), qzsPoint3f(0, 50, 0)}}, 60.0f);
    qzcDxPastilleProjection projection;
    std::vector<qzsDxPastilleVertex> out;
    projection.Project(mesh, qzsMatrix3x4(1.0f), qzsPoint3f(0, 0, 0), 50.0f, kRoom, out);
    ASSERT_EQ(out.size(), 3u);
    const float expected[3][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.5f, 1.0f}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(out[k].u, expected[k][0]) << k;
        EXPECT_FLOAT_EQ(out[k].v, expected[k][1]) << k;
        EXPECT_EQ(out[k].color, 0xFFFFFFFFu);
    }
    // Placed twice as large, the mesh measures the pastille in half the
    // units: corners at +-50 in the mesh are +-100 in the world.
    qzsMatrix3x4 scaled(2.0f);
    projection.Project(mesh, scaled, qzsPoint3f(0, 0, 0), 100.0f, kRoom, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_FLOAT_EQ(out[0].u, 0.0f);
    EXPECT_FLOAT_EQ(out[1].u, 1.0f);
}

TEST_F(PastilleProjectionTest, ATriangleInSeveralCellsIsLaidOncePerProjection)
{
    // Radius 1000: leaves of edge 125 from -1000. The triangle spans the
    // cells from x = 0 to 300 (three leaves along x).
    qzcMeshStream* mesh = NewMesh({{qzsPoint3f(10, 10, 0), qzsPoint3f(290, 10, 0), qzsPoint3f(10, 60, 0)}}, 1000.0f);
    qzcDxPastilleProjection projection;
    projection.Build(mesh);
    qztArray<qzsOctree*> cells;
    const float point[3] = {150.0f, 30.0f, 0.0f};
    const_cast<qzsOctree*>(projection.GetOctree())->getCellList(point, 400.0f, cells);
    EXPECT_GE(cells.size(), 3);  // it lies in three leaves at least
    std::vector<qzsDxPastilleVertex> out;
    // Once per projection: two cameras, or two objects of the mesh, each
    // get the triangle in the same frame.
    for (int view = 0; view < 2; ++view) {
        projection.Project(mesh, qzsMatrix3x4(1.0f), qzsPoint3f(150, 30, 0), 200.0f, kRoom, out);
        EXPECT_EQ(out.size(), 3u) << view;
    }
}

TEST_F(PastilleProjectionTest, SubmeshesPastSixteenBitsOfVerticesAreLaidFromTheirOwnCorners)
{
    // 5,462 vertices before the floor: its position offset (65,544 bytes)
    // no longer fits 16 bits; 70,000: nor do its vertex numbers.
    for (uint32_t before : {5462u, 70000u}) {
        const Triangle floor = {qzsPoint3f(-5, -5, 0), qzsPoint3f(5, -5, 0), qzsPoint3f(0, 5, 0)};
        qzcMeshStream* mesh = NewMesh({floor}, 10.0f, before);
        qzcDxPastilleProjection projection;
        std::vector<qzsDxPastilleVertex> out;
        projection.Project(mesh, qzsMatrix3x4(1.0f), qzsPoint3f(0, 0, 0), 5.0f, kRoom, out);
        ASSERT_EQ(out.size(), 3u) << before;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(out[k].x, floor[k].x) << before;
            EXPECT_EQ(out[k].y, floor[k].y) << before;
            EXPECT_EQ(out[k].z, floor[k].z) << before;
        }
    }
}

TEST_F(PastilleProjectionTest, TrianglesPastTheBufferAreDropped)
{
    qzcMeshStream* mesh = NewMesh({Floor(0, 0, 1), Floor(2, 0, 1), Floor(4, 0, 1)}, 10.0f);
    qzcDxPastilleProjection projection;
    std::vector<qzsDxPastilleVertex> out;
    projection.Project(mesh, qzsMatrix3x4(1.0f), qzsPoint3f(2, 0, 0), 10.0f, 7, out);
    EXPECT_EQ(out.size(), 6u);
}

} // namespace
