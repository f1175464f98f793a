// The skinned mesh kinds: class records, bone sizing, chunks and copies,
// and the skinned shadow-volume chunks two of them carry.
// The skinned triangle query reads the skin's bones, so it is with the
// nodes (engine/scene/nodes/mesh_skin_triangles.cpp); the splitting of
// stream meshes by bone count is in mesh_skin_rebuild.cpp.
#include "engine/scene/meshes/mesh_skin.h"

#include "engine/foundation/log.h"
#include "engine/foundation/storage.h"
#include "engine/scene/base/chunk_ids.h"

// Registers the three skinned mesh kinds and saves, loads and copies what each adds to its
// unskinned base. A save writes the base's chunks first, then the skin's; a load tries the skin's
// ids first and passes the rest down, through the shared shadow arrays where the class has them.
// The kinds differ in where bones per vertex comes from: qzcMeshSkin and qzcMeshSkinStream store
// the number, while qzcMeshSkinEx works it out from its bone and vertex counts, so there the
// vertices must load before the bones.
QZ_DEFINE_CLASS(qzcMeshSkin, MeshSkin, 76, {75})
QZ_DEFINE_CLASS(qzcMeshSkinEx, MeshSkinEx, 29, {20})
QZ_DEFINE_CLASS(qzcMeshSkinStream, MeshSkinStream, 51, {49})

namespace {

// These ids are the file format: save and load must use the same one for an array, or its chunk
// falls through to the base class on loading.
constexpr uint32_t kLocalChunk = qzFourCC("lctm");
constexpr uint32_t kBonesPerVertexChunk = qzFourCC("bpvt");
constexpr uint32_t kWeightChunk = qzFourCC("wght");
constexpr uint32_t kShadowPositionChunk = qzFourCC("ssvt");
constexpr uint32_t kShadowBoneChunk = qzFourCC("ssbn");
constexpr uint32_t kShadowWeightChunk = qzFourCC("sswg");
constexpr uint32_t kShadowNormalChunk = qzFourCC("ssnm");
constexpr uint32_t kMeshSkinShadowIndexChunk = qzFourCC("ssid");

} // namespace

// ------------------------------------------------------------ skinned shadow volume

void qzsSkinShadow::Save(qzcStorage* storage) const
{
    positions.save(storage, kShadowPositionChunk);
    bones.save(storage, kShadowBoneChunk);
    weights.save(storage, kShadowWeightChunk);
    normals.save(storage, kShadowNormalChunk);
    indices.save(storage, kMeshSkinShadowIndexChunk);
}

bool qzsSkinShadow::Load(const qzsChunk& chunk, qzcStorage* storage, qzEcode* result)
{
    switch (chunk.id) {
    case kShadowPositionChunk:
        *result = positions.load(storage, chunk.size);
        // True even when the load failed: it says the id belongs here, and the error travels in
        // *result. Answering false would send the chunk on to the base class.
        return true;
    case kShadowBoneChunk:
        *result = bones.load(storage, chunk.size);
        return true;
    case kShadowWeightChunk:
        *result = weights.load(storage, chunk.size);
        return true;
    case kShadowNormalChunk:
        *result = normals.load(storage, chunk.size);
        return true;
    case kMeshSkinShadowIndexChunk:
        *result = indices.load(storage, chunk.size);
        return true;
    default:
        // *result stays as the caller set it, and the caller goes on to its base class.
        return false;
    }
}

// ------------------------------------------------------------ qzcMeshSkin

void qzcMeshSkin::SaveChunk(qzcStorage* storage)
{
    qzcMesh::SaveChunk(storage);
    m_localTMs.save(storage, kLocalChunk);
    // Stored as a number because this class keeps no bone array to count; the bones are inside the
    // vertex records.
    storage->Write(&m_bonesPerVertex, sizeof(m_bonesPerVertex), kBonesPerVertexChunk);
}

qzEcode qzcMeshSkin::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    switch (chunk.id) {
    case kLocalChunk:
        return m_localTMs.load(storage, chunk.size);
    case kBonesPerVertexChunk:
        return storage->Read(&m_bonesPerVertex, sizeof(m_bonesPerVertex));
    default:
        return qzcMesh::LoadChunk(chunk, storage);
    }
}

qzEcode qzcMeshSkin::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcMesh::CopyIt(source, clonage);
    // After a base failure the skin fields keep their old values.
    if (result != qzOK)
        return result;
    const qzcMeshSkin* from = static_cast<qzcMeshSkin*>(source);
    m_bonesPerVertex = from->m_bonesPerVertex;
    m_localTMs = from->m_localTMs;
    return qzOK;
}

// ------------------------------------------------------------ qzcMeshSkinEx

int32_t qzcMeshSkinEx::AllocBones(int32_t n)
{
    // Multiplied in 64 bits so that the limit test sees the true product: 3,000,000 vertices with
    // 1,000 bones each make 3,000,000,000, which does not fit in 32 bits.
    const int64_t total = int64_t(GetVertexCount()) * n;
    // A refused size changes nothing. The answer 0 also comes from n = 0 or a mesh without
    // vertices, so size the vertices before calling this.
    if (n < 0 || total > 0x7FFFFFFF)
        return 0;
    m_bonesPerVertex = n;
    qzSetArrayCount(m_bones, int32_t(total));
    // With 36 vertices, n = 4 gives 144 bones and 144 weights; n = 1 gives 36 bones and frees any
    // weights held from an earlier sizing.
    if (n < 2)
        m_weights.free();
    else
        qzSetArrayCount(m_weights, int32_t(total));
    return int32_t(total);
}

void qzcMeshSkinEx::ClearBones()
{
    m_bones.free();
    m_weights.free();
}

void qzcMeshSkinEx::SaveChunk(qzcStorage* storage)
{
    // Must stay ahead of the bone chunk: the base writes the vertices, and LoadChunk below needs
    // their count when the bones arrive.
    qzcMeshEx::SaveChunk(storage);
    // Bones per vertex is not written; loading derives it from this array's length.
    m_bones.save(storage, kBoneChunk);
    m_weights.save(storage, kWeightChunk);
    m_localTMs.save(storage, kLocalChunk);
    m_shadow.Save(storage);
}

qzEcode qzcMeshSkinEx::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    switch (chunk.id) {
    case kBoneChunk: {
        // Bones per vertex is the entry count over the vertex count: without
        // vertices loaded first there is nothing to divide by, and the
        // bones could not be laid out; such a chunk is refused.
        const int32_t vertices = GetVertexCount();
        if (vertices == 0) {
            qzLogError("qzcMeshSkinEx::LoadChunk -> \"bone\" before \"vrtx\", bones refused\n");
            return qzFAIL;
        }
        const qzEcode result = m_bones.load(storage, chunk.size);
        if (result != qzOK)
            return result;
        // 600 bones over 300 vertices give 2. The division drops any remainder, and fewer bones
        // than vertices give 0.
        m_bonesPerVertex = m_bones.size() / vertices;
        return qzOK;
    }
    case kWeightChunk:
        return m_weights.load(storage, chunk.size);
    case kLocalChunk:
        return m_localTMs.load(storage, chunk.size);
    default: {
        qzEcode result = qzOK;
        // These are the skinned shadow arrays. The unskinned shadow volume is a separate member of
        // qzcMeshEx, and its chunks are reached through the base call below.
        if (m_shadow.Load(chunk, storage, &result))
            return result;
        return qzcMeshEx::LoadChunk(chunk, storage);
    }
    }
}

qzEcode qzcMeshSkinEx::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcMeshEx::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    const qzcMeshSkinEx* from = static_cast<qzcMeshSkinEx*>(source);
    // Copied along with the arrays, since it is otherwise set only by AllocBones or by loading a
    // bone chunk.
    m_bonesPerVertex = from->m_bonesPerVertex;
    m_bones = from->m_bones;
    m_weights = from->m_weights;
    m_localTMs = from->m_localTMs;
    m_shadow = from->m_shadow;
    return qzOK;
}

// ------------------------------------------------------------ qzcMeshSkinStream

void qzcMeshSkinStream::SaveChunk(qzcStorage* storage)
{
    qzcMeshStream::SaveChunk(storage);
    m_bones.save(storage, kBoneChunk);
    m_localTMs.save(storage, kLocalChunk);
    // The bone bytes alone cannot give this number: records are 8 bytes for any count but one, so
    // 800 bytes over 100 vertices could mean 2, 3 or 4 bones each.
    storage->Write(&m_bonesPerVertex, sizeof(m_bonesPerVertex), kBonesPerVertexChunk);
    m_shadow.Save(storage);
}

qzEcode qzcMeshSkinStream::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    switch (chunk.id) {
    case kBoneChunk:
        // Raw bytes, taken without looking at the vertices, so unlike in qzcMeshSkinEx this chunk
        // may come before them.
        return m_bones.load(storage, chunk.size);
    case kLocalChunk:
        return m_localTMs.load(storage, chunk.size);
    case kBonesPerVertexChunk:
        return storage->Read(&m_bonesPerVertex, sizeof(m_bonesPerVertex));
    default: {
        qzEcode result = qzOK;
        if (m_shadow.Load(chunk, storage, &result))
            return result;
        return qzcMeshStream::LoadChunk(chunk, storage);
    }
    }
}

qzEcode qzcMeshSkinStream::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcMeshStream::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    // Unchecked cast: source must be a qzcMeshSkinStream or derived from it.
    const qzcMeshSkinStream* from = static_cast<qzcMeshSkinStream*>(source);
    m_bonesPerVertex = from->m_bonesPerVertex;
    m_bones = from->m_bones;
    m_localTMs = from->m_localTMs;
    m_shadow = from->m_shadow;
    return qzOK;
}
