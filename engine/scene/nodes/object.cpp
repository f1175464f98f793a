// qzcObject: the mesh and material chunks, copies, the world sphere kept by
// Update, the renderer opening of materials and mesh, and the triangle
// query handed to the mesh.
#include "engine/scene/nodes/object.h"

#include "engine/foundation/clonage.h"
#include "engine/foundation/log.h"
#include "engine/foundation/storage.h"
#include "engine/scene/base/chunk_ids.h"
#include "engine/scene/materials/material.h"
#include "engine/scene/meshes/mesh_stream.h"

QZ_DEFINE_CLASS(qzcObject, Object, 12, {6})

namespace {

constexpr uint32_t kMaterialChunk = qzFourCC("mtl ");
constexpr const char* kObjectWhere = "qzcObject::LoadChunk";

} // namespace

qzcObject::qzcObject() = default;

qzcObject::~qzcObject()
{
    m_materials.free();
    m_mesh = nullptr;
}

void qzcObject::_private_create_() { CreateRender(); }

void qzcObject::SaveChunk(qzcStorage* storage)
{
    // A level tool that gives a wall normals facing into the room but its
    // corners in the order of the other side writes a wall that is drawn
    // right and walked through: the file is written as given, with a line
    // naming the node.
    if (m_mesh && qzIsKindOf(m_mesh->Class(), qzCLASS_MeshStream)) {
        const qzcMeshStream::TurnedTriangles turned = static_cast<qzcMeshStream*>(m_mesh.get())->FindTurnedTriangles();
        if (turned.turned > 0)
            qzLogWarning("qzcObject::SaveChunk -> node \"%s\": %d of %d triangles turn their corners against their "
                         "normals (first: submesh %d, triangle %d); characters pass through them from the side the "
                         "normals face\n",
                         GetName() ? GetName() : "", turned.turned, turned.triangles, turned.firstSubmesh, turned.firstTriangle);
    }
    qzcNode::SaveChunk(storage);
    if (m_mesh)
        storage->Write(m_mesh, kMeshChunk);
    m_materials.save(storage, kMaterialChunk);
}

qzEcode qzcObject::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    switch (chunk.id) {
    case kMeshChunk:
        // A second chunk would release the first mesh while the load still
        // refers to it.
        if (m_mesh)
            return qzRepeatedChunk(chunk, kObjectWhere);
        m_mesh = static_cast<qzcBaseMesh*>(qzLoadKindRef(storage, qzCLASS_BaseMesh, kObjectWhere));
        qzNoteSceneEdit();
        return storage->Failed() ? qzFILE_ERROR : qzOK;
    case kMaterialChunk:
        if (m_materials.size())
            return qzRepeatedChunk(chunk, kObjectWhere);
        qzNoteSceneEdit();
        return qzLoadKindList(storage, chunk.size, qzCLASS_Material, kObjectWhere, m_materials, qzKEEP_SLOTS);
    default:
        return qzcNode::LoadChunk(chunk, storage);
    }
}

qzEcode qzcObject::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcNode::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    const qzcObject* from = static_cast<qzcObject*>(source);
    m_mesh = static_cast<qzcBaseMesh*>(clonage->Instance(from->m_mesh));
    m_materials = from->m_materials;
    qzNoteSceneEdit();
    return qzOK;
}

int32_t qzcObject::Update(int32_t force)
{
    const int32_t result = qzcNode::Update(force);
    // Without a mesh there is nothing to bound: the sphere stays as it was.
    if (result && m_mesh) {
        const qzsMatrix3x4& m = GetObjectTM();
        const qzsSphere& local = m_mesh->GetBoundingSphere();
        m_sphere.center = local.center * m;
        m_sphere.radius = local.radius * m.maxScale();
    }
    return result;
}

qzEcode qzcObject::InitGfxRT(uint32_t flags, void* context)
{
    for (int32_t i = 0; i < m_materials.size(); ++i) {
        qzcMaterial* material = m_materials[i];
        if (!material)
            continue;
        material->Synchronize();
        const qzEcode result = material->InitGfxRT(flags, context);
        if (result != qzOK)
            return result;
    }
    if (m_mesh) {
        const qzEcode result = m_mesh->InitGfxRT(0, this);
        if (result != qzOK)
            return result;
    }
    return qzcNode::InitGfxRT(flags, context);
}

qzEcode qzcObject::GetXformTriangles(qztArray<qzsPoint3f>& points, int32_t materialId)
{
    return m_mesh ? m_mesh->GetXformTriangles(this, points, materialId) : qzFAIL;
}
