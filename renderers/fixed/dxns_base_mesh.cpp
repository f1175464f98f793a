// The mesh twin base (common draw steps, items, statistics) and the plain
// mesh twin (see dxns_mesh.h).
#include "renderers/fixed/dxns_mesh.h"

#include <cstring>

#include "renderers/fixed/dxns_gfx.h"
#include "renderers/fixed/dxns_ids.h"
#include "renderers/fixed/dxns_material.h"

QZ_DEFINE_ABSTRACT_CLASS(qzcDxnsBaseMesh, DxnsBaseMesh, 0x2000017, {0x2000001})
QZ_DEFINE_CLASS(qzcDxnsMesh, DxnsMesh, 0x200001C, {0x2000017})

namespace {

qzsGfxStat* Statistics()
{
    qzcGfx* gfx = qzGetGfxHandle();
    return gfx ? gfx->GetStat() : nullptr;
}

} // namespace

void qzDxnsCountGeometry(int64_t bytes)
{
    if (qzsGfxStat* stat = Statistics())
        stat->geometryBytes = uint32_t(int64_t(stat->geometryBytes) + bytes);
}

// Base.

void qzcDxnsBaseMesh::Draw(qzsDxnsRender*) {}

void qzcDxnsBaseMesh::DrawNext(qzsDxnsRender* item, const qzsDxnsRender*) { Draw(item); }

void qzcDxnsBaseMesh::DrawCpuLit(qzsDxnsRender*, D3DCOLOR) {}

qzcDxnsMaterial* qzcDxnsBaseMesh::MaterialOf(const qzsDxnsRender* item)
{
    const auto* object = item && item->object ? static_cast<const qzcObject*>(item->object->GetOwner()) : nullptr;
    if (!object)
        return nullptr;
    const qztPtrArray<qzcMaterial>& materials = object->GetMaterials();
    if (materials.size() == 0)
        return nullptr;
    return MaterialTwinOf(materials[MaterialIndexOf(item, materials.size())]);
}

int32_t qzcDxnsBaseMesh::MaterialIndexOf(const qzsDxnsRender* item, int32_t count)
{
    // An index from a file beyond the object's materials takes the first.
    return item->material >= 0 && item->material < count ? item->material : 0;
}

qzcDxnsMaterial* qzcDxnsBaseMesh::MaterialTwinOf(const qzcMaterial* material)
{
    qzcRenderable* twin = material ? material->GetRender() : nullptr;
    return twin && qzIsKindOf(twin->Class(), qzDXNS_MATERIAL_ID) ? static_cast<qzcDxnsMaterial*>(twin) : nullptr;
}

qzEcode qzcDxnsBaseMesh::BeginItems(void* owner, const char* className, qzcDxnsObject** twin)
{
    *twin = nullptr;
    auto* object = static_cast<qzcObject*>(owner);
    if (!object) {
        qzLogError("%s::InitGfx -> no user data\n", className);
        return qzFAIL;
    }
    qzcDxnsObject* found = qzDxnsObjectOf(object);
    if (!found || !found->GetItems().empty())
        return qzOK;
    found->Synchronize(object);
    *twin = found;
    return qzOK;
}

void qzcDxnsBaseMesh::BuildItemStates(qzsDxnsRender* item, int32_t row)
{
    const bool mirrored = item->object && (item->object->GetFlags() & qzcDxnsObject::kMirrored);
    if (qzcDxnsMaterial* material = MaterialOf(item)) {
        item->bucket = material->BuildStates(row, &item->states, mirrored);
        item->materialVersion = material->GetStamp();
    } else {
        // No material: one default, lit, with the default states.
        item->states = qzsDxnsStateRecord();
        item->states.cull = mirrored ? D3DCULL_CCW : D3DCULL_CW;
        item->states.Pack();
        item->bucket = 10;
    }
}

void qzcDxnsBaseMesh::PrepareDraw(qzsDxnsRender* item, int32_t row, bool identityWorld)
{
    PrepareDraw(item, row, identityWorld, MaterialOf(item), false);
}

void qzcDxnsBaseMesh::PrepareDraw(qzsDxnsRender* item, int32_t row, bool identityWorld, qzcDxnsMaterial* material,
                                  bool materialSet)
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    IDirect3DDevice9* device = gfx->GetDevice();
    D3DMATRIX identity{};
    identity.m[0][0] = identity.m[1][1] = identity.m[2][2] = identity.m[3][3] = 1.0f;
    device->SetTransform(D3DTS_WORLD, identityWorld ? &identity : &item->object->GetWorld());
    if (material && item->materialVersion != material->GetStamp())
        BuildItemStates(item, row);
    gfx->ApplyStateRecord(&item->states);
    item->drawnMaterial = material;
    if (materialSet)
        return;
    if (material) {
        material->SetTextures(row);
        device->SetMaterial(&material->GetMaterial());
    } else {
        qzcTexture* white = gfx->GetWhiteTexture();
        auto* twin = white ? static_cast<qzcDxTexture*>(white->GetRender()) : nullptr;
        device->SetTexture(0, twin ? twin->GetTexture() : nullptr);
        device->SetMaterial(&gfx->GetWhiteMaterial());
    }
}

void qzcDxnsBaseMesh::CountDraw(UINT primitives)
{
    if (qzsGfxStat* stat = Statistics()) {
        stat->drawCalls += 1;
        stat->polygons += primitives;
    }
}

void qzcDxnsBaseMesh::ReportDamage(const char* className, const char* what)
{
    if (m_damageReported)
        return;
    m_damageReported = true;
    qzLogError("%s::InitGfx -> damaged mesh (%s), not drawn\n", className, what);
}

// Plain mesh.

qzcDxnsMesh::~qzcDxnsMesh() { ReleaseBuffer(); }

void qzcDxnsMesh::ReleaseBuffer()
{
    if (m_buffer) {
        m_buffer->Release();
        qzDxnsCountGeometry(-int64_t(m_bytes));
    }
    m_buffer = nullptr;
    m_bytes = 0;
    m_triangles = 0;
}

void qzcDxnsMesh::ReleaseGfx(void*) { ReleaseBuffer(); }

bool qzcDxnsMesh::CheckMesh(const char* className)
{
    auto* mesh = static_cast<qzcMesh*>(GetOwner());
    if (!mesh)
        return false;
    const auto vertexBytes = uint64_t(mesh->GetVertexBuffer().size());
    const bool wide = mesh->IsFlagEnable(qzMESH_INDEX32);
    // The buffer holds index count corners: the submeshes' triangles must
    // fit it together, not only one by one.
    if (const char* fault = mesh->SubmeshFault()) {
        ReportDamage(className, fault);
        return false;
    }
    const uint32_t recordBytes = RecordBytes();
    for (const qzsSubmesh& submesh : mesh->GetSubmeshBuffer()) {
        const uint64_t end = uint64_t(submesh.firstIndex) + uint64_t(submesh.triangleCount) * 3;
        if (submesh.stride < recordBytes) {
            ReportDamage(className, "vertex stride");
            return false;
        }
        for (uint64_t i = submesh.firstIndex; i < end; ++i) {
            const uint64_t index = wide ? mesh->GetIndexBuffer32()[i] : mesh->GetIndexBuffer16()[i];
            // Checked in 64 bits: CornerRecord may only be asked after this.
            if (submesh.vertexOffset + index * submesh.stride + recordBytes > vertexBytes) {
                ReportDamage(className, "vertex index");
                return false;
            }
        }
    }
    return true;
}

const uint8_t* qzcDxnsMesh::CornerRecord(qzcMesh* mesh, const qzsSubmesh& submesh, uint32_t i)
{
    const uint32_t index = mesh->IsFlagEnable(qzMESH_INDEX32) ? mesh->GetIndexBuffer32()[i] : mesh->GetIndexBuffer16()[i];
    return mesh->GetVertexBuffer().data() + submesh.vertexOffset + size_t(index) * submesh.stride;
}

qzEcode qzcDxnsMesh::InitGfx(void* owner)
{
    qzcDxnsObject* twin = nullptr;
    const qzEcode begun = BeginItems(owner, "qzcDxnsMesh", &twin);
    if (!twin)
        return begun;
    auto* object = static_cast<qzcObject*>(owner);
    auto* mesh = static_cast<qzcMesh*>(GetOwner());
    // An empty mesh (a lines object's own) has nothing to draw.
    if (!mesh || mesh->GetIndexCount() == 0 ||
        !CheckMesh(qzIsKindOf(Class(), qzDXNS_MESH_SKIN_ID) ? "qzcDxnsMeshSkin" : "qzcDxnsMesh"))
        return qzOK;
    if (!m_buffer) {
        UINT triangles = 0;
        for (const qzsSubmesh& submesh : mesh->GetSubmeshBuffer())
            triangles += submesh.triangleCount;
        const UINT bytes = UINT(mesh->GetIndexCount()) * kListVertexBytes;
        const D3DPOOL pool = qzIsKindOf(object->Class(), qzCLASS_Skin) ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
        qzcDxnsGfx* gfx = qzGetDxnsGfx();
        if (bytes == 0 || !gfx ||
            gfx->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, kListFVF, pool, &m_buffer) != qzOK) {
            qzLogError("qzcDxnsMesh::InitGfx -> can't create vertex buffer\n");
            return qzNO_RENDERER;
        }
        m_bytes = bytes;
        m_triangles = triangles;
        qzDxnsCountGeometry(bytes);
        void* data = nullptr;
        if (SUCCEEDED(m_buffer->Lock(0, 0, &data, 0))) {
            auto* out = static_cast<float*>(data);
            for (const qzsSubmesh& submesh : mesh->GetSubmeshBuffer())
                for (uint32_t t = 0; t < submesh.triangleCount; ++t) {
                    qzsPoint3f corners[3];
                    for (uint32_t c = 0; c < 3; ++c)
                        std::memcpy(&corners[c], CornerRecord(mesh, submesh, submesh.firstIndex + t * 3 + c), 12);
                    qzsPlane plane;
                    plane.create(corners[0], corners[1], corners[2]);
                    for (const qzsPoint3f& corner : corners) {
                        const float vertex[8] = {corner.x,       corner.y,       corner.z, plane.normal.x,
                                                 plane.normal.y, plane.normal.z, 0.0f,     0.0f};
                        std::memcpy(out, vertex, sizeof(vertex));
                        out += 8;
                    }
                }
            m_buffer->Unlock();
        }
    }
    qzsDxnsRender* item = twin->AddItem(this);
    item->material = 0;
    BuildItemStates(item, 0);
    return qzOK;
}

void qzcDxnsMesh::Draw(qzsDxnsRender* item) { DrawList(item, false); }

void qzcDxnsMesh::DrawList(qzsDxnsRender* item, bool identityWorld)
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    if (!m_buffer || !item || !item->object || !gfx || m_triangles == 0)
        return;
    PrepareDraw(item, 0, identityWorld);
    IDirect3DDevice9* device = gfx->GetDevice();
    device->SetFVF(kListFVF);
    device->SetStreamSource(0, m_buffer, 0, kListVertexBytes);
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, m_triangles);
    CountDraw(m_triangles);
}
