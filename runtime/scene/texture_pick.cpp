// The texture coordinates under a screen point (see texture_pick.h).
//
// What always holds: the triangle search runs in the mesh's own space (the
// ray taken through the inverse of the node's world matrix), so the times it
// compares are fractions of the same segment whatever the node's scale; the
// point answered is taken back to world space by the world matrix.
#include "runtime/scene/texture_pick.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/services/nodes/debug_draw.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/level/objects/object.h"
#include "runtime/services/values/value_classes.h"
#include "runtime/physics/collision_primitives.h"
#include "runtime/scene/character/player.h"
#include "runtime/scene/scene.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

constexpr int64_t kPairBytes = 8;

qzcMeshStream* StreamMeshOf(qzcBaseNode* node)
{
    if (!node || !qzIsKindOf(node->Class(), qzCLASS_Object))
        return nullptr;
    qzcBaseMesh* mesh = static_cast<qzcObject*>(node)->GetMesh();
    return mesh && qzIsKindOf(mesh->Class(), qzCLASS_MeshStream) ? static_cast<qzcMeshStream*>(mesh) : nullptr;
}

// The segment in the node's own space.
void IntoNodeSpace(const qzcNode& node, const qzsPoint3f& origin, const qzsPoint3f& direction, qzsPoint3f& localOrigin,
                   qzsPoint3f& localDirection)
{
    const qzsMatrix3x4 inverse = node.GetObjectTM().getInverse();
    localOrigin = origin * inverse;
    localDirection = direction * static_cast<const qzsMatrix3x3&>(inverse);
}

// A member of the scene that the segment meets: a character whose physics
// is on, then (when asked) a visible attached object.
bool MemberOnSegment(const SCENE& scene, PICK_OCCLUDERS occluders, const qzsPoint3f& origin, const qzsPoint3f& segment)
{
    float t;
    for (SCENE_CHARACTER* member : scene.characters) {
        auto* character = dynamic_cast<PLAYER*>(member);
        if (character && character->IsPhysicActive() && character->IntersectSegment(origin, segment, t))
            return true;
    }
    if (occluders != PICK_OCCLUDERS::kCharactersAndObjects)
        return false;
    for (SCENE_OBJECT* member : scene.objects) {
        auto* object = dynamic_cast<OBJECT*>(member);
        if (object && object->IntersectSegment(origin, segment, t))
            return true;
    }
    return false;
}

// Whether a triangle of one of the candidate occluders lies on the segment.
bool TriangleOnSegment(const std::vector<qzcObject*>& candidates, const qzsPoint3f& origin, const qzsPoint3f& segment)
{
    for (qzcObject* candidate : candidates) {
        qzcMeshStream* mesh = StreamMeshOf(candidate);
        if (!mesh)
            continue;
        qzsPoint3f localOrigin, localSegment;
        IntoNodeSpace(*candidate, origin, segment, localOrigin, localSegment);
        MESH_TRIANGLE_HIT hit;
        if (FindMeshTriangle(*mesh, localOrigin, localSegment, hit))
            return true;
    }
    return false;
}

void DrawTriangle(const qzsPoint3f corners[3], const qzsMatrix3x4& world)
{
    static const qzsColor32 kEdgeColours[3] = {qzsColor32(1.0f, 0.0f, 0.0f, 1.0f), qzsColor32(0.0f, 1.0f, 0.0f, 1.0f),
                                               qzsColor32(0.0f, 0.0f, 1.0f, 1.0f)};
    for (int k = 0; k < 3; ++k) {
        const qzsPoint3f edge[2] = {corners[k] * world, corners[(k + 1) % 3] * world};
        DebugDrawLines(edge, 1, kEdgeColours[k]);
    }
}

} // namespace

bool TriangleTextureCoordinates(const qzsPoint3f p[3], const qzsPoint2f w[3], const qzsPoint3f& normal,
                                const qzsPoint3f& point, qzsPoint2f& out)
{
    // The two axes kept: those other than the normal's strictly largest.
    const float nx = std::fabs(normal.x), ny = std::fabs(normal.y), nz = std::fabs(normal.z);
    int i = 0, j = 1;
    if (nx > ny && nx > nz)
        i = 1, j = 2;
    else if (ny > nx && ny > nz)
        i = 0, j = 2;
    const qzsPoint3f e1 = p[1] - p[0], e2 = p[2] - p[0], h = point - p[0];
    // h = s e1 + r e2 in the plane kept: Q = point - s e1 = p0 + r e2.
    const double det = double(e1[i]) * e2[j] - double(e1[j]) * e2[i];
    if (det == 0.0)
        return false;
    const float s = float((double(h[i]) * e2[j] - double(h[j]) * e2[i]) / det);
    const qzsPoint3f q = point - e1 * s;
    const float a = std::sqrt((point - q).norm2() / e1.norm2());
    const float b = std::sqrt((q - p[0]).norm2() / e2.norm2());
    out.x = w[0].x + a * (w[1].x - w[0].x) + b * (w[2].x - w[0].x);
    out.y = w[0].y + a * (w[1].y - w[0].y) + b * (w[2].y - w[0].y);
    return true;
}

TEXTURE_PICK PickTexturePoint(SCENE& scene, qzcNode* node, const qzsPoint3f& origin, const qzsPoint3f& direction,
                              bool couldBeHidden, PICK_OCCLUDERS occluders, TEXTURE_PICK_HIT& out)
{
    if (!node || !qzIsKindOf(node->Class(), qzCLASS_Object))
        return TEXTURE_PICK::kNothing;
    qzcMeshStream* mesh = StreamMeshOf(node);
    if (!mesh)
        return TEXTURE_PICK::kNotStreamMesh;
    if (mesh->GetIndexCount() == 0)
        return TEXTURE_PICK::kNothing;

    const qzsMatrix3x4& world = node->GetObjectTM();
    const qzsSphere& bounds = mesh->GetBoundingSphere();
    const qzsSphere sphere(bounds.center * world, bounds.radius);
    const bool debug = IsDebugKeyDown();
    if (debug)
        DebugDrawSphere(sphere, qzsColor32(0.0f, 0.0f, 0.0f, 1.0f));
    float entry, exit;
    if (!IntersectSegmentSphere(sphere, origin, direction, entry, exit))
        return TEXTURE_PICK::kNothing;

    std::vector<qzcObject*> candidates;
    if (couldBeHidden) {
        // The way to the sphere starts at the near plane: a camera inside
        // the sphere has no way before it, never one behind it.
        const qzsPoint3f toSphere = direction * std::max(entry, 0.0f);
        if (qzcScene* engineScene = scene.GetEngineScene())
            for (int32_t i = 0; i < engineScene->GetChildCount(); ++i)
                CollectObjectsOnSegment(node, engineScene->GetChild(i), origin, toSphere, candidates);
        if (MemberOnSegment(scene, occluders, origin, toSphere))
            return TEXTURE_PICK::kNothing;
    }

    qzsPoint3f localOrigin, localDirection;
    IntoNodeSpace(*node, origin, direction, localOrigin, localDirection);
    MESH_TRIANGLE_HIT hit;
    if (!FindMeshTriangle(*mesh, localOrigin, localDirection, hit))
        return TEXTURE_PICK::kNothing;
    if (couldBeHidden && TriangleOnSegment(candidates, origin, direction * hit.t))
        return TEXTURE_PICK::kNothing;
    const qzsSubmeshInfo& info = mesh->GetSubMeshesInfo()[hit.submesh];
    if (info.declaration != 0)
        return TEXTURE_PICK::kNothing;

    const qztArray<qzsPoint3f>& positions = mesh->GetVertices();
    const qzsPoint3f corners[3] = {positions[hit.corners[0]], positions[hit.corners[1]], positions[hit.corners[2]]};
    if (debug)
        DrawTriangle(corners, world);
    qzsPoint2f pairs[3];
    const qztArray<uint8_t>& datas = mesh->GetDatas();
    for (int k = 0; k < 3; ++k) {
        const int64_t at = int64_t(info.dataOffset) + kPairBytes * hit.local[k];
        if (at + kPairBytes > int64_t(mesh->GetDataSize()))
            return TEXTURE_PICK::kNothing;
        std::memcpy(&pairs[k], datas.data() + at, kPairBytes);
    }
    if (!TriangleTextureCoordinates(corners, pairs, hit.normal, hit.point, out.uv))
        return TEXTURE_PICK::kNothing;
    out.point = hit.point * world;
    return TEXTURE_PICK::kFound;
}

// The level's `_GetUV` row picks through its scene (LEVEL_SCENE).
TEXTURE_PICK SCENE::PickTexture(qzcNode* node, const qzsPoint3f& origin, const qzsPoint3f& direction,
                                bool couldBeHidden, PICK_OCCLUDERS occluders, TEXTURE_PICK_HIT& out)
{
    return PickTexturePoint(*this, node, origin, direction, couldBeHidden, occluders, out);
}
