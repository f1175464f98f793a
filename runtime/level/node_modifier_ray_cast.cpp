// The node modifier's ray cast: a segment against the triangles of the
// drawable objects among its nodes and their descendants, each object
// first rejected by its mesh's bounding sphere.
//
// What always holds: each node is tested once; only visible drawable
// objects with a parent and a stream mesh with vertices are tested; mesh
// data is read only inside its arrays (a submesh or triangle reaching past
// them is skipped); main thread.
#include <unordered_set>
#include <vector>

#include "runtime/level/level_native_support.h"
#include "runtime/level/mesh_pick.h"
#include "runtime/level/node_modifier.h"
#include "runtime/level/node_modifier_natives.h"
#include "runtime/physics/collision_primitives.h"

namespace {

using level_natives::IsKind;

void Gather(qzcNode* node, std::unordered_set<qzcNode*>& met, std::vector<qzcNode*>& out)
{
    if (!met.insert(node).second)
        return;
    out.push_back(node);
    for (int32_t i = 0; i < node->GetChildCount(); ++i)
        Gather(node->GetChild(i), met, out);
}

// The stream mesh a candidate is tested with, or null.
qzcMeshStream* TestedMesh(qzcNode* node)
{
    if (!IsKind(node, qzCLASS_Object) || !node->GetParent() || !node->GetFlags().isEnable(qzNODE_VISIBLE))
        return nullptr;
    qzcBaseMesh* mesh = static_cast<qzcObject*>(node)->GetMesh();
    if (!IsKind(mesh, qzCLASS_MeshStream))
        return nullptr;
    auto* stream = static_cast<qzcMeshStream*>(mesh);
    return stream->GetVertexCount() > 0 ? stream : nullptr;
}

// The mesh's triangles against the segment in the mesh's own space: best
// lowered to each nearer hit; true when one was found.
bool CastMesh(qzcMeshStream& mesh, const qzsPoint3f& origin, const qzsPoint3f& direction, float& best)
{
    MESH_TRIANGLE_HIT hit;
    hit.t = best;
    if (!FindMeshTriangle(mesh, origin, direction, hit))
        return false;
    best = hit.t;
    return true;
}

} // namespace

namespace node_modifier_natives {

qzcNode* RayCastNodes(NODE_MODIFIER& modifier, const qzsPoint3f& origin, const qzsPoint3f& direction, float& t)
{
    std::unordered_set<qzcNode*> met;
    std::vector<qzcNode*> candidates;
    qztPtrArray<qzcNode>& nodes = modifier.Nodes();
    for (int32_t i = 0; i < nodes.size(); ++i)
        Gather(nodes[i], met, candidates);

    float best = 1.0f;
    qzcNode* hitNode = nullptr;
    for (qzcNode* node : candidates) {
        qzcMeshStream* mesh = TestedMesh(node);
        if (!mesh)
            continue;
        const qzsMatrix3x4& object = node->GetObjectTM();
        const qzsSphere& bounds = mesh->GetBoundingSphere();
        const qzsSphere moved(bounds.center * object, bounds.radius);
        float t0, t1;
        if (!IntersectSegmentSphere(moved, origin, direction, t0, t1) || t0 >= best)
            continue;
        // Into the node's space: the rotation transposed, the translation
        // undone.
        const qzsMatrix3x4 inverse = object.getTransverse();
        const qzsPoint3f localOrigin = origin * inverse;
        const qzsPoint3f localDirection = direction * static_cast<const qzsMatrix3x3&>(inverse);
        if (CastMesh(*mesh, localOrigin, localDirection, best))
            hitNode = node;
    }
    if (!hitNode)
        return nullptr;
    for (qzcNode* node = hitNode; node; node = node->GetParent())
        if (nodes.find(node) >= 0) {
            t = best;
            return node;
        }
    return nullptr;
}

} // namespace node_modifier_natives
