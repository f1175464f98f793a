// Stream meshes: the chunks in their order and sizes, loading whole
// records, the record sizes of the stream declarations, and copies.
#include "engine/scene/meshes/mesh_stream.h"
#include "tests/engine/scene/meshes/mesh_fixtures.h"

namespace {

using MeshStreamTest = SceneTest;
using B = SceneFileBuilder;

// 4 vertices, 2 triangles, one submesh of the given declaration with its
// streams filled with counting bytes.
qzcMeshStream* MakeQuad(uint32_t declaration)
{
    // Returns a raw pointer, so each caller puts it straight into a qztPtr. Vertices are sized
    // before the streams, whose lengths are given separately below.
    qzcMeshStream* mesh = New<qzcMeshStream>();
    mesh->AllocVertices(4);
    // The low bit of v is x and the next bit is y, so the corners run (0,0), (1,0), (0,1), (1,1).
    for (int32_t v = 0; v < 4; ++v)
        mesh->GetVertices()[v] = qzsPoint3f(float(v & 1), float(v >> 1), 0.0f);
    mesh->AllocIndices(6);
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    for (int32_t i = 0; i < 6; ++i)
        mesh->GetIndices()[i] = indices[i];
    // Both streams are sized in bytes, not records: declaration 5 gives 4 * 28 = 112 normal bytes
    // and 4 * 16 = 64 data bytes, and declaration 7 gives none.
    mesh->AllocNormals(4 * qzStreamNormalSize(declaration));
    mesh->AllocDatas(4 * qzStreamDataSize(declaration));
    for (int32_t i = 0; i < mesh->GetNormalSize(); ++i)
        mesh->GetNormals()[i] = uint8_t(i);
    // Counting down from 200 keeps the two streams apart: with declaration 5 the normals hold 0 to
    // 111 and the data 200 down to 137.
    for (int32_t i = 0; i < mesh->GetDataSize(); ++i)
        mesh->GetDatas()[i] = uint8_t(200 - i);
    mesh->AllocSubMeshes(1);
    mesh->GetSubMeshesInfo()[0] = qzsSubmeshInfo{declaration, 0, 2, 0, 4, 0, 0, 0};
    return mesh;
}

TEST_F(MeshStreamTest, DeclarationRecordSizes)
{
    // Row d holds the normal bytes and data bytes that one vertex takes under declaration d.
    const int32_t expected[9][2] = {{12, 8}, {12, 0}, {12, 16}, {28, 8}, {12, 24}, {28, 16}, {28, 24}, {0, 0}, {0, 8}};
    for (uint32_t d = 0; d < 9; ++d) {
        EXPECT_EQ(qzStreamNormalSize(d), expected[d][0]) << d;
        EXPECT_EQ(qzStreamDataSize(d), expected[d][1]) << d;
    }
    // Values past the last row answer 0. 0xFFFFFFFF would be -1 as a signed number, so an upper
    // bound checked on a signed value would let it through.
    EXPECT_EQ(qzStreamNormalSize(9), 0);
    EXPECT_EQ(qzStreamDataSize(0xFFFFFFFFu), 0);
}

TEST_F(MeshStreamTest, AQuadSavesItsChunksInOrder)
{
    qztPtr<qzcMeshStream> mesh(MakeQuad(0));
    const std::vector<ChunkBytes> chunks = TopChunks(SaveToBytes(mesh));
    ASSERT_EQ(Tags(chunks), (std::vector<std::string>{"bsph", "flag", "vrtx", "idx ", "norm", "data", "sbmi"}));
    // Sphere of four floats, flag word, 4 vertices of 12 bytes, 6 indices of 2, then 4 * 12 and 4
    // * 8 stream bytes, and one submesh of eight 32-bit words.
    const size_t sizes[] = {16, 4, 48, 12, 48, 32, 32};
    for (size_t i = 0; i < chunks.size(); ++i)
        EXPECT_EQ(chunks[i].body.size(), sizes[i]) << chunks[i].tag;
    // The length must be given: the literal starts with a zero byte, where the plain string
    // constructor would stop.
    EXPECT_EQ(chunks[3].body, std::string("\0\0\1\0\2\0\2\0\1\0\3\0", 12));
    EXPECT_EQ(chunks[6].body, B::U32(0) + B::U32(0) + B::U32(2) + B::U32(0) + B::U32(4) + B::U32(0) + B::U32(0) + B::U32(0));
}

TEST_F(MeshStreamTest, DeclarationSevenHasNoStreams)
{
    // An empty stream leaves its chunk out altogether instead of writing one with no body.
    qztPtr<qzcMeshStream> mesh(MakeQuad(7));
    EXPECT_EQ(mesh->GetNormalSize(), 0);
    EXPECT_EQ(mesh->GetDataSize(), 0);
    EXPECT_EQ(Tags(TopChunks(SaveToBytes(mesh))), (std::vector<std::string>{"bsph", "flag", "vrtx", "idx ", "sbmi"}));
}

TEST_F(MeshStreamTest, EveryArrayRoundTripsByteExact)
{
    // Declaration 5 fills both streams with records of different sizes, 28 and 16, so swapped
    // streams would show.
    qztPtr<qzcMeshStream> mesh(MakeQuad(5));
    // One base index is made per vertex, so the vertices must exist first and [3] is the last
    // entry.
    mesh->AllocBaseIndices();
    mesh->GetBaseIndices()[3] = 77;
    mesh->GetShadowVolumeIndices().add(1);
    mesh->GetShadowVolumeVertices().add(qzsShadowVolumeVertex{{1, 2, 3, 4, 5, 6}});
    mesh->SetBoundingSphere(qzsSphere(qzsPoint3f(0.5f, 0.5f, 0.0f), 0.75f));
    const std::string first = SaveToBytes(mesh);
    EXPECT_EQ(Tags(TopChunks(first)),
              (std::vector<std::string>{"bsph", "flag", "vrtx", "indx", "idx ", "norm", "data", "sbmi", "sidx", "svtx"}));
    qztPtr<qzcReference> loaded = LoadFromBytes(first);
    ASSERT_NE(loaded.get(), nullptr);
    EXPECT_EQ(SaveToBytes(loaded), first);
    qzcMeshStream* back = static_cast<qzcMeshStream*>(loaded.get());
    EXPECT_EQ(back->GetNormalSize(), 4 * 28);
    EXPECT_EQ(back->GetDataSize(), 4 * 16);
    EXPECT_EQ(back->GetBaseIndices()[3], 77u);
    EXPECT_EQ(back->GetSubMeshesInfo()[0].declaration, 5u);

    qztPtr<qzcReference> copy(mesh->Copy());
    EXPECT_EQ(SaveToBytes(copy), first);
}

TEST_F(MeshStreamTest, LoadingTakesWholeRecords)
{
    struct Case {
        // A reference to a five-character array takes the literal with its size: four letters and
        // the terminator.
        const char (&tag)[5];
        size_t bytes;
        int32_t (*count)(qzcMeshStream*);
        int32_t expected;
    };
    // Byte counts that leave a remainder round down: 70 / 32 gives 2 submeshes, 25 / 12 gives 2
    // vertices, 7 / 2 gives 3 indices. Normals are counted in bytes, so all 5 stay.
    const Case cases[] = {
        {"sbmi", 70, [](qzcMeshStream* m) { return m->GetSubmeshCount(); }, 2},
        {"vrtx", 25, [](qzcMeshStream* m) { return m->GetVertexCount(); }, 2},
        {"idx ", 7, [](qzcMeshStream* m) { return m->GetIndexCount(); }, 3},
        {"indx", 9, [](qzcMeshStream* m) { return m->GetBaseIndices().size(); }, 2},
        {"norm", 5, [](qzcMeshStream* m) { return m->GetNormalSize(); }, 5},
        {"svtx", 47, [](qzcMeshStream* m) { return m->GetShadowVolumeVertices().size(); }, 1},
    };
    for (const Case& c : cases) {
        B file;
        const int32_t mesh = file.Add(49);
        file.Chunk(mesh, c.tag, std::string(c.bytes, '\x03'));
        qztPtr<qzcReference> loaded = LoadFromBytes(file.Bytes());
        ASSERT_NE(loaded.get(), nullptr) << c.tag;
        EXPECT_EQ(c.count(static_cast<qzcMeshStream*>(loaded.get())), c.expected) << c.tag;
    }
}

TEST_F(MeshStreamTest, SizingKeepsAndZeroes)
{
    qztPtr<qzcMeshStream> mesh(New<qzcMeshStream>());
    mesh->AllocSubMeshes(1);
    mesh->GetSubMeshesInfo()[0].triangleCount = 5;
    // Growing from one to three keeps the first entry and zeroes the added ones.
    mesh->AllocSubMeshes(3);
    EXPECT_EQ(mesh->GetSubMeshesInfo()[0].triangleCount, 5u);
    EXPECT_EQ(mesh->GetSubMeshesInfo()[2].vertexCount, 0u);
    mesh->AllocVertices(3);
    mesh->AllocBaseIndices();
    EXPECT_EQ(mesh->GetBaseIndices().size(), 3);
    mesh->ClearSubmeshesInfo();
    mesh->ClearVertices();
    EXPECT_EQ(mesh->GetSubmeshCount(), 0);
    // Clearing gives the memory back too, not just the size.
    EXPECT_EQ(mesh->GetVertices().capacity(), 0);
}

} // namespace
