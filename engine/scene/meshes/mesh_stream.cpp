// qzcMeshStream: the stream record sizes of the declarations, chunks and
// copies.
#include "engine/scene/meshes/mesh_stream.h"

#include <cstring>

#include "engine/foundation/storage.h"
#include "engine/scene/base/chunk_ids.h"

// Holds a drawable mesh as flat arrays and moves them through storage, cloning and a geometry
// check. Saving writes the base mesh first, then the arrays under their own chunk ids, then the
// shadow volume; loading takes one chunk per call and switches on the same ids. The search for
// turned triangles reads the arrays through the submesh records and steps through the normal
// stream by the table of record sizes.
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

// Declarations 7 and 8 also give 0 here, so a 0 does not by itself mean an invalid declaration.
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

qzcMeshStream::TurnedTriangles qzcMeshStream::FindTurnedTriangles() const
{
    TurnedTriangles found;
    for (int32_t s = 0; s < m_submeshes.size(); ++s) {
        const qzsSubmeshInfo& sub = m_submeshes[s];
        const int64_t record = qzStreamNormalSize(sub.declaration);
        const int64_t firstVertex = sub.vertexOffset / 12;
        // The sums are 64-bit so that large 32-bit fields from a file cannot wrap around and pass.
        // A record under 12 bytes has no room for a normal.
        if (record < 12 || sub.vertexOffset % 12 != 0 ||
            int64_t(sub.firstIndex) + 3 * int64_t(sub.triangleCount) > m_indices.size() ||
            firstVertex + sub.vertexCount > m_vertices.size() ||
            int64_t(sub.normalOffset) + record * sub.vertexCount > m_normals.size())
            continue;
        for (uint32_t t = 0; t < sub.triangleCount; ++t) {
            qzsPoint3f corner[3], normals(0.0f, 0.0f, 0.0f);
            bool inside = true;
            for (int k = 0; k < 3; ++k) {
                const uint16_t n = m_indices[int32_t(sub.firstIndex + 3 * t + uint32_t(k))];
                // Indices count from the submesh's own first vertex, so they are held against
                // vertexCount, not the whole array.
                inside = inside && n < sub.vertexCount;
                if (!inside)
                    break;
                corner[k] = m_vertices[int32_t(firstVertex + n)];
                qzsPoint3f normal;
                // The stream is plain bytes, hence the copy instead of a cast. With 28-byte
                // records and normalOffset 100, vertex 2 is read at byte 156.
                std::memcpy(&normal, &m_normals[int32_t(sub.normalOffset + record * n)], 12);
                normals += normal;
            }
            // Corners (0,0,0), (1,0,0), (0,1,0) have the cross product (0,0,1); three normals of
            // (0,0,-1) sum to (0,0,-3), so facing is -3 and the triangle is turned. When a corner
            // was outside, the corners are incomplete and 0 is used instead.
            const float facing = inside ? ((corner[1] - corner[0]) ^ (corner[2] - corner[0])) * normals : 0.0f;
            if (facing == 0.0f || facing != facing)
                continue;  // no area, no normals, or outside the submesh
            ++found.triangles;
            // The increment sits in the condition: it runs for each turned triangle, while the
            // body runs for the first one alone.
            if (facing < 0.0f && found.turned++ == 0) {
                found.firstSubmesh = s;
                found.firstTriangle = int32_t(t);
            }
        }
    }
    return found;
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
        // The shadow volume is asked before the base class; true means the chunk was its own, and
        // result then holds the outcome.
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
    m_shadowVolume = from->m_shadowVolume;
    return qzOK;
}
