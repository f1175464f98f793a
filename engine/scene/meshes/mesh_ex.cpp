// qzcMeshEx: sizing, chunks and copies. The transformed-triangle query reads
// the object that draws the mesh, so it is with the nodes
// (engine/scene/nodes/mesh_ex_triangles.cpp).
#include "engine/scene/meshes/mesh_ex.h"

#include "engine/foundation/storage.h"
#include "engine/scene/base/chunk_ids.h"

// Sizes, saves, loads and copies the editable triangle mesh. Saving lets the base class write
// first, then adds the mesh's own arrays, a chunk for each texture channel that has coordinates,
// and the shadow volume. Loading takes one chunk per call and picks the target by its id; an id
// not known here is offered to the shadow volume, then to the base class. Copying also runs the
// base class first and stops if that fails.
QZ_DEFINE_CLASS(qzcMeshEx, MeshEx, 20, {13})

namespace {

constexpr uint32_t kMatIdChunk = qzFourCC("mtid");
constexpr uint32_t kMeshExChannelChunk = qzFourCC("chn2");
// Read but not written here. This layout has no tangents, so it needs its own id to be told from
// the newer one.
constexpr uint32_t kOldChannelChunk = qzFourCC("chan");

} // namespace

void qzcMeshEx::AllocVertices(int32_t n)
{
    qzSetArrayCount(m_vertices, n);
    // One id per whole face: 10 corners give 3 ids, and the corner left over belongs to no face.
    qzSetArrayCount(m_matIds, n / 3);
}

void qzcMeshEx::AllocChannels(int32_t n) { qzSetArrayCount(m_channels, n); }

// ------------------------------------------------------------ chunks

void qzcMeshEx::SaveChunk(qzcStorage* storage)
{
    qzcBaseMesh::SaveChunk(storage);
    // Vertices go out before a derived class adds its chunks. qzcMeshSkinEx relies on this, as its
    // loader refuses bones that come before them.
    m_vertices.save(storage, kVertexChunk);
    m_baseIndices.save(storage, kBaseIndexChunk);
    m_matIds.save(storage, kMatIdChunk);
    m_normals.save(storage, kNormalChunk);
    for (const qzsMeshChannel& channel : m_channels) {
        const int32_t n = channel.texCoords.size();
        // A skipped channel is absent from the file, so channel numbers can change on loading: if
        // channel 1 of 0 to 2 is empty, channel 2 comes back as 1.
        if (!n)
            continue;
        storage->Write(&channel.id, sizeof(channel.id), kMeshExChannelChunk);
        storage->WriteMore(channel.texCoords.data(), uint32_t(n) * sizeof(qzsPoint4f));
        // The loader takes as many tangents as texture coordinates, so the
        // chunk always holds that many: missing tangents are written as 0.
        const int32_t kept = channel.tangents.size() < n ? channel.tangents.size() : n;
        if (kept)
            storage->WriteMore(channel.tangents.data(), uint32_t(kept) * sizeof(qzsPoint4f));
        const qzsPoint4f zero(0.0f, 0.0f, 0.0f, 0.0f);
        for (int32_t i = kept; i < n; ++i)
            storage->WriteMore(&zero, sizeof(zero));
    }
    m_shadowVolume.Save(storage);
}

qzEcode qzcMeshEx::LoadChannel(const qzsChunk& chunk, qzcStorage* storage, bool withTangents)
{
    uint32_t id = 0;
    qzEcode result = storage->Read(&id, sizeof(id));
    if (result != qzOK)
        return result;
    const uint32_t body = chunk.size - 4;  // the read above needed 4 bytes
    qzsMeshChannel channel{};
    channel.id = id;
    if (withTangents) {
        // One entry is 16 bytes of coordinate plus 16 of tangent, with all coordinates stored
        // first. A 132-byte chunk has a body of 128, so n is 4 and each array loads 64 bytes.
        const uint32_t n = body / 32;
        result = channel.texCoords.load(storage, n * 16);
        if (result == qzOK)
            result = channel.tangents.load(storage, n * 16);
    } else {
        // Rounds down to whole coordinates: a body of 40 loads 32 bytes.
        result = channel.texCoords.load(storage, body / 16 * 16);
    }
    if (result != qzOK)
        return result;
    // Added only once its arrays have loaded, so a failed chunk leaves no half-filled channel
    // behind.
    return m_channels.add(channel) < 0 ? qzFAIL : qzOK;
}

qzEcode qzcMeshEx::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    switch (chunk.id) {
    case kVertexChunk:
        return m_vertices.load(storage, chunk.size);
    case kBaseIndexChunk:
        return m_baseIndices.load(storage, chunk.size);
    case kMatIdChunk:
        return m_matIds.load(storage, chunk.size);
    case kNormalChunk:
        return m_normals.load(storage, chunk.size);
    case kMeshExChannelChunk:
        return LoadChannel(chunk, storage, true);
    case kOldChannelChunk:
        return LoadChannel(chunk, storage, false);
    default: {
        qzEcode result = qzOK;
        if (m_shadowVolume.Load(chunk, storage, &result))
            return result;
        return qzcBaseMesh::LoadChunk(chunk, storage);
    }
    }
}

qzEcode qzcMeshEx::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcBaseMesh::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    // The cast is unchecked: source must be a qzcMeshEx or derived from it.
    const qzcMeshEx* from = static_cast<qzcMeshEx*>(source);
    m_vertices = from->m_vertices;
    m_baseIndices = from->m_baseIndices;
    m_matIds = from->m_matIds;
    m_normals = from->m_normals;
    m_channels = from->m_channels;
    m_shadowVolume = from->m_shadowVolume;
    return qzOK;
}
