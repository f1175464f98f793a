// The triangle octree of a stream mesh and the projection of a pastille
// onto it (see dx_pastille_projection.h).
#include "renderers/d3d9/dx_pastille_projection.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// cos(60 degrees) as the float comparison stores it.
constexpr float kFloorCosine = 0.49999997f;

// The octree payload names a triangle record by its 32-bit number.
qzsOctreeData PayloadOf(uint32_t record)
{
    // Record 70000 is stored as 4464 in the first value and 1 in the second; RecordOf puts them
    // together again as 65536 + 4464.
    return qzsOctreeData{{uint16_t(record & 0xFFFF), uint16_t(record >> 16), 0, 0}};
}

uint32_t RecordOf(const qzsOctreeData& data) { return uint32_t(data.values[0]) | uint32_t(data.values[1]) << 16; }

} // namespace

// The stamp counter may keep its value, since Build gives the new records stamp 0 and a projection
// never runs with stamp 0.
void qzcDxPastilleProjection::Release()
{
    m_octree.reset();
    m_triangles.clear();
    m_stamps.clear();
}

void qzcDxPastilleProjection::Build(qzcMeshStream* mesh)
{
    Release();
    if (!mesh)
        return;
    const qzsSphere& sphere = mesh->GetBoundingSphere();
    const float center[3] = {sphere.center.x, sphere.center.y, sphere.center.z};
    const float radius = sphere.radius;
    m_octree = std::make_unique<qzsOctree>(center, 2.0f * radius, radius > kSingleLeafRadius ? radius : kLeafEdge);
    const qzsPoint3f* vertices = mesh->GetVertices().data();
    const uint16_t* indices = mesh->GetIndices().data();
    const auto vertexCount = uint64_t(mesh->GetVertexCount());
    const auto indexCount = uint64_t(mesh->GetIndexCount());
    for (const qzsSubmeshInfo& submesh : mesh->GetSubMeshesInfo()) {
        // The submesh's first vertex: its whole position offset in records.
        const uint64_t base = submesh.vertexOffset / 12;
        for (uint64_t t = 0; t < submesh.triangleCount; ++t) {
            const uint64_t p = uint64_t(submesh.firstIndex) + 3 * t;
            // Later triangles of this submesh start even further along, so the loop ends here,
            // whereas a corner out of range below skips just its own triangle. The 64-bit sums
            // keep both tests from wrapping.
            if (p + 2 >= indexCount)
                break;
            const uint64_t corner[3] = {base + indices[p], base + indices[p + 1], base + indices[p + 2]};
            if (corner[0] >= vertexCount || corner[1] >= vertexCount || corner[2] >= vertexCount)
                continue;
            const qzsPoint3f& a = vertices[corner[0]];
            const qzsPoint3f& b = vertices[corner[1]];
            const qzsPoint3f& c = vertices[corner[2]];
            const qzsPoint3f e1 = b - a;
            const qzsPoint3f e2 = c - a;
            // The cross product of the two edges gives the normal, so winding matters: corners
            // (0,0,0), (1,0,0), (0,1,0) give z = 1 and are kept, while the reverse order gives z =
            // -1 and is left out.
            const float nx = e1.y * e2.z - e1.z * e2.y;
            const float ny = e1.z * e2.x - e1.x * e2.z;
            const float nz = e1.x * e2.y - e1.y * e2.x;
            const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
            // The zero test comes first so that a degenerate triangle never reaches the division.
            if (length == 0.0f || nz / length < kFloorCosine)
                continue;
            const float triangle[9] = {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z};
            // The payload is the number the record will get, the present size of the list. The
            // record is added only if the octree accepted the triangle, so payloads and list
            // positions stay in step.
            if (m_octree->addDataWithTri(triangle, PayloadOf(uint32_t(m_triangles.size()))))
                m_triangles.push_back(
                    Triangle{{uint32_t(corner[0]), uint32_t(corner[1]), uint32_t(corner[2])}});
        }
    }
    m_stamps.assign(m_triangles.size(), 0);
}

// The octree is not tied to the mesh argument: calls must keep passing the mesh it was built from
// until Release or Build, because stored corners index that mesh's vertices with no further range
// check.
void qzcDxPastilleProjection::Project(qzcMeshStream* mesh, const qzsMatrix3x4& world, const qzsPoint3f& position,
                                      float radius, size_t capacity, std::vector<qzsDxPastilleVertex>& out)
{
    out.clear();
    if (!mesh)
        return;
    if (!m_octree)
        Build(mesh);
    // A mesh with no floor-like triangles keeps its empty octree, so later calls return here
    // without building again.
    if (m_triangles.empty())
        return;
    const float edge = 2.0f * radius;
    // The centre is taken into mesh space, where the vertices are, so those need no transforming.
    const qzsPoint3f centre = position * world.getInverse();
    qzsMatrix3x4 rotation = world;
    // The extent is a size and not a place, so the translation is removed before inverting.
    rotation.setPosition(qzsPoint3f(0.0f, 0.0f, 0.0f));
    const qzsPoint3f extent = qzsPoint3f(edge, edge, edge) * rotation.getInverse();
    // Both values are divisors in the texture coordinates below.
    if (extent.x == 0.0f || extent.z == 0.0f)
        return;
    // A stamp of this projection's own; stamps start again from a clean
    // slate when the counter wraps.
    if (++m_stamp == 0) {
        std::fill(m_stamps.begin(), m_stamps.end(), 0u);
        // Zero is left to records that no projection has reached yet, so counting resumes at 1.
        m_stamp = 1;
    }
    qztArray<qzsOctree*> cells;
    const float point[3] = {centre.x, centre.y, centre.z};
    m_octree->getCellList(point, edge, cells);
    const qzsPoint3f* vertices = mesh->GetVertices().data();
    for (qzsOctree* cell : cells)
        for (const qzsOctreeData& data : cell->data) {
            const uint32_t record = RecordOf(data);
            if (record >= m_triangles.size() || m_stamps[record] == m_stamp)
                continue;
            // The stamp is set before the capacity test, so a dropped triangle is not tried again
            // from another cell. With a capacity of 10, three triangles (9 vertices) fit and the
            // fourth is dropped.
            m_stamps[record] = m_stamp;
            // What the buffer cannot hold is dropped.
            if (out.size() + 3 > capacity)
                continue;
            for (uint32_t corner : m_triangles[record].corners) {
                const qzsPoint3f& p = vertices[corner];
                // The centre maps to 0.5. With an identity world and radius 50 the extent is 100,
                // so a vertex 50 units along x from the centre gets u = 1.
                out.push_back(qzsDxPastilleVertex{p.x, p.y, p.z, 0xFFFFFFFFu, 0.5f + (p.x - centre.x) / extent.x,
                                                  0.5f + (p.y - centre.y) / extent.z});
            }
        }
}

bool qzDxUploadPastille(IDirect3DVertexBuffer9* buffer, const std::vector<qzsDxPastilleVertex>& vertices)
{
    void* target = nullptr;
    const auto bytes = UINT(vertices.size() * sizeof(qzsDxPastilleVertex));
    // Discarding needs a buffer created with dynamic usage, and the vertices must fit in it; the
    // capacity given to Project is what limits their number.
    if (!buffer || FAILED(buffer->Lock(0, bytes, &target, D3DLOCK_DISCARD)))
        return false;
    std::memcpy(target, vertices.data(), bytes);
    buffer->Unlock();
    return true;
}
