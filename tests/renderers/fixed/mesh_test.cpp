// Mesh twins drawn headless and compared with pictures computed here: each
// item drawn through its material's states, stage programme, textures and
// lighting material, as the sector draws a bucket. Expected colours come
// from the Direct3D lighting and stage rules worked out in the test;
// coverage from an edge function of the projected corners (pixels within
// two pixels of an edge are not compared).
#include <cmath>
#include <array>
#include <cstring>
#include <vector>

#include "renderers/fixed/dxns_ids.h"
#include "renderers/fixed/dxns_material.h"
#include "renderers/fixed/dxns_mesh.h"
#include "renderers/fixed/dxns_skin.h"
#include "tests/renderers/fixed/fixed_fixture.h"
#include "tests/renderers/fixed/item_drawing.h"
#include "tests/renderers/fixed/two_triangles.h"

namespace {

constexpr uint32_t kADST1 = 50;
class FixedMeshTest : public StartedFixedTest {
protected:
    void BeginFrame(D3DCOLOR ambient) { BeginIdentityFrame(device, ambient, two_triangles::kClear); }
    void DrawItems(qzcObject* object) { DrawObjectItems(object); }
    std::vector<uint32_t> EndFrame()
    {
        device->EndScene();
        return ReadBackBuffer();
    }
    // An unlit (or lit) ADST1 material of that diffuse colour, with the
    // white texture.
    qzcMaterial* NewMaterial(float r, float g, float b, bool lit = false)
    {
        auto* material = New<qzcMaterial>(kADST1);
        material->SetDiffuse(qzsColor32(r, g, b));
        material->SetFlags(qzFlags(lit ? 0u : qzMATERIAL_UNLIT));
        return material;
    }
    qzcObject* NewObject(qzcBaseMesh* mesh, std::vector<qzcMaterial*> materials)
    {
        auto* object = New<qzcObject>(qzCLASS_Object);
        object->SetMesh(mesh);
        for (qzcMaterial* material : materials)
            object->GetMaterials().add(material);
        object->EnableVisibility(1);
        return object;
    }
    // A plain mesh of one triangle per entry (three corners x, y at depth
    // 0.5), vertex records of 20 bytes, 16-bit indices.
    qzcMesh* NewPlainMesh(const std::vector<std::array<float, 6>>& triangles)
    {
        auto* mesh = New<qzcMesh>(qzCLASS_Mesh);
        std::vector<uint8_t> vertices;
        std::vector<uint16_t> indices;
        for (const auto& triangle : triangles)
            for (int c = 0; c < 3; ++c) {
                const float record[5] = {triangle[c * 2], triangle[c * 2 + 1], 0.5f, 7.0f, 7.0f};
                const auto* bytes = reinterpret_cast<const uint8_t*>(record);
                indices.push_back(uint16_t(vertices.size() / 20));
                vertices.insert(vertices.end(), bytes, bytes + 20);
            }
        for (uint8_t byte : vertices)
            mesh->GetVertexBuffer().add(byte);
        for (uint16_t index : indices) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(&index);
            mesh->GetIndexBuffer().add(bytes[0]);
            mesh->GetIndexBuffer().add(bytes[1]);
        }
        mesh->GetSubmeshBuffer().add(qzsSubmesh{0, uint32_t(triangles.size()), 0, 0, 20});
        return mesh;
    }
    // Compares the picture with one triangle of a colour over the clear
    // colour; the number of pixels compared inside.
    int ExpectTriangle(const std::vector<uint32_t>& pixels, const std::array<float, 6>& triangle, D3DCOLOR color)
    {
        const Point corners[3] = {Screen(triangle[0], triangle[1]), Screen(triangle[2], triangle[3]),
                                  Screen(triangle[4], triangle[5])};
        int inside = 0;
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int coverage = Coverage(corners, x, y);
                const D3DCOLOR got = pixels[size_t(y) * kWidth + size_t(x)];
                if (coverage > 0) {
                    ++inside;
                    if (!two_triangles::Near(got, color) && wrong++ < 3)
                        ADD_FAILURE() << "inside (" << x << "," << y << "): " << std::hex << got << " not " << color;
                }
            }
        return inside;
    }
    int CountColor(const std::vector<uint32_t>& pixels, D3DCOLOR color)
    {
        int count = 0;
        for (uint32_t pixel : pixels)
            count += two_triangles::Near(pixel, color);
        return count;
    }
};

TEST_F(FixedMeshTest, PlainMeshDrawsItsUnlitColour)
{
    qzcMesh* mesh = NewPlainMesh({two_triangles::kLeft});
    qzcObject* object = NewObject(mesh, {NewMaterial(1.0f, 0.5f, 0.25f)});
    ASSERT_EQ(object->InitGfxRT(0, nullptr), qzOK);
    qzcDxnsObject* twin = qzDxnsObjectOf(object);
    ASSERT_EQ(twin->GetItems().size(), 1u);
    EXPECT_EQ(twin->GetItems()[0]->bucket, 1);
    BeginFrame(0xFFFFFFFFu);
    DrawItems(object);
    const std::vector<uint32_t> pixels = EndFrame();
    // Unlit: ambient = the diffuse colour under a white ambient, times the
    // white texture.
    EXPECT_GT(ExpectTriangle(pixels, two_triangles::kLeft, two_triangles::Color(1.0, 0.5, 0.25)), 100);
    EXPECT_EQ(CountColor(pixels, two_triangles::Color(1.0, 0.5, 0.25)) + CountColor(pixels, two_triangles::kClear) >
                  kWidth * kHeight - 120,
              true);
}

TEST_F(FixedMeshTest, LitPlainMeshShowsNoSpecularHighlight)
{
    qzcMesh* mesh = NewPlainMesh({two_triangles::kLeft});
    qzcMaterial* material = NewMaterial(0.4f, 0.3f, 0.2f, true);
    material->SetAmbient(qzsColor32(0.5f, 0.5f, 0.5f));
    material->SetSpecular(qzsColor32(1.0f, 1.0f, 1.0f));
    material->SetSpecularLevel(1.0f);
    material->SetGlossiness(1.0f);
    qzcObject* object = NewObject(mesh, {material});
    ASSERT_EQ(object->InitGfxRT(0, nullptr), qzOK);
    BeginFrame(0xFF000000u);
    // A white directional light shining along -z onto the face, whose
    // normal (b - a) x (c - a) is (0, 0, 1): N.L = 1.
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
    light.Specular = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
    light.Direction = D3DVECTOR{0.0f, 0.0f, -1.0f};
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    DrawItems(object);
    const std::vector<uint32_t> pixels = EndFrame();
    device->LightEnable(0, FALSE);
    // N.L = 1: diffuse only; specular stays off as Direct3D has it by
    // default, so the highlight a power of 1 would spread is not there.
    DWORD specular = 1;
    device->GetRenderState(D3DRS_SPECULARENABLE, &specular);
    EXPECT_EQ(specular, 0u);
    EXPECT_GT(ExpectTriangle(pixels, two_triangles::kLeft, two_triangles::Color(0.4, 0.3, 0.2)), 100);
}

TEST_F(FixedMeshTest, PlainMeshIsSharedAndEachObjectGetsItsItem)
{
    qzcMesh* mesh = NewPlainMesh({two_triangles::kLeft, two_triangles::kRight});
    qzcObject* first = NewObject(mesh, {NewMaterial(0.0f, 1.0f, 0.0f)});
    qzcObject* second = NewObject(mesh, {NewMaterial(0.0f, 0.0f, 1.0f)});
    ASSERT_EQ(first->InitGfxRT(0, nullptr), qzOK);
    auto* twin = static_cast<qzcDxnsMesh*>(mesh->GetRender());
    IDirect3DVertexBuffer9* buffer = twin->GetVertexBuffer();
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(second->InitGfxRT(0, nullptr), qzOK);
    EXPECT_EQ(twin->GetVertexBuffer(), buffer);
    D3DVERTEXBUFFER_DESC desc{};
    buffer->GetDesc(&desc);
    EXPECT_EQ(desc.Size, 6u * 32u);  // three 32-byte vertices per triangle
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(qzDxnsObjectOf(first)->GetItems().size(), 1u);
    EXPECT_EQ(qzDxnsObjectOf(second)->GetItems().size(), 1u);
    // A second opening of the same object builds nothing more.
    ASSERT_EQ(first->InitGfxRT(0, nullptr), qzOK);
    EXPECT_EQ(qzDxnsObjectOf(first)->GetItems().size(), 1u);

    // The face normal lands in the buffer: (0, 0, 1) for these corners.
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    const auto* vertex = static_cast<const float*>(data);
    EXPECT_FLOAT_EQ(vertex[0], two_triangles::kLeft[0]);
    EXPECT_FLOAT_EQ(vertex[2], 0.5f);
    EXPECT_FLOAT_EQ(vertex[5], 1.0f);
    EXPECT_FLOAT_EQ(vertex[6], 0.0f);
    buffer->Unlock();

    BeginFrame(0xFFFFFFFFu);
    DrawItems(second);
    const std::vector<uint32_t> pixels = EndFrame();
    EXPECT_GT(ExpectTriangle(pixels, two_triangles::kLeft, two_triangles::Color(0, 0, 1)), 100);
    EXPECT_GT(ExpectTriangle(pixels, two_triangles::kRight, two_triangles::Color(0, 0, 1)), 100);
}

TEST_F(FixedMeshTest, ObjectWithoutMaterialsDrawsWithTheDefaultMaterial)
{
    qzcMesh* mesh = NewPlainMesh({two_triangles::kRight});
    qzcObject* object = NewObject(mesh, {});
    ASSERT_EQ(object->InitGfxRT(0, nullptr), qzOK);
    ASSERT_EQ(qzDxnsObjectOf(object)->GetItems().size(), 1u);
    BeginFrame(0xFF808080u);
    DrawItems(object);
    const std::vector<uint32_t> pixels = EndFrame();
    // The white material under a grey ambient.
    const D3DCOLOR grey = two_triangles::Color(128 / 255.0, 128 / 255.0, 128 / 255.0);
    EXPECT_GT(ExpectTriangle(pixels, two_triangles::kRight, grey), 100);
}

TEST_F(FixedMeshTest, DamagedPlainMeshDrawsNothingAndLogsOnce)
{
    qzcMesh* mesh = NewPlainMesh({two_triangles::kLeft});
    mesh->GetIndexBuffer()[2] = 9;  // the second index points past the vertices
    qzcObject* first = NewObject(mesh, {NewMaterial(1, 1, 1)});
    qzcObject* second = NewObject(mesh, {NewMaterial(1, 1, 1)});
    log.Clear();
    EXPECT_EQ(first->InitGfxRT(0, nullptr), qzOK);
    EXPECT_EQ(second->InitGfxRT(0, nullptr), qzOK);
    EXPECT_TRUE(qzDxnsObjectOf(first)->GetItems().empty());
    EXPECT_EQ(log.Count(LogLine::Error, "Error: qzcDxnsMesh::InitGfx -> damaged mesh (vertex index), not drawn\n"), 1);
    EXPECT_EQ(static_cast<qzcDxnsMesh*>(mesh->GetRender())->GetVertexBuffer(), nullptr);
}

TEST_F(FixedMeshTest, MeshWithoutObjectIsAnError)
{
    qzcMesh* mesh = NewPlainMesh({two_triangles::kLeft});
    log.Clear();
    EXPECT_EQ(mesh->GetRender()->InitGfx(nullptr), qzFAIL);
    EXPECT_TRUE(log.Has(LogLine::Error, "Error: qzcDxnsMesh::InitGfx -> no user data\n"));
}

// A stream mesh of the two triangles as two submeshes on layout row 0
// (normal | one coordinate set), each with local indices.
qzcMeshStream* FillStreamMesh(qzcMeshStream* mesh)
{
    const std::array<float, 6>* triangles[2] = {&two_triangles::kLeft, &two_triangles::kRight};
    mesh->AllocVertices(6);
    mesh->AllocIndices(6);
    mesh->AllocNormals(6 * 12);
    mesh->AllocDatas(6 * 8);
    mesh->AllocSubMeshes(2);
    for (int t = 0; t < 2; ++t) {
        for (int c = 0; c < 3; ++c) {
            const int v = t * 3 + c;
            mesh->GetVertices()[v] = qzsPoint3f((*triangles[t])[c * 2], (*triangles[t])[c * 2 + 1], 0.5f);
            mesh->GetIndices()[v] = uint16_t(c);
            const float normal[3] = {0.0f, 0.0f, 1.0f};
            std::memcpy(mesh->GetNormals().data() + v * 12, normal, 12);
            const float uv[2] = {0.5f, 0.5f};
            std::memcpy(mesh->GetDatas().data() + v * 8, uv, 8);
        }
        qzsSubmeshInfo& submesh = mesh->GetSubMeshesInfo()[t];
        submesh = qzsSubmeshInfo{};
        submesh.declaration = qzSTREAM_NORMAL_T2;
        submesh.firstIndex = uint32_t(t * 3);
        submesh.triangleCount = 1;
        submesh.vertexOffset = uint32_t(t * 3 * 12);
        submesh.vertexCount = 3;
        submesh.normalOffset = uint32_t(t * 3 * 12);
        submesh.dataOffset = uint32_t(t * 3 * 8);
    }
    // The local indices address each submesh's own vertices.
    for (int t = 0; t < 2; ++t)
        for (int c = 0; c < 3; ++c)
            mesh->GetIndices()[t * 3 + c] = uint16_t(c);
    return mesh;
}

TEST_F(FixedMeshTest, GeometryBytesFollowTheBuffersAndDrawsAreCounted)
{
    qzsGfxStat* stat = gfx->GetStat();
    ASSERT_NE(stat, nullptr);
    const uint32_t before = stat->geometryBytes;
    qzcMesh* mesh = NewPlainMesh({two_triangles::kLeft, two_triangles::kRight});
    qzcObject* object = NewObject(mesh, {NewMaterial(1, 1, 1)});
    ASSERT_EQ(object->InitGfxRT(0, nullptr), qzOK);
    EXPECT_EQ(stat->geometryBytes, before + 6 * 32);
    auto* stream = FillStreamMesh(New<qzcMeshStream>(qzCLASS_MeshStream));
    qzcObject* other = NewObject(stream, {NewMaterial(1, 1, 1)});
    ASSERT_EQ(other->InitGfxRT(0, nullptr), qzOK);
    // Indices, positions, normals and data.
    EXPECT_EQ(stat->geometryBytes, before + 6 * 32 + 6 * 2 + 6 * 12 + 6 * 12 + 6 * 8);
    const uint32_t calls = stat->drawCalls;
    const uint32_t polygons = stat->polygons;
    BeginFrame(0xFFFFFFFFu);
    DrawItems(object);
    DrawItems(other);
    EndFrame();
    EXPECT_EQ(stat->drawCalls, calls + 3);
    EXPECT_EQ(stat->polygons, polygons + 4);
    mesh->ReleaseGfxRT(0, nullptr);
    stream->ReleaseGfxRT(0, nullptr);
    EXPECT_EQ(stat->geometryBytes, before);
}

TEST_F(FixedMeshTest, StreamMeshDrawsOneItemPerSubmeshWithItsMaterial)
{
    auto* mesh = FillStreamMesh(New<qzcMeshStream>(qzCLASS_MeshStream));
    qzcObject* object = NewObject(mesh, {NewMaterial(1.0f, 0.0f, 0.0f), NewMaterial(0.0f, 1.0f, 0.5f)});
    ASSERT_EQ(object->InitGfxRT(0, nullptr), qzOK);
    const auto& items = qzDxnsObjectOf(object)->GetItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1]->material, 1);
    EXPECT_EQ(items[1]->strides[0], 12u);
    EXPECT_EQ(items[1]->strides[1], 12u);
    EXPECT_EQ(items[1]->strides[2], 8u);
    EXPECT_EQ(items[1]->offsets[0], 36u);
    EXPECT_EQ(items[1]->declaration, gfx->BuildVertexDeclaration(0, -1));
    BeginFrame(0xFFFFFFFFu);
    DrawItems(object);
    const std::vector<uint32_t> pixels = EndFrame();
    EXPECT_GT(ExpectTriangle(pixels, two_triangles::kLeft, two_triangles::Color(1, 0, 0)), 100);
    EXPECT_GT(ExpectTriangle(pixels, two_triangles::kRight, two_triangles::Color(0, 1, 0.5)), 100);
}

TEST_F(FixedMeshTest, StreamMeshIndicesAreCheckedAtLoad)
{
    const struct {
        const char* damage;
        void (*spoil)(qzcMeshStream*);
    } cases[] = {
        {"vertex index", [](qzcMeshStream* mesh) { mesh->GetIndices()[4] = 3; }},
        {"index range", [](qzcMeshStream* mesh) { mesh->GetSubMeshesInfo()[1].triangleCount = 2; }},
        {"positions", [](qzcMeshStream* mesh) { mesh->GetSubMeshesInfo()[1].vertexCount = 4; }},
        {"datas", [](qzcMeshStream* mesh) { mesh->GetSubMeshesInfo()[1].dataOffset = 40; }},
        {"stream layout", [](qzcMeshStream* mesh) { mesh->GetSubMeshesInfo()[0].declaration = 9; }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.damage);
        auto* mesh = FillStreamMesh(New<qzcMeshStream>(qzCLASS_MeshStream));
        row.spoil(mesh);
        qzcObject* object = NewObject(mesh, {NewMaterial(1, 1, 1)});
        log.Clear();
        EXPECT_EQ(object->InitGfxRT(0, nullptr), qzOK);
        EXPECT_TRUE(qzDxnsObjectOf(object)->GetItems().empty());
        EXPECT_TRUE(log.Has(LogLine::Error, std::string("Error: qzcDxnsMeshStream::InitGfx -> damaged mesh (") +
                                                row.damage + "), not drawn\n"));
    }
}

// A mesh shared by several objects is checked once, when its buffers are
// made: what the index buffer holds was checked, so a later change to the
// mesh's index array (which the buffer never sees) does not stop the next
// object from drawing; a changed submesh record is checked again.
TEST_F(FixedMeshTest, SharedStreamMeshIsCheckedWhenItsBuffersAreMade)
{
    auto* mesh = FillStreamMesh(New<qzcMeshStream>(qzCLASS_MeshStream));
    qzcObject* first = NewObject(mesh, {NewMaterial(1.0f, 0.0f, 0.0f), NewMaterial(0.0f, 1.0f, 0.5f)});
    ASSERT_EQ(first->InitGfxRT(0, nullptr), qzOK);
    ASSERT_EQ(qzDxnsObjectOf(first)->GetItems().size(), 2u);
    mesh->GetIndices()[4] = 3;  // past the second submesh's vertices, in the array only
    log.Clear();
    qzcObject* second = NewObject(mesh, {NewMaterial(0.0f, 0.0f, 1.0f), NewMaterial(1.0f, 1.0f, 0.0f)});
    ASSERT_EQ(second->InitGfxRT(0, nullptr), qzOK);
    ASSERT_EQ(qzDxnsObjectOf(second)->GetItems().size(), 2u);
    EXPECT_FALSE(log.Has(LogLine::Error, "Error: qzcDxnsMeshStream::InitGfx -> damaged mesh (vertex index), not drawn\n"));
    BeginFrame(0xFFFFFFFFu);
    DrawItems(second);
    const std::vector<uint32_t> pixels = EndFrame();
    EXPECT_GT(ExpectTriangle(pixels, two_triangles::kLeft, two_triangles::Color(0, 0, 1)), 100);
    EXPECT_GT(ExpectTriangle(pixels, two_triangles::kRight, two_triangles::Color(1, 1, 0)), 100);

    mesh->GetSubMeshesInfo()[1].triangleCount = 2;
    qzcObject* third = NewObject(mesh, {NewMaterial(1, 1, 1)});
    EXPECT_EQ(third->InitGfxRT(0, nullptr), qzOK);
    EXPECT_TRUE(qzDxnsObjectOf(third)->GetItems().empty());
    EXPECT_TRUE(log.Has(LogLine::Error, "Error: qzcDxnsMeshStream::InitGfx -> damaged mesh (index range), not drawn\n"));
}

// A plain skinned mesh: the corners of kLeft, two bones a vertex (bones 0
// and 1, the first weighing `weight`/255), records of 20 bytes.
// Three records of 20 bytes (the last `lastBytes` long only).
qzcMeshSkin* FillSkinMesh(qzcMeshSkin* mesh, uint8_t weight, uint8_t secondBone = 1, size_t lastBytes = 20)
{
    for (int c = 0; c < 3; ++c) {
        uint8_t record[20] = {};
        const float position[3] = {two_triangles::kLeft[c * 2], two_triangles::kLeft[c * 2 + 1], 0.5f};
        std::memcpy(record, position, 12);
        record[12] = 0;
        record[13] = secondBone;
        record[18] = weight;
        for (size_t b = 0; b < (c == 2 ? lastBytes : sizeof record); ++b)
            mesh->GetVertexBuffer().add(record[b]);
        const auto index = uint16_t(c);
        mesh->GetIndexBuffer().add(uint8_t(index));
        mesh->GetIndexBuffer().add(0);
    }
    mesh->GetSubmeshBuffer().add(qzsSubmesh{0, 1, 0, 0, 20});
    mesh->SetBonesPerVertex(2);
    mesh->GetLocalTM().add(qzsMatrix3x4(1.0f));
    mesh->GetLocalTM().add(qzsMatrix3x4(1.0f));
    return mesh;
}

TEST_F(FixedMeshTest, SkinnedMeshIsPlacedByItsBonesOnTheCpu)
{
    auto* mesh = FillSkinMesh(New<qzcMeshSkin>(76), 127);
    auto* skin = New<qzcSkin>(30);
    auto* still = New<qzcNode>(6);
    auto* moved = New<qzcNode>(6);
    qzsMatrix3x4 shift(1.0f);
    shift.m[3][0] = 1.0f;  // one unit to the right
    moved->SetNodeTM(shift);
    skin->AddBone(still);
    skin->AddBone(moved);
    skin->SetMesh(mesh);
    skin->GetMaterials().add(NewMaterial(1.0f, 1.0f, 0.0f));
    skin->EnableVisibility(1);
    ASSERT_EQ(skin->InitGfxRT(0, nullptr), qzOK);
    auto* twin = static_cast<qzcDxnsSkin*>(qzDxnsObjectOf(skin));
    ASSERT_STREQ(twin->Class()->name, "DxnsSkin");
    ASSERT_EQ(twin->GetItems().size(), 1u);
    D3DVERTEXBUFFER_DESC desc{};
    static_cast<qzcDxnsMesh*>(mesh->GetRender())->GetVertexBuffer()->GetDesc(&desc);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    twin->Synchronize(skin);
    twin->ComputeSkinningMatrices();
    ASSERT_EQ(twin->GetSkinningMatrices().size(), 2u);

    BeginFrame(0xFFFFFFFFu);
    DrawItems(skin);
    const std::vector<uint32_t> pixels = EndFrame();
    // The first bone weighs 127/255 and stays, the second weighs the rest
    // and moves one unit: every corner moves by 128/255.
    const float dx = 128.0f / 255.0f;
    std::array<float, 6> placed = two_triangles::kLeft;
    for (int c = 0; c < 3; ++c)
        placed[c * 2] += dx;
    EXPECT_GT(ExpectTriangle(pixels, placed, two_triangles::Color(1, 1, 0)), 100);
    // Where the triangle stood unskinned there is only the clear colour.
    const Point before[3] = {Screen(two_triangles::kLeft[0], two_triangles::kLeft[1]),
                             Screen(two_triangles::kLeft[2], two_triangles::kLeft[3]),
                             Screen(two_triangles::kLeft[4], two_triangles::kLeft[5])};
    const Point after[3] = {Screen(placed[0], placed[1]), Screen(placed[2], placed[3]),
                            Screen(placed[4], placed[5])};
    int left = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (Coverage(before, x, y) > 0 && Coverage(after, x, y) < 0) {
                ++left;
                EXPECT_EQ(pixels[size_t(y) * kWidth + size_t(x)], two_triangles::kClear) << x << "," << y;
            }
    EXPECT_GT(left, 20);

    // A reset releases the default-pool buffer with the skin and makes it
    // again through the object.
    gfx->RequestDataReset();
    EXPECT_EQ(gfx->CheckDatas(), qzNO_RENDERER);
    EXPECT_NE(static_cast<qzcDxnsMesh*>(mesh->GetRender())->GetVertexBuffer(), nullptr);
    EXPECT_EQ(twin->GetItems().size(), 1u);
}

TEST_F(FixedMeshTest, SkinnedMeshWithABoneNumberPastItsBonesIsRefused)
{
    auto* mesh = FillSkinMesh(New<qzcMeshSkin>(76), 127, 5);
    auto* skin = New<qzcSkin>(30);
    skin->SetMesh(mesh);
    log.Clear();
    EXPECT_EQ(skin->InitGfxRT(0, nullptr), qzOK);
    EXPECT_TRUE(qzDxnsObjectOf(skin)->GetItems().empty());
    EXPECT_TRUE(log.Has(LogLine::Error, "Error: qzcDxnsMeshSkin::InitGfx -> damaged mesh (bone number), not drawn\n"));
}

// A vertex buffer that ends inside the last corner's record, after its
// position: the bone numbers and weights it lacks are never read, and
// the mesh is refused.
TEST_F(FixedMeshTest, SkinnedMeshWhoseLastRecordIsCutIsRefused)
{
    for (const size_t lastBytes : {12u, 14u, 18u}) {
        auto* mesh = FillSkinMesh(New<qzcMeshSkin>(76), 127, 1, lastBytes);
        auto* skin = New<qzcSkin>(30);
        skin->SetMesh(mesh);
        log.Clear();
        EXPECT_EQ(skin->InitGfxRT(0, nullptr), qzOK) << lastBytes;
        EXPECT_TRUE(qzDxnsObjectOf(skin)->GetItems().empty()) << lastBytes;
        EXPECT_TRUE(log.Has(LogLine::Error, "Error: qzcDxnsMeshSkin::InitGfx -> damaged mesh (vertex index), not drawn\n"))
            << lastBytes;
    }
}

// Submesh tables whose triangles need more corners than the index buffer
// holds: the twin's buffer is sized by the index count, so each is refused
// before anything is written.
TEST_F(FixedMeshTest, SubmeshesPastTheIndexCountAreRefusedForPlainAndSkinnedMeshes)
{
    struct Case {
        const char* what;
        qzsSubmesh extra;  // added after the mesh's one submesh {0, 1, ...}
        const char* fault;
    };
    const Case cases[] = {
        {"the same range twice", {0, 1, 0, 0, 20}, "index total"},
        {"a range past the end", {3, 1, 0, 0, 20}, "index range"},
        {"a range that wraps in 32 bits", {3, 0x55555555u, 0, 0, 20}, "index range"},
    };
    for (const Case& c : cases)
        for (bool skinned : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (skinned ? " (skinned)" : " (plain)"));
            qzcMesh* mesh = skinned ? static_cast<qzcMesh*>(FillSkinMesh(New<qzcMeshSkin>(76), 127))
                                    : NewPlainMesh({two_triangles::kLeft});
            mesh->GetSubmeshBuffer().add(c.extra);
            qzcObject* object = skinned ? New<qzcSkin>(30) : New<qzcObject>(qzCLASS_Object);
            object->SetMesh(mesh);
            object->GetMaterials().add(NewMaterial(1, 1, 1));
            log.Clear();
            EXPECT_EQ(object->InitGfxRT(0, nullptr), qzOK);
            EXPECT_TRUE(qzDxnsObjectOf(object)->GetItems().empty());
            EXPECT_EQ(static_cast<qzcDxnsMesh*>(mesh->GetRender())->GetVertexBuffer(), nullptr);
            const std::string line = std::string("Error: ") + (skinned ? "qzcDxnsMeshSkin" : "qzcDxnsMesh") +
                                     "::InitGfx -> damaged mesh (" + c.fault + "), not drawn\n";
            EXPECT_EQ(log.Count(LogLine::Error, line), 1);
        }
}

// An extended mesh of faces kLeft and kRight repeated, with these
// material ids and normals (0, 0, 1).
qzcMeshEx* FillExMesh(qzcMeshEx* mesh, const std::vector<uint32_t>& ids)
{
    mesh->AllocVertices(int32_t(ids.size()) * 3);
    mesh->AllocNormals();
    for (size_t f = 0; f < ids.size(); ++f) {
        const std::array<float, 6>& face = f % 2 ? two_triangles::kRight : two_triangles::kLeft;
        for (int c = 0; c < 3; ++c) {
            mesh->GetVertex(int32_t(f * 3) + c) = qzsPoint3f(face[c * 2], face[c * 2 + 1], 0.5f);
            mesh->GetNormal(int32_t(f * 3) + c) = qzsPoint3f(0.0f, 0.0f, 1.0f);
        }
        mesh->GetMatIds()[int32_t(f)] = ids[f];
    }
    return mesh;
}

TEST_F(FixedMeshTest, ExtendedMeshGroupsFacesByTheObjectsMaterials)
{
    auto* mesh = FillExMesh(New<qzcMeshEx>(20), {3, 0, 3, 1});
    auto* twin = static_cast<qzcDxnsMeshEx*>(mesh->GetRender());
    ASSERT_NE(twin, nullptr);
    const auto two = twin->GroupFaces(2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].material, 1);
    EXPECT_EQ(two[0].faces, (std::vector<int32_t>{0, 2, 3}));
    EXPECT_EQ(two[1].material, 0);
    const auto three = twin->GroupFaces(3);
    ASSERT_EQ(three.size(), 2u);  // 3 % 3, 0 and 3 % 3 are all 0
    EXPECT_EQ(three[0].material, 0);
    EXPECT_EQ(three[0].faces, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(three[1].material, 1);
    // No materials: one group, no division by zero.
    const auto none = twin->GroupFaces(0);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].faces.size(), 4u);
}

TEST_F(FixedMeshTest, ExtendedMeshDrawsEachGroupInItsMaterial)
{
    auto* mesh = FillExMesh(New<qzcMeshEx>(20), {1, 0});
    qzcObject* twoMaterials = NewObject(mesh, {NewMaterial(1.0f, 0.0f, 0.0f), NewMaterial(0.0f, 0.0f, 1.0f)});
    qzcObject* threeMaterials =
        NewObject(mesh, {NewMaterial(0.0f, 1.0f, 0.0f), NewMaterial(1.0f, 1.0f, 1.0f), NewMaterial(0, 0, 0)});
    ASSERT_EQ(twoMaterials->InitGfxRT(0, nullptr), qzOK);
    ASSERT_EQ(threeMaterials->InitGfxRT(0, nullptr), qzOK);
    auto* twin = static_cast<qzcDxnsMeshEx*>(mesh->GetRender());
    EXPECT_EQ(twin->GetBufferCount(), 4);  // each object its own group buffers
    const auto& items = qzDxnsObjectOf(twoMaterials)->GetItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->material, 1);
    EXPECT_EQ(items[0]->triangleCount, 1);
    EXPECT_EQ(items[1]->buffer, 1);
    BeginFrame(0xFFFFFFFFu);
    DrawItems(twoMaterials);
    const std::vector<uint32_t> pixels = EndFrame();
    EXPECT_GT(ExpectTriangle(pixels, two_triangles::kLeft, two_triangles::Color(0, 0, 1)), 100);   // face 0, id 1
    EXPECT_GT(ExpectTriangle(pixels, two_triangles::kRight, two_triangles::Color(1, 0, 0)), 100);  // face 1, id 0
}

TEST_F(FixedMeshTest, PastilleIsLaidOnTheFloorTrianglesAtEveryProjection)
{
    auto* mesh = FillStreamMesh(New<qzcMeshStream>(qzCLASS_MeshStream));
    mesh->SetBoundingSphere(qzsSphere{qzsPoint3f(0.0f, 0.0f, 0.5f), 2.0f});
    qzcObject* object = NewObject(mesh, {NewMaterial(1, 1, 1)});
    ASSERT_EQ(object->InitGfxRT(0, nullptr), qzOK);
    auto* twin = static_cast<qzcDxnsMeshStream*>(mesh->GetRender());
    ASSERT_NE(twin->GetOctree(), nullptr);  // built for a visible object

    auto* pastille = New<qzcPastille>(71);
    pastille->SetRadius(0.25f);
    qzsMatrix3x4 place(1.0f);
    place.setPosition(qzsPoint3f(0.5f, -0.2f, 0.5f));
    pastille->SetNodeTM(place);
    pastille->Synchronize();  // the twin's copy is what is laid

    // A texture of two texels, red for u below 0.5, blue above, clamped.
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    static_cast<uint32_t*>(locked.pBits)[0] = 0xFFFF0000u;
    static_cast<uint32_t*>(locked.pBits)[1] = 0xFF0000FFu;
    texture->UnlockRect(0);
    auto project = [&](int32_t index) {
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetTexture(0, texture);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        D3DMATRIX identity{};
        identity.m[0][0] = identity.m[1][1] = identity.m[2][2] = identity.m[3][3] = 1.0f;
        device->SetTransform(D3DTS_VIEW, &identity);
        device->SetTransform(D3DTS_PROJECTION, &identity);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, two_triangles::kClear, 1.0f, 0);
        device->BeginScene();
        const int32_t drawn = twin->ProjectPastille(qzDxnsObjectOf(object)->GetWorld(), pastille, index);
        device->EndScene();
        return drawn;
    };
    qzDxnsObjectOf(object)->Synchronize(object);
    // The mesh is one leaf: both floor triangles lie in the pastille's cell.
    EXPECT_EQ(project(0), 6);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    // u = 0.5 + (x - 0.5) / 0.5: red left of x = 0.5 (screen column 48),
    // blue right of it; the left triangle lies far below u = 0 (red).
    EXPECT_GT(ExpectTriangle(pixels, two_triangles::kLeft, 0xFFFF0000u), 100);
    const Point corners[3] = {Screen(two_triangles::kRight[0], two_triangles::kRight[1]),
                              Screen(two_triangles::kRight[2], two_triangles::kRight[3]),
                              Screen(two_triangles::kRight[4], two_triangles::kRight[5])};
    int red = 0, blue = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (Coverage(corners, x, y) <= 0 || (x >= 46 && x <= 49))
                continue;
            const uint32_t pixel = pixels[size_t(y) * kWidth + size_t(x)];
            EXPECT_EQ(pixel, x < 48 ? 0xFFFF0000u : 0xFF0000FFu) << x << "," << y;
            (x < 48 ? red : blue) += 1;
        }
    EXPECT_GT(red, 20);
    EXPECT_GT(blue, 20);

    // Every projection takes its own stamp: the same pastille again this
    // frame (a further camera, a further object of the mesh) is laid
    // again, and so is a second pastille.
    EXPECT_EQ(project(0), 6);
    EXPECT_EQ(project(1), 6);
    gfx->Render(nullptr, nullptr);
    EXPECT_EQ(project(0), 6);
    texture->Release();
}

TEST_F(FixedMeshTest, OnlyFloorLikeTrianglesReceivePastilles)
{
    auto* mesh = FillStreamMesh(New<qzcMeshStream>(qzCLASS_MeshStream));
    mesh->SetBoundingSphere(qzsSphere{qzsPoint3f(0.0f, 0.0f, 0.5f), 2.0f});
    // Tilt the right triangle into a wall: its top corner goes up in z.
    mesh->GetVertices()[5] = qzsPoint3f(0.5f, -0.8f, 1.5f);
    qzcObject* object = NewObject(mesh, {NewMaterial(1, 1, 1)});
    ASSERT_EQ(object->InitGfxRT(0, nullptr), qzOK);
    auto* twin = static_cast<qzcDxnsMeshStream*>(mesh->GetRender());
    auto* pastille = New<qzcPastille>(71);
    pastille->SetRadius(5.0f);
    pastille->Synchronize();
    device->BeginScene();
    EXPECT_EQ(twin->ProjectPastille(qzDxnsObjectOf(object)->GetWorld(), pastille, 0), 3);
    device->EndScene();
}

TEST_F(FixedMeshTest, MovingOrResizingAPastilleMovesTheDecalTheSameFrame)
{
    auto* mesh = FillStreamMesh(New<qzcMeshStream>(qzCLASS_MeshStream));
    mesh->SetBoundingSphere(qzsSphere{qzsPoint3f(0.0f, 0.0f, 0.5f), 2.0f});
    qzcObject* object = NewObject(mesh, {NewMaterial(1, 1, 1)});
    ASSERT_EQ(object->InitGfxRT(0, nullptr), qzOK);
    qzDxnsObjectOf(object)->Synchronize(object);
    auto* twin = static_cast<qzcDxnsMeshStream*>(mesh->GetRender());
    auto* pastille = New<qzcPastille>(71);
    ASSERT_STREQ(pastille->GetRender()->Class()->name, "DxnsPastille");
    const struct {
        float x, y, radius;
    } frames[] = {{0.5f, -0.2f, 0.25f}, {-0.3f, 0.1f, 1.5f}, {-0.3f, 0.1f, 0.75f}};
    for (const auto& frame : frames) {
        // The engine pastille changed, then this frame's copy and drawing.
        qzsMatrix3x4 place(1.0f);
        place.setPosition(qzsPoint3f(frame.x, frame.y, 0.5f));
        pastille->SetNodeTM(place);
        pastille->SetRadius(frame.radius);
        pastille->Synchronize();
        device->BeginScene();
        const int32_t drawn = twin->ProjectPastille(qzDxnsObjectOf(object)->GetWorld(), pastille, 0);
        device->EndScene();
        ASSERT_EQ(drawn, 6);
        std::vector<float> laid(size_t(drawn) * 6);
        void* data = nullptr;
        ASSERT_EQ(gfx->GetPastilleBuffer()->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
        std::memcpy(laid.data(), data, laid.size() * sizeof(float));
        gfx->GetPastilleBuffer()->Unlock();
        // u, v = 0.5 + (corner - centre) / edge, the edge twice the radius.
        for (int v = 0; v < drawn; ++v) {
            const float* vertex = &laid[size_t(v) * 6];
            EXPECT_NEAR(vertex[4], 0.5 + (double(vertex[0]) - frame.x) / (2.0 * frame.radius), 1e-5) << v;
            EXPECT_NEAR(vertex[5], 0.5 + (double(vertex[1]) - frame.y) / (2.0 * frame.radius), 1e-5) << v;
        }
        gfx->Render(nullptr, nullptr);
    }
}

TEST_F(FixedMeshTest, ExtendedSkinnedMeshIsPlacedByWeightedBones)
{
    auto* mesh = static_cast<qzcMeshSkinEx*>(FillExMesh(New<qzcMeshSkinEx>(29), {0}));
    mesh->AllocLocalTMs(2);
    mesh->GetLocalTM(0) = qzsMatrix3x4(1.0f);
    mesh->GetLocalTM(1) = qzsMatrix3x4(1.0f);
    ASSERT_EQ(mesh->AllocBones(2), 6);
    for (int v = 0; v < 3; ++v) {
        mesh->GetBone(v * 2) = 0;
        mesh->GetBone(v * 2 + 1) = 1;
        mesh->GetWeight(v * 2) = 0.25f;
        mesh->GetWeight(v * 2 + 1) = 0.75f;
    }
    auto* skin = New<qzcSkin>(30);
    auto* moved = New<qzcNode>(6);
    qzsMatrix3x4 shift(1.0f);
    shift.m[3][0] = 1.0f;
    moved->SetNodeTM(shift);
    skin->AddBone(New<qzcNode>(6));
    skin->AddBone(moved);
    skin->SetMesh(mesh);
    skin->GetMaterials().add(NewMaterial(0.0f, 1.0f, 1.0f));
    ASSERT_EQ(skin->InitGfxRT(0, nullptr), qzOK);
    auto* twin = static_cast<qzcDxnsSkin*>(qzDxnsObjectOf(skin));
    ASSERT_EQ(twin->GetItems().size(), 1u);
    twin->Synchronize(skin);
    twin->ComputeSkinningMatrices();
    BeginFrame(0xFFFFFFFFu);
    DrawItems(skin);
    const std::vector<uint32_t> pixels = EndFrame();
    std::array<float, 6> placed = two_triangles::kLeft;
    for (int c = 0; c < 3; ++c)
        placed[c * 2] += 0.75f;
    EXPECT_GT(ExpectTriangle(pixels, placed, two_triangles::Color(0, 1, 1)), 100);

    // Bone numbers past the mesh's bones are refused at load.
    auto* damaged = static_cast<qzcMeshSkinEx*>(FillExMesh(New<qzcMeshSkinEx>(29), {0}));
    damaged->AllocLocalTMs(1);
    damaged->AllocBones(1);
    damaged->GetBone(2) = 4;
    auto* other = New<qzcSkin>(30);
    other->SetMesh(damaged);
    log.Clear();
    EXPECT_EQ(other->InitGfxRT(0, nullptr), qzOK);
    EXPECT_TRUE(qzDxnsObjectOf(other)->GetItems().empty());
    EXPECT_TRUE(log.Has(LogLine::Error, "Error: qzcDxnsMeshSkinEx::InitGfx -> damaged mesh (bone number), not drawn\n"));
}

TEST_F(FixedMeshTest, StreamSkinnedMeshPlacesEachSubmeshByItsBones)
{
    auto* mesh = static_cast<qzcMeshSkinStream*>(FillStreamMesh(New<qzcMeshSkinStream>(51)));
    mesh->SetBonesPerVertex(1);
    mesh->AllocBones(6 * 4);
    for (int v = 0; v < 6; ++v)
        mesh->GetBones()[v * 4] = uint8_t(v < 3 ? 0 : 1);  // the right triangle follows bone 1
    for (int t = 0; t < 2; ++t)
        mesh->GetSubMeshesInfo()[t].boneOffset = uint32_t(t * 3 * 4);
    mesh->AllocLocalTMs(2);
    mesh->GetLocalTM(0) = qzsMatrix3x4(1.0f);
    mesh->GetLocalTM(1) = qzsMatrix3x4(1.0f);
    auto* skin = New<qzcSkin>(30);
    auto* moved = New<qzcNode>(6);
    qzsMatrix3x4 shift(1.0f);
    shift.m[3][0] = -0.2f;
    moved->SetNodeTM(shift);
    skin->AddBone(New<qzcNode>(6));
    skin->AddBone(moved);
    skin->SetMesh(mesh);
    skin->GetMaterials().add(NewMaterial(1.0f, 0.0f, 0.0f));
    skin->GetMaterials().add(NewMaterial(0.0f, 1.0f, 0.0f));
    ASSERT_EQ(skin->InitGfxRT(0, nullptr), qzOK);
    auto* twin = static_cast<qzcDxnsSkin*>(qzDxnsObjectOf(skin));
    ASSERT_EQ(twin->GetItems().size(), 2u);
    EXPECT_EQ(static_cast<qzcDxnsMeshStream*>(mesh->GetRender())->GetOctree(), nullptr);
    D3DVERTEXBUFFER_DESC desc{};
    twin->GetItems()[0]->streams[0]->GetDesc(&desc);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(desc.Usage, DWORD(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY));
    twin->GetItems()[0]->streams[2]->GetDesc(&desc);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    twin->Synchronize(skin);
    twin->ComputeSkinningMatrices();
    BeginFrame(0xFFFFFFFFu);
    DrawItems(skin);
    const std::vector<uint32_t> pixels = EndFrame();
    std::array<float, 6> placed = two_triangles::kRight;
    for (int c = 0; c < 3; ++c)
        placed[c * 2] -= 0.2f;
    EXPECT_GT(ExpectTriangle(pixels, two_triangles::kLeft, two_triangles::Color(1, 0, 0)), 100);
    EXPECT_GT(ExpectTriangle(pixels, placed, two_triangles::Color(0, 1, 0)), 100);

    // A reset re-makes the default-pool streams through the skin.
    gfx->RequestDataReset();
    EXPECT_EQ(gfx->CheckDatas(), qzNO_RENDERER);
    ASSERT_EQ(twin->GetItems().size(), 2u);
    BeginFrame(0xFFFFFFFFu);
    DrawItems(skin);
    EXPECT_GT(ExpectTriangle(EndFrame(), placed, two_triangles::Color(0, 1, 0)), 100);
}

// The fill function of the dynamic mesh tests: one triangle (kRight) with
// indices from `firstIndex`, counting its calls.
struct Fill {
    int calls = 0;
    qzcObject* lastObject = nullptr;
    uint16_t badIndex = 0;  // written over the last index when not 0
    uint32_t answeredFlags = 0xFFFFFFFFu;
    bool answer = true;
    bool emptyLockFirst = false;  // a lock of no vertices and no indices first
    uint32_t emptyAnswer = 0xFFFFFFFFu;
    bool cannotRun = false;  // says it cannot run (KeepLastFill), answers false
};
Fill g_fill;

bool FillTriangle(qzcObject* object)
{
    ++g_fill.calls;
    g_fill.lastObject = object;
    auto* mesh = static_cast<qzcMeshDynamic*>(object->GetMesh());
    if (g_fill.cannotRun) {
        mesh->KeepLastFill();
        return false;
    }
    if (g_fill.emptyLockFirst) {
        qzsMeshDynamicVB empty{};
        empty.flags = 1 | 2 | 4 | 8;
        const qzsMeshDynamicVB* locked = mesh->Lock(&empty);
        g_fill.emptyAnswer = locked ? locked->flags : 0xFFFFFFFFu;
    }
    qzsMeshDynamicVB view{};
    view.flags = 1 | 2 | 4 | 8;
    view.firstVertex = 0;
    view.vertexCount = 3;
    view.firstIndex = 0;
    view.indexCount = 3;
    if (!mesh->Lock(&view))
        return false;
    g_fill.answeredFlags = view.flags;
    for (int c = 0; c < 3; ++c) {
        const float position[3] = {two_triangles::kRight[c * 2], two_triangles::kRight[c * 2 + 1], 0.5f};
        const float normal[3] = {0.0f, 0.0f, 1.0f};
        std::memcpy(view.positions + c * 3, position, sizeof(position));
        std::memcpy(view.normals + c * 3, normal, sizeof(normal));
        view.texCoords[c * 2] = view.texCoords[c * 2 + 1] = 0.5f;
        view.indices[c] = uint16_t(c);
    }
    if (g_fill.badIndex)
        view.indices[2] = g_fill.badIndex;
    return g_fill.answer;
}

class FixedDynamicMeshTest : public FixedMeshTest {
protected:
    void SetUp() override
    {
        FixedMeshTest::SetUp();
        g_fill = Fill();
        mesh = New<qzcMeshDynamic>(84);
        mesh->Init(FillTriangle, nullptr);
        mesh->SetDrawInterval(0, 1);
    }
    qzcDxnsMeshDynamic* Twin() const { return static_cast<qzcDxnsMeshDynamic*>(mesh->GetRender()); }
    std::vector<uint32_t> DrawFrame(qzcObject* object)
    {
        BeginFrame(0xFFFFFFFFu);
        DrawItems(object);
        std::vector<uint32_t> pixels = EndFrame();
        gfx->Render(nullptr, nullptr);  // the next device frame
        return pixels;
    }

    qzcMeshDynamic* mesh = nullptr;
};

TEST_F(FixedDynamicMeshTest, FillRunsOnceAFrameAndTheTriangleDraws)
{
    qzcObject* first = NewObject(mesh, {NewMaterial(0.25f, 0.5f, 1.0f)});
    qzcObject* second = NewObject(mesh, {NewMaterial(0.25f, 0.5f, 1.0f)});
    ASSERT_EQ(first->InitGfxRT(0, nullptr), qzOK);
    ASSERT_EQ(second->InitGfxRT(0, nullptr), qzOK);
    ASSERT_EQ(qzDxnsObjectOf(first)->GetItems().size(), 1u);
    EXPECT_EQ(Twin()->GetVertexCapacity(), 0);  // nothing made before the first fill

    BeginFrame(0xFFFFFFFFu);
    DrawItems(first);
    DrawItems(second);
    const std::vector<uint32_t> pixels = EndFrame();
    EXPECT_EQ(g_fill.calls, 1);
    EXPECT_EQ(g_fill.lastObject, first);
    EXPECT_EQ(g_fill.answeredFlags, 15u);  // every buffer made anew
    EXPECT_GT(ExpectTriangle(pixels, two_triangles::kRight, two_triangles::Color(0.25, 0.5, 1.0)), 100);
    gfx->Render(nullptr, nullptr);
    DrawFrame(second);
    EXPECT_EQ(g_fill.calls, 2);
    EXPECT_EQ(g_fill.lastObject, second);
    EXPECT_EQ(g_fill.answeredFlags, 0u);  // the same buffers
}

TEST_F(FixedDynamicMeshTest, LocksOutsideTheFillAreRefused)
{
    qzcObject* object = NewObject(mesh, {NewMaterial(1, 1, 1)});
    ASSERT_EQ(object->InitGfxRT(0, nullptr), qzOK);
    qzsMeshDynamicVB view{};
    view.flags = 1;
    view.vertexCount = 3;
    EXPECT_EQ(mesh->Lock(&view), nullptr);
    EXPECT_EQ(Twin()->GetVertexCapacity(), 0);
}

TEST_F(FixedDynamicMeshTest, ScriptRangesAreCheckedBeforeDrawing)
{
    qzcObject* object = NewObject(mesh, {NewMaterial(0.0f, 1.0f, 0.0f)});
    ASSERT_EQ(object->InitGfxRT(0, nullptr), qzOK);
    const D3DCOLOR green = two_triangles::Color(0, 1, 0);
    EXPECT_GT(CountColor(DrawFrame(object), green), 100);

    log.Clear();
    mesh->SetDrawInterval(0, 2);  // two triangles, three indices written
    EXPECT_EQ(CountColor(DrawFrame(object), green), 0);
    mesh->SetDrawInterval(-3, 1);
    EXPECT_EQ(CountColor(DrawFrame(object), green), 0);
    EXPECT_EQ(log.Count(LogLine::Error, "Error: qzcDxnsMeshDynamic::Draw -> draw range beyond the indices, not drawn\n"), 1);
    mesh->SetDrawInterval(0, 1);
    g_fill.badIndex = 40;  // past the three vertices
    EXPECT_EQ(CountColor(DrawFrame(object), green), 0);
    g_fill.badIndex = 0;
    EXPECT_GT(CountColor(DrawFrame(object), green), 100);
    // A fill answering false, or a triangle count of 0, draws nothing.
    g_fill.answer = false;
    EXPECT_EQ(CountColor(DrawFrame(object), green), 0);
    g_fill.answer = true;
    mesh->SetDrawInterval(0, 0);
    EXPECT_EQ(CountColor(DrawFrame(object), green), 0);
}

TEST_F(FixedDynamicMeshTest, ResetGivesTheBuffersUpAndTheNextFillMakesThemAgain)
{
    qzcObject* object = NewObject(mesh, {NewMaterial(1.0f, 0.0f, 1.0f)});
    ASSERT_EQ(object->InitGfxRT(0, nullptr), qzOK);
    DrawFrame(object);
    EXPECT_EQ(Twin()->GetVertexCapacity(), 3);
    gfx->RequestDataReset();
    EXPECT_EQ(gfx->CheckDatas(), qzNO_RENDERER);
    EXPECT_EQ(Twin()->GetVertexCapacity(), 0);
    EXPECT_GT(CountColor(DrawFrame(object), two_triangles::Color(1, 0, 1)), 100);
    EXPECT_EQ(g_fill.answeredFlags, 15u);
}

// A fill that cannot run in its frame leaves that frame as the last fill
// that ran left it: the triangle when it answered true, nothing when it
// answered false or none has run yet.
TEST_F(FixedDynamicMeshTest, AFillThatCannotRunKeepsTheLastFillsFrame)
{
    const struct {
        const char* name;
        int fillsBefore;  // frames filled before the fill cannot run
        bool lastAnswer;
        bool drawn;
    } cases[] = {
        {"after a fill answering true", 1, true, true},
        {"after a fill answering false", 1, false, false},
        {"before any fill", 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_fill = Fill();
        mesh = New<qzcMeshDynamic>(84);
        mesh->Init(FillTriangle, nullptr);
        mesh->SetDrawInterval(0, 1);
        qzcObject* object = NewObject(mesh, {NewMaterial(0.0f, 1.0f, 0.0f)});
        ASSERT_EQ(object->InitGfxRT(0, nullptr), qzOK);
        const D3DCOLOR green = two_triangles::Color(0, 1, 0);
        g_fill.answer = c.lastAnswer;
        for (int k = 0; k < c.fillsBefore; ++k)
            DrawFrame(object);
        g_fill.cannotRun = true;
        for (int frame = 0; frame < 2; ++frame)
            EXPECT_EQ(CountColor(DrawFrame(object), green) > 100, c.drawn) << frame;
        EXPECT_EQ(g_fill.calls, c.fillsBefore + 2);
        // Once it runs again, its answer counts.
        g_fill.cannotRun = false;
        g_fill.answer = true;
        EXPECT_GT(CountColor(DrawFrame(object), green), 100);
    }
}

// A lock of no vertices and no indices before the buffers exist (the first
// fill, the first after a reset) locks nothing and tells every buffer
// missing; the fill's next lock makes them and the triangle draws.
TEST_F(FixedDynamicMeshTest, AnEmptyLockBeforeTheBuffersExistTellsThemMissing)
{
    qzcObject* object = NewObject(mesh, {NewMaterial(1.0f, 0.0f, 1.0f)});
    ASSERT_EQ(object->InitGfxRT(0, nullptr), qzOK);
    g_fill.emptyLockFirst = true;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_GT(CountColor(DrawFrame(object), two_triangles::Color(1, 0, 1)), 100);
        EXPECT_EQ(g_fill.emptyAnswer, 15u);
        EXPECT_EQ(g_fill.answeredFlags, 15u);
        gfx->RequestDataReset();
        EXPECT_EQ(gfx->CheckDatas(), qzNO_RENDERER);
    }
}

} // namespace
