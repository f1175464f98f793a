// LEVEL: what the level editor asks of the running level through the
// "FOR EDITOR ONLY" rows: the point under a window position (through camera
// 0 into the physics world, or onto a zone's plane), and the drag of a zone
// with the mouse.
//
// What always holds: every answer goes to the editor link as one text, the
// point in "%f %f %f" or "NONE"; a position the scene cannot turn into a
// ray (no camera 0, no viewport under it) answers "NONE" and never moves a
// zone; a drag lasts from the `ZoneMouse` that grabbed a zone to the next
// one that misses, and `MoveZone` keeps the grabbed point at the fraction
// of the screen ray it was grabbed at. Main thread only.
#include <cstdio>

#include "runtime/services/editor/editor_link.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/level/level.h"
#include "runtime/navigation/level_items.h"
#include "runtime/physics/collision_primitives.h"
#include "runtime/level/level_scene.h"

namespace {

const char kMissingZone[] = "!!!!!!!!!!!!!!! Can't find this zone !!!!!!!!!!!!!!!!!!!!!!";

void SendToEditor(const char* text)
{
    EDITOR_LINK* link = EDITOR_LINK::GetExisting();
    if (link)
        link->SendResult(text);
}

// The point, or "NONE" without one.
void SendPoint(const qzsPoint3f* point)
{
    if (!point) {
        SendToEditor("NONE");
        return;
    }
    char text[160];
    std::snprintf(text, sizeof text, "%f %f %f", double(point->x), double(point->y), double(point->z));
    SendToEditor(text);
}

} // namespace

void LEVEL::SendPickedPointToEditor(float x, float y) const { SendPickedSphereToEditor(x, y, 1.0f); }

void LEVEL::SendPickedSphereToEditor(float x, float y, float radius) const
{
    qzsPoint3f point;
    SendPoint(PickSphere(x, y, radius, point) ? &point : nullptr);
}

void LEVEL::GetPointFromPoint(float x, float y, const qzsPoint3f& point) const
{
    qzsPoint3f start, end;
    if (!PickSegment(x, y, start, end)) {
        SendPoint(nullptr);
        return;
    }
    const qzsPoint3f segment = end - start;
    const float length = segment.norm();
    // A camera whose near and far planes coincide has no direction: its
    // start is the only point of the segment.
    const qzsPoint3f answer = length > 0.0f ? start + segment * ((point - start).norm() / length) : start;
    SendPoint(&answer);
}

bool LEVEL::SendZonePointToEditor(const STRING& name, float x, float y) const
{
    const ZONE* zone = FindZone(name);
    if (!zone)
        return false;
    qzsPlane plane;
    if (!zone->GetPlane(plane)) {
        SendPickedPointToEditor(x, y);
        return true;
    }
    qzsPoint3f origin, direction;
    float t = 0.0f;
    if (scene && scene->ScreenPointToRay(x, y, origin, direction) &&
        IntersectSegmentPlaneFront(origin, direction, plane, t)) {
        const qzsPoint3f point = origin + direction * t;
        if (zone->FindInsertIndex(point) != -1) {
            SendPoint(&point);
            return true;
        }
    }
    SendPoint(nullptr);
    return true;
}

bool LEVEL::ZoneMouse(const STRING& name, float x, float y)
{
    dragging = false;
    const ZONE* zone = FindZone(name);
    if (!zone) {
        DebugPrint(kMissingZone);
        return false;
    }
    qzsPoint3f origin, direction;
    float t = 1.0f;
    if (zone->points.size() < 3 || !scene || !scene->ScreenPointToRay(x, y, origin, direction) ||
        !zone->IntersectSegment(origin, direction, t))
        return true;
    dragging = true;
    dragPoint = origin + direction * t;
    dragDistance = t;
    return true;
}

bool LEVEL::MoveZone(const STRING& name, float x, float y)
{
    ZONE* zone = FindZone(name);
    if (!zone) {
        DebugPrint(kMissingZone);
        return false;
    }
    qzsPoint3f origin, direction;
    if (!dragging || !scene || !scene->ScreenPointToRay(x, y, origin, direction))
        return true;
    const qzsPoint3f point = origin + direction * dragDistance;
    zone->Translate(point - dragPoint);
    dragPoint = point;
    return true;
}
