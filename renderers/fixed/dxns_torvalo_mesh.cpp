// The stream mesh twin's curved drawing under a Torvalo camera: the
// submesh bent onto the planet sphere through the Torvalo scene's dynamic
// buffers (see DrawCurved in dxns_mesh.h).
#include <cmath>
#include <cstring>

#include "renderers/fixed/dxns_gfx.h"
#include "renderers/fixed/dxns_ids.h"
#include "renderers/fixed/dxns_material.h"
#include "renderers/fixed/dxns_mesh.h"
#include "renderers/fixed/dxns_torvalo_scene.h"

namespace {

// Draws one submesh bent onto a planet sphere by rewriting its vertices on the CPU. DrawCurved
// reads the engine mesh's positions, places them in the world, curves them and writes them to the
// small dynamic buffer; normals, when the stream has them, are turned into the large one. The draw
// then combines these buffers with the item's remaining streams, so the world transform on the
// device has to be the identity.
qzsPoint3f Place(const D3DMATRIX& m, const qzsPoint3f& p)
{
    return qzsPoint3f(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                      p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                      p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]);
}

// Applies the rotation rows without the translation, then restores unit length: (0,0,1) under a
// scale of 2 becomes (0,0,2), is multiplied by 0.5 and ends as (0,0,1). A zero vector gets scale 0
// and stays zero instead of dividing by zero.
void Turn(const D3DMATRIX& m, float* n)
{
    const float x = n[0] * m.m[0][0] + n[1] * m.m[1][0] + n[2] * m.m[2][0];
    const float y = n[0] * m.m[0][1] + n[1] * m.m[1][1] + n[2] * m.m[2][1];
    const float z = n[0] * m.m[0][2] + n[1] * m.m[1][2] + n[2] * m.m[2][2];
    const float length = std::sqrt(x * x + y * y + z * z);
    const float scale = length > 0.0f ? 1.0f / length : 0.0f;
    n[0] = x * scale;
    n[1] = y * scale;
    n[2] = z * scale;
}

} // namespace

void qzcDxnsMeshStream::DrawCurved(const qzsSphere& planet, IDirect3DVertexBuffer9* small,
                                   IDirect3DVertexBuffer9* large, qzsDxnsRender* item)
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    auto* mesh = static_cast<qzcMeshStream*>(GetOwner());
    // Skinned kinds are placed by their bones in buffers of their own.
    if (qzIsKindOf(Class(), qzDXNS_MESH_SKIN_STREAM_ID))
        return;
    if (!m_indices || !item || !item->object || !gfx || !mesh || !small || !large ||
        item->submesh >= mesh->GetSubmeshCount())
        return;
    const qzsSubmeshInfo& submesh = mesh->GetSubMeshesInfo()[item->submesh];
    // The same declaration number picks the normal stride, the draw preparation and the vertex
    // declaration, so the three agree on the layout.
    const auto row = int32_t(submesh.declaration);
    const UINT count = submesh.vertexCount;
    const auto normalStride = UINT(qzcGfx::GetStreamNormalStride(qzStreamType(row)));
    // A stride too short for three floats means there is no normal to turn; stream 1 then comes
    // from the item unchanged.
    const bool normals = normalStride >= kPositionBytes;
    // The products are taken in 64 bits so that a huge vertex count cannot wrap round and pass the
    // size test.
    if (uint64_t(count) * kPositionBytes > qzcDxnsTorvaloScene::kSmallBufferBytes ||
        (normals && uint64_t(count) * normalStride > qzcDxnsTorvaloScene::kLargeBufferBytes)) {
        // The flag limits the message to one per mesh twin, as the same submesh would fail again
        // on each draw.
        if (!m_curvedReported)
            qzLogError("qzcDxnsMeshStream::DrawCurved -> submesh of %u vertices, not drawn\n", count);
        m_curvedReported = true;
        return;
    }
    const D3DMATRIX& world = item->object->GetWorld();
    void* data = nullptr;
    if (FAILED(small->Lock(0, count * kPositionBytes, &data, D3DLOCK_DISCARD)))
        return;
    const auto* positions =
        reinterpret_cast<const uint8_t*>(mesh->GetVertices().data()) + submesh.vertexOffset;
    auto* out = static_cast<float*>(data);
    for (UINT v = 0; v < count; ++v) {
        qzsPoint3f p;
        std::memcpy(&p, positions + size_t(v) * kPositionBytes, kPositionBytes);
        const qzsPoint3f curved = qzDxnsCurvePoint(planet, Place(world, p));
        out[0] = curved.x;
        out[1] = curved.y;
        out[2] = curved.z;
        out += 3;
    }
    small->Unlock();
    if (normals) {
        if (FAILED(large->Lock(0, count * normalStride, &data, D3DLOCK_DISCARD)))
            return;
        auto* bytes = static_cast<uint8_t*>(data);
        // The whole stride is copied first, so whatever follows the three normal floats is kept;
        // the loop rewrites only those floats. Normals follow the object's rotation but are not
        // bent with the sphere.
        std::memcpy(bytes, mesh->GetNormals().data() + submesh.normalOffset, size_t(count) * normalStride);
        for (UINT v = 0; v < count; ++v) {
            float n[3];
            std::memcpy(n, bytes + size_t(v) * normalStride, sizeof(n));
            Turn(world, n);
            std::memcpy(bytes + size_t(v) * normalStride, n, sizeof(n));
        }
        large->Unlock();
    }

    PrepareDraw(item, row, true);
    // Lit buckets share the stage setup of their unlit counterparts: bucket 13 uses 3, while 20,
    // the blended one, stays 20.
    if (qzcDxnsMaterial* material = MaterialOf(item))
        material->SetStages(item->bucket < 10 ? item->bucket : (item->bucket < 20 ? item->bucket - 10 : item->bucket));
    IDirect3DDevice9* device = gfx->GetDevice();
    device->SetIndices(m_indices);
    device->SetVertexDeclaration(gfx->BuildVertexDeclaration(row, -1));
    device->SetStreamSource(0, small, 0, kPositionBytes);
    if (normals)
        device->SetStreamSource(1, large, 0, normalStride);
    else
        device->SetStreamSource(1, item->streams[1], item->offsets[1], item->strides[1]);
    device->SetStreamSource(2, item->streams[2], item->offsets[2], item->strides[2]);
    // The base vertex is 0 because the copied vertices start at the front of the buffer; indices
    // thus count from the submesh's first vertex.
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, count, submesh.firstIndex, submesh.triangleCount);
    CountDraw(submesh.triangleCount);
}
