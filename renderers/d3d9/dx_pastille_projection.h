// Pastilles laid on stream meshes, shared by both renderers: the octree of
// a mesh's floor-like triangles (unit normal z at least cos 60 degrees,
// degenerate ones left out) and the projection of one pastille onto the
// triangles around it, as vertices with texture coordinates that map the
// pastille's square onto the mesh's x-y plane. Each renderer uploads them
// into its pastille buffer and draws them its own way.
//
// What always holds: triangle records hold whole 32-bit index positions
// and vertex numbers (the octree's payload names a record), so meshes past
// 16 bits of indices or vertex bytes project correctly. Every projection
// takes a stamp of its own, so a triangle lying in several cells is
// emitted once per projection, while further cameras and further objects
// of the same mesh each get the decal. The octree describes the mesh as it
// was when built (stream meshes are static).
#pragma once

#include <memory>
#include <vector>

#include "engine/Halvek.h"
#include "platform/gfx/d3d9.h"

// One vertex of the pastille buffer (24 bytes).
struct qzsDxPastilleVertex {
    float x, y, z;
    D3DCOLOR color;
    float u, v;
};
static_assert(sizeof(qzsDxPastilleVertex) == 24, "the pastille vertex");

class qzcDxPastilleProjection {
public:
    // Meshes of a larger bounding radius get a single leaf; smaller ones
    // leaves of at most twice this edge.
    static constexpr float kSingleLeafRadius = 2000.0f;
    static constexpr float kLeafEdge = 100.0f;

    // Builds the octree of the mesh (again when built before).
    void Build(qzcMeshStream* mesh);
    void Release();
    const qzsOctree* GetOctree() const { return m_octree.get(); }
    // Triangles stored (each once, whatever the cells it lies in).
    size_t GetTriangleCount() const { return m_triangles.size(); }

    // The vertices of a pastille of that world position and radius on the
    // mesh placed by `world` (mesh space, untransformed), at most
    // `capacity` of them: whole triangles past it are dropped. Builds the
    // octree first when there is none.
    void Project(qzcMeshStream* mesh, const qzsMatrix3x4& world, const qzsPoint3f& position, float radius,
                 size_t capacity, std::vector<qzsDxPastilleVertex>& out);

private:
    // The three corners of a stored triangle, counted from the start of
    // the whole vertex list.
    struct Triangle {
        uint32_t corners[3];
    };
    std::unique_ptr<qzsOctree> m_octree;
    std::vector<Triangle> m_triangles;
    std::vector<uint32_t> m_stamps;  // one per triangle record
    uint32_t m_stamp = 0;
};

// Copies the vertices into the pastille buffer (discarding it); false when
// it cannot be locked.
bool qzDxUploadPastille(IDirect3DVertexBuffer9* buffer, const std::vector<qzsDxPastilleVertex>& vertices);
