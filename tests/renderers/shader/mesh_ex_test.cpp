// Editable mesh twins of the shader renderer: faces grouped by the
// object's materials in order of first appearance, a buffer per group and
// object in the format its material asks for, emptied slots reused by a
// rebuild, each group drawn in its material's colour, and the skinned kind
// with its bone bytes and its batches of at most 40 bones placed by the
// skin's palette. Pixels are the glowing materials' colours.
#include "renderers/shader/dxs_skin.h"
#include "tests/renderers/shader/scene_fixture.h"

namespace {

using namespace sector_scene;

constexpr uint32_t kMeshExClass = 20;
constexpr uint32_t kMeshSkinExClass = 29;
constexpr uint32_t kMaterialStandard = 21;
constexpr float kCameraDistance = 10.0f;

class MeshExTest : public SceneTwinTest {
protected:
    void SetUp() override
    {
        SceneTwinTest::SetUp();
        sector = NewSector();
        camera = NewCamera(0.0f, 0.0f, kCameraDistance);
    }
    // Face f: a triangle of edge 1 at (x_f, y_f), counter-clockwise seen
    // from +z, with that material id.
    template <class Mesh>
    Mesh* NewExMesh(uint32_t classId, const std::vector<uint32_t>& ids, const std::vector<std::array<float, 2>>& at)
    {
        auto* mesh = New<Mesh>(classId);
        mesh->AllocVertices(int32_t(ids.size()) * 3);
        mesh->AllocNormals();
        for (size_t f = 0; f < ids.size(); ++f) {
            const float corners[3][2] = {{-0.5f, -0.4f}, {0.5f, -0.4f}, {0.0f, 0.5f}};
            for (int c = 0; c < 3; ++c) {
                mesh->GetVertex(int32_t(f * 3) + c) =
                    qzsPoint3f(at[f][0] + corners[c][0], at[f][1] + corners[c][1], 0.0f);
                mesh->GetNormal(int32_t(f * 3) + c) = qzsPoint3f(0.0f, 0.0f, 1.0f);
            }
            mesh->GetMatIds()[int32_t(f)] = ids[f];
        }
        mesh->SetBoundingSphere(qzsSphere{qzsPoint3f(0.0f, 0.0f, 0.0f), 50.0f});
        return mesh;
    }
    std::array<int, 4> PixelAt(double x, double y)
    {
        const double t = std::tan(0.7853982 / 2.0), aspect = double(kWidth) / kHeight;
        const double ndcX = x / (kCameraDistance * t), ndcY = y / (kCameraDistance * t / aspect);
        return BackPixel(int(std::floor((ndcX + 1.0) * kWidth / 2.0)), int(std::floor((1.0 - ndcY) * kHeight / 2.0)));
    }
    static qzcDxsMeshEx* Twin(qzcMeshEx* mesh) { return static_cast<qzcDxsMeshEx*>(mesh->GetRender()); }

    qzcSector* sector = nullptr;
    qzcCamera* camera = nullptr;
};

TEST_F(MeshExTest, GroupsInOrderOfFirstAppearanceWithABufferPerObject)
{
    // Ids 3, 0, 3, 1 with two materials: groups 1 (faces 0, 2, 3) then 0.
    auto* mesh = NewExMesh<qzcMeshEx>(kMeshExClass, {3, 0, 3, 1}, {{-2, 1}, {2, 1}, {-2, -1}, {2, -1}});
    ASSERT_STREQ(Twin(mesh)->Class()->name, "DxsMeshEx");
    const float colours[2][3] = {{0.8f, 0.2f, 0.2f}, {0.2f, 0.2f, 0.8f}};
    std::vector<qzcMaterial*> materials = {Glowing(colours[0][0], colours[0][1], colours[0][2]),
                                           Glowing(colours[1][0], colours[1][1], colours[1][2])};
    qzcObject* first = NewObject(mesh, materials, sector);
    qzcObject* second = NewObject(mesh, materials, sector, At(0, 0, -50));  // behind, out of sight
    for (qzcObject* object : {first, second}) {
        const auto& items = ObjectTwin(object)->GetItems();
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0]->materialIndex, 1u);
        EXPECT_EQ(items[0]->submesh, 3u);  // its triangle count
        EXPECT_EQ(items[1]->materialIndex, 0u);
        EXPECT_EQ(items[1]->submesh, 1u);
        EXPECT_EQ(items[0]->a, 1u);
        EXPECT_EQ(items[0]->c, 0);
    }
    ASSERT_EQ(Twin(mesh)->GetSlotCount(), 4);
    EXPECT_NE(ObjectTwin(first)->GetItems()[0]->bufferSlot, ObjectTwin(second)->GetItems()[0]->bufferSlot);
    Frame(sector, camera);
    // Face 1 (id 0) in material 0's colour, the others in material 1's.
    const double faces[4][2] = {{-2, 1}, {2, 1}, {-2, -1}, {2, -1}};
    const int material[4] = {1, 0, 1, 1};
    for (int f = 0; f < 4; ++f) {
        SCOPED_TRACE(f);
        const float* c = colours[material[f]];
        EXPECT_PIXEL_NEAR(PixelAt(faces[f][0], faces[f][1]), Byte(c[0]), Byte(c[1]), Byte(c[2]), 2);
    }
    // Opened again, the first object gives its two buffers up and takes
    // the emptied slots again.
    const uint32_t slots[2] = {ObjectTwin(first)->GetItems()[0]->bufferSlot,
                               ObjectTwin(first)->GetItems()[1]->bufferSlot};
    ASSERT_EQ(mesh->InitGfxRT(0, first), qzOK);
    EXPECT_EQ(Twin(mesh)->GetSlotCount(), 4);
    EXPECT_EQ(ObjectTwin(first)->GetItems()[0]->bufferSlot, slots[1]);
    EXPECT_EQ(ObjectTwin(first)->GetItems()[1]->bufferSlot, slots[0]);
    // No materials: one group, drawn with the default material.
    qzcObject* bare = NewObject(NewExMesh<qzcMeshEx>(kMeshExClass, {3, 0}, {{0, 0}, {1, 0}}), {}, sector);
    ASSERT_EQ(ObjectTwin(bare)->GetItems().size(), 1u);
    EXPECT_EQ(ObjectTwin(bare)->GetItems()[0]->submesh, 2u);
    EXPECT_EQ(ObjectTwin(bare)->GetItems()[0]->material, nullptr);
}

TEST_F(MeshExTest, TextureCoordinatesOnlyForAMaterialMappingAChannel)
{
    const struct {
        uint32_t kind;
        UINT stride;
    } rows[] = {{1, 32}, {2, 24}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        auto* mesh = NewExMesh<qzcMeshEx>(kMeshExClass, {0}, {{0, 0}});
        auto* material = New<qzcMaterialStandard>(kMaterialStandard);
        material->GetMapInfo().add(qzsMapInfoV2{row.kind, 0, qzTexAddr(0), qzTexAddr(0)});
        qzcObject* object = NewObject(mesh, {material}, sector);
        ASSERT_EQ(ObjectTwin(object)->GetItems().size(), 1u);
        EXPECT_EQ(Twin(mesh)->GetStride(int32_t(ObjectTwin(object)->GetItems()[0]->bufferSlot)), row.stride);
    }
}

class SkinExTest : public MeshExTest {
protected:
    qzcSkin* NewSkin(qzcMeshSkinEx* mesh, int32_t bones, const std::vector<qzsMatrix3x4>& placements,
                     const std::vector<qzcMaterial*>& materials)
    {
        mesh->AllocLocalTMs(bones);
        for (int32_t b = 0; b < bones; ++b)
            mesh->GetLocalTM(b) = qzsMatrix3x4(1.0f);
        return NewBoneSkin(sector, mesh, bones, placements, materials);
    }
};

TEST_F(SkinExTest, TwoBonesAVertexWriteTheWeightWhereTheShadersReadIt)
{
    auto* mesh = NewExMesh<qzcMeshSkinEx>(kMeshSkinExClass, {0}, {{0, 0}});
    ASSERT_EQ(mesh->AllocBones(2), 6);
    for (int v = 0; v < 3; ++v) {
        mesh->GetBone(v * 2) = 1;
        mesh->GetBone(v * 2 + 1) = 0;
        mesh->GetWeight(v * 2) = 0.75f;
        mesh->GetWeight(v * 2 + 1) = 0.25f;
    }
    // Bone 1 lifts the triangle by 1; weighted 0.75 (byte 191), it rises
    // by 191 / 255.
    qzsMatrix3x4 lift(1.0f);
    lift.m[3][1] = 1.0f;
    qzcSkin* skin = NewSkin(mesh, 2, {qzsMatrix3x4(1.0f), lift}, {Glowing(0.3f, 0.9f, 0.3f)});
    const auto& items = qzDxsObjectOf(skin)->GetItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->c, 2);
    IDirect3DVertexBuffer9* buffer = Twin(mesh)->GetBuffer(int32_t(items[0]->bufferSlot));
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    const uint8_t* bones = static_cast<const uint8_t*>(data) + 3 * 32;  // after positions, normals, uvs
    for (int v = 0; v < 3; ++v) {
        const uint8_t* record = bones + v * 8;
        EXPECT_EQ(record[6], 191) << v;
        EXPECT_EQ(record[4], 0) << v;
        EXPECT_EQ(record[5], 0) << v;
        EXPECT_EQ(record[7], 0) << v;
    }
    buffer->Unlock();
    Frame(sector, camera);
    const double rise = 191.0 / 255.0;
    EXPECT_PIXEL_NEAR(PixelAt(0.0, rise), Byte(0.3), Byte(0.9), Byte(0.3), 2);
    EXPECT_PIXEL_NEAR(PixelAt(0.0, -0.3), 0, 0, 0, 0);  // below the lifted triangle
}

TEST_F(SkinExTest, SixtyBonesDrawInBatchesOfAtMostForty)
{
    // Face k follows bone k alone; bone k places it on a 10 x 6 grid.
    constexpr int32_t kBones = 60;
    std::vector<uint32_t> ids(kBones, 0);
    std::vector<std::array<float, 2>> at(kBones, {0, 0});
    auto* mesh = NewExMesh<qzcMeshSkinEx>(kMeshSkinExClass, ids, at);
    ASSERT_EQ(mesh->AllocBones(1), kBones * 3);
    std::vector<qzsMatrix3x4> placements;
    for (int32_t k = 0; k < kBones; ++k) {
        for (int c = 0; c < 3; ++c)
            mesh->GetBone(k * 3 + c) = k;
        qzsMatrix3x4 place(0.8f);
        place.m[3][0] = -3.6f + 0.8f * float(k % 10);
        place.m[3][1] = -2.0f + 0.8f * float(k / 10);
        placements.push_back(place);
    }
    qzcSkin* skin = NewSkin(mesh, kBones, placements, {Glowing(0.9f, 0.6f, 0.3f)});
    const auto& items = qzDxsObjectOf(skin)->GetItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->submesh, 40u);
    EXPECT_EQ(items[1]->submesh, 20u);
    Frame(sector, camera);
    for (int32_t k : {0, 39, 40, 59}) {
        SCOPED_TRACE(k);
        EXPECT_PIXEL_NEAR(PixelAt(-3.6 + 0.8 * (k % 10), -2.0 + 0.8 * (k / 10)), Byte(0.9), Byte(0.6), Byte(0.3), 2);
    }
}

} // namespace
