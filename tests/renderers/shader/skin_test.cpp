// Skin twins and skinned stream mesh twins of the shader renderer: the
// bone palette computed here from the bind matrices and bone nodes every
// frame, batches of at most 40 bones, the bone stream's bytes, vertices
// placed on the graphics card where the test places them on the
// processor, bone data that does not fit drawing nothing, skins counted
// and filed as casters by their bones per vertex, and a material turning
// transparent moving a skinned item to the alpha pass.
#include <cmath>

#include "renderers/shader/dxs_bone_batches.h"
#include "renderers/shader/dxs_skin.h"
#include "tests/renderers/shader/scene_fixture.h"

namespace {

using namespace sector_scene;

using scene_twin_test::kSkinClass;
constexpr uint32_t kMeshSkinStreamClass = 51;
constexpr float kCameraDistance = 10.0f;

// One vertex of a test mesh: position in the z = 0 plane, bone numbers
// and weight bytes as the engine stores them.
struct SkinVertex {
    float x, y;
    uint8_t bones[4];
    uint8_t weights[4];
};

// A matrix placing points as p' = p R + o, R a rotation about z by the
// angle, with a uniform scale.
qzsMatrix3x4 Placement(double angle, double scale, double x, double y, double z)
{
    qzsMatrix3x4 m(1.0f);
    const double c = std::cos(angle) * scale, s = std::sin(angle) * scale;
    m.m[0][0] = float(c), m.m[0][1] = float(s), m.m[0][2] = 0.0f;
    m.m[1][0] = float(-s), m.m[1][1] = float(c), m.m[1][2] = 0.0f;
    m.m[2][0] = 0.0f, m.m[2][1] = 0.0f, m.m[2][2] = float(scale);
    m.m[3][0] = float(x), m.m[3][1] = float(y), m.m[3][2] = float(z);
    return m;
}

struct Point {
    double x, y, z;
};

// p placed by a matrix in the engine's row-vector form, worked out here.
Point Apply(const qzsMatrix3x4& m, Point p)
{
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

class SkinTest : public SceneTwinTest {
protected:
    void SetUp() override
    {
        SceneTwinTest::SetUp();
        sector = NewSector();
        camera = NewCamera(0.0f, 0.0f, kCameraDistance);
    }
    // A skinned stream mesh of one submesh (stream type 0) holding the
    // vertices and triangles, with that many bind matrices (identity
    // unless given).
    qzcMeshSkinStream* NewSkinnedMesh(const std::vector<SkinVertex>& vertices, const std::vector<uint16_t>& indices,
                                      int32_t bonesPerVertex, int32_t meshBones)
    {
        auto* mesh = New<qzcMeshSkinStream>(kMeshSkinStreamClass);
        const auto type = qzStreamType(qzSTREAM_NORMAL_T2);
        const auto n = int32_t(vertices.size());
        const size_t normalStride = size_t(qzcGfx::GetStreamNormalStride(type));
        const size_t dataStride = size_t(qzcGfx::GetStreamDataStride(type));
        mesh->AllocVertices(n);
        mesh->AllocIndices(int32_t(indices.size()));
        mesh->AllocNormals(int32_t(size_t(n) * normalStride));
        mesh->AllocDatas(int32_t(size_t(n) * dataStride));
        mesh->AllocSubMeshes(1);
        qzsSubmeshInfo& info = mesh->GetSubMeshesInfo()[0];
        info = qzsSubmeshInfo{};
        info.declaration = qzSTREAM_NORMAL_T2;
        info.triangleCount = uint32_t(indices.size() / 3);
        info.vertexCount = uint32_t(n);
        mesh->SetBonesPerVertex(bonesPerVertex);
        const size_t record = bonesPerVertex == 1 ? 4 : 8;
        mesh->AllocBones(int32_t(size_t(n) * record));
        for (int32_t v = 0; v < n; ++v) {
            mesh->GetVertices()[v] = qzsPoint3f(vertices[size_t(v)].x, vertices[size_t(v)].y, 0.0f);
            const float normal[3] = {0, 0, 1};
            std::memcpy(mesh->GetNormals().data() + size_t(v) * normalStride, normal, 12);
            std::memset(mesh->GetDatas().data() + size_t(v) * dataStride, 0, dataStride);
            uint8_t* bytes = mesh->GetBones().data() + size_t(v) * record;
            std::memcpy(bytes, vertices[size_t(v)].bones, 4);
            if (record == 8)
                std::memcpy(bytes + 4, vertices[size_t(v)].weights, 4);
        }
        for (size_t i = 0; i < indices.size(); ++i)
            mesh->GetIndices()[int32_t(i)] = indices[i];
        mesh->AllocLocalTMs(meshBones);
        for (int32_t b = 0; b < meshBones; ++b)
            mesh->GetLocalTM(b) = qzsMatrix3x4(1.0f);
        mesh->SetBoundingSphere(qzsSphere{qzsPoint3f(0.0f, 0.0f, 0.0f), 100.0f});
        return mesh;
    }
    qzcSkin* NewSkin(qzcBaseMesh* mesh, int32_t bones, const std::vector<qzsMatrix3x4>& placements,
                     const std::vector<qzcMaterial*>& materials)
    {
        return NewBoneSkin(sector, mesh, bones, placements, materials);
    }
    static qzcDxsSkin* SkinTwin(qzcSkin* skin) { return qzDxsSkinOf(qzDxsObjectOf(skin)); }
    static qzcDxsMeshSkinStream* MeshTwin(qzcMeshSkinStream* mesh)
    {
        return static_cast<qzcDxsMeshSkinStream*>(mesh->GetRender());
    }
    // The back buffer pixel where a point of the z = 0 plane shows.
    std::array<int, 4> PixelAt(double x, double y)
    {
        const double t = std::tan(0.7853982 / 2.0), aspect = double(kWidth) / kHeight;
        const double ndcX = x / (kCameraDistance * t), ndcY = y / (kCameraDistance * t / aspect);
        return BackPixel(int(std::floor((ndcX + 1.0) * kWidth / 2.0)), int(std::floor((1.0 - ndcY) * kHeight / 2.0)));
    }

    qzcSector* sector = nullptr;
    qzcCamera* camera = nullptr;
};

// A square of half-edge h centred at (x, y) whose four corners follow the
// given bones with the given weight bytes.
void AddSquare(std::vector<SkinVertex>& vertices, std::vector<uint16_t>& indices, float x, float y, float h,
               const uint8_t bones[4], const uint8_t weights[4])
{
    const auto first = uint16_t(vertices.size());
    const float corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    for (const auto& corner : corners)
        vertices.push_back(SkinVertex{x + corner[0], y + corner[1], {bones[0], bones[1], bones[2], bones[3]},
                                      {weights[0], weights[1], weights[2], weights[3]}});
    for (uint16_t k : {0, 1, 2, 0, 2, 3})
        indices.push_back(uint16_t(first + k));
}

TEST_F(SkinTest, PaletteOfSixtyBonesIsTheBindThenTheBoneEveryFrame)
{
    constexpr int32_t kBones = 60;
    std::vector<SkinVertex> vertices;
    std::vector<uint16_t> indices;
    const uint8_t bone0[4] = {0, 0, 0, 0}, weights[4] = {255, 0, 0, 0};
    AddSquare(vertices, indices, 0, 0, 1, bone0, weights);
    qzcMeshSkinStream* mesh = NewSkinnedMesh(vertices, indices, 1, kBones);
    for (int32_t b = 0; b < kBones; ++b)
        mesh->GetLocalTM(b) = Placement(0.1 * b, 1.0 + 0.01 * b, b, -b, 0.5 * b);
    std::vector<qzsMatrix3x4> placements;
    for (int32_t b = 0; b < kBones; ++b)
        placements.push_back(Placement(-0.05 * b, 1.0, 0.25 * b, 1.0, -2.0));
    qzcSkin* skin = NewSkin(mesh, kBones, placements, {Glowing(1, 1, 1)});
    qzcDxsSkin* twin = SkinTwin(skin);
    ASSERT_NE(twin, nullptr);
    ASSERT_STREQ(twin->Class()->name, "DxsSkin");
    for (int frame = 0; frame < 2; ++frame) {
        if (frame == 1)
            for (int32_t b = 0; b < kBones; ++b)
                skin->GetBone(b)->SetNodeTM(Placement(0.02 * b, 2.0, -1.0, 0.5 * b, 3.0));
        Sync(sector, camera);
        ASSERT_EQ(twin->GetPaletteCount(), kBones);
        for (int32_t b = 0; b < kBones; ++b) {
            // Row r of entry b: the composite's column r, its origin last.
            const qzsMatrix3x4& local = mesh->GetLocalTM(b);
            const qzsMatrix3x4& world = skin->GetBone(b)->GetNodeTM();
            const Point o = Apply(world, Apply(local, {0, 0, 0}));
            const Point axes[3] = {Apply(world, Apply(local, {1, 0, 0})), Apply(world, Apply(local, {0, 1, 0})),
                                   Apply(world, Apply(local, {0, 0, 1}))};
            const float* rows = twin->GetPalette() + size_t(b) * 12;
            for (int r = 0; r < 3; ++r) {
                const double origin[3] = {o.x, o.y, o.z};
                for (int k = 0; k < 3; ++k) {
                    const double axis[3] = {axes[k].x, axes[k].y, axes[k].z};
                    EXPECT_NEAR(rows[r * 4 + k], axis[r] - origin[r], 1e-3) << frame << " bone " << b;
                }
                EXPECT_NEAR(rows[r * 4 + 3], origin[r], 1e-3) << frame << " bone " << b;
            }
        }
    }
}

TEST_F(SkinTest, AHundredBonesDrawInBatchesOfAtMostForty)
{
    constexpr int32_t kBones = 100;
    std::vector<SkinVertex> vertices;
    std::vector<uint16_t> indices;
    const uint8_t weights[4] = {255, 0, 0, 0};
    // Square k at the origin follows bone k, which places it on a 10 x 10
    // grid.
    std::vector<qzsMatrix3x4> placements;
    for (int32_t k = 0; k < kBones; ++k) {
        const uint8_t bones[4] = {uint8_t(k), 0, 0, 0};
        AddSquare(vertices, indices, 0, 0, 0.2f, bones, weights);
        placements.push_back(Placement(0, 1, -2.7 + 0.6 * (k % 10), -2.25 + 0.5 * (k / 10), 0));
    }
    qzcMeshSkinStream* mesh = NewSkinnedMesh(vertices, indices, 1, kBones);
    qzcSkin* skin = NewSkin(mesh, kBones, placements, {Glowing(0.2f, 0.6f, 0.4f)});
    const auto& batches = MeshTwin(mesh)->GetBatches();
    ASSERT_GE(batches.size(), 3);
    for (int32_t b = 0; b < batches.size(); ++b)
        EXPECT_LE(batches[b].palette.size(), qzDXS_BATCH_BONES);
    EXPECT_EQ(SkinTwin(skin)->GetItems().size(), size_t(batches.size()));
    for (const auto& item : SkinTwin(skin)->GetItems())
        EXPECT_EQ(item->c, 1);
    Frame(sector, camera);
    for (int32_t k : {0, 9, 45, 50, 90, 99}) {
        SCOPED_TRACE(k);
        EXPECT_PIXEL_NEAR(PixelAt(-2.7 + 0.6 * (k % 10), -2.25 + 0.5 * (k / 10)), Byte(0.2), Byte(0.6), Byte(0.4), 2);
    }
    // Between the squares: the clear colour.
    EXPECT_PIXEL_NEAR(PixelAt(-2.4, -2.0), 0, 0, 0, 0);
}

TEST_F(SkinTest, BoneStreamBytesAsTheShadersReadThem)
{
    const struct {
        int32_t bonesPerVertex;
        UINT stride;
        uint8_t stored[8];
        uint8_t written[8];
    } rows[] = {
        {1, 4, {1, 0, 0, 0}, {1, 0, 0, 0}},
        {2, 8, {1, 0, 0, 0, 191, 64, 0, 0}, {1, 0, 0, 0, 0, 64, 191, 0}},
        {4, 8, {1, 0, 1, 0, 10, 20, 30, 40}, {1, 0, 1, 0, 30, 20, 10, 40}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bonesPerVertex);
        std::vector<SkinVertex> vertices;
        std::vector<uint16_t> indices;
        AddSquare(vertices, indices, 0, 0, 1, row.stored, row.stored + 4);
        qzcMeshSkinStream* mesh = NewSkinnedMesh(vertices, indices, row.bonesPerVertex, 2);
        qzcSkin* skin = NewSkin(mesh, 2, {}, {Glowing(1, 1, 1)});
        const qzsDxsDrawItem& item = *SkinTwin(skin)->GetItems()[0];
        item.states->block->Apply();
        IDirect3DVertexBuffer9* bound = nullptr;
        UINT offset = 0, stride = 0;
        device->GetStreamSource(3, &bound, &offset, &stride);
        ASSERT_NE(bound, nullptr);
        EXPECT_EQ(stride, row.stride);
        void* data = nullptr;
        ASSERT_EQ(bound->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
        // The batch counts bones inside its own list: the stored numbers
        // name positions in that list (bone 1 then 0 when bone 1 came first).
        const auto* bytes = static_cast<const uint8_t*>(data);
        const auto& palette = MeshTwin(mesh)->GetBatches()[0].palette;
        for (UINT k = 0; k < row.stride; ++k) {
            if (k < UINT(row.bonesPerVertex)) {
                EXPECT_EQ(palette[bytes[k]], row.written[k]) << k;
            } else if (k >= 4) {
                EXPECT_EQ(bytes[k], row.written[k]) << k;
            }
        }
        bound->Unlock();
        bound->Release();
    }
}

TEST_F(SkinTest, PosedBarIsPlacedWhereTheProcessorPlacesIt)
{
    // A bar of three squares along x; every corner follows bones 0 and 1
    // with the weights of its column. Bone 1 turns and lifts the far end.
    std::vector<SkinVertex> vertices;
    std::vector<uint16_t> indices;
    const double columns[4] = {-2.4, -0.8, 0.8, 2.4};
    const uint8_t w0[4] = {255, 191, 64, 0};
    for (int c = 0; c < 4; ++c)
        for (float y : {-0.3f, 0.3f})
            vertices.push_back(SkinVertex{float(columns[c]), y, {0, 1, 0, 0}, {w0[c], uint8_t(255 - w0[c]), 0, 0}});
    for (uint16_t c = 0; c < 3; ++c)
        for (uint16_t k : {0, 2, 3, 0, 3, 1})
            indices.push_back(uint16_t(c * 2 + k));
    qzcMeshSkinStream* mesh = NewSkinnedMesh(vertices, indices, 2, 2);
    const qzsMatrix3x4 bone1 = Placement(0.3, 1.0, 0.2, 0.9, 0.0);
    qzcSkin* skin = NewSkin(mesh, 2, {qzsMatrix3x4(1.0f), bone1}, {Glowing(0.9f, 0.5f, 0.1f)});
    ASSERT_EQ(SkinTwin(skin)->GetItems().size(), 1u);
    EXPECT_EQ(SkinTwin(skin)->GetItems()[0]->c, 2);
    Frame(sector, camera);
    // Each corner placed on the processor: w0 x bone 0 + (1 - w0) x bone 1.
    std::vector<Point> placed;
    for (const SkinVertex& v : vertices) {
        const double a = v.weights[0] / 255.0;
        const Point p1 = Apply(bone1, {v.x, v.y, 0});
        placed.push_back({a * v.x + (1 - a) * p1.x, a * v.y + (1 - a) * p1.y, 0});
    }
    // The middle of each placed square shows the colour; points well
    // above and below the unposed bar's far end do not.
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        double x = 0, y = 0;
        for (int k = 0; k < 4; ++k) {
            x += placed[size_t(c * 2 + k)].x / 4;
            y += placed[size_t(c * 2 + k)].y / 4;
        }
        EXPECT_PIXEL_NEAR(PixelAt(x, y), Byte(0.9), Byte(0.5), Byte(0.1), 2);
    }
    EXPECT_PIXEL_NEAR(PixelAt(2.0, 0.0), 0, 0, 0, 0);  // the far end has moved up
}

TEST_F(SkinTest, BoneDataThatDoesNotFitDrawsNothingAndLogsOnce)
{
    std::vector<SkinVertex> vertices;
    std::vector<uint16_t> indices;
    const uint8_t bones[4] = {3, 0, 0, 0}, weights[4] = {255, 0, 0, 0};
    AddSquare(vertices, indices, 0, 0, 1, bones, weights);
    // The mesh has four bones, the skin only two: bone 3 lies past its
    // palette.
    qzcMeshSkinStream* mesh = NewSkinnedMesh(vertices, indices, 1, 4);
    log.Clear();
    qzcSkin* skin = NewSkin(mesh, 2, {}, {Glowing(1, 1, 1)});
    ASSERT_EQ(SkinTwin(skin)->GetItems().size(), 1u);
    EXPECT_TRUE(SkinTwin(skin)->GetItems()[0]->damaged);
    Frame(sector, camera);
    EXPECT_PIXEL_NEAR(PixelAt(0, 0), 0, 0, 0, 0);
    NewSkin(mesh, 2, {}, {Glowing(1, 1, 1)});
    EXPECT_EQ(log.Count(LogLine::Error, "Error: qzcDxsMeshSkinStream::InitGfx -> damaged bone batch 0 (bone past the "
                                        "skin's bones), not drawn\n"),
              1);
    // Bones per vertex outside 1-4: 0 the engine refuses to rebuild (a
    // failed creation), 5 it rebuilds but no shader reads.
    const struct {
        int32_t bonesPerVertex;
        qzEcode result;
        const char* line;
    } rows[] = {
        {0, qzNO_RENDERER, "Error: qzcDxsMeshSkinStream::InitGfx -> can't rebuild the mesh\n"},
        {5, qzOK, "Error: qzcDxsMeshSkinStream::InitGfx -> damaged bone batch 0 (bones per vertex), not drawn\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bonesPerVertex);
        qzcMeshSkinStream* wrong = NewSkinnedMesh(vertices, indices, row.bonesPerVertex, 4);
        log.Clear();
        auto* other = New<qzcSkin>(kSkinClass);
        other->SetMesh(wrong);
        other->Link(sector);
        EXPECT_EQ(other->InitGfxRT(0, nullptr), row.result);
        EXPECT_TRUE(log.Has(LogLine::Error, row.line));
        for (const auto& item : SkinTwin(other)->GetItems())
            EXPECT_TRUE(item->damaged);
    }
}

// A skin whose bones drop below what its batch reads after set-up draws
// nothing of that batch (no bone constants of its own to draw with), while
// another skin beside it goes on drawing; back to its bones, it draws
// again where they place it.
TEST_F(SkinTest, ASkinWhoseBonesDropDrawsNothingOfTheBatchThatReadsPastThem)
{
    const uint8_t weights[4] = {255, 0, 0, 0};
    std::vector<SkinVertex> vertices[2];
    std::vector<uint16_t> indices[2];
    const uint8_t last[4] = {3, 0, 0, 0}, first[4] = {0, 0, 0, 0};
    AddSquare(vertices[0], indices[0], 0, 0, 0.5f, last, weights);
    AddSquare(vertices[1], indices[1], 0, 0, 0.5f, first, weights);
    const std::vector<qzsMatrix3x4> left = {Placement(0, 1, -2, 0, 0), Placement(0, 1, -2, 0, 0),
                                            Placement(0, 1, -2, 0, 0), Placement(0, 1, -2, 0, 0)};
    qzcSkin* shrinking = NewSkin(NewSkinnedMesh(vertices[0], indices[0], 1, 4), 4, left, {Glowing(0.2f, 0.6f, 0.4f)});
    NewSkin(NewSkinnedMesh(vertices[1], indices[1], 1, 1), 1, {Placement(0, 1, 2, 0, 0)}, {Glowing(0.8f, 0.2f, 0.6f)});
    Frame(sector, camera);
    EXPECT_PIXEL_NEAR(PixelAt(-2, 0), Byte(0.2), Byte(0.6), Byte(0.4), 2);
    EXPECT_PIXEL_NEAR(PixelAt(2, 0), Byte(0.8), Byte(0.2), Byte(0.6), 2);
    shrinking->SetBoneCount(2);
    Frame(sector, camera);
    EXPECT_EQ(SkinTwin(shrinking)->GetPaletteCount(), 2);
    EXPECT_PIXEL_NEAR(PixelAt(-2, 0), 0, 0, 0, 0);
    EXPECT_PIXEL_NEAR(PixelAt(2, 0), Byte(0.8), Byte(0.2), Byte(0.6), 2);
}

TEST_F(SkinTest, SkinsCountAsSkinsAndCastIntoTheirBonesPerVertexList)
{
    std::vector<SkinVertex> vertices;
    std::vector<uint16_t> indices;
    const uint8_t bones[4] = {0, 1, 0, 0}, weights[4] = {128, 127, 0, 0};
    AddSquare(vertices, indices, 0, 0, 1, bones, weights);
    qzcSkin* skin = NewSkin(NewSkinnedMesh(vertices, indices, 2, 2), 2, {}, {Glowing(1, 1, 1)});
    qzsGfxStat* stat = gfx->GetStat();
    const uint32_t objects = stat->objects, skins = stat->skins;
    Frame(sector, camera);
    EXPECT_EQ(stat->skins, skins + 1);
    EXPECT_EQ(stat->objects, objects);
    skin->SetFlags(qzFlags(0x1u | qzNODE_CAST_SHADOWS));
    Sync(sector, camera);
    qzcDxsObject* heads[5] = {};
    SkinTwin(skin)->AddShadowCaster(heads, SeeAll());
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(heads[c], c == 2 ? SkinTwin(skin) : nullptr) << c;
    // Drawn into a shadow map, each batch counts its triangles there.
    const uint32_t passPolygons = stat->passPolygons;
    int32_t punchThrough = -1;
    const qzsDxsDrawItem& item = *SkinTwin(skin)->GetItems()[0];
    device->BeginScene();
    item.mesh->DrawShadowCaster(SkinTwin(skin), &punchThrough, nullptr, nullptr);
    device->EndScene();
    EXPECT_EQ(stat->passPolygons, passPolygons + 2);
}

TEST_F(SkinTest, AMaterialTurningTransparentMovesTheSkinnedItemToTheAlphaPass)
{
    std::vector<SkinVertex> vertices;
    std::vector<uint16_t> indices;
    const uint8_t bones[4] = {0, 0, 0, 0}, weights[4] = {255, 0, 0, 0};
    AddSquare(vertices, indices, 0, 0, 1, bones, weights);
    qzcMaterial* material = NewMaterial();
    qzcSkin* skin = NewSkin(NewSkinnedMesh(vertices, indices, 1, 1), 1, {}, {material});
    qzcMaterial* streamMaterial = NewMaterial();
    qzcObject* object = NewObject(NewMesh({{1.0f}}), {streamMaterial}, sector, At(2, 0, 0));
    const qzsDxsDrawItem& skinned = *SkinTwin(skin)->GetItems()[0];
    const qzsDxsDrawItem& plain = *ObjectTwin(object)->GetItems()[0];
    Frame(sector, camera);
    EXPECT_EQ(skinned.blendClass, qzcDxsMaterial::kOpaque);
    gfx->Render(nullptr, nullptr);  // the next frame, whose number stamps changes
    for (qzcMaterial* m : {material, streamMaterial}) {
        m->EnableTransparency(1);
        m->Synchronize();
    }
    Frame(sector, camera);  // drawn opaque once more, with the new states
    EXPECT_EQ(skinned.blendClass, qzcDxsMaterial::kAlpha);
    EXPECT_EQ(plain.blendClass, qzcDxsMaterial::kOpaque);
    EXPECT_EQ(plain.drawnBlendClass, uint32_t(qzcDxsMaterial::kAlpha));
}

} // namespace
