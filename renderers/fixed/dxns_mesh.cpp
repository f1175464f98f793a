// The fixed-function twin of a plain engine mesh: one vertex buffer of
// its triangles, drawn as a list (see dxns_mesh.h).
#include "renderers/fixed/dxns_mesh.h"

#include <cstring>

#include "renderers/fixed/dxns_gfx.h"
#include "renderers/fixed/dxns_ids.h"
#include "renderers/fixed/dxns_material.h"

// Unrolls an indexed engine mesh into one unindexed triangle list with a flat normal per face and
// draws it for each object that shows the mesh. InitGfx runs CheckMesh first, because the copy
// through CornerRecord tests no bounds; it fills the buffer once and gives later objects just an
// item on it. DrawList does the drawing, with the object's world matrix left out for callers whose
// vertices are already placed. ReleaseBuffer undoes the build together with its byte count.
QZ_DEFINE_CLASS(qzcDxnsMesh, DxnsMesh, 0x200001C, {0x2000017})

qzcDxnsMesh::~qzcDxnsMesh() { ReleaseBuffer(); }

// Takes back exactly the bytes InitGfx counted, then clears the members, so a second call, as from
// the destructor after ReleaseGfx, releases and counts nothing.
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

// The context plays no part: the buffer goes for all objects of the mesh at once.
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
        // Widened before the multiplication: 1,500,000,000 triangles make 4,500,000,000 corners,
        // which 32 bits would wrap.
        const uint64_t end = uint64_t(submesh.firstIndex) + uint64_t(submesh.triangleCount) * 3;
        if (submesh.stride < recordBytes) {
            ReportDamage(className, "vertex stride");
            return false;
        }
        // The index arrays are read here without a bounds test, so SubmeshFault has to come first.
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
        // Summed over the submeshes rather than taken from the index count, so that the draw
        // covers just the corners written below.
        for (const qzsSubmesh& submesh : mesh->GetSubmeshBuffer())
            triangles += submesh.triangleCount;
        // One unshared vertex per index: 36 indices take 1152 bytes.
        const UINT bytes = UINT(mesh->GetIndexCount()) * kListVertexBytes;
        const D3DPOOL pool = qzIsKindOf(object->Class(), qzCLASS_Skin) ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
        qzcDxnsGfx* gfx = qzGetDxnsGfx();
        if (bytes == 0 || !gfx ||
            gfx->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, kListFVF, pool, &m_buffer) != qzOK) {
            qzLogError("qzcDxnsMesh::InitGfx -> can't create vertex buffer\n");
            return qzNO_RENDERER;
        }
        // Set only once the buffer exists, so ReleaseBuffer never takes back bytes that were not
        // counted.
        m_bytes = bytes;
        m_triangles = triangles;
        qzDxnsCountGeometry(bytes);
        void* data = nullptr;
        if (SUCCEEDED(m_buffer->Lock(0, 0, &data, 0))) {
            auto* out = static_cast<float*>(data);
            for (const qzsSubmesh& submesh : mesh->GetSubmeshBuffer())
                for (uint32_t t = 0; t < submesh.triangleCount; ++t) {
                    qzsPoint3f corners[3];
                    // Copied bytewise, since the submesh's offset and stride need not leave a
                    // record aligned for floats.
                    for (uint32_t c = 0; c < 3; ++c)
                        std::memcpy(&corners[c], CornerRecord(mesh, submesh, submesh.firstIndex + t * 3 + c), 12);
                    qzsPlane plane;
                    plane.create(corners[0], corners[1], corners[2]);
                    // All three corners get the face's normal, which gives flat shading and is why
                    // vertices cannot be shared; u and v are zero as this kind has no texture
                    // coordinates.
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
    // The bucket and states come from the item's material, so the index is set before this call.
    BuildItemStates(item, 0);
    return qzOK;
}

void qzcDxnsMesh::Draw(qzsDxnsRender* item) { DrawList(item, false); }

// identityWorld is for vertices already in world space, which the object's matrix would otherwise
// place a second time.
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
