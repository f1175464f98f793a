// The vertex stream builder: record encodings, welding of equal corners,
// index widths, face selection and the triangles the output draws.
#include <array>
#include <cstring>
#include <limits>

#include "engine/scene/meshes/mesh_skin.h"
#include "engine/scene/meshes/vertex_stream_builder.h"
#include "tests/engine/scene/meshes/mesh_fixtures.h"

namespace {

using StreamBuilderTest = SceneTest;
using Info = qzsStreamBuilder::sVertexInfo;

// Kind 0 also stands for the positions in StandardChannels, so only the offset of -1 tells this
// slot from a real source.
constexpr Info::Source kUnused{0, -1, 0};

// Describes one field of a record. The first `components` slots read offsets 0, 1, 2... of one
// source kind and the rest stay unused, so Channel(2, 0, 0, 3) reads offsets 0 to 2 of the
// positions and leaves the fourth slot empty. `components` must not exceed 4, the number of slots
// set up here.
Info Channel(int32_t type, int32_t kind, int32_t channel = 0, int32_t components = 4)
{
    Info info{type, {kUnused, kUnused, kUnused, kUnused}};
    for (int32_t i = 0; i < components; ++i)
        info.sources[i] = Info::Source{kind, i, channel};
    return info;
}

// The order of the list is the order of the fields in the record, which the tests rely on when
// they read records at fixed byte offsets.
qztArray<Info> Channels(std::initializer_list<Info> list)
{
    qztArray<Info> channels;
    for (const Info& info : list)
        channels.add(info);
    return channels;
}

// Position, normal and the first texture coordinate set: 32-byte records.
qztArray<Info> StandardChannels()
{
    // Type 2 takes three floats and type 1 two: normals start at byte 12, coordinates at byte 24,
    // and the record ends at 12 + 12 + 8 = 32.
    return Channels({Channel(2, 0, 0, 3), Channel(2, 1, 0, 3), Channel(1, 2, 0, 2)});
}

// A triangle soup: each face given by its three corner positions; normals
// (0, 0, 1), texture coordinates (x, y).
qzcMeshEx* Soup(const std::vector<std::array<qzsPoint3f, 3>>& faces)
{
    // The vertices come first because AllocNormals and AllocTexCoord are given no count of their
    // own. The mesh is returned as a raw pointer, which the callers put into a qztPtr at once.
    qzcMeshEx* mesh = New<qzcMeshEx>();
    mesh->AllocVertices(int32_t(3 * faces.size()));
    mesh->AllocNormals();
    mesh->AllocChannels(1);
    mesh->AllocTexCoord(0);
    for (size_t f = 0; f < faces.size(); ++f)
        for (int32_t c = 0; c < 3; ++c) {
            const int32_t k = int32_t(3 * f) + c;
            const qzsPoint3f& p = faces[f][size_t(c)];
            mesh->GetVertex(k) = p;
            mesh->GetNormal(k) = qzsPoint3f(0.0f, 0.0f, 1.0f);
            // The coordinates repeat the position, so within one soup two corners at the same
            // place have equal standard records and differ only if a test changes one of them
            // afterwards.
            mesh->GetTexCoord(0, k) = qzsPoint4f(p.x, p.y, 0.0f, 0.0f);
        }
    return mesh;
}

// Two faces that share the edge b-c and both turn counter-clockwise seen from +z: six corners at
// four different places.
qzcMeshEx* Quad()
{
    const qzsPoint3f a(0.0f, 0.0f, 0.0f), b(1.0f, 0.0f, 0.0f), c(0.0f, 1.0f, 0.0f), d(1.0f, 1.0f, 0.0f);
    return Soup({{a, b, c}, {c, b, d}});
}

std::vector<uint32_t> Indices(const qzsStreamBuilder& builder)
{
    std::vector<uint32_t> out;
    const qztArray<uint8_t>& data = builder.GetIndexData();
    for (int32_t i = 0; i < data.size(); i += builder.GetIndexSize()) {
        // Cleared for each index: with 2-byte indices the copy fills only the first two bytes, the
        // low half on a little-endian machine, and the upper half must be 0.
        uint32_t v = 0;
        std::memcpy(&v, data.data() + i, size_t(builder.GetIndexSize()));
        out.push_back(v);
    }
    return out;
}

TEST_F(StreamBuilderTest, AQuadWeldsToFourVertices)
{
    qztPtr<qzcMeshEx> mesh(Quad());
    qzsStreamBuilder builder(mesh);
    // Index 0 with a count of 1 selects every face, since any material id modulo 1 is 0.
    ASSERT_EQ(builder.Build(StandardChannels(), 0, 1), 0);
    EXPECT_EQ(builder.GetVertexSize(), 32);
    EXPECT_EQ(builder.GetVertexCount(), 4);
    EXPECT_EQ(builder.GetIndexSize(), 2);
    EXPECT_EQ(builder.GetIndexData().size(), 12);
    // Records are numbered in the order in which they first appear. The corners run a, b, c, c, b,
    // d: the second c and b find records 2 and 1, and d becomes record 3, at byte 3 * 32 = 96.
    EXPECT_EQ(Indices(builder), (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
    // The fourth record is corner d: position, normal, coordinates.
    const float expected[8] = {1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    EXPECT_EQ(std::memcmp(builder.GetVertexData().data() + 96, expected, 32), 0);
}

TEST_F(StreamBuilderTest, ADifferentNormalKeepsCornersApart)
{
    qztPtr<qzcMeshEx> mesh(Quad());
    mesh->GetNormal(3).x = 0.01f;  // corner c of the second face
    qzsStreamBuilder builder(mesh);
    // 0.01 squared is 1e-4, far above the welding limit, so the second c gets its own record 3 and
    // d moves on to 4, while b is still shared.
    ASSERT_EQ(builder.Build(StandardChannels(), 0, 1), 0);
    EXPECT_EQ(builder.GetVertexCount(), 5);
    EXPECT_EQ(Indices(builder), (std::vector<uint32_t>{0, 1, 2, 3, 1, 4}));
    // A difference whose square is below 1e-12 still welds.
    mesh->GetNormal(3).x = 5e-7f;
    // 5e-7 squared is 2.5e-13. Building again with the same builder reads the mesh as it is now
    // and replaces the earlier output, so the count falls from 5 to 4.
    ASSERT_EQ(builder.Build(StandardChannels(), 0, 1), 0);
    EXPECT_EQ(builder.GetVertexCount(), 4);
}

// One record holds a field of each type from 0 to 7, except type 2, and sources of kinds 0, 2, 3,
// 4, 5 and the unknown 9. The values are picked so that truncation and wrapping show in the bytes.
TEST_F(StreamBuilderTest, EncodingsFollowTheirTypes)
{
    qztPtr<qzcMeshSkinEx> mesh(New<qzcMeshSkinEx>());
    mesh->AllocVertices(3);
    mesh->AllocChannels(1);
    mesh->AllocTexCoord(0);
    mesh->AllocTangents(0);
    for (int32_t k = 0; k < 3; ++k) {
        mesh->GetVertex(k) = qzsPoint3f(float(k), 2.5f, -1.0f);
        mesh->GetTexCoord(0, k) = qzsPoint4f(0.5f, 0.25f, 1.0f, 0.1f);
        mesh->GetTangent(0, k) = qzsPoint4f(300.7f, -2.9f, 65537.5f, 7.0f);
    }
    // Two entries per vertex, so six for the three vertices, and corner k owns entries 2k and 2k +
    // 1. The bones become 0, 51, 102, 0, 51, 102.
    mesh->AllocBones(2);
    for (int32_t i = 0; i < 6; ++i) {
        mesh->GetBone(i) = 51 * (i % 3);
        mesh->GetWeight(i) = 0.125f * float(i);
    }
    const qztArray<Info> channels = Channels({Channel(0, 0), Channel(4, 2), Channel(5, 3), Channel(6, 3), Channel(7, 3),
                                              Channel(1, 4, 0, 2), Channel(1, 5, 0, 2), Channel(3, 9)});
    qzsStreamBuilder builder(mesh);
    ASSERT_EQ(builder.Build(channels, 0, 0), 0);
    // The fields start at bytes 0, 4, 8, 12, 16, 24, 32 and 40 and the record is 56 bytes long;
    // the reads below use these offsets.
    const int32_t size = 4 + 4 + 4 + 4 + 8 + 8 + 8 + 16;
    ASSERT_EQ(builder.GetVertexSize(), size);
    ASSERT_EQ(builder.GetVertexCount(), 3);
    // Corner 1: x = 1; colour of (0.5, 0.25, 1, 0.1) as blue, green, red,
    // alpha bytes; tangent components truncated to bytes and to 16 bits.
    const uint8_t* r = builder.GetVertexData().data() + size;
    float x;
    std::memcpy(&x, r, 4);
    EXPECT_EQ(x, 1.0f);
    // Channels are scaled by 255 and cut, not rounded: 0.5 gives 127.5 -> 127, 0.25 gives 63.75 ->
    // 63 and 0.1 gives 25.5 -> 25.
    EXPECT_EQ(std::vector<uint8_t>(r + 4, r + 8), (std::vector<uint8_t>{255, 63, 127, 25}));
    // 300 -> 0x2C, -2 -> 0xFE, 65537 -> 0x01, 7.
    EXPECT_EQ(std::vector<uint8_t>(r + 8, r + 12), (std::vector<uint8_t>{0x2C, 0xFE, 0x01, 0x07}));
    int16_t shorts[6];
    std::memcpy(shorts, r + 12, 12);
    // The first two values are the type 6 field, which takes only two of its four sources; the
    // other four are the type 7 field. 65537 keeps its low 16 bits and becomes 1.
    EXPECT_EQ(shorts[0], 300);
    EXPECT_EQ(shorts[1], -2);
    EXPECT_EQ(shorts[2], 300);
    EXPECT_EQ(shorts[3], -2);
    EXPECT_EQ(shorts[4], 1);
    EXPECT_EQ(shorts[5], 7);
    float pair[2];
    std::memcpy(pair, r + 24, 8);  // bones of corner 1: entries 2 and 3
    // Bone entries are divided by 255 on their way to floats, so 102 becomes 0.4; the weights
    // below are copied unscaled.
    EXPECT_EQ(pair[0], float(51 * 2) / 255.0f);
    EXPECT_EQ(pair[1], float(0) / 255.0f);
    std::memcpy(pair, r + 32, 8);  // weights 2 and 3
    EXPECT_EQ(pair[0], 0.25f);
    EXPECT_EQ(pair[1], 0.375f);
    float unknown[4];  // an unknown source kind stays 0
    std::memcpy(unknown, r + 40, 16);
    EXPECT_EQ(unknown[0], 0.0f);
    EXPECT_EQ(unknown[3], 0.0f);
}

TEST_F(StreamBuilderTest, PositionsAndAColourMakeSixteenByteRecords)
{
    qztPtr<qzcMeshEx> mesh(Quad());
    qzsStreamBuilder builder(mesh);
    ASSERT_EQ(builder.Build(Channels({Channel(2, 0, 0, 3), Channel(4, 2)}), 0, 1), 0);
    EXPECT_EQ(builder.GetVertexSize(), 16);
    EXPECT_EQ(builder.GetVertexData().size(), 64);
}

TEST_F(StreamBuilderTest, SourcesOutsideTheArraysReadZero)
{
    qztPtr<qzcMeshEx> mesh(Quad());
    // Each source fails in its own way: a position offset beyond one corner, a negative offset,
    // texture coordinate set 3 on a mesh with one set, and tangents that were never allocated.
    Info wild{3, {{0, 7, 0}, {1, -5, 0}, {2, 1, 3}, {3, 0, 0}}};
    qzsStreamBuilder builder(mesh);
    ASSERT_EQ(builder.Build(Channels({Channel(2, 0, 0, 3), wild}), 0, 1), 0);
    const uint8_t* r = builder.GetVertexData().data();
    float values[4];
    for (int32_t v = 0; v < builder.GetVertexCount(); ++v) {
        // A record is 12 bytes of position and 16 of the wild field, 28 in all. values[0] is left
        // unchecked because offset 7 is the y of corner k + 2 wherever that corner exists.
        std::memcpy(values, r + 28 * v + 12, 16);
        // Offset 7 past corner k is a coordinate of a later corner, except at
        // the end of the array; the rest have no source.
        EXPECT_EQ(values[1], 0.0f);
        EXPECT_EQ(values[2], 0.0f);
        EXPECT_EQ(values[3], 0.0f);
    }
}

TEST_F(StreamBuilderTest, ManyDistinctVerticesTakeFourByteIndices)
{
    const int32_t faces = 21846;  // 65538 corners, all apart
    std::vector<std::array<qzsPoint3f, 3>> soup;
    for (int32_t f = 0; f < faces; ++f) {
        // 200 columns in x, rows in y and three heights in z give each corner a position of its
        // own, so nothing welds and the vertex count equals the corner count.
        const float x = float(f % 200), y = float(f / 200);
        soup.push_back({qzsPoint3f(x, y, 0.0f), qzsPoint3f(x, y, 0.25f), qzsPoint3f(x, y, 0.5f)});
    }
    qztPtr<qzcMeshEx> mesh(Soup(soup));
    qzsStreamBuilder builder(mesh);
    ASSERT_EQ(builder.Build(Channels({Channel(2, 0, 0, 3)}), 0, 1), 0);
    EXPECT_EQ(builder.GetVertexCount(), 65538);
    EXPECT_EQ(builder.GetIndexSize(), 4);
    const std::vector<uint32_t> indices = Indices(builder);
    ASSERT_EQ(indices.size(), 65538u);
    EXPECT_EQ(indices.back(), 65537u);
    // One face fewer fits 16-bit indices: 65535 vertices.
    mesh->AllocVertices(3 * 21845);
    // The greatest index for 65535 vertices is 65534, which 16 bits can hold. The mesh is cut down
    // in place and the same builder sees the change.
    ASSERT_EQ(builder.Build(Channels({Channel(2, 0, 0, 3)}), 0, 1), 0);
    EXPECT_EQ(builder.GetIndexSize(), 2);
}

TEST_F(StreamBuilderTest, FacesAreSelectedByMaterialIdModuloTheCount)
{
    qztPtr<qzcMeshEx> mesh(Quad());
    mesh->GetMatId(0) = 2;
    mesh->GetMatId(1) = 5;
    qzsStreamBuilder builder(mesh);
    struct Case {
        int32_t index, count;
        qzEcode result;
        int32_t vertices;
    };
    // A count of 0 has no remainder: every face.
    const Case cases[] = {{2, 3, 0, 4}, {0, 2, 0, 3}, {1, 2, 0, 3}, {1, 3, -1, 0}, {9, 0, 0, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(builder.Build(StandardChannels(), c.index, c.count), c.result) << c.index << " mod " << c.count;
        // The builder is reused from case to case, so the refused one also shows that a failed
        // build does not keep the vertices of the build before it.
        EXPECT_EQ(builder.GetVertexCount(), c.vertices) << c.index << " mod " << c.count;
        if (c.result != 0) {
            EXPECT_EQ(builder.GetIndexData().size(), 0);
        }
    }
}

TEST_F(StreamBuilderTest, RecordsWithoutBytesAreRefused)
{
    qztPtr<qzcMeshEx> mesh(Quad());
    qzsStreamBuilder builder(mesh);
    EXPECT_EQ(builder.Build(qztArray<Info>(), 0, 1), -1);
    // Type 8 lies past the types used above and adds no bytes, so the list is not empty but the
    // record still is.
    EXPECT_EQ(builder.Build(Channels({Channel(8, 0)}), 0, 1), -1);
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzsStreamBuilder::Build -> the vertex records have no bytes\n")));
    qztPtr<qzcMeshEx> empty(New<qzcMeshEx>());
    // Here the records have 32 bytes but the mesh has no faces; that is refused as well.
    qzsStreamBuilder none(empty);
    EXPECT_EQ(none.Build(StandardChannels(), 0, 1), -1);
}

TEST_F(StreamBuilderTest, OnePointMeshWorks)
{
    qztPtr<qzcMeshEx> mesh(Soup({{qzsPoint3f(3.0f, 3.0f, 3.0f), qzsPoint3f(3.0f, 3.0f, 3.0f), qzsPoint3f(3.0f, 3.0f, 3.0f)}}));
    qzsStreamBuilder builder(mesh);
    // The box around the mesh has no extent along any axis, and the build must still find a cell
    // for the point.
    ASSERT_EQ(builder.Build(StandardChannels(), 0, 0), 0);
    EXPECT_EQ(builder.GetVertexCount(), 1);
    EXPECT_EQ(Indices(builder), (std::vector<uint32_t>{0, 0, 0}));
}

TEST_F(StreamBuilderTest, NonFinitePositionsStayInsideTheGrid)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    qztPtr<qzcMeshEx> mesh(Soup({{qzsPoint3f(inf, 0.0f, 0.0f), qzsPoint3f(nan, 1.0f, 0.0f), qzsPoint3f(-inf, 0.0f, nan)},
                                 {qzsPoint3f(1e38f, -1e38f, 0.0f), qzsPoint3f(0.0f, 0.0f, 0.0f), qzsPoint3f(1.0f, 1.0f, 1.0f)}}));
    qzsStreamBuilder builder(mesh);
    // Only success and the index size are checked, two faces of three 2-byte indices; how many
    // records the infinite and NaN corners make is left open.
    EXPECT_EQ(builder.Build(StandardChannels(), 0, 0), 0);
    EXPECT_EQ(builder.GetIndexData().size(), 12);
}

// Only records of the same grid cell are compared. Over this mesh the x
// cells are 1.2470703125 wide from -4.453125, so x = 0.53515625 starts cell
// 4: a corner 4e-7 below it lies in cell 3 and stays apart, one 4e-7 above
// welds.
TEST_F(StreamBuilderTest, NearlyEqualCornersInNeighbouringCellsStayApart)
{
    const qzsPoint3f origin(0.0f, 0.0f, 0.0f);
    const float edge = 0.53515625f;
    struct Case {
        float other;
        int32_t vertices;
    };
    // Both distances are below the welding limit, 4e-7 squared being 1.6e-13, so the cell border
    // alone decides. The faces hold the origin, two far corners and the edge corner, which makes 4
    // records, plus a fifth if the other corner stays apart.
    const Case cases[] = {{edge - 4e-7f, 5}, {edge + 4e-7f, 4}};
    for (const Case& c : cases) {
        qztPtr<qzcMeshEx> mesh(Soup({{origin, qzsPoint3f(31.0f, 0.0f, 0.0f), qzsPoint3f(0.0f, 31.0f, 0.0f)},
                                     {qzsPoint3f(edge, 5.0f, 5.0f), qzsPoint3f(c.other, 5.0f, 5.0f), origin}}));
        qzsStreamBuilder builder(mesh);
        ASSERT_EQ(builder.Build(Channels({Channel(2, 0, 0, 3)}), 0, 0), 0);
        EXPECT_EQ(builder.GetVertexCount(), c.vertices) << c.other;
        // The last corner is the origin again and must find record 0, whatever happened to the
        // pair before it.
        EXPECT_EQ(Indices(builder).back(), 0u);
    }
}

// A grid of n x n quads as a triangle soup welds to (n + 1)^2 vertices, and
// the indexed output draws exactly the source triangles, in order.
TEST_F(StreamBuilderTest, WeldedGridDrawsTheSameTriangles)
{
    const int32_t n = 40;
    std::vector<std::array<qzsPoint3f, 3>> soup;
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x) {
            const qzsPoint3f a(float(x), float(y), 0.0f), b(float(x + 1), float(y), 0.0f);
            const qzsPoint3f c(float(x), float(y + 1), 0.0f), d(float(x + 1), float(y + 1), 0.0f);
            soup.push_back({a, b, c});
            soup.push_back({c, b, d});
        }
    qztPtr<qzcMeshEx> mesh(Soup(soup));
    qzsStreamBuilder builder(mesh);
    ASSERT_EQ(builder.Build(StandardChannels(), 0, 1), 0);
    // 1600 quads give 9600 corners, which weld to 41 * 41 = 1681 vertices.
    EXPECT_EQ(builder.GetVertexCount(), (n + 1) * (n + 1));
    const std::vector<uint32_t> indices = Indices(builder);
    ASSERT_EQ(indices.size(), 6u * n * n);
    for (size_t k = 0; k < indices.size(); ++k) {
        float p[3];
        std::memcpy(p, builder.GetVertexData().data() + 32 * indices[k], 12);
        // Index k belongs to corner k % 3 of face k / 3, as the soup was filled. Only the first 12
        // bytes of the record, the position, are compared, and exactly, since welding copies
        // corners and does not average them.
        const qzsPoint3f& expected = soup[k / 3][k % 3];
        ASSERT_EQ(p[0], expected.x) << k;
        ASSERT_EQ(p[1], expected.y) << k;
        ASSERT_EQ(p[2], expected.z) << k;
    }
    // Copies carry the output.
    qzsStreamBuilder copy(builder);
    EXPECT_EQ(copy.GetVertexCount(), builder.GetVertexCount());
    EXPECT_EQ(Indices(copy), indices);
}

} // namespace
