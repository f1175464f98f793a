// Stream meshes of lit submeshes (positions and normals given in double
// precision), their materials and lights described by plain values, for a
// fixed-function renderer started with or without software lighting, and
// the sector-style drawing of an object's items lit on the processor.
#pragma once

#include <cmath>
#include <cstring>
#include <vector>

#include "renderers/fixed/dxns_cpu_lighting.h"
#include "renderers/fixed/dxns_light.h"
#include "renderers/fixed/dxns_material.h"
#include "renderers/fixed/dxns_mesh.h"
#include "tests/renderers/fixed/fixed_fixture.h"
#include "tests/renderers/fixed/light_frame.h"

namespace lit_mesh {

constexpr uint32_t kADST1 = 50;

struct Vec {
    double x, y, z;
    Vec operator+(Vec b) const { return {x + b.x, y + b.y, z + b.z}; }
    Vec operator-(Vec b) const { return {x - b.x, y - b.y, z - b.z}; }
    Vec operator*(double s) const { return {x * s, y * s, z * s}; }
    double operator*(Vec b) const { return x * b.x + y * b.y + z * b.z; }
};

inline Vec Unit(Vec v) { return v * (1.0 / std::sqrt(v * v)); }

// A material's colours as the engine keeps them: the ambient colour's
// alpha is the specular level, the specular colour's the glossiness (the
// power), the diffuse colour's the opacity.
struct RefMaterial {
    bool lit = true;
    double ambient[4] = {1, 1, 1, 1};
    double diffuse[4] = {1, 1, 1, 1};
    double specular[4] = {0, 0, 0, 0};
};
struct RefLight {
    uint32_t kind;
    bool attenuated;
    Vec towards;  // directional: unit vector toward the light
    Vec position;
    double color[3];
    double start, end;
};

// A vertex's colours as the colour buffer holds them.
struct RefRecord {
    double diffuse[4];
    double specular[4];
};

// One submesh of a stream mesh on layout row 0 (normal | one 2D set).
struct Part {
    std::vector<Vec> positions;
    std::vector<Vec> normals;
    std::vector<uint16_t> indices;
};

// Meshes, materials, lights and frames for a renderer started with or
// without software lighting.
class LitMeshTest : public FixedTest {
protected:
    void Begin(uint32_t flags)
    {
        gfx = Start(flags);
        ASSERT_NE(gfx, nullptr);
        device = gfx->GetDevice();
    }
    // Lets go of every engine object and of the renderer.
    void End()
    {
        for (auto it = held.rbegin(); it != held.rend(); ++it)
            (*it)->Release();
        held.clear();
        qzDxnsReleaseRenderer();
        started = false;
        gfx = nullptr;
        device = nullptr;
    }
    // A stream mesh of the parts, one submesh each, packed one after the
    // other in every stream.
    qzcMeshStream* NewMesh(const std::vector<Part>& parts, uint32_t classId = qzCLASS_MeshStream)
    {
        auto* mesh = New<qzcMeshStream>(classId);
        size_t vertices = 0, indices = 0;
        for (const Part& part : parts) {
            vertices += part.positions.size();
            indices += part.indices.size();
        }
        mesh->AllocVertices(int32_t(vertices));
        mesh->AllocIndices(int32_t(indices));
        mesh->AllocNormals(int32_t(vertices * 12));
        mesh->AllocDatas(int32_t(vertices * 8));
        std::memset(mesh->GetDatas().data(), 0, vertices * 8);
        mesh->AllocSubMeshes(int32_t(parts.size()));
        size_t v = 0, i = 0;
        for (size_t s = 0; s < parts.size(); ++s) {
            const Part& part = parts[s];
            qzsSubmeshInfo& submesh = mesh->GetSubMeshesInfo()[int32_t(s)];
            submesh = qzsSubmeshInfo{};
            submesh.declaration = qzSTREAM_NORMAL_T2;
            submesh.firstIndex = uint32_t(i);
            submesh.triangleCount = uint32_t(part.indices.size() / 3);
            submesh.vertexOffset = uint32_t(v * 12);
            submesh.vertexCount = uint32_t(part.positions.size());
            submesh.normalOffset = uint32_t(v * 12);
            submesh.dataOffset = uint32_t(v * 8);
            for (size_t k = 0; k < part.positions.size(); ++k, ++v) {
                const Vec& p = part.positions[k];
                mesh->GetVertices()[int32_t(v)] = qzsPoint3f(float(p.x), float(p.y), float(p.z));
                const float normal[3] = {float(part.normals[k].x), float(part.normals[k].y), float(part.normals[k].z)};
                std::memcpy(mesh->GetNormals().data() + v * 12, normal, 12);
            }
            for (uint16_t index : part.indices)
                mesh->GetIndices()[int32_t(i++)] = index;
        }
        return mesh;
    }
    // The same in a skinned stream mesh whose vertices all follow bone 0
    // (one bone a vertex, identity bind matrix).
    qzcMeshSkinStream* NewSkinnedMesh(const std::vector<Part>& parts)
    {
        auto* mesh = static_cast<qzcMeshSkinStream*>(NewMesh(parts, qzCLASS_MeshSkinStream));
        mesh->SetBonesPerVertex(1);
        mesh->AllocBones(mesh->GetVertexCount() * 4);
        std::memset(mesh->GetBones().data(), 0, size_t(mesh->GetVertexCount()) * 4);
        mesh->AllocLocalTMs(1);
        mesh->GetLocalTM(0) = qzsMatrix3x4(1.0f);
        return mesh;
    }
    qzcMaterial* NewMaterial(const RefMaterial& m)
    {
        auto* material = New<qzcMaterial>(kADST1);
        material->SetAmbient(qzsColor32(float(m.ambient[0]), float(m.ambient[1]), float(m.ambient[2])));
        material->SetSpecularLevel(float(m.ambient[3]));
        material->SetDiffuse(qzsColor32(float(m.diffuse[0]), float(m.diffuse[1]), float(m.diffuse[2]),
                                        float(m.diffuse[3])));
        material->SetSpecular(qzsColor32(float(m.specular[0]), float(m.specular[1]), float(m.specular[2])));
        material->SetGlossiness(float(m.specular[3]));
        material->SetFlags(qzFlags(m.lit ? 0u : qzMATERIAL_UNLIT));
        return material;
    }
    qzcObject* NewObject(qzcBaseMesh* mesh, const std::vector<qzcMaterial*>& materials)
    {
        auto* object = New<qzcObject>(qzCLASS_Object);
        object->SetMesh(mesh);
        for (qzcMaterial* material : materials)
            object->GetMaterials().add(material);
        object->EnableVisibility(1);
        EXPECT_EQ(object->InitGfxRT(0, nullptr), qzOK);
        return object;
    }
    // An engine light as the reference describes it (the world's frame is
    // the object's: objects here stand at the origin unturned).
    qzcLight* NewLight(const RefLight& ref)
    {
        auto* light = New<qzcLight>(ref.kind);
        const Vec z = ref.kind != qzCLASS_LightOmni ? ref.towards : Vec{0, 0, 1};
        const qzsPoint3f position(float(ref.position.x), float(ref.position.y), float(ref.position.z));
        light->SetNodeTM(LightFrame(qzsPoint3f(float(z.x), float(z.y), float(z.z)), position));
        light->SetFlags(qzFlags(ref.attenuated ? 0x5u : 0x1u));
        light->SetColor(qzsColor32(float(ref.color[0]), float(ref.color[1]), float(ref.color[2])));
        if (ref.kind != qzCLASS_LightDirectional)
            static_cast<qzcLightOmni*>(light)->SetAttenuation(qzsRange(float(ref.start), float(ref.end)));
        static_cast<qzcDxnsLight*>(light->GetRender())->Synchronize(light);
        return light;
    }
    // The object's records for the lights, with the camera at `eye`.
    void ChooseLights(qzcObject* object, const std::vector<RefLight>& refs, Vec eye)
    {
        std::vector<qzcLight*> lights;
        for (const RefLight& ref : refs)
            lights.push_back(NewLight(ref));
        auto* camera = New<qzcCamera>(qzCLASS_Camera);
        qzsMatrix3x4 place(1.0f);
        place.setPosition(qzsPoint3f(float(eye.x), float(eye.y), float(eye.z)));
        camera->SetNodeTM(place);
        camera->GetRender()->Synchronize(camera);  // as the scene does each frame
        gfx->PushCamera(camera);
        qzDxnsObjectOf(object)->Synchronize(object);
        qzDxnsObjectOf(object)->BuildLightRecords(lights.data(), int32_t(lights.size()));
        gfx->PopCamera();
    }
    // What the sector does for CPU-lit buckets: colour vertices on, the
    // colour buffer on stream 3, lighting off; each item drawn CPU-lit.
    void DrawCpuLit(qzcObject* object, D3DCOLOR ambient)
    {
        device->SetRenderState(D3DRS_COLORVERTEX, TRUE);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetStreamSource(3, gfx->GetColorBuffer(), 0, 32);
        for (const auto& item : qzDxnsObjectOf(object)->GetItems()) {
            if (qzcDxnsMaterial* material = qzcDxnsBaseMesh::MaterialOf(item.get()))
                material->SetStages(item->bucket >= 10 && item->bucket < 20 ? item->bucket - 10 : item->bucket);
            item->mesh->DrawCpuLit(item.get(), ambient);
        }
    }
    void BeginFrame()
    {
        D3DMATRIX identity{};
        identity.m[0][0] = identity.m[1][1] = identity.m[2][2] = identity.m[3][3] = 1.0f;
        device->SetTransform(D3DTS_VIEW, &identity);
        device->SetTransform(D3DTS_PROJECTION, &identity);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        device->BeginScene();
    }
    // The records in the colour buffer, first..first+count.
    std::vector<qzsDxnsColorRecord> ColorBuffer(uint32_t first, uint32_t count)
    {
        std::vector<qzsDxnsColorRecord> records(count);
        void* data = nullptr;
        EXPECT_EQ(gfx->GetColorBuffer()->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
        if (data)
            std::memcpy(records.data(), static_cast<const qzsDxnsColorRecord*>(data) + first, count * 32);
        gfx->GetColorBuffer()->Unlock();
        return records;
    }
    static void ExpectRecord(const qzsDxnsColorRecord& got, const RefRecord& want, const char* what)
    {
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(got.diffuse[k], want.diffuse[k], 2e-5 + 2e-5 * std::fabs(want.diffuse[k])) << what << " d" << k;
            EXPECT_NEAR(got.specular[k], want.specular[k], 2e-5 + 2e-5 * std::fabs(want.specular[k]))
                << what << " s" << k;
        }
    }

    qzcDxnsGfx* gfx = nullptr;
    IDirect3DDevice9* device = nullptr;
};

// A triangle of three vertices at the given points and normals.
inline Part Triangle(Vec a, Vec b, Vec c, Vec na, Vec nb, Vec nc) { return Part{{a, b, c}, {na, nb, nc}, {0, 1, 2}}; }

} // namespace lit_mesh
