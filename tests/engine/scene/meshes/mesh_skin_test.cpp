// Skinned meshes: bone sizing, chunks, the skinned triangle query checked
// against a skinning computed here in double precision, refusal of bad
// bone data, and the rebuild of stream meshes into parts of bounded bone
// count.
#include <algorithm>
#include <array>
#include <cstring>
#include <tuple>

#include "engine/scene/meshes/mesh_skin.h"
#include "engine/scene/nodes/object.h"
#include "tests/engine/scene/meshes/mesh_fixtures.h"

namespace {

using MeshSkinTest = SceneTest;
using B = SceneFileBuilder;

// A small deterministic generator, so the big cases are the same each run.
struct Lcg {
    uint32_t state;
    uint32_t Next()
    {
        // The unsigned product wraps modulo 2^32, which is well defined and gives the same
        // sequence on each platform. The low bits of such a generator repeat after short periods,
        // so Next drops the lowest eight and returns 24 bits.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // The remainder runs from 0 to 20000, so both ends can be reached: 0 gives -1, 15000 gives 0.5
    // and 20000 gives 1.
    float Unit() { return float(Next() % 20001) / 10000.0f - 1.0f; }  // -1 to 1
};

// AllocBones takes bones per vertex and returns the number of entries, so the vertices have to be
// allocated first: 6 vertices with 3 bones each give 18. With one bone per vertex the weight array
// stays empty, since a single bone carries the whole vertex.
TEST_F(MeshSkinTest, AllocBonesSizesBonesAndWeights)
{
    qztPtr<qzcMeshSkinEx> mesh(New<qzcMeshSkinEx>());
    mesh->AllocVertices(6);
    EXPECT_EQ(mesh->AllocBones(1), 6);
    EXPECT_EQ(mesh->GetBones().size(), 6);
    EXPECT_EQ(mesh->GetWeights().size(), 0);
    EXPECT_EQ(mesh->AllocBones(3), 18);
    EXPECT_EQ(mesh->GetBonesPerVertex(), 3);
    EXPECT_EQ(mesh->GetBones().size(), 18);
    EXPECT_EQ(mesh->GetWeights().size(), 18);
    mesh->AllocLocalTMs(4);
    EXPECT_EQ(mesh->GetBonesCount(), 4);
    mesh->ClearBones();
    EXPECT_EQ(mesh->GetBones().size(), 0);
    EXPECT_EQ(mesh->GetWeights().size(), 0);
}

// Chunk order is part of what is checked: the base mesh's chunks come first, then those of the
// skinned kind. Empty arrays write no chunk, while "bpvt" is written even by a mesh that has just
// been created.
TEST_F(MeshSkinTest, SkinnedKindsSaveTheirChunksAfterTheBase)
{
    qztPtr<qzcMeshSkin> skin(New<qzcMeshSkin>());
    EXPECT_EQ(Tags(TopChunks(SaveToBytes(skin))), (std::vector<std::string>{"bsph", "flag", "bpvt"}));
    skin->SetBonesPerVertex(2);
    skin->GetLocalTM().add(Transform(0.5f, 1.0f, 1.0f, 2.0f, 3.0f));
    skin->GetVertexBuffer().add(uint8_t(1));
    std::vector<ChunkBytes> chunks = TopChunks(SaveToBytes(skin));
    EXPECT_EQ(Tags(chunks), (std::vector<std::string>{"bsph", "flag", "vtx ", "lctm", "bpvt"}));
    // One local matrix takes 64 bytes, and the "bpvt" body is the plain 32-bit count.
    EXPECT_EQ(chunks[3].body.size(), 64u);
    EXPECT_EQ(chunks[4].body, B::U32(2));

    // This kind writes no "bpvt" chunk, because its bones per vertex can be worked out from the
    // sizes of "bone" and "vrtx" on loading.
    qztPtr<qzcMeshSkinEx> ex(New<qzcMeshSkinEx>());
    ex->AllocVertices(3);
    ex->AllocBones(2);
    ex->AllocLocalTMs(1);
    ex->GetSkinShadowVertices().add(qzsPoint3f(1.0f, 2.0f, 3.0f));
    for (qztArray<uint32_t>* a : {&ex->GetSkinShadowBones(), &ex->GetSkinShadowWeights(), &ex->GetSkinShadowNormals(),
                                  &ex->GetSkinShadowIndices()})
        a->add(7);
    EXPECT_EQ(Tags(TopChunks(SaveToBytes(ex))),
              (std::vector<std::string>{"bsph", "flag", "vrtx", "mtid", "bone", "wght", "lctm", "ssvt", "ssbn", "sswg",
                                        "ssnm", "ssid"}));

    qztPtr<qzcMeshSkinStream> stream(New<qzcMeshSkinStream>());
    EXPECT_EQ(Tags(TopChunks(SaveToBytes(stream))), (std::vector<std::string>{"bsph", "flag", "bpvt"}));
    // For the stream kind the argument is a size in bytes, not bones per vertex as in
    // qzcMeshSkinEx. The count is a separate value here, so it keeps its own "bpvt" chunk.
    stream->AllocBones(8);
    stream->AllocLocalTMs(1);
    stream->GetSkinShadowIndices().add(1);
    EXPECT_EQ(Tags(TopChunks(SaveToBytes(stream))),
              (std::vector<std::string>{"bsph", "flag", "bone", "lctm", "bpvt", "ssid"}));

    // Saving, loading and saving again has to give identical bytes, and so does saving a copy.
    // Comparing whole files covers each array filled above without naming it.
    for (qzcBaseMesh* mesh : {static_cast<qzcBaseMesh*>(skin.get()), static_cast<qzcBaseMesh*>(ex.get()),
                              static_cast<qzcBaseMesh*>(stream.get())}) {
        const std::string first = SaveToBytes(mesh);
        qztPtr<qzcReference> loaded = LoadFromBytes(first);
        ASSERT_NE(loaded.get(), nullptr);
        EXPECT_EQ(SaveToBytes(loaded), first) << mesh->Class()->name;
        qztPtr<qzcReference> copy(mesh->Copy());
        EXPECT_EQ(SaveToBytes(copy), first) << mesh->Class()->name;
    }
    // Six bone entries over three vertices give back 2, although the file doesn't store that
    // number.
    qztPtr<qzcReference> loaded = LoadFromBytes(SaveToBytes(ex));
    EXPECT_EQ(static_cast<qzcMeshSkinEx*>(loaded.get())->GetBonesPerVertex(), 2);
}

// Bones per vertex is the bone entry count over the vertex count: a "bone"
// chunk met before any vertex has nothing to divide by and is refused.
TEST_F(MeshSkinTest, BonesBeforeVerticesAreRefused)
{
    B file;
    const int32_t mesh = file.Add(29);
    // The chunk itself is well formed, with three entries that would mean one bone per vertex.
    // Only its place ahead of "vrtx" makes it unusable. The mesh still loads, just without bones.
    file.Chunk(mesh, "bone", B::U32(0) + B::U32(0) + B::U32(0));
    file.Chunk(mesh, "vrtx", std::string(36, '\0'));
    qztPtr<qzcReference> loaded = LoadFromBytes(file.Bytes());
    ASSERT_NE(loaded.get(), nullptr);
    qzcMeshSkinEx* back = static_cast<qzcMeshSkinEx*>(loaded.get());
    EXPECT_EQ(back->GetBones().size(), 0);
    EXPECT_EQ(back->GetBonesPerVertex(), 0);
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzcMeshSkinEx::LoadChunk -> \"bone\" before \"vrtx\", bones refused\n")));

    B ordered;
    const int32_t m = ordered.Add(29);
    ordered.Chunk(m, "vrtx", std::string(36, '\0'));
    // The division drops the remainder: 7 / 3 gives 2 bones per vertex, and the odd entry doesn't
    // make the load fail.
    ordered.Chunk(m, "bone", std::string(28, '\0'));  // 7 entries over 3 vertices
    loaded = LoadFromBytes(ordered.Bytes());
    EXPECT_EQ(static_cast<qzcMeshSkinEx*>(loaded.get())->GetBonesPerVertex(), 2);
}

// ------------------------------------------------------------ skinned triangles

// A skin over `boneCount` bone nodes chained under a root, each with its
// own transform, and a skinned mesh of `faces` faces whose corners carry
// `perVertex` bones with weights summing to 1.
struct SkinFixture {
    // The fixture keeps counted pointers to the root and the mesh only. The skin and the bone
    // nodes are plain pointers into the tree under root, so they are to be used only while the
    // fixture lives.
    qztPtr<qzcNode> root;
    qzcSkin* skin = nullptr;
    qztPtr<qzcMeshSkinEx> mesh;
    std::vector<qzcNode*> nodes;

    SkinFixture(int32_t boneCount, int32_t perVertex, int32_t faces, uint32_t seed)
    {
        // The order of the random draws fixes the shape of a fixture for a given seed. Adding or
        // moving a draw changes the values that follow it in the tests that use this constructor.
        Lcg rng{seed};
        root = New<qzcNode>();
        root->SetName("root");
        qzcNode* parent = root;
        for (int32_t b = 0; b < boneCount; ++b) {
            qzcNode* node = New<qzcNode>();
            node->SetName(("bone" + std::to_string(b)).c_str());
            // Each third bone starts a new chain at the root, and the two after it hang from their
            // predecessor: 0 under root, 1 under 0, 2 under 1, 3 under root again. World matrices
            // thus combine up to three bone transforms, so using a node's own transform in place
            // of its world matrix would show.
            node->Link(b % 3 == 0 ? root.get() : parent);
            node->SetXformTM(Transform(rng.Unit() * 3.0f, 1.0f + 0.2f * rng.Unit(), rng.Unit() * 2.0f, rng.Unit(), rng.Unit()));
            nodes.push_back(node);
            parent = node;
        }
        skin = New<qzcSkin>();
        skin->SetName("skin");
        skin->Link(root);
        // The skin sits far away from its bones. If the query applied this transform as well,
        // corners would land tens of units off, well outside the tolerances used below.
        skin->SetXformTM(Transform(0.4f, 3.0f, 50.0f, 60.0f, 70.0f));  // must not matter
        mesh = New<qzcMeshSkinEx>();
        mesh->AllocVertices(3 * faces);
        for (int32_t v = 0; v < 3 * faces; ++v)
            mesh->GetVertex(v) = qzsPoint3f(rng.Unit() * 4.0f, rng.Unit() * 4.0f, rng.Unit() * 4.0f);
        mesh->AllocBones(perVertex);
        for (int32_t v = 0; v < 3 * faces; ++v) {
            // Each bone but the last takes half of what is left and the last takes the rest. Four
            // bones get 0.5, 0.25, 0.125 and 0.125. These are powers of two, so the sum is exactly
            // 1 in float. With one bone per vertex there is no weight array to write to.
            float left = 1.0f;
            for (int32_t j = 0; j < perVertex; ++j) {
                // Bones are drawn independently, so a corner may name the same bone twice. Its
                // weights then simply add up, in Expected as in the query.
                mesh->GetBone(v * perVertex + j) = int32_t(rng.Next() % uint32_t(boneCount));
                if (perVertex >= 2) {
                    const float w = j + 1 == perVertex ? left : left * 0.5f;
                    mesh->GetWeight(v * perVertex + j) = w;
                    left -= w;
                }
            }
        }
        mesh->AllocLocalTMs(boneCount);
        // Bone number b picks both local matrix b and the b-th node added to the skin, so the two
        // lists must be filled in the same order.
        for (int32_t b = 0; b < boneCount; ++b) {
            mesh->GetLocalTM(b) = Transform(rng.Unit(), 1.0f, rng.Unit(), rng.Unit(), rng.Unit());
            skin->AddBone(nodes[size_t(b)]);
        }
        skin->SetMesh(mesh);
        // The update comes last, once the links and transforms are in place, because Expected and
        // the tests read the nodes' world matrices through GetNodeTM.
        root->Update(1);
    }

    // The skinned corner computed here: local matrix then bone world
    // matrix, in double precision.
    Point3d Expected(int32_t v) const
    {
        // The sum is rebuilt from the mesh's current arrays at each call, so a test may change
        // bones, weights or local matrices after construction and still get the matching answer.
        const int32_t n = mesh->GetBonesPerVertex();
        Point3d sum{0.0, 0.0, 0.0};
        for (int32_t j = 0; j < n; ++j) {
            const int32_t b = mesh->GetBone(v * n + j);
            // Points are row vectors, so the left factor acts first: the vertex goes through the
            // bone's local matrix into bone space and then through the node's matrix into the
            // world. Swapping the factors would give a different point.
            const Affine m = Multiply(ToAffine(mesh->GetLocalTM(b)), ToAffine(nodes[size_t(b)]->GetNodeTM()));
            const Point3d p = Apply(m, mesh->GetVertex(v));
            // With one bone per vertex the weight array is empty, so the weight is taken as 1 and
            // never read.
            const double w = n == 1 ? 1.0 : mesh->GetWeight(v * n + j);
            sum.x += w * p.x;
            sum.y += w * p.y;
            sum.z += w * p.z;
        }
        return sum;
    }
};

TEST_F(MeshSkinTest, OneBonePerVertexWithIdentityLocalsIsTheBoneTransform)
{
    SkinFixture f(3, 1, 2, 11);
    // The random local matrices are replaced after the fixture is built. What remains for each
    // corner is its bone's world matrix alone, which makes a wrong bone lookup visible apart from
    // errors in the local matrices.
    for (int32_t b = 0; b < 3; ++b)
        f.mesh->GetLocalTM(b) = Transform(0.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    qztArray<qzsPoint3f> points;
    // Here -1 asks for no particular material, so the corners of both faces come back: 2 * 3 = 6,
    // in vertex order.
    ASSERT_EQ(f.skin->GetXformTriangles(points, -1), 0);
    ASSERT_EQ(points.size(), 6);
    for (int32_t v = 0; v < 6; ++v) {
        const qzcNode* bone = f.nodes[size_t(f.mesh->GetBone(v))];
        ExpectPointNear(points[v], Apply(ToAffine(bone->GetNodeTM()), f.mesh->GetVertex(v)), 1e-4, "corner");
    }
}

TEST_F(MeshSkinTest, TwoWeightedBonesBlendTheirPlacements)
{
    SkinFixture f(2, 2, 1, 5);
    // The random bones could name the same node twice, so each corner is set to bones 0 and 1
    // explicitly. The uneven weights also tell the two apart: with 0.5 each, swapped weights would
    // go unnoticed.
    for (int32_t v = 0; v < 3; ++v) {
        f.mesh->GetBone(2 * v) = 0;
        f.mesh->GetBone(2 * v + 1) = 1;
        f.mesh->GetWeight(2 * v) = 0.25f;
        f.mesh->GetWeight(2 * v + 1) = 0.75f;
    }
    qztArray<qzsPoint3f> points;
    ASSERT_EQ(f.skin->GetXformTriangles(points, -1), 0);
    for (int32_t v = 0; v < 3; ++v) {
        // The blend is written out here without SkinFixture::Expected, so this test doesn't depend
        // on the helper that the larger comparison below relies on.
        const Point3d a = Apply(Multiply(ToAffine(f.mesh->GetLocalTM(0)), ToAffine(f.nodes[0]->GetNodeTM())), f.mesh->GetVertex(v));
        const Point3d b = Apply(Multiply(ToAffine(f.mesh->GetLocalTM(1)), ToAffine(f.nodes[1]->GetNodeTM())), f.mesh->GetVertex(v));
        ExpectPointNear(points[v], Point3d{0.25 * a.x + 0.75 * b.x, 0.25 * a.y + 0.75 * b.y, 0.25 * a.z + 0.75 * b.z}, 1e-4, "blend");
    }
}

TEST_F(MeshSkinTest, SkinnedTrianglesMatchAnIndependentSkinning)
{
    struct Case {
        int32_t bones, perVertex, faces;
    };
    // The cases go through one to four bones per vertex, and from 2 bones with 24 corners up to 60
    // bones with 900. One bone per vertex appears at both sizes because it has no weight array.
    const Case cases[] = {{2, 1, 8}, {2, 2, 8}, {60, 1, 200}, {60, 3, 200}, {60, 4, 300}};
    for (const Case& c : cases) {
        // The seed is made from the case, for example 60 * 100 + 3 = 6003, so each case gets its
        // own data and a failure can be repeated by itself.
        SkinFixture f(c.bones, c.perVertex, c.faces, uint32_t(c.bones * 100 + c.perVertex));
        qztArray<qzsPoint3f> points;
        ASSERT_EQ(f.skin->GetXformTriangles(points, -1), 0);
        ASSERT_EQ(points.size(), 3 * c.faces);
        for (int32_t v = 0; v < 3 * c.faces; ++v)
            ExpectPointNear(points[v], f.Expected(v), 2e-3,
                            std::to_string(c.bones) + " bones, " + std::to_string(c.perVertex) + " per vertex, corner " +
                                std::to_string(v));
    }
}

TEST_F(MeshSkinTest, SkinnedSelectionFollowsMaterialIds)
{
    SkinFixture f(4, 2, 3, 9);
    // Face 1 gets id 2 while the skin has two materials. Ids are taken modulo the material count,
    // so the face counts as material 0 and a query for material 1 finds nothing. That failed query
    // returns -1 and leaves the nine points of the previous one in the array.
    f.mesh->GetMatId(1) = 2;
    f.skin->GetMaterials().add(nullptr);
    f.skin->GetMaterials().add(nullptr);
    qztArray<qzsPoint3f> points;
    ASSERT_EQ(f.skin->GetXformTriangles(points, 0), 0);
    ASSERT_EQ(points.size(), 9);  // 2 mod 2 = 0: all three faces
    ASSERT_EQ(f.skin->GetXformTriangles(points, 1), -1);
    EXPECT_EQ(points.size(), 9);
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzcMeshSkinEx::GetXformTriangles -> no matching vertices (matId = 1)\n")));
}

TEST_F(MeshSkinTest, BadBoneDataIsRefusedWithoutTouchingThePoints)
{
    struct Case {
        const char* what;
        void (*spoil)(SkinFixture&);
        const char* line;
    };
    // Each entry damages one thing in a sound skin of 4 bones, 2 per vertex and 6 corners, which
    // has 12 bone entries and 12 weights. Bone numbers run from 0 to 3, so 4 is the first one past
    // the end. The last two lines both report 2 bones per vertex: ClearBones empties the arrays
    // but keeps the count, so the sizes no longer agree.
    const Case cases[] = {
        {"bone past the matrices", [](SkinFixture& f) { f.mesh->GetBone(4) = 4; },
         "qzcMeshSkinEx::GetXformTriangles -> bone 4 out of range (4 bones)\n"},
        {"negative bone", [](SkinFixture& f) { f.mesh->GetBone(0) = -1; },
         "qzcMeshSkinEx::GetXformTriangles -> bone -1 out of range (4 bones)\n"},
        {"missing bone node", [](SkinFixture& f) { f.skin->SetBone(2, nullptr); },
         "qzcMeshSkinEx::GetXformTriangles -> the skin has no bone node 2\n"},
        {"too few bone nodes", [](SkinFixture& f) { f.skin->SetBoneCount(3); },
         "qzcMeshSkinEx::GetXformTriangles -> the skin has no bone node 3\n"},
        {"too few weights", [](SkinFixture& f) { f.mesh->GetWeights().removeAt(0); },
         "qzcMeshSkinEx::GetXformTriangles -> 2 bones per vertex do not match the bone data\n"},
        {"no bones", [](SkinFixture& f) { f.mesh->ClearBones(); },
         "qzcMeshSkinEx::GetXformTriangles -> 2 bones per vertex do not match the bone data\n"},
    };
    for (const Case& c : cases) {
        SkinFixture f(4, 2, 2, 3);
        c.spoil(f);
        qztArray<qzsPoint3f> points;
        // The point put in beforehand shows that a refusal neither clears the output nor appends
        // part of a result. The log is cleared for each case, so a message from an earlier one
        // can't satisfy the check.
        points.add(qzsPoint3f(1.0f, 1.0f, 1.0f));
        log.Clear();
        EXPECT_EQ(f.skin->GetXformTriangles(points, -1), -1) << c.what;
        EXPECT_EQ(points.size(), 1) << c.what;
        EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine(c.line))) << c.what;
    }
    // A skinned mesh drawn by a plain object has no bones to place it.
    SkinFixture f(2, 1, 1, 4);
    // The mesh is sound and still held by the fixture. Only the object asking differs: it is no
    // qzcSkin, so the query has no bone nodes to work with and refuses.
    qztPtr<qzcObject> plain(New<qzcObject>());
    plain->SetMesh(f.mesh);
    qztArray<qzsPoint3f> points;
    EXPECT_EQ(plain->GetXformTriangles(points, -1), -1);
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzcMeshSkinEx::GetXformTriangles -> the object is not a skin\n")));
}

TEST_F(MeshSkinTest, LoadedMeshWithBadBonesIsRefusedByTheQuery)
{
    // Bone numbers 0 and 9 with one local matrix, straight from a file.
    B file;
    // Three vertices and three bone entries give one bone per vertex, so the sizes agree and the
    // load succeeds. Bone numbers are checked against the matrix count only when triangles are
    // asked for, which is where 9 is refused with a count of 1.
    const int32_t mesh = file.Add(29);
    const int32_t skin = file.AddTop(30);
    file.Chunk(mesh, "vrtx", std::string(36, '\0'));
    file.Chunk(mesh, "bone", B::U32(0) + B::U32(9) + B::U32(0));
    file.Chunk(mesh, "lctm", std::string(64, '\0'));
    file.Chunk(skin, "mesh", B::Refs({mesh}));
    // The skin names itself as its single bone node. Bone 0 therefore has both a matrix and a
    // node, and the out-of-range number 9 is what is left to refuse.
    file.Chunk(skin, "bone", B::Refs({skin}));
    qztPtr<qzcReference> loaded = LoadFromBytes(file.Bytes());
    ASSERT_NE(loaded.get(), nullptr);
    qztArray<qzsPoint3f> points;
    EXPECT_EQ(static_cast<qzcSkin*>(loaded.get())->GetXformTriangles(points, -1), -1);
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzcMeshSkinEx::GetXformTriangles -> bone 9 out of range (1 bones)\n")));
}

// ------------------------------------------------------------ rebuild

// A skinned stream mesh of one submesh (declaration 0: 12 normal bytes, 8
// data bytes per vertex) over the given triangles; vertex v gets the bone
// bytes bones[v] and recognisable normals and data.
qzcMeshSkinStream* MakeStream(int32_t perVertex, const std::vector<std::vector<uint8_t>>& bones,
                              const std::vector<uint16_t>& triangles)
{
    qzcMeshSkinStream* mesh = New<qzcMeshSkinStream>();
    mesh->SetBonesPerVertex(perVertex);
    const int32_t V = int32_t(bones.size());
    // The record size comes from the mesh and can be larger than the number of bones: the tests
    // below find 4 bytes for one bone and 8 for two. SetBonesPerVertex has to come before this
    // call.
    const int32_t R = mesh->GetBoneRecordSize();
    mesh->AllocVertices(V);
    mesh->AllocNormals(12 * V);
    mesh->AllocDatas(8 * V);
    mesh->AllocBones(R * V);
    for (int32_t v = 0; v < V; ++v) {
        // x equals the vertex number, so a vertex can be recognised after a rebuild has moved or
        // duplicated it. Normal and data bytes also follow from the number, wrapping at 256 for
        // large meshes.
        mesh->GetVertices()[v] = qzsPoint3f(float(v), float(v) * 0.5f, -float(v));
        for (int32_t b = 0; b < 12; ++b)
            mesh->GetNormals()[12 * v + b] = uint8_t(v * 3 + b);
        for (int32_t b = 0; b < 8; ++b)
            mesh->GetDatas()[8 * v + b] = uint8_t(v * 5 + b);
        // Record bytes beyond the given bone numbers are filled with 0xEE, so a test can see
        // whether a rebuild carries them over unchanged.
        for (int32_t j = 0; j < R; ++j)
            mesh->GetBones()[R * v + j] = j < int32_t(bones[size_t(v)].size()) ? bones[size_t(v)][size_t(j)] : uint8_t(0xEE);
    }
    mesh->AllocIndices(int32_t(triangles.size()));
    for (size_t i = 0; i < triangles.size(); ++i)
        mesh->GetIndices()[int32_t(i)] = triangles[i];
    mesh->AllocSubMeshes(1);
    // The one submesh covers the whole index list and all V vertices with its offsets at zero. The
    // triangle count is the index count over 3, so the list must hold whole triangles.
    mesh->GetSubMeshesInfo()[0] = qzsSubmeshInfo{0, 0, uint32_t(triangles.size() / 3), 0, uint32_t(V), 0, 0, 0};
    return mesh;
}

TEST_F(MeshSkinTest, RebuildDuplicatesAVertexClaimedByAnEarlierPart)
{
    // The two triangles use five bones together, one more than the limit of 4, so each becomes its
    // own part. They share vertex 2, whose bone is at position 2 in the first palette and position
    // 0 in the second. One bone byte can't say both, so the second part needs its own copy of the
    // vertex.
    qztPtr<qzcMeshSkinStream> mesh(MakeStream(1, {{0}, {1}, {2}, {3}, {4}}, {0, 1, 2, 2, 3, 4}));
    qztArray<qzsSubmeshSkinInfo> parts;
    qztPtr<qzcMeshSkinStream> result(mesh->Rebuild(4, parts));
    ASSERT_NE(result.get(), nullptr);
    EXPECT_EQ(result->Class()->id, 51u);
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(std::vector<uint8_t>(parts[0].palette.begin(), parts[0].palette.end()), (std::vector<uint8_t>{0, 1, 2}));
    EXPECT_EQ(std::vector<uint8_t>(parts[1].palette.begin(), parts[1].palette.end()), (std::vector<uint8_t>{2, 3, 4}));
    EXPECT_EQ(parts[0].info.firstIndex, 0u);
    EXPECT_EQ(parts[0].info.triangleCount, 1u);
    // The copy is appended after the five source vertices. The first part's vertex range ends
    // before it, while the second part's range includes it, hence 5 and 6.
    EXPECT_EQ(parts[0].info.vertexCount, 5u);
    EXPECT_EQ(parts[1].info.firstIndex, 3u);
    EXPECT_EQ(parts[1].info.triangleCount, 1u);
    EXPECT_EQ(parts[1].info.vertexCount, 6u);
    EXPECT_EQ(parts[1].sourceSubmesh, 0u);
    const std::vector<uint16_t> indices(result->GetIndices().begin(), result->GetIndices().end());
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 5, 3, 4}));
    ASSERT_EQ(result->GetVertexCount(), 6);
    EXPECT_EQ(result->GetVertices()[5].x, 2.0f);  // the duplicate of vertex 2
    EXPECT_EQ(result->GetNormalSize(), 72);
    // The copy is vertex 5, so its normals start at byte 12 * 5 = 60 and its data at 8 * 5 = 40.
    // The values are those MakeStream gave vertex 2: 2 * 3 = 6 and 2 * 5 = 10.
    EXPECT_EQ(result->GetNormals()[60], uint8_t(6));  // vertex 2's first normal byte
    EXPECT_EQ(result->GetDataSize(), 48);
    EXPECT_EQ(result->GetDatas()[40], uint8_t(10));
    // Bone bytes are positions in the palettes: 0, 1, 2 for the first part,
    // then vertices 3, 4 and the duplicate 5 in the second.
    const uint8_t expected[6] = {0, 1, 2, 1, 2, 0};
    ASSERT_EQ(result->GetBoneSize(), 24);
    for (int32_t v = 0; v < 6; ++v) {
        EXPECT_EQ(result->GetBones()[4 * v], expected[v]) << v;
        EXPECT_EQ(result->GetBones()[4 * v + 1], 0xEE) << v;  // the other bytes ride along
    }
    // The split is described by the parts array alone. The new mesh has no submesh records of its
    // own, so a caller must keep the parts to use it.
    EXPECT_EQ(result->GetSubmeshCount(), 0);
    EXPECT_EQ(result->GetBonesPerVertex(), 1);
}

TEST_F(MeshSkinTest, RebuildKeepsASubmeshThatFitsInOnePart)
{
    // 30 triangles, triangle t uses bones t, t and (t + 1) mod 30.
    std::vector<std::vector<uint8_t>> bones;
    std::vector<uint16_t> triangles;
    // Neighbouring triangles share a bone but no vertex, and the last one wraps round to bones 29,
    // 29 and 0. That makes 30 bones in all, under the limit of 40, so one part is enough, no
    // vertex is duplicated and the index list comes back unchanged.
    for (int32_t t = 0; t < 30; ++t) {
        bones.push_back({uint8_t(t)});
        bones.push_back({uint8_t(t)});
        bones.push_back({uint8_t((t + 1) % 30)});
        for (int32_t c = 0; c < 3; ++c)
            triangles.push_back(uint16_t(3 * t + c));
    }
    qztPtr<qzcMeshSkinStream> mesh(MakeStream(1, bones, triangles));
    qztArray<qzsSubmeshSkinInfo> parts;
    qztPtr<qzcMeshSkinStream> result(mesh->Rebuild(40, parts));
    ASSERT_NE(result.get(), nullptr);
    ASSERT_EQ(parts.size(), 1);
    ASSERT_EQ(parts[0].palette.size(), 30);
    for (int32_t b = 0; b < 30; ++b)
        EXPECT_EQ(parts[0].palette[b], uint8_t(b));
    EXPECT_EQ(parts[0].info.vertexCount, 90u);
    EXPECT_EQ(result->GetVertexCount(), 90);
    const std::vector<uint16_t> indices(result->GetIndices().begin(), result->GetIndices().end());
    EXPECT_EQ(indices, triangles);
}

// Source triangles as (corner positions, corner bone numbers) tuples.
using Corner = std::tuple<float, float, float, int, int>;
using Triangle = std::array<Corner, 3>;

TEST_F(MeshSkinTest, RebuildCoversEveryTriangleOnceWithinTheBoneLimit)
{
    Lcg rng{77};
    const int32_t V = 600, T = 700;
    std::vector<std::vector<uint8_t>> bones;
    for (int32_t v = 0; v < V; ++v) {
        const uint8_t a = uint8_t(rng.Next() % 60);
        // The second bone lies 1 to 5 above the first, modulo 60, so the two always differ: 58
        // with a step of 4 gives 2. A triangle then uses at most 6 bones, which is why the
        // smallest limit tried below can still hold any triangle.
        bones.push_back({a, uint8_t((a + 1 + rng.Next() % 5) % 60)});
    }
    std::vector<uint16_t> triangles;
    for (int32_t t = 0; t < T; ++t) {
        // Nearby vertices, so bones cluster as in real skins.
        const int32_t base = int32_t(rng.Next() % uint32_t(V - 10));
        // The corners are drawn from three separate ranges, base + 0..2, + 3..5 and + 6..8, so no
        // triangle repeats a vertex. The base is at most 589, which keeps the highest index at
        // 597, below 600.
        for (int32_t c = 0; c < 3; ++c)
            triangles.push_back(uint16_t(base + c * 3 + int32_t(rng.Next() % 3)));
    }
    qztPtr<qzcMeshSkinStream> mesh(MakeStream(2, bones, triangles));
    // The expected list comes from the test's own arrays and not from the mesh, so it doesn't
    // depend on what Rebuild does to its source. Sorting both lists lets parts hold triangles in
    // any order, while a lost or repeated triangle still makes them differ.
    auto sourceTriangles = [&] {
        std::vector<Triangle> all;
        for (int32_t t = 0; t < T; ++t) {
            Triangle tri;
            for (int32_t c = 0; c < 3; ++c) {
                const uint16_t v = triangles[size_t(3 * t + c)];
                tri[size_t(c)] = Corner(float(v), float(v) * 0.5f, -float(v), bones[v][0], bones[v][1]);
            }
            all.push_back(tri);
        }
        std::sort(all.begin(), all.end());
        return all;
    };
    for (int32_t maxBones : {6, 9, 14, 40}) {
        qztArray<qzsSubmeshSkinInfo> parts;
        qztPtr<qzcMeshSkinStream> result(mesh->Rebuild(maxBones, parts));
        ASSERT_NE(result.get(), nullptr) << maxBones;
        std::vector<Triangle> rebuilt;
        uint32_t nextIndex = 0;
        for (const qzsSubmeshSkinInfo& part : parts) {
            EXPECT_LE(part.palette.size(), maxBones);
            // Parts must follow each other in the index list without gap or overlap. Together with
            // the check after the loop that the last one ends at the index count, this leaves no
            // index outside a part.
            EXPECT_EQ(part.info.firstIndex, nextIndex);
            nextIndex += 3 * part.info.triangleCount;
            for (uint32_t i = 0; i < 3 * part.info.triangleCount; i += 3) {
                Triangle tri;
                for (uint32_t c = 0; c < 3; ++c) {
                    const uint16_t index = result->GetIndices()[int32_t(part.info.firstIndex + i + c)];
                    ASSERT_LT(index, part.info.vertexCount);
                    // Offsets in a part are in bytes and its indices count from there. A position
                    // takes 12 bytes, so the offset is divided by 12 to give a vertex number,
                    // while a bone record for two bones takes 8 bytes and is reached by byte
                    // address.
                    const int32_t v = int32_t(part.info.vertexOffset / 12) + index;
                    const qzsPoint3f& p = result->GetVertices()[v];
                    const uint8_t* b = result->GetBones().data() + part.info.boneOffset + 8 * index;
                    // Rebuilt bone bytes are positions in the part's palette. They are checked
                    // against its size before being used to look up the source bone numbers, which
                    // are what the expected triangles hold.
                    ASSERT_LT(b[0], part.palette.size());
                    ASSERT_LT(b[1], part.palette.size());
                    tri[c] = Corner(p.x, p.y, p.z, part.palette[b[0]], part.palette[b[1]]);
                }
                rebuilt.push_back(tri);
            }
        }
        EXPECT_EQ(int32_t(nextIndex), result->GetIndexCount());
        std::sort(rebuilt.begin(), rebuilt.end());
        EXPECT_EQ(rebuilt, sourceTriangles()) << maxBones;
        if (maxBones == 6) {
            // At the tightest limit the mesh has to be really split; otherwise the comparison
            // could pass without testing vertices shared between parts.
            EXPECT_GT(parts.size(), 3);
        }
    }
}

TEST_F(MeshSkinTest, RebuildRefusesMeshesItCannotSplit)
{
    struct Case {
        const char* what;
        int32_t maxBones;
        void (*spoil)(qzcMeshSkinStream*);
        const char* line;
    };
    // The untouched mesh rebuilds with a limit of 4, as tested above, so each refusal comes from
    // its one change. Both triangles use 3 bones, too many for a limit of 2. Three triangles would
    // need 9 indices where there are 6. Five vertices need 5 * 4 = 20 bone bytes, so 19 is one
    // short.
    const Case cases[] = {
        {"triangle over the limit", 2, [](qzcMeshSkinStream*) {},
         "qzcMeshSkinStream::Rebuild -> a triangle of submesh 0 uses 3 bones, more than 2\n"},
        {"index past the vertices", 4, [](qzcMeshSkinStream* m) { m->GetIndices()[4] = 5; },
         "qzcMeshSkinStream::Rebuild -> submesh 0 has an index past its 5 vertices\n"},
        {"too many triangles", 4, [](qzcMeshSkinStream* m) { m->GetSubMeshesInfo()[0].triangleCount = 3; },
         "qzcMeshSkinStream::Rebuild -> submesh 0 lies outside the mesh's arrays\n"},
        {"bone stream too short", 4, [](qzcMeshSkinStream* m) { m->AllocBones(19); },
         "qzcMeshSkinStream::Rebuild -> submesh 0 lies outside the mesh's arrays\n"},
        {"declaration past 8", 4, [](qzcMeshSkinStream* m) { m->GetSubMeshesInfo()[0].declaration = 9; },
         "qzcMeshSkinStream::Rebuild -> submesh 0 lies outside the mesh's arrays\n"},
        {"no bones per vertex", 4, [](qzcMeshSkinStream* m) { m->SetBonesPerVertex(0); },
         "qzcMeshSkinStream::Rebuild -> 0 bones per vertex\n"},
    };
    for (const Case& c : cases) {
        qztPtr<qzcMeshSkinStream> mesh(MakeStream(1, {{0}, {1}, {2}, {3}, {4}}, {0, 1, 2, 2, 3, 4}));
        c.spoil(mesh);
        qztArray<qzsSubmeshSkinInfo> parts;
        log.Clear();
        // A refusal returns null and leaves the parts array empty, so a caller never sees the
        // parts of a split that was given up halfway.
        EXPECT_EQ(mesh->Rebuild(c.maxBones, parts), nullptr) << c.what;
        EXPECT_EQ(parts.size(), 0) << c.what;
        EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine(c.line))) << c.what;
    }
}

} // namespace
