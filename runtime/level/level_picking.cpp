// LEVEL: the pick through the screen of the editor and the free camera (the
// segment of a window position through the scene's camera 0, swept by a
// sphere through the scene's physics world), rays against the level's
// material zones, and the name of what the world's last query hit. Then
// picking on a mesh (mesh_pick.h).
//
// What always holds: the pick sweep never tests zones; a level without a scene,
// a camera 0 or a physics world picks nothing; the triangle search compares
// times along the segment it is given, in whatever space the caller put it.
// Main thread only.
#include <algorithm>

#include "runtime/level/level.h"
#include "runtime/level/level_scene.h"
#include "runtime/level/mesh_pick.h"
#include "runtime/navigation/level_items.h"
#include "runtime/physics/collision_primitives.h"
#include "runtime/physics/physic.h"
#include "runtime/services/values/value_classes.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"

bool LEVEL::PickSegment(float x, float y, qzsPoint3f& start, qzsPoint3f& end) const
{
    return scene && scene->CameraPickSegment(x, y, start, end);
}

bool LEVEL::SweepPick(const qzsPoint3f& start, const qzsPoint3f& delta, float radius, float& distance) const
{
    PHYSIC* physic = scene ? scene->GetPhysic() : nullptr;
    if (!physic)
        return false;
    const float sphere[4] = {start.x, start.y, start.z, radius};
    distance = 1000000.0f;
    return physic->SweepSphere(sphere, &delta, &distance, false);
}

bool LEVEL::PickPoint(float x, float y, qzsPoint3f& point) const { return PickSphere(x, y, 1.0f, point); }

bool LEVEL::PickSphere(float x, float y, float radius, qzsPoint3f& point) const
{
    qzsPoint3f start, end;
    if (!PickSegment(x, y, start, end))
        return false;
    const qzsPoint3f delta = end - start;
    float distance;
    if (!SweepPick(start, delta, radius, distance))
        return false;
    qzsPoint3f unit = delta;
    unit.normalize();
    point = start + unit * distance;
    return true;
}

ZONE* LEVEL::RayCastZones(const qzsPoint3f& origin, const qzsPoint3f& delta, float& distance) const
{
    ZONE* nearest = nullptr;
    float best = 1.1f;
    for (ZONE* zone : zones) {
        if (!zone->material)
            continue;
        float t = 1.0f;
        if (zone->IntersectSegment(origin, delta, t) && t < best) {
            best = t;
            nearest = zone;
        }
    }
    if (nearest)
        distance = delta.norm() * best;
    return nearest;
}

void LEVEL::GetLastHitName(SCRIPT_VALUE& out) const
{
    out.Clear();
    PHYSIC* physic = scene ? scene->GetPhysic() : nullptr;
    if (physic && physic->lastHitId >= 0 && (uint32_t(physic->lastHitId) & kZoneHitBit)) {
        // A zone deleted since answers nil.
        if (ZONE* zone = FindZoneByHitId(uint32_t(physic->lastHitId)))
            out.AssignCopy(zone->userData);
        else
            out.Reset(TYPE_NIL);
        return;
    }
    if (qzcMaterial* material = LastHitMaterial()) {
        out.Reset(TYPE_STRING);
        out.GetString()->AppendUtf8(material->GetName());
        return;
    }
    out.SetBoolean(0);
}

qzcMaterial* LEVEL::LastHitMaterial() const
{
    PHYSIC* physic = scene ? scene->GetPhysic() : nullptr;
    if (!physic || physic->lastHitStaticMesh < 0 || physic->lastHitStaticMesh >= staticNodes.size())
        return nullptr;
    qzcNode* node = staticNodes[physic->lastHitStaticMesh];
    if (!node || !qzIsKindOf(node->Class(), qzCLASS_Object))
        return nullptr;
    const auto& materials = static_cast<qzcObject*>(node)->GetMaterials();
    return physic->lastHitId >= 0 && physic->lastHitId < materials.size() ? materials[physic->lastHitId] : nullptr;
}

// ---- picking on a mesh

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
