// qzcMeshDynamic: the class record and the lock through the twin; the
// chunks and copies are the base mesh's.
#include "engine/scene/meshes/mesh_dynamic.h"

QZ_DEFINE_CLASS(qzcMeshDynamic, MeshDynamic, 84, {13})

qzsMeshDynamicVB* qzcMeshDynamic::Lock(qzsMeshDynamicVB* view)
{
    qzcRenderable* twin = GetRender();
    if (!twin)
        return nullptr;
    return static_cast<qzsMeshDynamicVB*>(twin->Do(0, view));
}
