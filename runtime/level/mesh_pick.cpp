// Picking on a mesh (mesh_pick.h): the triangle search, the `_GetUV` rows'
// ray and their answer. The triangle search compares times along the
// segment it is given, in whatever space the caller put it.
#include "runtime/level/mesh_pick.h"

#include <algorithm>

#include "runtime/level/level_scene.h"
#include "runtime/physics/collision_primitives.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"
#include "runtime/services/values/value_classes.h"

namespace {

constexpr int64_t kPositionBytes = 12;

// A first look without a square root: where the segment's line crosses
// the triangle's plane, in the triangle's barycentric coordinates and as a
// fraction of the segment (Moller-Trumbore). A triangle whose crossing lies
// clearly outside it, or clearly off the part of the segment still open,
// goes no further; the exact tests of the search decide the rest, so the
// margin only has to exceed the rounding of either computation.
bool MayCross(const qzsPoint3f& a, const qzsPoint3f& b, const qzsPoint3f& c, const qzsPoint3f& origin,
              const qzsPoint3f& direction, float best)
{
    constexpr float kMargin = 1e-3f;
    const qzsPoint3f e1 = b - a, e2 = c - a;
    const qzsPoint3f p = direction ^ e2;
    const float det = e1 * p;
    if (det == 0.0f)
        return true;
    const float inverse = 1.0f / det;
    const qzsPoint3f s = origin - a;
    const float u = (s * p) * inverse;
    if (u < -kMargin || u > 1.0f + kMargin)
        return false;
    const qzsPoint3f q = s ^ e1;
    const float v = (direction * q) * inverse;
    if (v < -kMargin || u + v > 1.0f + kMargin)
        return false;
    const float t = (e2 * q) * inverse;
    return t >= -kMargin && t <= best + kMargin;
}

} // namespace

bool FindMeshTriangle(qzcMeshStream& mesh, const qzsPoint3f& origin, const qzsPoint3f& direction,
                      MESH_TRIANGLE_HIT& hit)
{
    bool found = false;
    const qztArray<qzsPoint3f>& positions = mesh.GetVertices();
    const qztArray<uint16_t>& indices = mesh.GetIndices();
    const int64_t vertexCount = mesh.GetVertexCount();
    const int64_t indexCount = mesh.GetIndexCount();
    const qztArray<qzsSubmeshInfo>& submeshes = mesh.GetSubMeshesInfo();
    for (int32_t s = 0; s < mesh.GetSubmeshCount(); ++s) {
        const qzsSubmeshInfo& info = submeshes[s];
        const int64_t base = info.vertexOffset / kPositionBytes;
        if (int64_t(info.firstIndex) + 3 * int64_t(info.triangleCount) > indexCount)
            continue;
        for (uint32_t k = 0; k < info.triangleCount; ++k) {
            const int64_t first = int64_t(info.firstIndex) + 3 * int64_t(k);
            const uint16_t local[3] = {indices[first], indices[first + 1], indices[first + 2]};
            const int64_t a = base + local[0], b = base + local[1], c = base + local[2];
            if (a >= vertexCount || b >= vertexCount || c >= vertexCount ||
                !MayCross(positions[a], positions[b], positions[c], origin, direction, hit.t))
                continue;
            COLLISION_TRIANGLE triangle;
            triangle.Set(positions[a], positions[b], positions[c]);
            qzsPlane plane;
            plane.create(triangle.corners[0], triangle.normal);
            float t;
            if (!IntersectSegmentPlaneFront(origin, direction, plane, t) || !(t < hit.t))
                continue;
            const qzsPoint3f point = origin + direction * t;
            if (!PointInTriangle(triangle, point))
                continue;
            hit.t = t;
            hit.submesh = s;
            hit.corners[0] = a, hit.corners[1] = b, hit.corners[2] = c;
            std::copy(local, local + 3, hit.local);
            hit.point = point;
            hit.normal = triangle.normal;
            found = true;
        }
    }
    return found;
}

bool TexturePickRay(const LEVEL_SCENE& scene, float x, float y, qzsPoint3f& origin, qzsPoint3f& direction)
{
    if (!(x >= 0.0f && x < 1.0f && y >= 0.0f && y < 1.0f))
        return false;
    return scene.ScreenPointToRay(x, y, origin, direction);
}

bool AnswerTexturePick(VM_THREAD* thread, TEXTURE_PICK answer, const TEXTURE_PICK_HIT& hit)
{
    thread->result.Clear();
    POINT_3* point = nullptr;
    if (answer == TEXTURE_PICK::kFound && !(point = POINT_3::New(hit.point)))
        return false;
    // Nothing allocates in the arena from here on.
    thread->result.Reset(TYPE_LIST);
    LIST& list = *thread->result.GetList();
    SCRIPT_VALUE item;
    item.SetBoolean(answer != TEXTURE_PICK::kNothing ? 1 : 0);
    list.AddLast(item);
    if (!point)
        return true;
    const float numbers[2] = {hit.uv.x, hit.uv.y};
    for (float number : numbers) {
        item.Clear();
        item.SetFloat(number);
        list.AddLast(item);
    }
    item.Clear();
    item.SetObject(point);
    list.AddLast(item);
    return true;
}
