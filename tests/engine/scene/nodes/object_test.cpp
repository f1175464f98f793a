// Drawable objects and skins: the world sphere, chunks inside scene files,
// copies, rebinding bones by name, mesh replacement and renderer opening.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/scene/meshes/mesh.h"
#include "engine/scene/meshes/mesh_dynamic.h"
#include "engine/scene/meshes/mesh_ex.h"
#include "engine/scene/meshes/mesh_skin.h"
#include "engine/scene/meshes/mesh_stream.h"
#include "engine/scene/nodes/object.h"
#include "tests/engine/scene/meshes/mesh_fixtures.h"

namespace {

using ObjectTest = SceneTest;
using B = SceneFileBuilder;

// The scale bound of a block, from its definition: the longest squared row
// plus, per component c, |j_c| r max(|i_c|, |j_c|) + |i_c| |j_c|, with r
// the square root of 2.
double ScaleBound(const Affine& m)
{
    // For a plain scale of 2 the longest squared row is 4 and only c = 1 adds to the sum, 2 *
    // 1.4142135 * 2 = 5.656854, so the result is sqrt(9.656854) = 3.1075. It is an upper bound,
    // larger than the true scale, and the third row counts only through its length.
    double longest = 0.0;
    for (int r = 0; r < 3; ++r)
        longest = std::max(longest, m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]);
    double sum = 0.0;
    for (int c = 0; c < 3; ++c) {
        const double i = std::fabs(m.m[0][c]), j = std::fabs(m.m[1][c]);
        sum += j * 1.4142135 * std::max(i, j) + i * j;
    }
    return std::sqrt(longest + sum);
}

TEST_F(ObjectTest, SphereFollowsTheObjectMatrixOnlyOnANodeUpdate)
{
    // Only the root is held by a smart pointer; arm and object hang below it and are used through
    // plain pointers while it lives.
    qztPtr<qzcNode> root(Named<qzcNode>(nullptr, "root"));
    qzcNode* arm = Named<qzcNode>(root, "arm");
    qzcObject* object = Named<qzcObject>(arm, "box");
    qztPtr<qzcMesh> mesh(New<qzcMesh>());
    mesh->SetBoundingSphere(qzsSphere(qzsPoint3f(1.0f, 2.0f, 3.0f), 2.0f));
    object->SetMesh(mesh);
    object->SetXformTM(Transform(0.3f, 2.0f, 1.0f, 0.0f, 0.0f));
    arm->SetXformTM(Transform(-1.1f, 1.5f, 0.0f, 5.0f, -1.0f));
    root->Update(0);
    // Points are row vectors, so the child's matrix stands on the left and the parent's on the
    // right. Swapping them would turn and scale the child's offset wrongly.
    const Affine world = Multiply(ToAffine(Transform(0.3f, 2.0f, 1.0f, 0.0f, 0.0f)),
                                  ToAffine(Transform(-1.1f, 1.5f, 0.0f, 5.0f, -1.0f)));
    ExpectPointNear(object->GetBoundingSphere().center, Apply(world, qzsPoint3f(1.0f, 2.0f, 3.0f)), 1e-4, "centre");
    const double radius = 2.0 * ScaleBound(world);
    EXPECT_NEAR(object->GetBoundingSphere().radius, radius, 1e-4);
    EXPECT_NEAR(ScaleBound(ToAffine(Transform(0.0f, 2.0f, 0.0f, 0.0f, 0.0f))), 3.1075478, 1e-6);

    // An update of an unchanged tree leaves the sphere alone.
    mesh->SetBoundingSphere(qzsSphere(qzsPoint3f(0.0f, 0.0f, 0.0f), 1.0f));
    root->Update(0);
    EXPECT_NEAR(object->GetBoundingSphere().radius, radius, 1e-4);
    // Moving the parent recomputes it.
    arm->SetXformTM(Transform(0.0f, 1.0f, 0.0f, 0.0f, 0.0f));
    root->Update(0);
    // The arm is now the identity, so the world matrix is the object's own. The mesh sphere set
    // above is used at last: centre at the origin and radius 1, which leaves the bare scale bound
    // as the radius.
    ExpectPointNear(object->GetBoundingSphere().center, Apply(ToAffine(Transform(0.3f, 2.0f, 1.0f, 0.0f, 0.0f)), qzsPoint3f(0.0f, 0.0f, 0.0f)),
                    1e-5, "moved centre");
    EXPECT_NEAR(object->GetBoundingSphere().radius, ScaleBound(ToAffine(Transform(0.3f, 2.0f, 1.0f, 0.0f, 0.0f))), 1e-4);
}

TEST_F(ObjectTest, AnObjectWithoutMeshKeepsItsSphere)
{
    qztPtr<qzcObject> object(New<qzcObject>());
    object->SetXformTM(Transform(0.0f, 1.0f, 4.0f, 0.0f, 0.0f));
    // The node itself does update, hence the 1, but with no mesh there is no sphere to transform
    // and the centre stays at 0 although the object moved to x = 4.
    EXPECT_EQ(object->Update(1), 1);
    EXPECT_EQ(object->GetBoundingSphere().radius, 0.0f);
    EXPECT_EQ(object->GetBoundingSphere().center.x, 0.0f);
}

TEST_F(ObjectTest, MeshAndMaterialChunksOnlyWhenPresent)
{
    qztPtr<qzcObject> object(New<qzcObject>());
    std::vector<std::string> tags = Tags(TopChunks(SaveToBytes(object)));
    EXPECT_EQ(std::count(tags.begin(), tags.end(), "mesh"), 0);
    EXPECT_EQ(std::count(tags.begin(), tags.end(), "mtl "), 0);
    qztPtr<qzcMeshEx> mesh(New<qzcMeshEx>());
    object->SetMesh(mesh);
    const std::string file = SaveToBytes(object);
    tags = Tags(TopChunks(file));
    EXPECT_EQ(tags.back(), "mesh");
    // The body is a single 4-byte reference; the mesh has a record of its own in the file.
    EXPECT_EQ(TopChunks(file).back().body.size(), 4u);
    qztPtr<qzcReference> loaded = LoadFromBytes(file);
    ASSERT_NE(loaded.get(), nullptr);
    qzcObject* back = static_cast<qzcObject*>(loaded.get());
    ASSERT_NE(back->GetMesh(), nullptr);
    EXPECT_EQ(back->GetMesh()->Class()->id, 20u);
    // Loading leaves no reference of its own behind: the object is the only holder of the mesh.
    EXPECT_EQ(back->GetMesh()->GetCount(), 1);
}

TEST_F(ObjectTest, ReferencesOfTheWrongClassAreDropped)
{
    B file;
    const int32_t node = file.Add(6);
    const int32_t mesh = file.Add(75);
    const int32_t object = file.Add(12);
    // The mesh chunk names a node, and the material chunk names a mesh and then nothing (-1). The
    // load itself must succeed, with only the bad references dropped.
    file.Chunk(object, "mesh", B::Refs({node}));
    file.Chunk(object, "mtl ", B::Refs({mesh, -1}));
    qztPtr<qzcReference> loaded = LoadFromBytes(file.Bytes());
    ASSERT_NE(loaded.get(), nullptr);
    qzcObject* back = static_cast<qzcObject*>(loaded.get());
    EXPECT_EQ(back->GetMesh(), nullptr);
    // Materials are chosen by position: what is no material keeps its slot.
    ASSERT_EQ(back->GetMaterials().size(), 2);
    EXPECT_EQ(back->GetMaterials()[0], nullptr);
    EXPECT_EQ(back->GetMaterials()[1], nullptr);

    // A repeated mesh chunk is skipped: the first mesh stays.
    B twice;
    const int32_t first = twice.Add(75);
    const int32_t second = twice.Add(20);
    const int32_t top = twice.Add(12);
    twice.Chunk(top, "mesh", B::Refs({first})).Chunk(top, "mesh", B::Refs({second}));
    loaded = LoadFromBytes(twice.Bytes());
    ASSERT_NE(loaded.get(), nullptr);
    EXPECT_EQ(static_cast<qzcObject*>(loaded.get())->GetMesh()->Class()->id, 75u);
}

TEST_F(ObjectTest, AnEmptyMaterialSlotStaysEmptyAndTheFacesKeepTheirMaterials)
{
    // Three faces with material ids 0, 1 and 2 over the slots {paint, none,
    // chrome}.
    qztPtr<qzcObject> object(New<qzcObject>());
    qztPtr<qzcMeshEx> mesh(New<qzcMeshEx>());
    mesh->AllocVertices(9);
    // x carries the corner number, so a triangle read back later can be recognised by its first
    // point: face 2 begins at x = 6.
    for (int32_t k = 0; k < 9; ++k)
        mesh->GetVertex(k) = qzsPoint3f(float(k), 0.0f, 0.0f);
    for (uint32_t face = 0; face < 3; ++face)
        mesh->GetMatId(int32_t(face)) = face;
    object->SetMesh(mesh);
    qzcMaterial* paint = static_cast<qzcMaterial*>(qzCreate(qzCLASS_MaterialStandard));
    paint->SetName("paint");
    qzcMaterial* chrome = static_cast<qzcMaterial*>(qzCreate(qzCLASS_MaterialStandard));
    chrome->SetName("chrome");
    object->GetMaterials().add(paint);
    // The empty slot in the middle is the point of the test: were it dropped on saving or loading,
    // chrome would move to slot 1 and the face with material id 2 would lose it.
    object->GetMaterials().add(nullptr);
    object->GetMaterials().add(chrome);
    const std::string file = SaveToBytes(object);
    qztPtr<qzcReference> loaded = LoadFromBytes(file);
    ASSERT_NE(loaded.get(), nullptr);
    qzcObject* back = static_cast<qzcObject*>(loaded.get());
    ASSERT_EQ(back->GetMaterials().size(), 3);
    EXPECT_STREQ(back->GetMaterials()[0]->GetName(), "paint");
    EXPECT_EQ(back->GetMaterials()[1], nullptr);
    EXPECT_STREQ(back->GetMaterials()[2]->GetName(), "chrome");
    // The third face still takes the third slot.
    back->Update(1);
    qztArray<qzsPoint3f> points;
    // Asking for slot 2 must give just the third face, corners 6 to 8. The object has no transform
    // of its own, so the x values come back unchanged.
    EXPECT_EQ(back->GetXformTriangles(points, 2), qzOK);
    ASSERT_EQ(points.size(), 3);
    EXPECT_EQ(points[0].x, 6.0f);
    EXPECT_EQ(SaveToBytes(back), file);
}

// Flag 0x10 is the renderers' "mirrored" bit: no object flag of the engine
// takes it, and it is kept through files and copies like every node flag.
// A stream mesh of upright quads 100 wide and 100 high, one submesh each,
// with the normal record size of the declaration (the normal in its first
// 12 bytes). Each quad stands on the line from `from` to `to` (x, y) and
// its corners go from -> to -> to + up -> from + up: counter-clockwise seen
// from the side (to - from) x up points to, the side a triangle's corner
// order makes its front for the physics ((b - a) x (c - a)).
struct WALL {
    // Swapping the two ends turns the front of the wall to the other side without moving it.
    float from[2], to[2];
    qzsPoint3f normal;  // the normal given at all four corners
};
qzcMeshStream* MakeWalls(const std::vector<WALL>& walls, uint32_t declaration)
{
    qzcMeshStream* mesh = New<qzcMeshStream>();
    // The normal records vary in size with the declaration, so offsets into the normals are
    // multiples of `record`, not of 12.
    const int32_t n = int32_t(walls.size()), record = qzStreamNormalSize(declaration);
    mesh->AllocVertices(4 * n);
    mesh->AllocIndices(6 * n);
    // Vertices and indices are allocated by number, normals and data by bytes, so the last two are
    // multiplied by their record sizes.
    mesh->AllocNormals(4 * n * record);
    mesh->AllocDatas(4 * n * qzStreamDataSize(declaration));
    mesh->AllocSubMeshes(n);
    for (int32_t w = 0; w < n; ++w) {
        const WALL& wall = walls[size_t(w)];
        const qzsPoint3f corners[4] = {qzsPoint3f(wall.from[0], wall.from[1], 0), qzsPoint3f(wall.to[0], wall.to[1], 0),
                                       qzsPoint3f(wall.to[0], wall.to[1], 100), qzsPoint3f(wall.from[0], wall.from[1], 100)};
        for (int32_t c = 0; c < 4; ++c) {
            mesh->GetVertices()[4 * w + c] = corners[c];
            // Only the normal at the start of the record is written; what follows it in longer
            // records is not set here.
            std::memcpy(&mesh->GetNormals()[(4 * w + c) * record], &wall.normal, 12);
        }
        const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};  // indices count from the submesh's first vertex
        std::memcpy(&mesh->GetIndices()[6 * w], quad, sizeof quad);
        qzsSubmeshInfo& sub = mesh->GetSubMeshesInfo()[w];
        sub.declaration = declaration;
        // firstIndex counts indices, while vertexOffset and normalOffset count bytes. For the
        // second wall with 28-byte normal records they are 6, 4 * 12 = 48 and 4 * 28 = 112.
        sub.firstIndex = uint32_t(6 * w);
        sub.triangleCount = 2;
        sub.vertexOffset = uint32_t(4 * w * 12);
        sub.vertexCount = 4;
        sub.normalOffset = uint32_t(4 * w * record);
    }
    return mesh;
}

TEST_F(ObjectTest, WritingAMeshWhoseCornerOrderContradictsItsNormalsWarnsNamingTheNode)
{
    // The names are directions in the x-y plane: north is +y and east is +x.
    const qzsPoint3f north(0, 1, 0), south(0, -1, 0), east(1, 0, 0);
    struct CASE {
        const char* node;
        uint32_t declaration;
        std::vector<WALL> walls;
        const char* warning;  // null: none
    } cases[] = {
        // A wall along +x faces -y by its corner order: agreeing normals.
        {"Agrees", 0, {{{0, 0}, {100, 0}, south}, {{100, 0}, {100, 100}, east}}, nullptr},
        // The same wall given normals toward +y (into a room north of it).
        {"WallS", 0, {{{0, 0}, {100, 0}, north}},
         "qzcObject::SaveChunk -> node \"WallS\": 2 of 2 triangles turn their corners against their normals "
         "(first: submesh 0, triangle 0); characters pass through them from the side the normals face\n"},
        // Records of 28 bytes; the second of two submeshes is the wrong one.
        {"Walls", 3, {{{0, 0}, {100, 0}, south}, {{100, 100}, {100, 0}, east}},
         "qzcObject::SaveChunk -> node \"Walls\": 2 of 4 triangles turn their corners against their normals "
         "(first: submesh 1, triangle 0); characters pass through them from the side the normals face\n"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.node);
        // The log is shared by all cases; without clearing it, the warning of one case would be
        // counted again in the next.
        log.Clear();
        qztPtr<qzcObject> object(New<qzcObject>());
        object->SetName(c.node);
        object->SetMesh(MakeWalls(c.walls, c.declaration));
        const std::string bytes = SaveToBytes(object);
        EXPECT_FALSE(bytes.empty());
        int warnings = 0;
        for (const LogLine& line : log.lines)
            warnings += line.kind == LogLine::Warning;
        // One warning per mesh is expected, however many triangles are wrong; both triangles of a
        // bad wall go into the same line.
        EXPECT_EQ(warnings, c.warning ? 1 : 0);
        if (c.warning) {
            EXPECT_TRUE(log.Has(LogLine::Warning, WarningLine(c.warning)))
                << (log.lines.empty() ? "" : log.lines[0].text);
        }
        // The file is written as given either way.
        qztPtr<qzcReference> back(LoadFromBytes(bytes));
        ASSERT_TRUE(back);
        EXPECT_EQ(static_cast<qzcMeshStream*>(static_cast<qzcObject*>(back.get())->GetMesh())->GetIndexCount(),
                  int32_t(6 * c.walls.size()));
    }
}

TEST_F(ObjectTest, MirroredFlagIsReservedAndKept)
{
    EXPECT_EQ(qzOBJECT_MIRRORED, 0x10u);
    // A new flag that shared the bit would make the renderers treat its objects as mirrored, so
    // each flag listed here is tested against it.
    for (uint32_t other : {uint32_t(qzNODE_VISIBLE), uint32_t(qzOBJECT_CAST_SHADOWS), uint32_t(qzOBJECT_RECEIVE_SHADOWS),
                           uint32_t(qzNODE_LINES_CHANGED)})
        EXPECT_EQ(other & qzOBJECT_MIRRORED, 0u);
    qztPtr<qzcObject> object(New<qzcObject>());
    object->SetFlag(qzOBJECT_MIRRORED, 1);
    qztPtr<qzcReference> loaded = LoadFromBytes(SaveToBytes(object));
    ASSERT_NE(loaded.get(), nullptr);
    EXPECT_EQ(static_cast<qzcObject*>(loaded.get())->IsFlagEnable(qzOBJECT_MIRRORED), 1);
    qztPtr<qzcReference> copy(object->Copy());
    EXPECT_EQ(static_cast<qzcObject*>(copy.get())->IsFlagEnable(qzOBJECT_MIRRORED), 1);
}

TEST_F(ObjectTest, CopySharesTheMeshUnlessItIsCopiedToo)
{
    qztPtr<qzcObject> object(New<qzcObject>());
    qztPtr<qzcMeshEx> mesh(New<qzcMeshEx>());
    object->SetMesh(mesh);
    // The slot is empty on purpose: the copy must keep the number of slots, not only the materials
    // in them.
    object->GetMaterials().add(nullptr);
    qztPtr<qzcReference> copy(object->Copy());
    qzcObject* c = static_cast<qzcObject*>(copy.get());
    // The copy points to the very same mesh, so a change to the mesh afterwards shows in both
    // objects.
    EXPECT_EQ(c->GetMesh(), mesh.get());
    EXPECT_EQ(c->GetMaterials().size(), 1);
    EXPECT_EQ(mesh->GetCount(), 3);  // this test, the object and its copy
}

// ------------------------------------------------------------ scenes

// Gives a mesh of any kind something in each of its arrays.
void Fill(qzcBaseMesh* mesh)
{
    // The tests ask for kinds, not exact classes, so a mesh passes through the block of each class
    // it derives from, and each cast is covered by the check in front of it.
    const uint32_t id = mesh->Class()->id;
    if (qzIsKindOf(mesh->Class(), qzCLASS_Mesh)) {
        qzcMesh* m = static_cast<qzcMesh*>(mesh);
        for (int i = 0; i < 24; ++i)
            m->GetVertexBuffer().add(uint8_t(i + id));
        for (int i = 0; i < 6; ++i)
            m->GetIndexBuffer().add(uint8_t(i % 2));
        m->GetSubmeshBuffer().add(qzsSubmesh{0, 1, 0, 7, 8});
    }
    if (qzIsKindOf(mesh->Class(), qzCLASS_MeshSkin)) {
        qzcMeshSkin* m = static_cast<qzcMeshSkin*>(mesh);
        m->SetBonesPerVertex(1);
        m->GetLocalTM().add(Transform(0.25f, 1.0f, 0.0f, 1.0f, 2.0f));
    }
    if (qzIsKindOf(mesh->Class(), qzCLASS_MeshEx)) {
        qzcMeshEx* m = static_cast<qzcMeshEx*>(mesh);
        m->AllocVertices(6);
        for (int32_t k = 0; k < 6; ++k)
            m->GetVertex(k) = qzsPoint3f(float(k), float(id), 0.5f);
        m->GetMatId(1) = 1;
        m->AllocNormals();
        m->AllocBaseIndices();
        // Two channels, of which only the second gets an id, coordinates and tangents: the empty
        // first one has to survive the file as well.
        m->AllocChannels(2);
        m->GetChannel(1).id = 3;
        m->AllocTexCoord(1);
        m->AllocTangents(1);
        m->GetShadowVolumeIndices().add(2);
        m->GetShadowVolumeVertices().add(qzsShadowVolumeVertex{{1, 2, 3, 4, 5, 6}});
    }
    if (qzIsKindOf(mesh->Class(), qzCLASS_MeshSkinEx)) {
        qzcMeshSkinEx* m = static_cast<qzcMeshSkinEx*>(mesh);
        m->AllocBones(2);
        m->AllocLocalTMs(2);
        m->GetSkinShadowVertices().add(qzsPoint3f(1.0f, 1.0f, 1.0f));
        m->GetSkinShadowIndices().add(4);
    }
    if (qzIsKindOf(mesh->Class(), qzCLASS_MeshStream)) {
        qzcMeshStream* m = static_cast<qzcMeshStream*>(mesh);
        m->AllocVertices(3);
        m->AllocIndices(3);
        m->AllocNormals(36);
        m->AllocDatas(24);
        m->AllocBaseIndices();
        m->AllocSubMeshes(1);
        m->GetSubMeshesInfo()[0] = qzsSubmeshInfo{0, 0, 1, 0, 3, 0, 0, 0};
        m->GetIndices()[2] = 2;
        m->GetShadowVolumeIndices().add(9);
    }
    if (qzIsKindOf(mesh->Class(), qzCLASS_MeshSkinStream)) {
        qzcMeshSkinStream* m = static_cast<qzcMeshSkinStream*>(mesh);
        m->SetBonesPerVertex(1);
        m->AllocBones(12);
        m->AllocLocalTMs(1);
        m->GetSkinShadowBones().add(1);
    }
}

// A scene holding an object of every mesh kind and a skin over a skeleton.
qzcScene* BuildMeshScene()
{
    qzcScene* scene = New<qzcScene>();
    scene->SetName("world");
    qzcNode* pelvis = Named<qzcNode>(scene, "pelvis");
    qzcNode* spine = Named<qzcNode>(pelvis, "spine");
    spine->SetXformTM(Transform(0.2f, 1.0f, 0.0f, 1.0f, 0.0f));
    int n = 0;
    // `n` is already raised when the sphere and flags are set: the mesh of object0 gets 0x100 and
    // that of object7 gets 8 * 0x100 = 0x800, the value read back in the round trip.
    for (uint32_t id : {13u, 75u, 20u, 84u, 49u, 76u, 29u, 51u}) {
        const std::string name = "object" + std::to_string(n++);
        qzcObject* object = Named<qzcObject>(scene, name.c_str());
        qzcBaseMesh* mesh = static_cast<qzcBaseMesh*>(qzCreate(id));
        Fill(mesh);
        mesh->SetBoundingSphere(qzsSphere(qzsPoint3f(float(n), 0.0f, 0.0f), 1.0f));
        mesh->SetFlags(qzFlags(0x100u * uint32_t(n)));
        object->SetMesh(mesh);
        object->SetFlag(qzOBJECT_CAST_SHADOWS | qzOBJECT_MIRRORED, 1);
    }
    qzcMeshSkinEx* skinMesh = New<qzcMeshSkinEx>();
    skinMesh->AllocVertices(3);
    skinMesh->AllocBones(2);
    skinMesh->AllocLocalTMs(2);
    for (int32_t i = 0; i < 6; ++i) {
        // The entries alternate between bones 0 and 1 with weight 0.5, so each vertex follows both
        // bones equally.
        skinMesh->GetBone(i) = i & 1;
        skinMesh->GetWeight(i) = 0.5f;
    }
    qzcSkin* skin = Named<qzcSkin>(scene, "skin");
    skin->SetMesh(skinMesh);
    // Materials: two objects share one, the skin has its own pair.
    qzcMaterial* shared = static_cast<qzcMaterial*>(qzCreate(qzCLASS_MaterialStandard));
    shared->SetName("paint");
    // object1, object2 and the second slot of the skin use one and the same material, so the file
    // has to store a shared reference and not three copies.
    static_cast<qzcObject*>(scene->Find("object1"))->GetMaterials().add(shared);
    static_cast<qzcObject*>(scene->Find("object2"))->GetMaterials().add(shared);
    skin->GetMaterials().add(static_cast<qzcMaterial*>(qzCreate(qzCLASS_Material)));
    skin->GetMaterials().add(shared);
    skin->AddBone(pelvis);
    skin->AddBone(spine);
    // Two objects share a mesh.
    Named<qzcObject>(scene, "twin")->SetMesh(static_cast<qzcObject*>(scene->Find("object2"))->GetMesh());
    scene->Update(0);
    return scene;
}

TEST_F(ObjectTest, ScenesWithEveryMeshKindRoundTripByteExact)
{
    qztPtr<qzcScene> scene(BuildMeshScene());
    // Each set of save flags has to reproduce its own file: the scene is saved, loaded and saved
    // again with the same flags, and the bytes are compared.
    for (uint32_t flags : {0u, 2u}) {
        const std::string first = SaveToBytes(scene, flags);
        qztPtr<qzcReference> loaded = LoadFromBytes(first);
        ASSERT_NE(loaded.get(), nullptr);
        EXPECT_EQ(SaveToBytes(loaded, flags), first) << flags;
    }
    qztPtr<qzcReference> loaded = LoadFromBytes(SaveToBytes(scene));
    qzcScene* back = static_cast<qzcScene*>(loaded.get());
    qzcSkin* skin = static_cast<qzcSkin*>(back->Find("skin"));
    ASSERT_NE(skin, nullptr);
    ASSERT_EQ(skin->GetBoneCount(), 2);
    // Comparing pointers shows that the bones are the nodes of the loaded tree itself, not
    // separate nodes with the same names.
    EXPECT_EQ(skin->GetBone(0), back->Find("pelvis"));
    EXPECT_EQ(skin->GetBone(1), back->Find("spine"));
    EXPECT_EQ(static_cast<qzcObject*>(back->Find("twin"))->GetMesh(),
              static_cast<qzcObject*>(back->Find("object2"))->GetMesh());
    EXPECT_EQ(static_cast<qzcObject*>(back->Find("object7"))->GetMesh()->Class()->id, 51u);
    EXPECT_EQ(static_cast<qzcObject*>(back->Find("object7"))->GetMesh()->GetFlags().word(), 0x800u);
    ASSERT_EQ(skin->GetMaterials().size(), 2);
    EXPECT_EQ(skin->GetMaterials()[0]->Class()->id, 14u);
    // The shared material is a single object after loading too, reached once through the skin and
    // once through object1.
    EXPECT_EQ(skin->GetMaterials()[1], static_cast<qzcObject*>(back->Find("object1"))->GetMaterials()[0]);
    EXPECT_STREQ(skin->GetMaterials()[1]->GetName(), "paint");
}

// ------------------------------------------------------------ skins

class SkinTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        root = Named<qzcNode>(nullptr, "root");
        // The names are what Check and ReplaceMesh search by. The bones are siblings of the skin
        // below one root, so a search from the skin's own tree finds them.
        for (const char* name : {"hip", "knee", "foot"})
            bones.push_back(Named<qzcNode>(root, name));
        skin = Named<qzcSkin>(root, "skin");
    }
    // Holds the whole tree; `bones` and `skin` are plain pointers into it and are good only while
    // this lives.
    qztPtr<qzcNode> root;
    std::vector<qzcNode*> bones;
    qzcSkin* skin = nullptr;
};

TEST_F(SkinTest, BonesAreAddedAndSet)
{
    skin->AddBone(bones[0]);
    // Setting a slot past the end makes the list longer: with one bone there, slot 3 gives a count
    // of 4, and slots 1 and 2 are null.
    skin->SetBone(3, bones[2]);
    ASSERT_EQ(skin->GetBoneCount(), 4);
    EXPECT_EQ(skin->GetBone(0), bones[0]);
    EXPECT_EQ(skin->GetBone(1), nullptr);
    EXPECT_EQ(skin->GetBone(3), bones[2]);
    skin->SetBone(0, bones[1]);
    EXPECT_EQ(skin->GetBone(0), bones[1]);
    // Indices outside the list, on either side, answer null.
    EXPECT_EQ(skin->GetBone(-1), nullptr);
    EXPECT_EQ(skin->GetBone(4), nullptr);
}

TEST_F(SkinTest, CheckRebindsByNameAndStopsAtTheFirstMissingName)
{
    // A second tree with the same bone names plus "toe", which the fixture's tree lacks. The skin
    // starts out bound to this tree and is then rebound to its own.
    qztPtr<qzcNode> other(Named<qzcNode>(nullptr, "other"));
    qzcNode* hip = Named<qzcNode>(other, "hip");
    qzcNode* knee = Named<qzcNode>(other, "knee");
    qzcNode* toe = Named<qzcNode>(other, "toe");
    qzcNode* foot = Named<qzcNode>(other, "foot");
    for (qzcNode* bone : {hip, knee, toe, foot})
        skin->AddBone(bone);
    log.Clear();
    // Slots are rebound one after another, so a failure leaves the list half done: hip and knee
    // are already the new nodes, while foot still belongs to the other tree although its name
    // could have been found.
    EXPECT_EQ(skin->Check(nullptr), -1);
    EXPECT_EQ(skin->GetBone(0), bones[0]);
    EXPECT_EQ(skin->GetBone(1), bones[1]);
    EXPECT_EQ(skin->GetBone(2), toe);
    EXPECT_EQ(skin->GetBone(3), foot);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzcSkin::Check -> can't find \"toe\"\n")));
    // Replaces the name that cannot be found by one that can, so the pass now reaches the last
    // slot.
    skin->SetBone(2, hip);
    EXPECT_EQ(skin->Check(nullptr), 0);
    EXPECT_EQ(skin->GetBone(3), bones[2]);
    // With an explicit root the names are looked up there.
    EXPECT_EQ(skin->Check(other), 0);
    EXPECT_EQ(skin->GetBone(1), knee);
}

TEST_F(SkinTest, ReplaceMeshWithoutRendererRebindsAndAnswersThree)
{
    qztPtr<qzcNode> other(Named<qzcNode>(nullptr, "other"));
    qzcSkin* source = Named<qzcSkin>(other, "skin");
    qztPtr<qzcMeshSkinEx> mesh(New<qzcMeshSkinEx>());
    source->SetMesh(mesh);
    source->GetMaterials().add(nullptr);
    source->GetMaterials().add(nullptr);
    source->AddBone(Named<qzcNode>(other, "foot"));
    source->AddBone(Named<qzcNode>(other, "hip"));
    // The answer is 3 here, without a renderer, and 0 in the renderer test further down; callers
    // must not take any value other than 0 for a failure.
    EXPECT_EQ(skin->ReplaceMesh(source, nullptr), 3);
    EXPECT_EQ(skin->GetMesh(), mesh.get());
    ASSERT_EQ(skin->GetBoneCount(), 2);
    // The bones keep the source's order, foot then hip, but are looked up by name in the tree of
    // the receiving skin, not shared with the source.
    EXPECT_EQ(skin->GetBone(0), bones[2]);
    EXPECT_EQ(skin->GetBone(1), bones[0]);
    EXPECT_EQ(skin->GetMaterials().size(), 2);

    source->AddBone(Named<qzcNode>(other, "tail"));
    // With one name missing from the given root the whole call answers -1 and logs that name.
    EXPECT_EQ(skin->ReplaceMesh(source, root), -1);
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzcSkin::ReplaceMesh -> Bone \"tail\" not found\n")));
}

TEST_F(SkinTest, SphereIsPlacedByTheFirstBoneUnscaled)
{
    qztPtr<qzcMeshSkinEx> mesh(New<qzcMeshSkinEx>());
    mesh->SetBoundingSphere(qzsSphere(qzsPoint3f(0.0f, 1.0f, 0.0f), 3.0f));
    skin->SetMesh(mesh);
    skin->AddBone(bones[1]);
    // Scale 5 and an offset of 100 would show at once in the sphere if the skin's own matrix were
    // used.
    skin->SetXformTM(Transform(0.0f, 5.0f, 100.0f, 0.0f, 0.0f));  // not used
    bones[1]->SetXformTM(Transform(1.0f, 2.0f, 3.0f, 4.0f, 5.0f));
    root->Update(1);
    ExpectPointNear(skin->GetBoundingSphere().center, Apply(ToAffine(Transform(1.0f, 2.0f, 3.0f, 4.0f, 5.0f)), qzsPoint3f(0.0f, 1.0f, 0.0f)),
                    1e-5, "centre");
    // The bone has a scale of 2, yet the radius stays 3: the bone's matrix moves the centre only.
    EXPECT_EQ(skin->GetBoundingSphere().radius, 3.0f);
}

TEST_F(SkinTest, CopyingWithTheSkeletonBindsTheCopiedBones)
{
    skin->AddBone(bones[0]);
    skin->AddBone(bones[2]);
    // Remembered to show that binding the copied bones puts nothing on the deferred-release list.
    const int32_t trashBefore = qzcGfx::GetTrashCount();
    qztPtr<qzcReference> copy(root->Copy());
    qzcNode* copyRoot = static_cast<qzcNode*>(copy.get());
    qzcSkin* copied = static_cast<qzcSkin*>(copyRoot->Find("skin"));
    ASSERT_NE(copied, nullptr);
    ASSERT_EQ(copied->GetBoneCount(), 2);
    // The skin's bones are copied together with it, so it must use those copies and not the
    // original nodes.
    EXPECT_EQ(copied->GetBone(0), copyRoot->Find("hip"));
    EXPECT_EQ(copied->GetBone(1), copyRoot->Find("foot"));
    EXPECT_NE(copied->GetBone(0), bones[0]);
    EXPECT_EQ(qzcGfx::GetTrashCount(), trashBefore);
    EXPECT_EQ(copied->GetBone(0)->GetCount(), 2);  // its parent and the skin

    // Copying the skin alone makes fresh bones that the skin holds.
    qztPtr<qzcReference> alone(skin->Copy());
    qzcSkin* lone = static_cast<qzcSkin*>(alone.get());
    ASSERT_NE(lone->GetBone(0), nullptr);
    EXPECT_NE(lone->GetBone(0), bones[0]);
    EXPECT_STREQ(lone->GetBone(0)->GetName(), "hip");
    // The fresh bone has no parent, so the skin holds the only reference; in the full copy above,
    // the parent holds a second one.
    EXPECT_EQ(lone->GetBone(0)->GetCount(), 1);
}

// Counts the deletions of the objects it watches: a release that finds
// the count at 1 is the last one.
struct DeletionWatch {
    int deleted = 0;
    // The watched object keeps a pointer to this watch, so the watch has to be alive for as long
    // as the object can still be released.
    void Watch(qzcReference* object) { object->SetCallback(&DeletionWatch::Seen, this); }
    static int32_t Seen(void* user, qzcReference* object, int32_t delta)
    {
        // The callback sees the count as it is before the release takes effect, hence the
        // comparison with 1 and not 0.
        if (delta < 0 && object->GetCount() == 1)
            ++static_cast<DeletionWatch*>(user)->deleted;
        return 0;
    }
};

// A renderer that draws empty frames, so the deferred-release list is
// emptied as after real ones.
class SkinFrameTest : public SkinTest {
protected:
    void SetUp() override
    {
        SkinTest::SetUp();
        gfx = static_cast<qzcGfx*>(qzCreate(qzcGfx::StaticClass()->id));
        ASSERT_NE(gfx.get(), nullptr);
    }
    void TearDown() override
    {
        // The renderer goes first, before the fixture below takes down its own state.
        gfx = nullptr;
        SkinTest::TearDown();
    }
    void DrawFrames()
    {
        // Rendering null arguments draws nothing but still runs the frame's work on the deferred
        // releases; a bone wrongly left to that list would be deleted here.
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(gfx->Render(nullptr, nullptr), qzOK);
    }
    qztPtr<qzcGfx> gfx;
};

TEST_F(SkinFrameTest, BonesOfASkinCopiedAloneOutliveDrawnFrames)
{
    qztPtr<qzcMeshSkinEx> mesh(New<qzcMeshSkinEx>());
    mesh->SetBoundingSphere(qzsSphere(qzsPoint3f(0.0f, 1.0f, 0.0f), 2.0f));
    skin->SetMesh(mesh);
    skin->AddBone(bones[1]);
    skin->AddBone(bones[2]);
    qztPtr<qzcReference> alone(skin->Copy());
    qzcSkin* lone = static_cast<qzcSkin*>(alone.get());
    ASSERT_EQ(lone->GetBoneCount(), 2);
    DeletionWatch watch;
    // Both bones are watched before any frame is drawn, so a deletion during the frames cannot go
    // unseen.
    watch.Watch(lone->GetBone(0));
    watch.Watch(lone->GetBone(1));
    DrawFrames();
    EXPECT_EQ(watch.deleted, 0);
    lone->GetBone(0)->SetXformTM(Transform(0.5f, 1.0f, 2.0f, 3.0f, 4.0f));
    // The copied bone has no parent that would update it, so it is updated by hand, and before the
    // skin, whose sphere is placed by the bone's matrix.
    lone->GetBone(0)->Update(1);
    lone->Update(1);
    ExpectPointNear(lone->GetBoundingSphere().center,
                    Apply(ToAffine(Transform(0.5f, 1.0f, 2.0f, 3.0f, 4.0f)), qzsPoint3f(0.0f, 1.0f, 0.0f)), 1e-5,
                    "centre");
    // The copied skin stands alone, so the names are not found, but looking for them reads the
    // bones' names, which needs the nodes to be alive.
    EXPECT_EQ(lone->Check(nullptr), -1);  // names read from live nodes
    EXPECT_EQ(lone->Check(root), 0);
    EXPECT_EQ(lone->GetBone(1), bones[2]);
    // Rebinding let the fresh copies go.
    EXPECT_EQ(watch.deleted, 2);
}

TEST_F(SkinFrameTest, LoadedBonesOutsideTheTreeLiveAsLongAsTheSkin)
{
    B file;
    const int32_t top = file.AddTop(30);
    const int32_t loose = file.Add(6);
    const int32_t mesh = file.Add(75);
    // The length is given so that the closing zero becomes part of the chunk; without it the
    // string would end before the zero.
    file.Chunk(loose, "name", std::string("loose\0", 6));
    // Three references: a node that no parent lists, a mesh, and none. The slots must stay three,
    // with null for the two that are not nodes.
    file.Chunk(top, "bone", B::Refs({loose, mesh, -1}));
    qztPtr<qzcReference> loaded = LoadFromBytes(file.Bytes());
    ASSERT_NE(loaded.get(), nullptr);
    qzcSkin* back = static_cast<qzcSkin*>(loaded.get());
    ASSERT_EQ(back->GetBoneCount(), 3);
    ASSERT_NE(back->GetBone(0), nullptr);
    EXPECT_EQ(back->GetBone(0)->GetCount(), 1);  // held by the skin
    EXPECT_EQ(back->GetBone(1), nullptr);         // not a node
    EXPECT_EQ(back->GetBone(2), nullptr);
    DeletionWatch watch;
    watch.Watch(back->GetBone(0));
    DrawFrames();
    EXPECT_EQ(watch.deleted, 0);
    back->Update(1);
    // The fixture's tree has no node called "loose", so the check fails, and the name in the
    // message comes from the live bone.
    EXPECT_EQ(back->Check(root), -1);
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzcSkin::Check -> can't find \"loose\"\n")));
    loaded = nullptr;
    // Dropping the skin releases its last hold on the loose bone, and the deletion happens without
    // waiting for another frame.
    EXPECT_EQ(watch.deleted, 1);
}

TEST_F(SkinFrameTest, ASkinListingItsRootLoadsUnderTheRootAndLeavesNothingBehind)
{
    // Taken before the inner block, which ends the life of all its smart pointers before the count
    // is compared.
    const uint32_t blocksBefore = qzGetAllocatedMemoryBlock();
    {
        // root -> {hip, skin}; the skin's bones are root and hip; a node
        // record that nothing refers to follows.
        B file;
        const int32_t top = file.AddTop(6);
        const int32_t hip = file.Add(6);
        const int32_t legs = file.Add(30);
        const int32_t stray = file.Add(6);
        file.Chunk(top, "name", std::string("root\0", 5)).Chunk(top, "chld", B::Refs({hip, legs}));
        file.Chunk(hip, "name", std::string("hip\0", 4));
        // The skin names the top node as a bone while that node is its own parent, so the
        // references in the file form a loop.
        file.Chunk(legs, "name", std::string("legs\0", 5)).Chunk(legs, "bone", B::Refs({top, hip}));
        file.Chunk(stray, "name", std::string("stray\0", 6));
        qztPtr<qzcReference> loaded = LoadFromBytes(file.Bytes());
        ASSERT_NE(loaded.get(), nullptr);
        qzcNode* back = static_cast<qzcNode*>(loaded.get());
        EXPECT_STREQ(back->GetName(), "root");
        qzcSkin* legsBack = static_cast<qzcSkin*>(back->Find("legs"));
        ASSERT_NE(legsBack, nullptr);
        EXPECT_EQ(legsBack->GetBone(0), back);
        EXPECT_EQ(legsBack->GetBone(1), back->Find("hip"));
        // The skin must not count a reference to its ancestor: the two would keep each other alive
        // and the memory check at the end would fail.
        EXPECT_EQ(back->GetCount(), 1);  // only this test holds the root
        DrawFrames();
        EXPECT_STREQ(legsBack->GetBone(1)->GetName(), "hip");

        // Saved again, the root is still the file's top.
        qztPtr<qzcReference> again = LoadFromBytes(SaveToBytes(back));
        ASSERT_NE(again.get(), nullptr);
        EXPECT_STREQ(static_cast<qzcNode*>(again.get())->GetName(), "root");
    }
    // Releases that are still waiting would count as allocated blocks, so they are carried out
    // first.
    qzcGfx::ReleaseAllTrash();
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocksBefore);
}

TEST_F(SkinFrameTest, ACopiedSkinWhoseBoneIsItsParentKeepsThatParent)
{
    // The root is at once the skin's parent and its first bone; hip is a sibling.
    skin->AddBone(root);
    skin->AddBone(bones[0]);
    EXPECT_EQ(root->GetCount(), 1);  // the skin does not hold its ancestor
    const uint32_t blocksBefore = qzGetAllocatedMemoryBlock();
    {
        qztPtr<qzcReference> alone(skin->Copy());
        qzcSkin* lone = static_cast<qzcSkin*>(alone.get());
        EXPECT_EQ(lone->GetParent(), nullptr);
        // A parent is not duplicated when the skin is copied alone: the copy goes on using the
        // original root, whereas hip, which is not an ancestor, is made anew.
        EXPECT_EQ(lone->GetBone(0), root.get());
        // The copy is not below the root, so holding it makes no loop, and it must count a
        // reference to keep its bone alive.
        EXPECT_EQ(root->GetCount(), 2);
        EXPECT_NE(lone->GetBone(1), bones[0]);
        DrawFrames();
        EXPECT_STREQ(lone->GetBone(1)->GetName(), "hip");

        // With its root, the copy's bones are the copied root and hip.
        qztPtr<qzcReference> whole(root->Copy());
        qzcNode* copyRoot = static_cast<qzcNode*>(whole.get());
        qzcSkin* copied = static_cast<qzcSkin*>(copyRoot->Find("skin"));
        EXPECT_EQ(copied->GetBone(0), copyRoot);
        EXPECT_EQ(copied->GetBone(1), copyRoot->Find("hip"));
        // In the full copy the skin is again below its bone, so it does not hold it, and the
        // test's pointer is the only reference.
        EXPECT_EQ(copyRoot->GetCount(), 1);
    }
    // With both copies gone the extra reference to the root is given back and no block is left
    // over.
    EXPECT_EQ(root->GetCount(), 1);
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocksBefore);
}

// ------------------------------------------------------------ renderer

using ObjectGfxTest = MeshGfxTest;

TEST_F(ObjectGfxTest, OpeningOpensTheMeshWithTheObjectAsContextThenTheNode)
{
    qztPtr<qzcObject> object(New<qzcObject>());
    ASSERT_NE(object->GetRender(), nullptr);
    qztPtr<qzcMeshEx> mesh(New<qzcMeshEx>());
    object->SetMesh(mesh);
    // The list of calls is static and shared by all twins, so it is emptied before each step that
    // is checked.
    RecordingTwin::calls.clear();
    EXPECT_EQ(object->InitGfxRT(0, nullptr), 0);
    // The numbers are class ids: the mesh (20) opens before the object (12) that draws it.
    EXPECT_EQ(RecordingTwin::calls, (std::vector<std::string>{"init 20", "init 12"}));
    // Each material is synchronised, then opened, in list order, before the
    // mesh.
    object->GetMaterials().add(static_cast<qzcMaterial*>(qzCreate(qzCLASS_MaterialStandard)));
    object->GetMaterials().add(static_cast<qzcMaterial*>(qzCreate(qzCLASS_Material)));
    RecordingTwin::calls.clear();
    EXPECT_EQ(object->InitGfxRT(0, nullptr), 0);
    // 21 is the standard material and 14 the plain one. Each is synchronised and opened before the
    // next one starts, and the object itself comes last.
    EXPECT_EQ(RecordingTwin::calls,
              (std::vector<std::string>{"sync 21", "init 21", "sync 14", "init 14", "init 20", "init 12"}));
}

TEST_F(ObjectGfxTest, ReplaceMeshClosesAndReopensTheSkin)
{
    qztPtr<qzcNode> root(Named<qzcNode>(nullptr, "root"));
    qzcSkin* skin = Named<qzcSkin>(root, "skin");
    qzcSkin* source = Named<qzcSkin>(root, "source");
    source->AddBone(root);
    RecordingTwin::calls.clear();
    // The source has a bone but no mesh. The answer is 0 where the test without a renderer gets 3.
    EXPECT_EQ(skin->ReplaceMesh(source, nullptr), 0);
    EXPECT_EQ(skin->GetBone(0), root.get());
    // The skin (30) is closed before its contents change and opened again afterwards, once each;
    // the source is not touched.
    EXPECT_EQ(RecordingTwin::calls, (std::vector<std::string>{"release 30", "init 30"}));
}

} // namespace
