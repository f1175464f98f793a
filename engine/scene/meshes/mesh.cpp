// qzcMesh: chunks and copies of the raw vertex, index and submesh arrays.
#include "engine/scene/meshes/mesh.h"

#include "engine/foundation/storage.h"
#include "engine/scene/base/chunk_ids.h"

// Loads, saves and copies the raw buffers of an indexed mesh, and checks the submesh table against
// the index buffer after loading. LoadChunk only registers the check; CheckAfterLoad runs it
// through SubmeshFault and drops a table that does not fit, keeping vertices and indices.
QZ_DEFINE_CLASS(qzcMesh, Mesh, 75, {13})

namespace {

constexpr uint32_t kMeshVertexChunk = qzFourCC("vtx ");
constexpr uint32_t kSubmeshChunk = qzFourCC("subm");

} // namespace

void qzcMesh::SaveChunk(qzcStorage* storage)
{
    qzcBaseMesh::SaveChunk(storage);
    m_vertices.save(storage, kMeshVertexChunk);
    m_indices.save(storage, kIndexChunk);
    m_submeshes.save(storage, kSubmeshChunk);
}

qzEcode qzcMesh::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    switch (chunk.id) {
    case kMeshVertexChunk:
        return m_vertices.load(storage, chunk.size);
    case kIndexChunk:
        return m_indices.load(storage, chunk.size);
    // The check needs the index bytes and the index-width flag, which come from other chunks and
    // may follow this one.
    case kSubmeshChunk:
        // Checked once the whole record is read, whatever the chunk order.
        storage->FinishAfterLoad(this, &qzcMesh::CheckAfterLoad);
        return m_submeshes.load(storage, chunk.size);
    default:
        return qzcBaseMesh::LoadChunk(chunk, storage);
    }
}

const char* qzcMesh::SubmeshFault() const
{
    const uint64_t indexCount = uint64_t(GetIndexCount());
    uint64_t total = 0;
    for (int32_t i = 0; i < m_submeshes.size(); ++i) {
        const qzsSubmesh& submesh = m_submeshes[i];
        // 64 bits keep the product from wrapping: 1431655766 triangles need 4294967298 indices,
        // which 32 bits would turn into 2.
        const uint64_t count = uint64_t(submesh.triangleCount) * 3;
        if (uint64_t(submesh.firstIndex) + count > indexCount)
            return "index range";
        total += count;
    }
    // Twelve bytes of 16-bit indices make 6. A submesh of 2 triangles from index 3 ends at 9, an
    // "index range" fault. Two submeshes of 2 triangles from index 0 each fit, but their total of
    // 12 is an "index total" fault.
    return total > indexCount ? "index total" : nullptr;
}

void qzcMesh::CheckAfterLoad(qzcReference* object, qzcReference*)
{
    auto* mesh = static_cast<qzcMesh*>(object);
    if (const char* fault = mesh->SubmeshFault()) {
        qzLogError("qzcMesh::LoadChunk -> damaged submeshes (%s), submeshes refused\n", fault);
        mesh->m_submeshes.free();
    }
}

qzEcode qzcMesh::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcBaseMesh::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    const qzcMesh* from = static_cast<qzcMesh*>(source);
    m_vertices = from->m_vertices;
    m_indices = from->m_indices;
    m_submeshes = from->m_submeshes;
    return qzOK;
}
