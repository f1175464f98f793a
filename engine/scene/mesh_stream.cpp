// qzcMeshStream: the stream record sizes of the declarations, chunks and
// copies.
#include "engine/scene/mesh_stream.h"

#include "engine/foundation/storage.h"
#include "engine/scene/chunk_ids.h"

// Stores a mesh as separate arrays for positions, normals, extra data and indices, plus a shadow
// volume, and moves them through files and copies. A chunk being loaded is offered first to the
// mesh's own arrays, then to the shadow volume and at last to qzcBaseMesh. The two size functions
// stand apart: they look up a declaration number in a fixed table and need no mesh.
QZ_DEFINE_CLASS(qzcMeshStream, MeshStream, 49, {13})

namespace {

constexpr uint32_t kDataChunk = qzFourCC("data");
constexpr uint32_t kMeshStreamSubmeshChunk = qzFourCC("sbmi");

// Bytes per vertex of the normal and data streams of the nine renderer
// stream declarations: the sums of their element sizes, fixed by the
// declarations themselves, so they are known without a renderer.
constexpr int32_t kStreamSizes[9][2] = {
    {12, 8}, {12, 0}, {12, 16}, {28, 8}, {12, 24}, {28, 16}, {28, 24}, {0, 0}, {0, 8},
};

} // namespace

// Declaration 3 gives 28 normal bytes here and 8 data bytes from the function below. Numbers from
// 9 up give 0, and so does a negative number converted to unsigned. A 0 does not prove the number
// is unknown, since declaration 7 has 0 in both columns.
int32_t qzStreamNormalSize(uint32_t declaration) { return declaration < 9 ? kStreamSizes[declaration][0] : 0; }
int32_t qzStreamDataSize(uint32_t declaration) { return declaration < 9 ? kStreamSizes[declaration][1] : 0; }

void qzcMeshStream::SaveChunk(qzcStorage* storage)
{
    qzcBaseMesh::SaveChunk(storage);
    m_vertices.save(storage, kVertexChunk);
    m_baseIndices.save(storage, kBaseIndexChunk);
    m_indices.save(storage, kIndexChunk);
    m_normals.save(storage, kNormalChunk);
    m_datas.save(storage, kDataChunk);
    m_submeshes.save(storage, kMeshStreamSubmeshChunk);
    m_shadowVolume.Save(storage);
}

qzEcode qzcMeshStream::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    switch (chunk.id) {
    case kVertexChunk:
        return m_vertices.load(storage, chunk.size);
    case kBaseIndexChunk:
        return m_baseIndices.load(storage, chunk.size);
    case kIndexChunk:
        return m_indices.load(storage, chunk.size);
    case kNormalChunk:
        return m_normals.load(storage, chunk.size);
    case kDataChunk:
        return m_datas.load(storage, chunk.size);
    case kMeshStreamSubmeshChunk:
        return m_submeshes.load(storage, chunk.size);
    default: {
        qzEcode result = qzOK;
        // The bool says whether the chunk belonged to the shadow volume, and result says how its
        // loading went. A failed load still returns true, so the error is reported here and the
        // chunk is not offered to qzcBaseMesh as well.
        if (m_shadowVolume.Load(chunk, storage, &result))
            return result;
        return qzcBaseMesh::LoadChunk(chunk, storage);
    }
    }
}

qzEcode qzcMeshStream::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcBaseMesh::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    const qzcMeshStream* from = static_cast<qzcMeshStream*>(source);
    m_vertices = from->m_vertices;
    m_indices = from->m_indices;
    m_normals = from->m_normals;
    m_datas = from->m_datas;
    m_submeshes = from->m_submeshes;
    m_baseIndices = from->m_baseIndices;
    // Assigning the struct takes over both of its arrays, the shadow indices and the shadow
    // vertices.
    m_shadowVolume = from->m_shadowVolume;
    return qzOK;
}
