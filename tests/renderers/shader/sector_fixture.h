// Engine scenes for the shader renderer's sector tests: a sector with
// stream-mesh objects, materials, lights and a camera, synchronised and
// drawn through the camera twin as the scene does each frame (without
// presenting); pixels read back from the back buffer.
#pragma once

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "renderers/shader/dxs_camera.h"
#include "renderers/shader/dxs_ids.h"
#include "renderers/shader/dxs_light.h"
#include "renderers/shader/dxs_material.h"
#include "renderers/shader/dxs_mesh.h"
#include "renderers/shader/dxs_object.h"
#include "renderers/shader/dxs_sector.h"
#include "tests/renderers/d3d9/texture_pixels.h"
#include "tests/renderers/fixed/light_frame.h"
#include "tests/renderers/shader/shader_fixture.h"

namespace sector_scene {

constexpr uint32_t kSectorClass = 7;
constexpr uint32_t kCameraClass = 9;
constexpr uint32_t kObjectClass = 12;
constexpr uint32_t kLinesClass = 38;
constexpr uint32_t kMeshStreamClass = 49;
constexpr uint32_t kADST1 = 50;
constexpr uint32_t kADSEnv = 52;
constexpr uint32_t kADSNT1 = 58;
constexpr uint32_t kDirectional = 32;
constexpr uint32_t kOmni = 33;
constexpr uint32_t kSpot = 34;

// A frame placed at the position whose k axis is the direction (unit
// length), with any i, j completing it to a right-handed frame.
inline qzsMatrix3x4 Oriented(qzsPoint3f direction, qzsPoint3f position)
{
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    const qzsPoint3f k(direction.x / length, direction.y / length, direction.z / length);
    qzsPoint3f i = std::fabs(k.z) < 0.9f ? qzsPoint3f(k.y, -k.x, 0.0f) : qzsPoint3f(1.0f, 0.0f, 0.0f);
    const float dot = i.x * k.x + i.y * k.y + i.z * k.z;
    i = qzsPoint3f(i.x - dot * k.x, i.y - dot * k.y, i.z - dot * k.z);
    const float il = std::sqrt(i.x * i.x + i.y * i.y + i.z * i.z);
    i = qzsPoint3f(i.x / il, i.y / il, i.z / il);
    const qzsPoint3f j(k.y * i.z - k.z * i.y, k.z * i.x - k.x * i.z, k.x * i.y - k.y * i.x);
    qzsMatrix3x4 world(1.0f);
    world.m[0][0] = i.x, world.m[0][1] = i.y, world.m[0][2] = i.z;
    world.m[1][0] = j.x, world.m[1][1] = j.y, world.m[1][2] = j.z;
    world.m[2][0] = k.x, world.m[2][1] = k.y, world.m[2][2] = k.z;
    world.setPosition(position);
    return world;
}

// A square of half-edge h in the plane z (0 unless given), facing +z, as
// one submesh.
struct Square {
    float h = 1.0f;
    uint32_t streamType = qzSTREAM_NORMAL_T2;
    float z = 0.0f;
};

// Colours as fractions.
struct LitRgb {
    double r, g, b;
};

// The lit faces' colours: the material's ambient, the sector's ambient,
// the material's diffuse colour and the light's colour.
constexpr LitRgb kLitAmbient{0.2, 0.1, 0.05};
constexpr LitRgb kLitSky{0.5, 0.5, 0.5};
constexpr LitRgb kLitDiffuse{0.6, 0.8, 0.4};
constexpr LitRgb kLitLight{0.9, 0.7, 0.5};

// Every plane lies far behind every point: all spheres are inside.
inline qzsFrustum SeeAll()
{
    qzsFrustum frustum;
    for (qzsPlane& plane : frustum.planes) {
        plane.normal = qzsPoint3f(0.0f, 0.0f, 0.0f);
        plane.d = -1e30f;
    }
    return frustum;
}

} // namespace sector_scene

class SectorSceneTest : public StartedShaderTest {
protected:
    qzcSector* NewSector()
    {
        auto* sector = New<qzcSector>(sector_scene::kSectorClass);
        sector->EnableVisibility(1);
        return sector;
    }
    static qzcDxsSector* SectorTwin(qzcSector* sector)
    {
        qzcRenderable* twin = sector->GetRender();
        return twin && qzIsKindOf(twin->Class(), qzDXS_SECTOR_ID) ? static_cast<qzcDxsSector*>(twin) : nullptr;
    }
    // A stream mesh of squares, one submesh each, packed one after the
    // other in every stream (normals +z, tangents +x, texture coordinates
    // 0-1 over each square).
    qzcMeshStream* NewMesh(const std::vector<sector_scene::Square>& squares, bool withData = true)
    {
        auto* mesh = New<qzcMeshStream>(sector_scene::kMeshStreamClass);
        size_t normalBytes = 0, dataBytes = 0;
        for (const auto& square : squares) {
            normalBytes += 4 * size_t(qzcGfx::GetStreamNormalStride(qzStreamType(square.streamType)));
            dataBytes += 4 * size_t(qzcGfx::GetStreamDataStride(qzStreamType(square.streamType)));
        }
        mesh->AllocVertices(int32_t(squares.size() * 4));
        mesh->AllocIndices(int32_t(squares.size() * 6));
        mesh->AllocNormals(int32_t(normalBytes));
        mesh->AllocDatas(withData ? int32_t(dataBytes) : 0);
        mesh->AllocSubMeshes(int32_t(squares.size()));
        size_t normalAt = 0, dataAt = 0;
        float radius = 0.0f;
        for (size_t s = 0; s < squares.size(); ++s) {
            const auto& square = squares[s];
            const auto type = qzStreamType(square.streamType);
            const size_t normalStride = size_t(qzcGfx::GetStreamNormalStride(type));
            const size_t dataStride = size_t(qzcGfx::GetStreamDataStride(type));
            qzsSubmeshInfo& info = mesh->GetSubMeshesInfo()[int32_t(s)];
            info = qzsSubmeshInfo{};
            info.declaration = square.streamType;
            info.firstIndex = uint32_t(s * 6);
            info.triangleCount = 2;
            info.vertexOffset = uint32_t(s * 4 * 12);
            info.vertexCount = 4;
            info.normalOffset = uint32_t(normalAt);
            info.dataOffset = withData ? uint32_t(dataAt) : 0;
            const float h = square.h;
            radius = std::max(radius, h * std::sqrt(2.0f) + std::fabs(square.z - squares.front().z));
            const float corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
            const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
            for (int k = 0; k < 4; ++k) {
                mesh->GetVertices()[int32_t(s * 4) + k] = qzsPoint3f(corners[k][0], corners[k][1], square.z);
                uint8_t* n = mesh->GetNormals().data() + normalAt + size_t(k) * normalStride;
                const float normal[3] = {0, 0, 1};
                std::memcpy(n, normal, 12);
                if (normalStride >= 28) {
                    const float tangent[4] = {1, 0, 0, 1};
                    std::memcpy(n + 12, tangent, 16);
                }
                if (withData)
                    for (size_t pair = 0; pair * 8 < dataStride; ++pair)
                        std::memcpy(mesh->GetDatas().data() + dataAt + size_t(k) * dataStride + pair * 8, uv[k], 8);
            }
            // Counter-clockwise seen from +z.
            const uint16_t order[6] = {0, 1, 2, 0, 2, 3};
            for (int k = 0; k < 6; ++k)
                mesh->GetIndices()[int32_t(s * 6) + k] = order[k];
            normalAt += 4 * normalStride;
            dataAt += 4 * dataStride;
        }
        // Centred on the first square's plane.
        const float depth = squares.empty() ? 0.0f : squares.front().z;
        mesh->SetBoundingSphere(qzsSphere{qzsPoint3f(0.0f, 0.0f, depth), radius});
        return mesh;
    }
    // A solid 2 x 2 engine texture (textures are shared by name).
    qzcTexture* NewTexture(uint32_t colour, const char* name)
    {
        auto* texture = New<qzcTexture>(18);
        texture->SetBitmap(SolidBitmap(2, 2, colour));
        texture->SetName(name);
        return texture;
    }
    qzcMaterial* NewMaterial(uint32_t classId = sector_scene::kADST1, uint32_t flags = 0)
    {
        auto* material = New<qzcMaterial>(classId);
        material->SetFlags(qzFlags(flags));
        return material;
    }
    // An object showing the mesh below the parent at the position, opened
    // as the engine opens it.
    qzcObject* NewObject(qzcBaseMesh* mesh, const std::vector<qzcMaterial*>& materials, qzcNode* parent,
                         qzsMatrix3x4 world = At(0, 0, 0), uint32_t classId = sector_scene::kObjectClass)
    {
        auto* object = New<qzcObject>(classId);
        object->SetMesh(mesh);
        for (qzcMaterial* material : materials)
            object->GetMaterials().add(material);
        object->EnableVisibility(1);
        object->SetXformTM(world);
        if (parent)
            object->Link(parent);
        object->Update(1);
        EXPECT_EQ(object->InitGfxRT(0, nullptr), qzOK);
        return object;
    }
    static qzcDxsObject* ObjectTwin(const qzcObject* object) { return qzDxsObjectOf(object); }
    // A light below the parent: placed at the position, its z axis (the
    // direction it shines along, for directional and spot lights) given.
    qzcLight* NewLight(uint32_t kind, qzcNode* parent, qzsPoint3f position, qzsPoint3f direction,
                       qzsColor32 colour = qzsColor32(1.0f, 1.0f, 1.0f))
    {
        auto* light = New<qzcLight>(kind);
        const qzsMatrix3x4 world = sector_scene::Oriented(direction, position);
        light->SetXformTM(world);
        light->EnableVisibility(1);
        light->SetColor(colour);
        if (parent)
            light->Link(parent);
        light->Update(1);
        EXPECT_EQ(light->InitGfxRT(0, nullptr), qzOK);
        return light;
    }
    // A perspective camera at the position looking along -z.
    qzcCamera* NewCamera(float x, float y, float z, uint32_t flags = qzcDxsCamera::kClearColor |
                                                                     qzcDxsCamera::kClearDepth)
    {
        auto* camera = New<qzcCamera>(sector_scene::kCameraClass);
        camera->SetAspectRatio(float(kWidth) / float(kHeight));
        camera->SetClipNear(1.0f);
        camera->SetClipFar(100.0f);
        camera->SetViewport(qzsRect(0.0f, 0.0f, 1.0f, 1.0f));
        camera->SetFlags(qzFlags(flags | 0x1u));
        camera->SetNodeTM(At(x, y, z));
        return camera;
    }
    // The frame's synchronisation: the sector's tree (nodes marked dirty
    // updated), then the camera.
    static void Sync(qzcSector* sector, qzcCamera* camera = nullptr)
    {
        sector->Update(0);
        sector->Synchronize();
        if (camera)
            camera->Synchronize();
    }
    // One camera's drawing of the sector into the back buffer (or the
    // camera's target); the camera's clear colour given.
    void Draw(qzcSector* sector, qzcCamera* camera, D3DCOLOR clear = 0xFF000000u)
    {
        auto* twin = static_cast<qzcDxsCamera*>(camera->GetRender());
        gfx->SetRenderTarget(nullptr);
        qzsFrustum frustum;
        ASSERT_EQ(twin->Begin(camera, clear, &frustum), 0);
        gfx->PushCamera(camera);
        device->BeginScene();
        SectorTwin(sector)->RenderSector(frustum);
        device->EndScene();
        gfx->PopCamera();
    }
    void Frame(qzcSector* sector, qzcCamera* camera, D3DCOLOR clear = 0xFF000000u)
    {
        Sync(sector, camera);
        Draw(sector, camera, clear);
    }
    // The back buffer's pixel as four 0-255 channels r, g, b, a.
    std::array<int, 4> BackPixel(int x, int y)
    {
        const std::vector<uint32_t> pixels = ReadColorSurface(device, gfx->GetBackBufferSurface());
        const uint32_t p = pixels.size() > size_t(y * kWidth + x) ? pixels[size_t(y) * kWidth + size_t(x)] : 0;
        return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF), int(p >> 24)};
    }
    static int Byte(double v) { return int(std::lround((v < 0 ? 0 : (v > 1 ? 1 : v)) * 255.0)); }
};

// One sector seen by a camera 10 above its origin looking down, its
// ambient kLitSky; lit materials of the colours above.
class LitSectorTest : public SectorSceneTest {
protected:
    void SetUp() override
    {
        SectorSceneTest::SetUp();
        sector = NewSector();
        sector->SetAmbient(qzsColor32(float(sector_scene::kLitSky.r), float(sector_scene::kLitSky.g),
                                      float(sector_scene::kLitSky.b)));
        camera = NewCamera(0.0f, 0.0f, 10.0f);
    }
    // A material of that class, ambient and diffuse as above, no specular.
    qzcMaterial* LitMaterial(uint32_t classId = sector_scene::kADST1, uint32_t flags = 0)
    {
        using namespace sector_scene;
        qzcMaterial* material = NewMaterial(classId, flags);
        material->SetAmbient(qzsColor32(float(kLitAmbient.r), float(kLitAmbient.g), float(kLitAmbient.b)));
        material->SetDiffuse(qzsColor32(float(kLitDiffuse.r), float(kLitDiffuse.g), float(kLitDiffuse.b), 1.0f));
        material->SetSpecular(qzsColor32(0.0f, 0.0f, 0.0f));
        material->SetSpecularLevel(0.0f);
        return material;
    }
    // The vertex-lit colour of the material under a light whose factor
    // (N·L × attenuation × cone) is given.
    static sector_scene::LitRgb Lit(double factor)
    {
        using namespace sector_scene;
        return {kLitAmbient.r * kLitSky.r + kLitLight.r * kLitDiffuse.r * factor,
                kLitAmbient.g * kLitSky.g + kLitLight.g * kLitDiffuse.g * factor,
                kLitAmbient.b * kLitSky.b + kLitLight.b * kLitDiffuse.b * factor};
    }
    std::array<int, 4> Middle() { return BackPixel(kWidth / 2, kHeight / 2); }
    static qzsColor32 LightColour()
    {
        return qzsColor32(float(sector_scene::kLitLight.r), float(sector_scene::kLitLight.g),
                          float(sector_scene::kLitLight.b));
    }

    qzcSector* sector = nullptr;
    qzcCamera* camera = nullptr;
};
