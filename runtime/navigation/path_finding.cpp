// The path finder's lifetime, its zones, doors and child zones, its
// parameters, its collector walks and its developer display (see
// path_finding.h), and the small geometry helpers the search and the
// smoothing share.
#include "runtime/navigation/path_finding.h"

#include <cmath>
#include <new>

#include "runtime/services/nodes/debug_draw.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/navigation/level_item_classes.h"
#include "runtime/navigation/item_arguments.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/memory/relocation_table.h"

namespace {

// Degrees to radians as the heading takes them.
constexpr float kDegreeToRadian = 0.0174532924f;

// The F11 display of the finder's zones, program-wide.
bool g_showZones = false;
// Set while the key stays down, so one long press flips `g_showZones` once instead of at every
// call of DrawDebug.
bool g_keyHeld = false;

void DeleteDoors(ZONE* zone)
{
    // The list owns its records, so they are deleted before the pointers are cleared. Doors in
    // other zones that lead into this one are left alone; RemoveZone looks for those itself.
    for (int32_t i = 0; i < zone->doors.size(); ++i)
        delete zone->doors[i];
    zone->doors.clear();
}

// The display follows the zone's `Open` through its own hidden flag.
void RefreshDisplay(ZONE* zone) { zone->SetHidden(zone->hidden != 0); }

} // namespace

PATH_FINDING::PATH_FINDING()
{
    // A failed allocation leaves null instead of throwing, and Create then refuses the finder.
    startDoor = new (std::nothrow) DOOR();
    goalDoor = new (std::nothrow) DOOR();
}

PATH_FINDING::~PATH_FINDING()
{
    delete startDoor;
    delete goalDoor;
    ClearRoute();
    doorFaces.Free();
    // Only the list of zones is freed: the zones live in the script arena, and each deletes its
    // own doors with itself.
    zones.free();
}

NATIVE_OBJECT* PATH_FINDING::Create()
{
    auto* finder = NewInArena<PATH_FINDING>();
    // A finder without its two end doors cannot answer a request.
    if (finder && (!finder->startDoor || !finder->goalDoor))
        return nullptr;
    return finder;
}

void PATH_FINDING::RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) { natives.push_back(&PathFindingDescriptor()); }

CLASS_REGISTRATION* PATH_FINDING::GetClassRegistration() const { return &PathFindingRegistration; }

void PATH_FINDING::Mark()
{
    if (!MarkSelf())
        return;
    for (int32_t i = 0; i < zones.size(); ++i)
        zones[i]->Mark();
    for (ZONE* zone : {startZone, goalZone})
        if (zone)
            zone->Mark();
    // The route's doors can name zones of their own, so both ends are marked besides the record's
    // zone. Every record must hold a door, as it is read without a test.
    for (const SEARCH_RECORD& record : route) {
        for (ZONE* zone : {record.zone, record.door->owner, record.door->target})
            if (zone)
                zone->Mark();
    }
}

void PATH_FINDING::Relocate(const RELOCATION_TABLE& table)
{
    NATIVE_OBJECT::Relocate(table);
    for (int32_t i = 0; i < zones.size(); ++i)
        zones[i] = table.Rebase(zones[i]);
    startZone = table.Rebase(startZone);
    goalZone = table.Rebase(goalZone);
    // These doors belong to the route and are in no zone's list, so their zone pointers have to be
    // rebased here after a collection.
    for (SEARCH_RECORD& record : route) {
        record.zone = table.Rebase(record.zone);
        record.door->owner = table.Rebase(record.door->owner);
        record.door->target = table.Rebase(record.door->target);
    }
}

void PATH_FINDING::DropProcess(PROCESS_ID* process)
{
    NATIVE_OBJECT::DropProcess(process);
    for (int32_t i = 0; i < zones.size(); ++i)
        zones[i]->DropProcess(process);
    // A start or goal zone that is also listed gets the call twice.
    for (ZONE* zone : {startZone, goalZone})
        if (zone)
            zone->DropProcess(process);
}

void PATH_FINDING::Clear()
{
    open.clear();
    closed.clear();
    ClearRoute();
    // Has to run before `zones` is emptied, since it finds the doors through that list.
    ClearZoneLinks();
    doorFaces.faces.clear();
    zones.clear();
}

void PATH_FINDING::ClearZoneLinks()
{
    for (int32_t i = 0; i < zones.size(); ++i)
        DeleteDoors(zones[i]);
}

void PATH_FINDING::ClearRoute()
{
    // The route owns its doors. A record must never share a door with a zone's list or with
    // `startDoor` and `goalDoor`, or it would be deleted twice.
    for (SEARCH_RECORD& record : route)
        delete record.door;
    route.clear();
    routeLength = 0.0f;
}

void PATH_FINDING::AddZone(ZONE* zone)
{
    // The name test begins with the third zone: the first two are taken whatever their names, and
    // after that a zone whose name is already listed is dropped silently.
    if (zones.size() >= 2)
        for (int32_t i = 0; i < zones.size(); ++i)
            if (zones[i]->name.Equals(zone->name))
                return;
    zones.add(zone);
}

void PATH_FINDING::RemoveZone(ZONE* zone)
{
    // The child zones are only unlinked, not deleted. `zone` must still be alive here, as its
    // lists are emptied and its pointer is compared below.
    zone->childZones.clear();
    DeleteDoors(zone);
    // The doors into it go too: none may name a zone the finder left.
    for (int32_t i = 0; i < zones.size(); ++i) {
        qztArray<DOOR*>& doors = zones[i]->doors;
        // `k` advances only past a door that stays, because removal brings another door into slot
        // k. With doors 0 and 1 both leading to the zone, both are removed at k = 0.
        for (int32_t k = 0; k < doors.size();) {
            if (doors[k]->target == zone || doors[k]->owner == zone) {
                delete doors[k];
                doors.removeAt(k);
            } else {
                ++k;
            }
        }
    }
    zones.remove(zone);
    // The route may cross the removed zone, so it is dropped whole.
    ClearRoute();
    if (startZone == zone)
        startZone = nullptr;
    if (goalZone == zone)
        goalZone = nullptr;
}

void PATH_FINDING::AddChildZone(ZONE* zone, ZONE* child)
{
    if (!child)
        return;
    // The parent is looked up by name, not by pointer, and the last match wins. Without a match
    // the child is not added.
    ZONE* found = nullptr;
    for (int32_t i = 0; i < zones.size(); ++i)
        if (zones[i]->name.Equals(zone->name))
            found = zones[i];
    if (found)
        found->childZones.add(child);
}

template <class ACTION>
void PATH_FINDING::ForEachNamed(const STRING& name, ACTION action)
{
    // A finder of fewer than two zones opens and closes nothing.
    if (zones.size() < 2)
        return;
    for (int32_t i = 0; i < zones.size(); ++i)
        if (zones[i]->name.Equals(name))
            action(zones[i]);
}

void PATH_FINDING::SetZoneOpen(const STRING& name, bool value)
{
    ForEachNamed(name, [&](ZONE* zone) {
        zone->open = value;
        RefreshDisplay(zone);
        // Only the doors leaving the zone follow; doors of its neighbours that lead into it keep
        // their own flag.
        for (int32_t k = 0; k < zone->doors.size(); ++k)
            zone->doors[k]->open = value;
    });
}

void PATH_FINDING::SetDoorsOpen(const STRING& name, const STRING& target, bool value)
{
    ForEachNamed(name, [&](ZONE* zone) {
        // The zone's own flag is set even when none of its doors leads to `target`. The doors back
        // from `target` are not touched.
        zone->open = value;
        RefreshDisplay(zone);
        for (int32_t k = 0; k < zone->doors.size(); ++k) {
            DOOR* door = zone->doors[k];
            if (door->target && door->target->name.Equals(target))
                door->open = value;
        }
    });
}

void PATH_FINDING::SetChildZoneOpen(const STRING& name, const STRING& child, bool value)
{
    ForEachNamed(name, [&](ZONE* zone) {
        for (int32_t k = 0; k < zone->childZones.size(); ++k)
            if (zone->childZones[k]->name.Equals(child)) {
                // Only the child's flag changes; the parent and its doors keep theirs.
                zone->childZones[k]->open = value;
                RefreshDisplay(zone->childZones[k]);
            }
    });
}

ZONE* PATH_FINDING::FindZoneAt(const qzsPoint3f& point) const
{
    ZONE* found = nullptr;
    // No early exit: where zones overlap, the last one listed wins. Closed zones count too.
    for (int32_t i = 0; i < zones.size(); ++i)
        if (zones[i]->IsInside(point))
            found = zones[i];
    return found;
}

void PATH_FINDING::SetHeading(float degrees, float a, float b)
{
    heading = HeadingToDirection(degrees);
    headingA = a;
    headingB = b;
}

const FACE* PATH_FINDING::FaceOf(const DOOR& door) const
{
    // A door can keep its index after the faces were emptied, so the range is tested as well as
    // the flag. The pointer holds only until `doorFaces` changes.
    if (!door.hasFace || door.faceIndex < 0 || size_t(door.faceIndex) >= doorFaces.faces.size())
        return nullptr;
    return &doorFaces.faces[size_t(door.faceIndex)];
}

void PATH_FINDING::DrawDebug()
{
    if (!IsDebugKeyDown()) {
        g_keyHeld = false;
        return;
    }
    if (!g_keyHeld) {
        g_showZones = !g_showZones;
        for (int32_t i = 0; i < zones.size(); ++i) {
            ZONE* zone = zones[i];
            // A closed zone stays hidden even when the display is switched on, and a child shows
            // only if its parent is shown and it is open itself.
            zone->SetHidden(!(g_showZones && zone->open));
            for (int32_t k = 0; k < zone->childZones.size(); ++k) {
                ZONE* child = zone->childZones[k];
                child->SetHidden(zone->hidden ? true : !child->open);
            }
        }
    }
    g_keyHeld = true;
    // The door faces are drawn at every call while the key is down, whichever way the zones were
    // toggled.
    for (const FACE& face : doorFaces.faces)
        DebugDrawPolyline(face.points.data(), int32_t(face.points.size()));
}

// ---- helpers

qzsPoint3f HeadingToDirection(float degrees)
{
    const float angle = degrees * kDegreeToRadian;
    // 0 degrees gives (0, 1, 0) and 90 degrees gives (-1, 0, 0): the angle turns counterclockwise
    // from +y.
    return qzsPoint3f(-std::sin(angle), std::cos(angle), 0.0f);
}

bool IsInBox(const qzsPoint3f& point, const qzsPoint3f& centre, float m)
{
    // The bounds are strict: with the centre at 0 and m = 10, 9.9 is inside and 10 is not.
    for (int axis = 0; axis < 3; ++axis)
        if (!(centre[axis] - m < point[axis] && point[axis] < centre[axis] + m))
            return false;
    return true;
}

bool FaceCentroid(const FACE& face, qzsPoint3f& out)
{
    if (face.points.empty())
        return false;
    // The plain average of the corners, not weighted by area.
    qzsPoint3f sum(0.0f, 0.0f, 0.0f);
    for (const qzsPoint3f& p : face.points)
        sum += p;
    out = sum / float(face.points.size());
    return true;
}

namespace {

// The edge lines of the face measured from q; `better` picks the winner.
template <class BETTER>
float EdgeLine(const FACE& face, const qzsPoint3f& q, float start, qzsPoint3f& toEdge, BETTER better)
{
    const size_t n = face.points.size();
    float best = start;
    for (size_t i = 0; i < n; ++i) {
        const qzsPoint3f& a = face.points[i];
        const qzsPoint3f& b = face.points[(i + 1) % n];
        qzsPoint3f u = a - b;
        const float length = u.norm();
        // Coinciding corners give no direction and would divide by zero.
        if (length == 0.0f)
            continue;
        u = u / length;
        const qzsPoint3f w = b - q;
        // `s` is not clamped to the edge, so the foot may lie beyond its ends. With a = (10, 0,
        // 0), b = (0, 0, 0) and q = (3, 4, 0): w = (-3, -4, 0), s = -3, the distance is sqrt(25 -
        // 9) = 4, the foot (3, 0, 0) and `toEdge` (0, -4, 0).
        const float s = w * u;
        // Rounding can take the difference slightly below zero when q lies on the line; the clamp
        // keeps the root a number.
        const float distance = std::sqrt(std::fmax(w.norm2() - s * s, 0.0f));
        if (better(distance, best)) {
            best = distance;
            toEdge = (b - u * s) - q;
        }
    }
    return best;
}

} // namespace

float NearestEdgeLine(const FACE& face, const qzsPoint3f& q, qzsPoint3f& toEdge)
{
    // `toEdge` keeps the value q when no line is nearer than kFar; otherwise it becomes the offset
    // from q to the foot on the line.
    toEdge = q;
    return EdgeLine(face, q, PATH_FINDING::kFar, toEdge, [](float d, float best) { return d < best; });
}

float FarthestEdgeLine(const FACE& face, const qzsPoint3f& q, qzsPoint3f& toEdge)
{
    toEdge = q;
    return EdgeLine(face, q, 0.0f, toEdge, [](float d, float best) { return d > best; });
}

qzsPoint3f BendDirection(const qzsPoint3f& a, const qzsPoint3f& b, const qzsPoint3f& c, float weight)
{
    qzsPoint3f u = b - a, v = c - a;
    if (u.norm() > 0.0f)
        u = u / u.norm();
    if (v.norm() > 0.0f)
        v = v / v.norm();
    // A weight of 0 lets the bend set the strength: full up to a right angle between u and v, then
    // fading to nothing as the corner straightens. With u * v = -0.5 the sum has length 1 and the
    // factor is 0.5.
    if (weight == 0.0f)
        return (u + v) * std::fmin(std::fmax(1.0f + u * v, 0.0f), 1.0f);
    return (u + v) * weight;
}

bool KeepInsideZone(const ZONE& zone, std::vector<qzsPoint3f>& detour)
{
    if (detour.size() < 3)
        return true;
    // Only the inner points are tested, not the two ends or the stretches between points. At the
    // first one outside, it and everything after it go, the end included: of 5 points with index 2
    // outside, 0 and 1 remain.
    for (size_t i = 1; i + 1 < detour.size(); ++i)
        if (!zone.IsInside(detour[i])) {
            detour.resize(i);
            return false;
        }
    return true;
}

float RouteLength(const std::vector<SEARCH_RECORD>& route)
{
    float length = 0.0f;
    // Measured from door point to door point, so a route of fewer than two records has length 0.
    for (size_t i = 1; i < route.size(); ++i)
        length += (route[i].door->point - route[i - 1].door->point).norm();
    return length;
}
