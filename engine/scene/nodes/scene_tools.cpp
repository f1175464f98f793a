// Scene-tree tools: the walks over node trees and the camera map.
#include "engine/scene/nodes/scene_tools.h"

#include <cstring>

#include "engine/foundation/log.h"
#include "engine/scene/meshes/mesh_ex.h"
#include "engine/scene/meshes/mesh_stream.h"

namespace {

// The null test comes first, so Class() is only asked of a real node. Kinds derived from the
// object class pass too, and the casts to qzcObject below rely on this answer.
bool IsObject(const qzcReference* node) { return node && qzIsKindOf(node->Class(), qzCLASS_Object); }

// Runs visit(node, user) on every node of the tree in pre-order.
void Walk(qzcNode* root, void (*visit)(qzcBaseNode* node, void* user), void* user)
{
    struct Context {
        void (*visit)(qzcBaseNode*, void*);
        void* user;
    } context{visit, user};
    // The callback has to convert to a plain function pointer, so it captures nothing and reaches
    // the visitor through the user field. Browse supplies the node it stands on in info.node. Both
    // info and context live on this stack frame and must not be kept by a visitor.
    qzsNodeInfo info{nullptr,
                     [](qzsNodeInfo* i) -> qzFlags {
                         Context* c = static_cast<Context*>(i->user);
                         c->visit(i->node, c->user);
                         return qzFlags(qzBROWSE_CONTINUE);
                     },
                     &context};
    root->Browse(&info);
}

// The box has a meaning only once started is set; until then the walk has met no object, which is
// how the callers tell an empty result from a real box.
struct BoxState {
    bool started = false;
    qzsAABB box;
};

// Grows the box by one object: the vertices of an extended or stream mesh
// placed by the object matrix, else the corners of the bounding sphere.
void GrowBox(BoxState& state, qzcObject* object)
{
    const qzsSphere& sphere = object->GetBoundingSphere();
    // The first object seeds the box with a single point, its sphere centre, so that grow extends
    // something defined. Later objects only widen the box.
    if (!state.started) {
        state.box.set(sphere.center, sphere.center);
        state.started = true;
    }
    // Mesh vertices are in the object's own space and need its matrix, while the bounding sphere
    // is used below without any transform. No positions means the sphere has to stand in for the
    // shape.
    if (qztArray<qzsPoint3f>* positions = qzMeshPositions(object->GetMesh())) {
        const qztArray<qzsPoint3f>& vertices = *positions;
        const qzsMatrix3x4& tm = object->GetObjectTM();
        for (int32_t i = 0; i < vertices.size(); ++i)
            state.box.grow(vertices[i] * tm);
        return;
    }
    // Two opposite corners are enough to cover the sphere: centre (1, 2, 3) with radius 2 grows
    // the box by (-1, 0, 1) and (3, 4, 5).
    const qzsPoint3f r(sphere.radius, sphere.radius, sphere.radius);
    state.box.grow(sphere.center - r);
    state.box.grow(sphere.center + r);
}

void VisitBox(qzcBaseNode* node, void* user)
{
    if (IsObject(node))
        GrowBox(*static_cast<BoxState*>(user), static_cast<qzcObject*>(node));
}

// Every object of the tree, in walk order, each held by the list.
void CollectObjects(qzcNode* root, qztPtrArray<qzcObject>& objects)
{
    Walk(root,
         [](qzcBaseNode* node, void* user) {
             if (IsObject(node))
                 static_cast<qztPtrArray<qzcObject>*>(user)->add(static_cast<qzcObject*>(node));
         },
         &objects);
}

} // namespace

qzEcode qzGetBoundingBoxInTree(qzcNode* root, qzsAABB& box)
{
    BoxState state;
    // A null root skips the walk and ends in the same error as a tree without objects.
    if (root)
        Walk(root, &VisitBox, &state);
    if (!state.started) {
        qzLogError("qzGetBoundingBoxInTree -> can't build box\n");
        return qzFAIL;
    }
    box = state.box;
    return qzOK;
}

qzEcode qzGetBoundingBox(qzcObject* object, qzsAABB& box)
{
    // GrowBox reads the object at once, so null and other node kinds have to be turned away before
    // it.
    if (!IsObject(object)) {
        qzLogError("qzGetBoundingBox -> can't build box\n");
        return qzFAIL;
    }
    BoxState state;
    GrowBox(state, object);
    box = state.box;
    return qzOK;
}

qzEcode qzGetBoundingSphereInTree(qzcNode* root, qzsSphere& sphere)
{
    struct SphereState {
        bool started = false;
        qzsSphere sphere;
    } state;
    if (root)
        Walk(root,
             [](qzcBaseNode* node, void* user) {
                 // Returning here skips just this node; the walk still goes on to its children.
                 if (!IsObject(node))
                     return;
                 SphereState* s = static_cast<SphereState*>(user);
                 const qzsSphere& own = static_cast<qzcObject*>(node)->GetBoundingSphere();
                 // The first sphere is taken over whole, so the default value of the state's
                 // sphere never enters the result.
                 if (!s->started) {
                     s->sphere = own;
                     s->started = true;
                 } else {
                     s->sphere.grow(own);
                 }
             },
             &state);
    if (!state.started) {
        qzLogError("qzGetBoundingSphereInTree -> can't build sphere\n");
        return qzFAIL;
    }
    sphere = state.sphere;
    return qzOK;
}

int32_t qzGetNodeCount(qzcNode* root)
{
    // Each visited node adds the number of its direct children, so every node below root is
    // counted once, through its parent. A root with two children, one of which has three of its
    // own, gives 2 + 3 = 5.
    int32_t count = 0;
    if (root)
        Walk(root, [](qzcBaseNode* node, void* user) { *static_cast<int32_t*>(user) += node->GetChildCount(); },
             &count);
    return count;
}

void qzUnlinkObjects(qzcNode* root)
{
    if (!root)
        return;
    // The list's hold keeps an object alive after Unlink takes it from its parent, so its name can
    // still be read for the log. Root is itself unlinked when it is an object.
    qztPtrArray<qzcObject> objects;
    CollectObjects(root, objects);
    for (int32_t i = 0; i < objects.size(); ++i) {
        objects[i]->Unlink();
        const char* name = objects[i]->GetName();
        qzLogPrint("qzUnlinkObjects -> \"%s\"\n", name ? name : "");
    }
    // Here the holds end: an object that nothing else holds goes away with them.
    objects.free();
}

qzEcode qzCheckSkins(qzcNode* root)
{
    if (!root)
        return qzOK;
    qztPtrArray<qzcObject> objects;
    CollectObjects(root, objects);
    for (int32_t i = 0; i < objects.size(); ++i) {
        if (!qzIsKindOf(objects[i]->Class(), qzCLASS_Skin))
            continue;
        // Passing root limits the name search to this tree. Skins rebound before a failing one
        // keep their new bones.
        const qzEcode result = static_cast<qzcSkin*>(objects[i])->Check(root);
        if (result != qzOK)
            return result;
    }
    return qzOK;
}

qzEcode qzBuildCameraMap(qzcCamera* camera, qzcObject* object)
{
    // A skin is an object too and would pass IsObject, so it is refused by its own test.
    if (!camera || !IsObject(object) || qzIsKindOf(object->Class(), qzCLASS_Skin))
        return qzFAIL;
    qzcBaseMesh* base = object->GetMesh();
    if (!base || !qzIsKindOf(base->Class(), qzCLASS_MeshStream))
        return qzFAIL;
    qzcMeshStream* mesh = static_cast<qzcMeshStream*>(base);
    // This runs before the submeshes are examined, so it has happened even when one of them is
    // refused further down.
    mesh->ReleaseGfx(1, nullptr);

    // The inverse of the camera's matrix takes world points into camera space. Negating the third
    // column then flips the depth axis, so a point at depth 5 goes into the projection at -5.
    qzsMatrix4x4 view(camera->GetObjectTM().getInverse());
    for (int32_t r = 0; r < 4; ++r)
        view.m[r][2] = -view.m[r][2];
    qzsMatrix4x4 projection;
    projection.setPerspective(camera->GetFov(), camera->GetClipNear(), camera->GetClipFar(), 1.0f);
    // Points are multiplied as row vectors, so the product applies from left to right: object to
    // world, world to camera, then projection.
    const qzsMatrix4x4 m = qzsMatrix4x4(object->GetObjectTM()) * view * projection;

    const qztArray<qzsPoint3f>& positions = mesh->GetVertices();
    qztArray<uint8_t>& datas = mesh->GetDatas();
    const qztArray<qzsSubmeshInfo>& submeshes = mesh->GetSubMeshesInfo();
    for (int32_t s = 0; s < submeshes.size(); ++s) {
        const qzsSubmeshInfo& record = submeshes[s];
        // A refusal in this loop does not undo earlier submeshes, whose coordinates are already
        // overwritten.
        if (record.declaration != 0)
            return qzFAIL;
        // The record's ranges come from a file: a submesh whose vertices or
        // coordinate pairs lie past the arrays is refused, not read or
        // written out of bounds.
        const uint64_t first = record.vertexOffset / 12u;
        // Offsets are in bytes: 12 for a position, 8 for a coordinate pair. With vertexOffset 24,
        // dataOffset 16 and 3 vertices, first is 2, so 5 positions and 16 + 24 = 40 data bytes are
        // needed. The 64-bit sums keep large values from wrapping past the test.
        if (record.vertexOffset % 12u || first + record.vertexCount > uint64_t(positions.size()) ||
            uint64_t(record.dataOffset) + uint64_t(record.vertexCount) * 8u > uint64_t(datas.size()))
            return qzFAIL;
        for (uint32_t v = 0; v < record.vertexCount; ++v) {
            const qzsPoint3f& p = positions[int32_t(first + v)];
            // Only x, y and w are worked out, since the depth result plays no part in a texture
            // coordinate.
            const float x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
            const float y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
            const float w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
            // After the divide by w, the range -1 to 1 maps to 0 to 1 with y turned over: (-1, 1)
            // becomes (0, 0) and (1, -1) becomes (1, 1).
            const float uv[2] = {0.5f + 0.5f * (x / w), 0.5f - 0.5f * (y / w)};
            // The data array holds raw bytes, so the pair is copied in rather than stored through
            // a float pointer, which would depend on alignment.
            std::memcpy(datas.data() + record.dataOffset + 8u * v, uv, sizeof(uv));
        }
    }
    return qzOK;
}
