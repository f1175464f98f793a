// Pastilles on stream meshes: the octree of a mesh's floor-like triangles
// and the projection of one pastille onto the triangles around it (see
// dxns_mesh.h). Runs on the drawing thread; the octree describes the
// engine mesh as it was when built (stream meshes are static).
#include <cmath>
#include <cstring>

#include "renderers/fixed/dxns_gfx.h"
#include "renderers/fixed/dxns_mesh.h"

namespace {

// cos(60 degrees) as the float comparison stores it.
constexpr float kFloorCosine = 0.49999997f;
constexpr float kSingleLeafRadius = 2000.0f;
constexpr float kLeafEdge = 100.0f;
constexpr uint32_t kNoStamp = 0xFFFFFFFFu;

struct PastilleVertex {
    float x, y, z;
    D3DCOLOR color;
    float u, v;
};
static_assert(sizeof(PastilleVertex) == 24, "the pastille vertex");

qzsMatrix3x4 MatrixOf(const D3DMATRIX& world)
{
    qzsMatrix3x4 matrix(1.0f);
    std::memcpy(&matrix.m[0][0], &world.m[0][0], sizeof(float) * 16);
    return matrix;
}

} // namespace

void qzcDxnsMeshStream::BuildOctree()
{
    auto* mesh = static_cast<qzcMeshStream*>(GetOwner());
    if (!mesh)
        return;
    const qzsSphere& sphere = mesh->GetBoundingSphere();
    const float center[3] = {sphere.center.x, sphere.center.y, sphere.center.z};
    const float radius = sphere.radius;
    m_octree = std::make_unique<qzsOctree>(center, 2.0f * radius,
                                           radius > kSingleLeafRadius ? radius : kLeafEdge);
    // No stamp yet: 0 would be pastille 0's stamp in the device's frame 0.
    m_stamps.assign(size_t(mesh->GetIndexCount()), kNoStamp);
    const qzsPoint3f* vertices = mesh->GetVertices().data();
    const uint16_t* indices = mesh->GetIndices().data();
    const auto vertexCount = uint32_t(mesh->GetVertexCount());
    for (const qzsSubmeshInfo& submesh : mesh->GetSubMeshesInfo()) {
        const uint32_t base = (submesh.vertexOffset & 0xFFFF) / 12;
        for (uint32_t t = 0; t < submesh.triangleCount; ++t) {
            const uint32_t p = submesh.firstIndex + 3 * t;
            if (p + 2 >= uint32_t(mesh->GetIndexCount()))
                break;
            const uint32_t corner[3] = {base + indices[p], base + indices[p + 1], base + indices[p + 2]};
            if (corner[0] >= vertexCount || corner[1] >= vertexCount || corner[2] >= vertexCount)
                continue;
            const qzsPoint3f& a = vertices[corner[0]];
            const qzsPoint3f& b = vertices[corner[1]];
            const qzsPoint3f& c = vertices[corner[2]];
            const qzsPoint3f e1 = b - a;
            const qzsPoint3f e2 = c - a;
            const float nx = e1.y * e2.z - e1.z * e2.y;
            const float ny = e1.z * e2.x - e1.x * e2.z;
            const float nz = e1.x * e2.y - e1.y * e2.x;
            const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
            if (length == 0.0f || nz / length < kFloorCosine)
                continue;
            const float triangle[9] = {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z};
            qzsOctreeData data{{uint16_t(p), uint16_t(corner[0]), uint16_t(corner[1]), uint16_t(corner[2])}};
            m_octree->addDataWithTri(triangle, data);
        }
    }
}

int32_t qzcDxnsMeshStream::ProjectPastille(const D3DMATRIX& world, const qzcPastille* pastille, int32_t index)
{
    return ProjectPastille(world, qzDxPastilleOf(pastille), index);
}

int32_t qzcDxnsMeshStream::ProjectPastille(const D3DMATRIX& world, const qzcDxPastille* pastille, int32_t index)
{
    auto* mesh = static_cast<qzcMeshStream*>(GetOwner());
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    if (!mesh || !pastille || !gfx || !gfx->GetPastilleBuffer())
        return 0;
    if (!m_octree)
        BuildOctree();
    if (m_stamps.empty())
        return 0;
    const qzsMatrix3x4 placement = MatrixOf(world);
    const qzsMatrix3x4 inverse = placement.getInverse();
    const qzsPoint3f position = pastille->GetPosition() * inverse;
    const float edge = 2.0f * pastille->GetRadius();
    qzsMatrix3x4 rotation = placement;
    rotation.setPosition(qzsPoint3f(0.0f, 0.0f, 0.0f));
    const qzsPoint3f extent = qzsPoint3f(edge, edge, edge) * rotation.getInverse();
    if (extent.x == 0.0f || extent.z == 0.0f)
        return 0;

    qztArray<qzsOctree*> cells;
    const float point[3] = {position.x, position.y, position.z};
    m_octree->getCellList(point, edge, cells);
    const uint32_t stamp = uint32_t(index) << 24 | (gfx->GetFrame() & 0xFFFFFF);
    const qzsPoint3f* vertices = mesh->GetVertices().data();
    const auto vertexCount = uint32_t(mesh->GetVertexCount());
    const UINT capacity = qzcDxnsGfx::kPastilleBufferBytes / qzcDxnsGfx::kPastilleVertexBytes;
    std::vector<PastilleVertex> out;
    for (qzsOctree* cell : cells)
        for (const qzsOctreeData& data : cell->data) {
            uint32_t& triangleStamp = m_stamps[data.values[0] % m_stamps.size()];
            if (triangleStamp == stamp)
                continue;
            triangleStamp = stamp;
            // What the buffer cannot hold is dropped.
            if (out.size() + 3 > capacity)
                continue;
            for (int k = 1; k <= 3; ++k) {
                const qzsPoint3f& corner = vertices[data.values[k] % vertexCount];
                out.push_back(PastilleVertex{corner.x, corner.y, corner.z, 0xFFFFFFFFu,
                                             0.5f + (corner.x - position.x) / extent.x,
                                             0.5f + (corner.y - position.y) / extent.z});
            }
        }
    if (out.empty())
        return 0;
    IDirect3DVertexBuffer9* buffer = gfx->GetPastilleBuffer();
    void* target = nullptr;
    const auto bytes = UINT(out.size() * sizeof(PastilleVertex));
    if (FAILED(buffer->Lock(0, bytes, &target, D3DLOCK_DISCARD)))
        return 0;
    std::memcpy(target, out.data(), bytes);
    buffer->Unlock();
    IDirect3DDevice9* device = gfx->GetDevice();
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetVertexDeclaration(gfx->GetPastilleDeclaration());
    device->SetStreamSource(0, buffer, 0, qzcDxnsGfx::kPastilleVertexBytes);
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, UINT(out.size() / 3));
    CountDraw(UINT(out.size() / 3));
    return int32_t(out.size());
}
