// qzcBaseMesh: the sphere and flag chunks, the copy of both, and the
// renderer hooks every mesh kind shares; the shadow-volume chunks of the
// kinds that carry one.
#include "engine/scene/meshes/base_mesh.h"

#include "engine/foundation/storage.h"
#include "engine/scene/base/chunk_ids.h"
#include "engine/scene/meshes/mesh_ex.h"
#include "engine/scene/meshes/mesh_stream.h"
#include "engine/scene/base/renderer_twin.h"

// Gives the mesh kinds their common part: a bounding sphere, a flag word and a renderer twin, with
// the chunks and copy steps for the first two. Derived kinds call these methods for whatever they
// do not handle themselves. The shadow-volume helper is separate, and a mesh holding one must call
// its Save and Load from its own chunk methods.
QZ_DEFINE_CLASS(qzcBaseMesh, BaseMesh, 13, {0})

namespace {

constexpr uint32_t kSphereChunk = qzFourCC("bsph");
constexpr uint32_t kShadowIndexChunk = qzFourCC("sidx");
constexpr uint32_t kShadowVertexChunk = qzFourCC("svtx");

} // namespace

// m_render is declared first and would be destroyed last; clearing it here drops the twin while
// the flags and sphere still exist. The members of a derived mesh are already gone by then.
qzcBaseMesh::~qzcBaseMesh() { m_render = nullptr; }

void qzcBaseMesh::_private_create_() { m_render = qzMakeTwin(this); }

qzEcode qzcBaseMesh::InitGfxRT(uint32_t, void* context) { return m_render ? m_render->InitGfx(context) : qzOK; }

void qzcBaseMesh::ReleaseGfxRT(uint32_t, void*)
{
    if (m_render)
        m_render->ReleaseGfx(this);
}

qzEcode qzcBaseMesh::GetXformTriangles(qzcObject*, qztArray<qzsPoint3f>&, int32_t) { return qzFAIL; }

void qzcBaseMesh::SaveChunk(qzcStorage* storage)
{
    qzcReference::SaveChunk(storage);
    storage->Write(&m_sphere, sizeof(m_sphere), kSphereChunk);
    const uint32_t flags = m_flags.word();
    storage->Write(&flags, sizeof(flags), kFlagChunk);
}

qzEcode qzcBaseMesh::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    switch (chunk.id) {
    case kSphereChunk:
        return storage->Read(&m_sphere, sizeof(m_sphere));
    case kFlagChunk: {
        // Reading into a local keeps the old flags when the read fails.
        uint32_t flags = 0;
        const qzEcode result = storage->Read(&flags, sizeof(flags));
        if (result == qzOK)
            m_flags = qzFlags(flags);
        return result;
    }
    default:
        return qzcReference::LoadChunk(chunk, storage);
    }
}

qzEcode qzcBaseMesh::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcReference::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    const qzcBaseMesh* from = static_cast<qzcBaseMesh*>(source);
    m_sphere = from->m_sphere;
    // The flags include qzMESH_INDEX32, so a copied qzcMesh reads its copied index bytes at the
    // same width as the source.
    m_flags = from->m_flags;
    return qzOK;
}

// ------------------------------------------------------------ shadow volume

void qzsShadowVolume::Save(qzcStorage* storage) const
{
    indices.save(storage, kShadowIndexChunk);
    vertices.save(storage, kShadowVertexChunk);
}

bool qzsShadowVolume::Load(const qzsChunk& chunk, qzcStorage* storage, qzEcode* result)
{
    // *result is written only for a chunk of these two arrays; for others it keeps the caller's
    // value.
    if (chunk.id == kShadowIndexChunk)
        *result = indices.load(storage, chunk.size);
    else if (chunk.id == kShadowVertexChunk)
        *result = vertices.load(storage, chunk.size);
    else
        return false;
    return true;
}

qztArray<qzsPoint3f>* qzMeshPositions(qzcBaseMesh* mesh)
{
    // The class id must match exactly, so a class derived from either kind but with its own id
    // gets null, as does a null mesh.
    const uint32_t id = mesh ? mesh->Class()->id : 0;
    if (id == qzCLASS_MeshEx)
        return &static_cast<qzcMeshEx*>(mesh)->GetVertices();
    if (id == qzCLASS_MeshStream)
        return &static_cast<qzcMeshStream*>(mesh)->GetVertices();
    return nullptr;
}
