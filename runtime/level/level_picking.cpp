// LEVEL: the pick through the screen of the editor and the free camera (the
// segment of a window position through the scene's camera 0, swept by a
// sphere through the scene's physics world), rays against the level's
// material zones, and the name of what the world's last query hit.
//
// What always holds: the pick sweep never tests zones; a level without a scene,
// a camera 0 or a physics world picks nothing. Main thread only.
#include <algorithm>

#include "runtime/level/level.h"
#include "runtime/level/level_scene.h"
#include "runtime/navigation/level_items.h"
#include "runtime/physics/physic.h"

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
