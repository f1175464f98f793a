// Meshes: the chunks every kind writes and reads, sizing of editable
// meshes, copies, transformed triangles and the renderer hooks.
#include <cmath>
#include <cstring>

#include "engine/scene/meshes/mesh.h"
#include "engine/scene/meshes/mesh_dynamic.h"
#include "engine/scene/meshes/mesh_ex.h"
#include "engine/scene/nodes/object.h"
#include "tests/engine/scene/meshes/mesh_fixtures.h"

namespace {

using MeshTest = SceneTest;
using B = SceneFileBuilder;

// A float of 0.0 has all bits clear, so sixteen zero bytes are a sphere with its centre at the
// origin and radius 0.
const std::string kZeroSphere(16, '\0');
const std::string kZeroWord(4, '\0');

// A mesh of `faces` faces whose corner k sits at (k, 2k, -k) + (0.5, 0.25, 1).
qzcMeshEx* MakeMeshEx(int32_t faces)
{
    // Faces share no vertices: face f owns vertices 3f to 3f + 2. Each corner has its own
    // position, so a misplaced one shows; k = 5 gives (5.5, 10.25, -4). The caller takes the raw
    // pointer into a qztPtr.
    qzcMeshEx* mesh = New<qzcMeshEx>();
    mesh->AllocVertices(3 * faces);
    for (int32_t k = 0; k < 3 * faces; ++k)
        mesh->GetVertex(k) = qzsPoint3f(float(k) + 0.5f, 2.0f * float(k) + 0.25f, 1.0f - float(k));
    return mesh;
}

TEST_F(MeshTest, ANewMeshOfEveryKindSavesOnlySphereAndFlags)
{
    // Created by class id, so the test also covers kinds it never names. Their arrays start empty,
    // and an empty array writes no chunk.
    for (uint32_t id : {13u, 75u, 20u, 84u, 49u}) {
        qztPtr<qzcReference> mesh(qzCreate(id));
        ASSERT_NE(mesh.get(), nullptr) << id;
        const std::vector<ChunkBytes> chunks = TopChunks(SaveToBytes(mesh));
        // Must stop the test on a mismatch, because the next two lines index the chunks.
        ASSERT_EQ(Tags(chunks), (std::vector<std::string>{"bsph", "flag"})) << id;
        EXPECT_EQ(chunks[0].body, kZeroSphere) << id;
        EXPECT_EQ(chunks[1].body, kZeroWord) << id;
    }
}

TEST_F(MeshTest, FlagAccessorsSetAndTestMasks)
{
    qztPtr<qzcMesh> mesh(New<qzcMesh>());
    // The first argument is a mask, not a bit number: 0x6 sets bits 1 and 2 together.
    mesh->SetFlag(0x6, 1);
    EXPECT_EQ(mesh->GetFlags().word(), 0x6u);
    // One shared bit is enough: 0x14 and the word 0x6 meet in 0x4. The answer is 1, not the masked
    // value.
    EXPECT_EQ(mesh->IsFlagEnable(0x4 | 0x10), 1);
    EXPECT_EQ(mesh->IsFlagEnable(0x1), 0);
    mesh->SetFlag(0x2, 0);
    EXPECT_EQ(mesh->GetFlags().word(), 0x4u);
    // Index width is bit 0 of the same word, so 0x4 becomes 0x5 and the other flags stay.
    mesh->Set32bitsIndices(1);
    EXPECT_EQ(mesh->GetFlags().word(), 0x5u);
}

TEST_F(MeshTest, SizingAnEditableMesh)
{
    qztPtr<qzcMeshEx> mesh(New<qzcMeshEx>());
    // Sizing the vertices also sizes the material ids, one for each whole face: 7 / 3 gives 2, and
    // 9 / 3 gives 3 further down.
    mesh->AllocVertices(7);
    EXPECT_EQ(mesh->GetVertexCount(), 7);
    EXPECT_EQ(mesh->GetMatIds().size(), 2);
    mesh->GetVertex(6) = qzsPoint3f(1.0f, 2.0f, 3.0f);
    mesh->AllocVertices(9);  // kept elements keep their values
    EXPECT_EQ(mesh->GetVertex(6).y, 2.0f);
    EXPECT_EQ(mesh->GetMatIds().size(), 3);
    // Normals and base indices take their length from the vertex count at the time of the call, so
    // the vertices have to be sized first.
    mesh->AllocNormals();
    mesh->AllocBaseIndices();
    EXPECT_EQ(mesh->GetNormals().size(), 9);
    EXPECT_EQ(mesh->GetBaseIndices().size(), 9);
    mesh->AllocChannels(3);
    EXPECT_EQ(mesh->GetChannelCount(), 3);
    // Coordinates and tangents are sized per channel and independently of each other: channel 1
    // gets only coordinates, channel 2 only tangents, and channel 0 stays empty.
    mesh->AllocTexCoord(1);
    mesh->AllocTangents(2);
    EXPECT_EQ(mesh->GetTexCoords(1).size(), 9);
    EXPECT_EQ(mesh->GetTexCoords(0).size(), 0);
    EXPECT_EQ(mesh->GetTangents(2).size(), 9);
    // The id marks the last channel, so the test can follow it as the removal of channel 1 moves
    // it down from index 2 to 1 along with its nine tangents.
    mesh->GetChannel(2).id = 22;
    mesh->RemoveChannel(1);
    ASSERT_EQ(mesh->GetChannelCount(), 2);
    EXPECT_EQ(mesh->GetChannel(1).id, 22u);
    EXPECT_EQ(mesh->GetTangents(1).size(), 9);
    mesh->ClearChannels();
    mesh->ClearNormals();
    mesh->ClearVertices();
    EXPECT_EQ(mesh->GetChannelCount(), 0);
    // A capacity of 0 shows that the storage is released, where a size of 0 alone would not.
    EXPECT_EQ(mesh->GetNormals().capacity(), 0);
    EXPECT_EQ(mesh->GetVertices().capacity(), 0);
}

TEST_F(MeshTest, OnlyChannelsWithTextureCoordinatesAreSaved)
{
    qztPtr<qzcMeshEx> mesh(MakeMeshEx(1));
    mesh->AllocChannels(2);
    mesh->GetChannel(0).id = 7;
    mesh->AllocTexCoord(0);
    mesh->AllocTangents(0);
    for (int32_t i = 0; i < 3; ++i) {
        // The vertex number goes into x of the coordinates and z of the tangents, so a mix-up of
        // vertices or of the two arrays changes the bytes.
        mesh->GetTexCoord(0, i) = qzsPoint4f(float(i), 0.5f, 0.0f, 1.0f);
        mesh->GetTangent(0, i) = qzsPoint4f(0.0f, 1.0f, float(i), 0.0f);
    }
    mesh->GetChannel(1).id = 8;
    mesh->AllocTangents(1);  // tangents but no coordinates: not saved
    const std::string file = SaveToBytes(mesh);
    const std::vector<ChunkBytes> chunks = TopChunks(file);
    int channels = 0;
    for (const ChunkBytes& chunk : chunks)
        if (chunk.tag == "chn2") {
            ++channels;
            // The body is the id, then the coordinates of all vertices, then all their tangents;
            // the two are not interleaved. For three vertices that is 4 + 48 + 48 = 100 bytes.
            EXPECT_EQ(chunk.body, B::U32(7) + Bytes(mesh->GetTexCoords(0).data(), 3) + Bytes(mesh->GetTangents(0).data(), 3));
        }
    // Exactly one, which also proves that the check inside the loop ran.
    EXPECT_EQ(channels, 1);
    qztPtr<qzcReference> loaded = LoadFromBytes(file);
    ASSERT_NE(loaded.get(), nullptr);
    qzcMeshEx* back = static_cast<qzcMeshEx*>(loaded.get());
    // A skipped channel leaves no gap, so a channel's index can change across a save. The id stays
    // with the channel.
    ASSERT_EQ(back->GetChannelCount(), 1);
    EXPECT_EQ(back->GetChannel(0).id, 7u);
    EXPECT_EQ(back->GetTangent(0, 2).z, 2.0f);
}

TEST_F(MeshTest, AChannelWithFewerTangentsIsWrittenWithZeroTangents)
{
    qztPtr<qzcMeshEx> mesh(MakeMeshEx(1));
    mesh->AllocChannels(1);
    // No tangents are allocated, yet the chunk must still have room for them: the loader works out
    // the vertex count by dividing the body after the id by 32 bytes.
    mesh->AllocTexCoord(0);
    mesh->GetTexCoord(0, 1) = qzsPoint4f(1.0f, 2.0f, 3.0f, 4.0f);
    const std::vector<ChunkBytes> chunks = TopChunks(SaveToBytes(mesh));
    for (const ChunkBytes& chunk : chunks)
        if (chunk.tag == "chn2") {
            ASSERT_EQ(chunk.body.size(), 4u + 3 * 32);
            // The tangents start after the 4-byte id and 3 * 16 = 48 bytes of coordinates.
            EXPECT_EQ(chunk.body.substr(4 + 48), std::string(48, '\0'));
        }
}

TEST_F(MeshTest, OldAndNewChannelChunksLoad)
{
    struct Case {
        const char* tag;
        size_t bodyBytes;
        int32_t texCoords, tangents;
    };
    // After the 4-byte id, "chan" holds 16 bytes per vertex and "chn2" holds 32: (36 - 4) / 16 = 2
    // and (68 - 4) / 32 = 2. With 99 bytes, 95 / 32 rounds down to 2. A body of only the id still
    // makes a channel, with empty arrays.
    const Case cases[] = {{"chan", 36, 2, 0}, {"chn2", 68, 2, 2}, {"chn2", 99, 2, 2}, {"chan", 4, 0, 0}};
    for (const Case& c : cases) {
        B file;
        const int32_t mesh = file.Add(20);
        std::string body = B::U32(5);
        // Each float's value is its own byte offset in the body, so a value read back tells where
        // it came from: the second coordinate starts at 4 + 16 = 20.
        for (size_t i = 4; i < c.bodyBytes; i += 4)
            body += B::F32(float(i));
        // Cuts the last float short for the 99-byte case, where the loop has written 100 bytes.
        body.resize(c.bodyBytes);
        // Chunk takes a reference to a five-character array, but the table holds plain pointers,
        // so the tag is copied into an array of that size.
        char tag[5] = {};
        std::memcpy(tag, c.tag, 4);
        file.Chunk(mesh, reinterpret_cast<const char(&)[5]>(tag), body);
        qztPtr<qzcReference> loaded = LoadFromBytes(file.Bytes());
        ASSERT_NE(loaded.get(), nullptr) << c.tag << c.bodyBytes;
        qzcMeshEx* back = static_cast<qzcMeshEx*>(loaded.get());
        ASSERT_EQ(back->GetChannelCount(), 1);
        EXPECT_EQ(back->GetChannel(0).id, 5u);
        EXPECT_EQ(back->GetTexCoords(0).size(), c.texCoords) << c.tag << c.bodyBytes;
        EXPECT_EQ(back->GetTangents(0).size(), c.tangents) << c.tag << c.bodyBytes;
        if (c.texCoords == 2) {
            EXPECT_EQ(back->GetTexCoord(0, 1).x, 20.0f);  // the fifth float after the id
        }
    }
}

TEST_F(MeshTest, IndexWidthFollowsFlagBitZero)
{
    for (uint32_t flags : {0u, 1u}) {
        B file;
        const int32_t mesh = file.Add(75);
        // The same 24 bytes are twelve 16-bit or six 32-bit indices. With every byte 1, the
        // expected values do not depend on byte order.
        file.Chunk(mesh, "flag", B::U32(flags)).Chunk(mesh, "idx ", std::string(24, '\x01'));
        qztPtr<qzcReference> loaded = LoadFromBytes(file.Bytes());
        ASSERT_NE(loaded.get(), nullptr);
        qzcMesh* back = static_cast<qzcMesh*>(loaded.get());
        // The buffer is counted in bytes whatever the width; only the index count follows the
        // flag.
        EXPECT_EQ(back->GetIndexBuffer().size(), 24);
        EXPECT_EQ(back->GetIndexCount(), flags ? 6 : 12);
        if (flags) {
            // Reads the last index of this width, as the other branch does for 16 bits.
            EXPECT_EQ(back->GetIndexBuffer32()[5], 0x01010101u);
        } else {
            EXPECT_EQ(back->GetIndexBuffer16()[11], 0x0101u);
        }
    }
}

// The submesh table is checked against the index buffer once the record
// is read, whatever the chunk order: each submesh inside the buffer and
// all of them together taking no more indices than it holds.
TEST_F(MeshTest, SubmeshesAreCheckedAgainstTheIndicesAtLoad)
{
    // Builds one 20-byte record of five words. A submesh covers the indices from first to first +
    // 3 * triangles.
    auto submesh = [](uint32_t first, uint32_t triangles) {
        return B::U32(first) + B::U32(triangles) + B::U32(0) + B::U32(0) + B::U32(12);
    };
    const std::string sixIndices(12, '\0');  // six 16-bit indices, or three 32-bit ones
    struct Case {
        const char* what;
        uint32_t flags;
        std::string submeshes;
        bool submeshesFirst;
        const char* fault;  // null: the table is kept
    };
    // Three one-triangle submeshes take 9 indices of 6, though each lies in range. With 32-bit
    // indices the buffer holds 3 and two submeshes take 6. Starting at 4, one triangle ends at 7.
    // In the last case 3 * 0x55555555 is 0xFFFFFFFF, and adding 3 wraps to 2 in 32 bits, which
    // would seem to fit; the sum needs a wider type.
    const Case cases[] = {
        {"two triangles in order", 0, submesh(0, 1) + submesh(3, 1), false, nullptr},
        {"table before the indices", 0, submesh(0, 1) + submesh(3, 1), true, nullptr},
        {"one range twice, within the count", 0, submesh(0, 1) + submesh(0, 1), false, nullptr},
        {"one range three times", 0, submesh(0, 1) + submesh(0, 1) + submesh(3, 1), false, "index total"},
        {"32-bit indices hold one triangle", 1, submesh(0, 1) + submesh(0, 1), true, "index total"},
        {"a range past the end", 0, submesh(4, 1), false, "index range"},
        {"a count wrapping in 32 bits", 0, submesh(3, 0x55555555u), false, "index range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        B file;
        const int32_t mesh = file.Add(75);
        file.Chunk(mesh, "flag", B::U32(c.flags));
        // With the table first there is no index buffer to compare it with yet, so a check made
        // while reading that chunk would refuse good tables.
        if (c.submeshesFirst)
            file.Chunk(mesh, "subm", c.submeshes).Chunk(mesh, "idx ", sixIndices);
        else
            file.Chunk(mesh, "idx ", sixIndices).Chunk(mesh, "subm", c.submeshes);
        // Removes the lines of earlier cases, so an old error cannot satisfy the check below.
        log.Clear();
        qztPtr<qzcReference> loaded = LoadFromBytes(file.Bytes());
        // A damaged table costs the mesh its submeshes but not the load.
        ASSERT_NE(loaded.get(), nullptr);
        qzcMesh* back = static_cast<qzcMesh*>(loaded.get());
        if (c.fault) {
            EXPECT_EQ(back->GetSubmeshBuffer().size(), 0);
            EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine(std::string("qzcMesh::LoadChunk -> damaged submeshes (") +
                                                          c.fault + "), submeshes refused\n")));
        } else {
            EXPECT_EQ(back->GetSubmeshBuffer().size(), int32_t(c.submeshes.size() / 20));
            EXPECT_EQ(back->SubmeshFault(), nullptr);
        }
    }
}

TEST_F(MeshTest, UnknownChunksWarnAndShortChunksRefuseTheFile)
{
    B file;
    const int32_t mesh = file.Add(20);
    // The vertex chunk follows the unknown one to show that reading carries on at the right place
    // after the warning.
    file.Chunk(mesh, "what", "1234").Chunk(mesh, "vrtx", std::string(13, '\0'));
    qztPtr<qzcReference> loaded = LoadFromBytes(file.Bytes());
    ASSERT_NE(loaded.get(), nullptr);
    EXPECT_TRUE(log.Has(LogLine::Warning, WarningLine("qzcReference::LoadChunk -> chunk \"what\" not found\n")));
    EXPECT_EQ(static_cast<qzcMeshEx*>(loaded.get())->GetVertexCount(), 1);  // 13 / 12 rounded down

    // These chunks hold one fixed-size value, 16 and 4 bytes, so two bytes cannot be rounded down
    // to whole records as arrays are. The load answers null.
    for (const char* tag : {"bsph", "flag"}) {
        B bad;
        const int32_t m = bad.Add(13);
        char t[5] = {};
        std::memcpy(t, tag, 4);
        bad.Chunk(m, reinterpret_cast<const char(&)[5]>(t), "12");
        EXPECT_EQ(LoadFromBytes(bad.Bytes()).get(), nullptr) << tag;
    }
}

// Every kind's arrays survive a save and load with identical bytes.
TEST_F(MeshTest, FilledMeshesRoundTripByteExact)
{
    qztPtr<qzcMesh> mesh(New<qzcMesh>());
    mesh->SetBoundingSphere(qzsSphere(qzsPoint3f(1.0f, 2.0f, 3.0f), 4.0f));
    // Bit 0 is set, so the 12 index bytes below are three 32-bit indices, just enough for the
    // one-triangle submesh. A table that did not fit would be dropped at load and the second save
    // would differ.
    mesh->SetFlags(qzFlags(0xF1));
    for (int i = 0; i < 40; ++i)
        mesh->GetVertexBuffer().add(uint8_t(i * 7));
    for (int i = 0; i < 12; ++i)
        mesh->GetIndexBuffer().add(uint8_t(i));
    mesh->GetSubmeshBuffer().add(qzsSubmesh{0, 1, 0, 99, 20});

    qztPtr<qzcMeshEx> ex(MakeMeshEx(2));
    ex->GetMatId(1) = 3;
    ex->AllocNormals();
    ex->AllocBaseIndices();
    ex->GetBaseIndex(4) = 17;
    ex->GetNormal(5) = qzsPoint3f(0.0f, 1.0f, 0.0f);
    // The channel needs its texture coordinates as well, or "chn2" would be missing from the
    // expected tags.
    ex->AllocChannels(1);
    ex->AllocTexCoord(0);
    ex->AllocTangents(0);
    ex->GetShadowVolumeIndices().add(4);
    ex->GetShadowVolumeVertices().add(qzsShadowVolumeVertex{{1, 2, 3, 4, 5, 6}});

    // The casts give both pointers one type, which the braced list needs; comparing with
    // mesh.get() then picks the tag list.
    for (qzcBaseMesh* m : {static_cast<qzcBaseMesh*>(mesh.get()), static_cast<qzcBaseMesh*>(ex.get())}) {
        const std::string first = SaveToBytes(m);
        qztPtr<qzcReference> loaded = LoadFromBytes(first);
        ASSERT_NE(loaded.get(), nullptr);
        // Comparing two saves covers every saved array at once, without reading each one back.
        EXPECT_EQ(SaveToBytes(loaded), first) << m->Class()->name;
        const std::vector<std::string> tags = Tags(TopChunks(first));
        if (m == mesh.get()) {
            EXPECT_EQ(tags, (std::vector<std::string>{"bsph", "flag", "vtx ", "idx ", "subm"}));
        } else {
            EXPECT_EQ(tags, (std::vector<std::string>{"bsph", "flag", "vrtx", "indx", "mtid", "norm", "chn2", "sidx", "svtx"}));
        }
    }
    // A round trip alone would also pass if writer and reader shared a wrong layout, so these
    // lines pin the field order and widths of the sphere, the flags and a submesh.
    const std::vector<ChunkBytes> chunks = TopChunks(SaveToBytes(mesh));
    EXPECT_EQ(chunks[0].body, B::F32(1.0f) + B::F32(2.0f) + B::F32(3.0f) + B::F32(4.0f));
    EXPECT_EQ(chunks[1].body, B::U32(0xF1));
    EXPECT_EQ(chunks[4].body, B::U32(0) + B::U32(1) + B::U32(0) + B::U32(99) + B::U32(20));
}

TEST_F(MeshTest, CopiesCarryEveryArrayButNotTheTwin)
{
    // Each array gets at least one value that is not zero, so a copy that only sized an array
    // would save different bytes.
    qztPtr<qzcMeshEx> ex(MakeMeshEx(2));
    ex->SetBoundingSphere(qzsSphere(qzsPoint3f(1.0f, 0.0f, 0.0f), 2.0f));
    ex->SetFlags(qzFlags(0x30));
    ex->GetMatId(1) = 9;
    ex->AllocNormals();
    ex->GetNormal(2) = qzsPoint3f(0.0f, 0.0f, 1.0f);
    ex->AllocBaseIndices();
    ex->GetBaseIndex(3) = 33;
    ex->AllocChannels(1);
    ex->GetChannel(0).id = 4;
    ex->AllocTexCoord(0);
    ex->GetTexCoord(0, 5) = qzsPoint4f(1.0f, 2.0f, 3.0f, 4.0f);
    ex->GetShadowVolumeIndices().add(12);
    ex->GetShadowVolumeVertices().add(qzsShadowVolumeVertex{{6, 5, 4, 3, 2, 1}});
    qztPtr<qzcReference> copy(ex->Copy());
    ASSERT_NE(copy.get(), nullptr);
    ASSERT_NE(copy.get(), ex.get());
    EXPECT_EQ(SaveToBytes(copy), SaveToBytes(ex));
    qzcMeshEx* c = static_cast<qzcMeshEx*>(copy.get());
    EXPECT_EQ(c->GetChannel(0).id, 4u);
    // Equal bytes would also come from shared storage; different addresses show that changing the
    // copy's coordinates leaves the source alone.
    EXPECT_NE(c->GetTexCoords(0).data(), ex->GetTexCoords(0).data());  // its own arrays

    qztPtr<qzcMesh> mesh(New<qzcMesh>());
    mesh->GetVertexBuffer().add(uint8_t(5));
    mesh->GetSubmeshBuffer().add(qzsSubmesh{1, 2, 3, 4, 5});
    qztPtr<qzcReference> meshCopy(mesh->Copy());
    EXPECT_EQ(SaveToBytes(meshCopy), SaveToBytes(mesh));

    // Null arguments are answered with -1 and a logged error.
    EXPECT_EQ(ex->CopyIt(nullptr, nullptr), -1);
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzcReference::CopyIt -> invalid parameters\n")));
}

// ------------------------------------------------------------ triangles

class TriangleTest : public SceneTest {
protected:
    void SetUp() override
    {
        // An override replaces the base set-up, so it has to be called here, before the object is
        // made.
        SceneTest::SetUp();
        object = New<qzcObject>();
        object->SetXformTM(Transform(0.7f, 1.5f, 3.0f, -2.0f, 0.5f));
        // Brings the object up to date with the transform just set, before the tests ask for
        // transformed points.
        object->Update(1);
    }
    // The test framework builds a new fixture for each test, so a mesh or materials set in one do
    // not reach the next.
    qztPtr<qzcObject> object;
};

TEST_F(TriangleTest, AllFacesAreTransformedInOrder)
{
    qztPtr<qzcMeshEx> mesh(MakeMeshEx(4));
    object->SetMesh(mesh);
    qztArray<qzsPoint3f> points;
    // A material id of -1 asks for every face.
    ASSERT_EQ(object->GetXformTriangles(points, -1), 0);
    ASSERT_EQ(points.size(), 12);
    // The expected points come from the same transform, applied here separately from the mesh
    // code. Rounding may differ, hence the tolerance.
    const Affine m = ToAffine(Transform(0.7f, 1.5f, 3.0f, -2.0f, 0.5f));
    for (int32_t k = 0; k < 12; ++k)
        ExpectPointNear(points[k], Apply(m, mesh->GetVertex(k)), 1e-4, "corner " + std::to_string(k));
}

TEST_F(TriangleTest, FacesAreSelectedByMaterialIdModuloTheMaterialCount)
{
    qztPtr<qzcMeshEx> mesh(MakeMeshEx(3));
    mesh->GetMatId(0) = 1;
    mesh->GetMatId(1) = 4;
    mesh->GetMatId(2) = 2;
    object->SetMesh(mesh);
    for (int i = 0; i < 3; ++i)
        object->GetMaterials().add(nullptr);
    const Affine m = ToAffine(object->GetObjectTM());
    struct Case {
        int32_t matId;
        std::vector<int32_t> faces;
    };
    // With three materials, face ids 1, 4 and 2 leave remainders 1, 1 and 2. Asking for 1
    // therefore finds faces 0 and 1, and asking for 2 finds only face 2.
    const Case cases[] = {{1, {0, 1}}, {2, {2}}, {-1, {0, 1, 2}}};
    for (const Case& c : cases) {
        qztArray<qzsPoint3f> points;
        ASSERT_EQ(object->GetXformTriangles(points, c.matId), 0) << c.matId;
        ASSERT_EQ(points.size(), int32_t(3 * c.faces.size()));
        // Selected faces are packed without gaps: for material 2, vertices 6 to 8 of face 2 land
        // at points 0 to 2.
        for (size_t f = 0; f < c.faces.size(); ++f)
            for (int32_t corner = 0; corner < 3; ++corner)
                ExpectPointNear(points[int32_t(3 * f) + corner], Apply(m, mesh->GetVertex(3 * c.faces[f] + corner)),
                                1e-4, "matId " + std::to_string(c.matId));
    }
}

TEST_F(TriangleTest, NoMatchingFaceLeavesThePointsAndLogs)
{
    qztPtr<qzcMeshEx> mesh(MakeMeshEx(2));
    object->SetMesh(mesh);
    object->GetMaterials().add(nullptr);
    object->GetMaterials().add(nullptr);
    qztArray<qzsPoint3f> points;
    // A point already in the array shows that a failed call neither clears nor adds to it.
    points.add(qzsPoint3f(9.0f, 9.0f, 9.0f));
    EXPECT_EQ(object->GetXformTriangles(points, 1), -1);  // both faces have id 0
    ASSERT_EQ(points.size(), 1);
    EXPECT_EQ(points[0].x, 9.0f);
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzcMeshEx::GetXformTriangles -> no matching vertices (matId = 1)\n")));
}

// Without materials there is no remainder to compare with: every face is
// selected instead of dividing by zero.
TEST_F(TriangleTest, AnObjectWithoutMaterialsSelectsEveryFace)
{
    qztPtr<qzcMeshEx> mesh(MakeMeshEx(2));
    mesh->GetMatId(1) = 5;
    object->SetMesh(mesh);
    // Face ids are 0 and 5, yet each request returns both faces, 2 * 3 = 6 points.
    for (int32_t matId : {0, 3, -1}) {
        qztArray<qzsPoint3f> points;
        ASSERT_EQ(object->GetXformTriangles(points, matId), 0);
        EXPECT_EQ(points.size(), 6);
    }
}

// A file may give fewer material ids than faces: a face without one has no
// material to match and is drawn only when every face is asked for.
TEST_F(TriangleTest, FacesWithoutAMaterialIdMatchNoMaterial)
{
    qztPtr<qzcMeshEx> mesh(MakeMeshEx(3));
    // Leaves three faces with two ids, both 0. Face 2 is the one without, and reading its id would
    // run past the end of the array.
    mesh->GetMatIds().removeAt(2);
    object->SetMesh(mesh);
    object->GetMaterials().add(nullptr);
    object->GetMaterials().add(nullptr);
    qztArray<qzsPoint3f> points;
    ASSERT_EQ(object->GetXformTriangles(points, 0), 0);
    EXPECT_EQ(points.size(), 6);
    ASSERT_EQ(object->GetXformTriangles(points, -1), 0);
    // Nine and not fifteen: a successful call replaces the six points of the call before it.
    EXPECT_EQ(points.size(), 9);
}

TEST_F(TriangleTest, RoomGrowsToTwiceTheCapacity)
{
    qztPtr<qzcMeshEx> mesh(MakeMeshEx(4));
    object->SetMesh(mesh);
    qztArray<qzsPoint3f> points;
    // The mesh needs 12 points. Doubling 10 gives 20, which is enough; doubling 2 gives only 4, so
    // the second array gets exactly 12. The new capacity is the larger of the two.
    points.prepare(10);
    ASSERT_EQ(points.capacity(), 10);
    ASSERT_EQ(object->GetXformTriangles(points, -1), 0);
    EXPECT_EQ(points.capacity(), 20);
    qztArray<qzsPoint3f> small;
    small.prepare(2);
    ASSERT_EQ(object->GetXformTriangles(small, -1), 0);
    EXPECT_EQ(small.capacity(), 12);
}

TEST_F(TriangleTest, KindsWithoutOwnTrianglesAnswerMinusOne)
{
    for (uint32_t id : {13u, 75u, 76u, 84u, 49u, 51u}) {
        qztPtr<qzcBaseMesh> mesh(static_cast<qzcBaseMesh*>(qzCreate(id)));
        object->SetMesh(mesh);
        qztArray<qzsPoint3f> points;
        // Cleared after the mesh is made and attached, so only the call itself is judged. Unlike a
        // selection without a match, this refusal logs nothing.
        log.Clear();
        EXPECT_EQ(object->GetXformTriangles(points, -1), -1) << id;
        EXPECT_EQ(points.size(), 0);
        EXPECT_TRUE(log.lines.empty()) << id;
    }
    // An object with no mesh gives the same answer.
    object->SetMesh(nullptr);
    qztArray<qzsPoint3f> points;
    EXPECT_EQ(object->GetXformTriangles(points, -1), -1);
}

// ------------------------------------------------------------ renderer hooks

using MeshTwinTest = MeshGfxTest;

TEST_F(MeshTwinTest, EveryKindTakesATwinAndHandsItTheContext)
{
    for (uint32_t id : {13u, 75u, 20u, 84u, 49u, 76u, 29u, 51u}) {
        // The recorder's lists are static and outlast each pass, so they are emptied before every
        // kind.
        RecordingGfx::created.clear();
        qztPtr<qzcBaseMesh> mesh(static_cast<qzcBaseMesh*>(qzCreate(id)));
        // The twin is there as soon as the mesh is created, before InitGfxRT is called.
        ASSERT_NE(mesh->GetRender(), nullptr) << id;
        EXPECT_EQ(RecordingGfx::created, std::vector<uint32_t>{id});
        EXPECT_EQ(mesh->GetRender()->GetOwner(), static_cast<void*>(mesh.get()));
        // Only the address is used, as a mark to recognise in the twin.
        int context = 0;
        RecordingTwin::calls.clear();
        EXPECT_EQ(mesh->InitGfxRT(0, &context), 0);
        EXPECT_EQ(RecordingTwin::lastContext, static_cast<void*>(&context));
        mesh->ReleaseGfxRT(0, &context);
        // Release does not pass the caller's context on: the twin gets the mesh itself.
        EXPECT_EQ(RecordingTwin::lastContext, static_cast<void*>(mesh.get()));
        EXPECT_EQ(RecordingTwin::calls,
                  (std::vector<std::string>{"init " + std::to_string(id), "release " + std::to_string(id)}));
        // A copy takes its own twin in its creation step, not the source's.
        qztPtr<qzcReference> copy(mesh->Copy());
        EXPECT_NE(static_cast<qzcBaseMesh*>(copy.get())->GetRender(), mesh->GetRender());
    }
}

TEST_F(MeshTest, WithoutARendererThereIsNoTwin)
{
    // With no renderer the hooks must cope with a null twin: InitGfxRT still answers 0 for
    // success, release does nothing harmful to the test, and Lock answers null.
    qztPtr<qzcMesh> mesh(New<qzcMesh>());
    EXPECT_EQ(mesh->GetRender(), nullptr);
    EXPECT_EQ(mesh->InitGfxRT(0, nullptr), 0);
    mesh->ReleaseGfxRT(0, nullptr);
    qztPtr<qzcMeshDynamic> dynamic(New<qzcMeshDynamic>());
    qzsMeshDynamicVB view{};
    EXPECT_EQ(dynamic->Lock(&view), nullptr);
}

// Serves as a known address to compare with what GetCallback returns.
bool Fill(qzcObject*) { return true; }

TEST_F(MeshTwinTest, DynamicMeshLocksThroughItsTwin)
{
    qztPtr<qzcMeshDynamic> mesh(New<qzcMeshDynamic>());
    EXPECT_EQ(mesh->GetFaceCount(), 0);
    EXPECT_EQ(mesh->GetCallback(), nullptr);
    int user = 0;
    mesh->Init(&Fill, &user);
    // The first argument is the first index, the second the number of faces.
    mesh->SetDrawInterval(6, 10);
    EXPECT_EQ(mesh->GetCallback(), &Fill);
    EXPECT_EQ(mesh->GetUserData(), &user);
    EXPECT_EQ(mesh->GetFirstIndex(), 6);
    EXPECT_EQ(mesh->GetFaceCount(), 10);
    qzsMeshDynamicVB view{};
    RecordingTwin::calls.clear();
    EXPECT_EQ(mesh->Lock(&view), nullptr);  // the twin refuses
    // Lock returns whatever the twin answers, so the same call now succeeds. The view is handed
    // over as the twin's context.
    RecordingTwin::lockAnswer = &view;
    EXPECT_EQ(mesh->Lock(&view), &view);
    EXPECT_EQ(RecordingTwin::lastContext, static_cast<void*>(&view));
    // Both tries reached the twin, the refused one too.
    EXPECT_EQ(RecordingTwin::calls, (std::vector<std::string>{"do 0", "do 0"}));
    // Saving keeps the base chunks only.
    EXPECT_EQ(Tags(TopChunks(SaveToBytes(mesh))), (std::vector<std::string>{"bsph", "flag"}));
}

} // namespace
