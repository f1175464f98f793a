// qzcMesh: chunks and copies of the raw vertex, index and submesh arrays.
#include "engine/scene/mesh.h"

#include "engine/foundation/storage.h"

// Moves the vertex, index and submesh arrays of a mesh through files and copies without looking
// into them. Saving and copying let qzcBaseMesh do its part first; loading turns to it last, for
// chunk ids not claimed here.
QZ_DEFINE_CLASS(qzcMesh, Mesh, 75, {13})

namespace {

constexpr uint32_t kVertexChunk = qzFourCC("vtx ");
constexpr uint32_t kIndexChunk = qzFourCC("idx ");
constexpr uint32_t kSubmeshChunk = qzFourCC("subm");

} // namespace

void qzcMesh::SaveChunk(qzcStorage* storage)
{
    qzcBaseMesh::SaveChunk(storage);
    m_vertices.save(storage, kVertexChunk);
    m_indices.save(storage, kIndexChunk);
    m_submeshes.save(storage, kSubmeshChunk);
}

qzEcode qzcMesh::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    switch (chunk.id) {
    // Each array loads on its own, so the order of the chunks does not matter, and an absent chunk
    // leaves its array untouched.
    case kVertexChunk:
        return m_vertices.load(storage, chunk.size);
    case kIndexChunk:
        return m_indices.load(storage, chunk.size);
    case kSubmeshChunk:
        return m_submeshes.load(storage, chunk.size);
    default:
        return qzcBaseMesh::LoadChunk(chunk, storage);
    }
}

qzEcode qzcMesh::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcBaseMesh::CopyIt(source, clonage);
    // A failed base copy returns before any of the three arrays changes.
    if (result != qzOK)
        return result;
    const qzcMesh* from = static_cast<qzcMesh*>(source);
    m_vertices = from->m_vertices;
    m_indices = from->m_indices;
    m_submeshes = from->m_submeshes;
    return qzOK;
}
