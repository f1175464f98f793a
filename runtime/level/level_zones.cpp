// The level's zones: the lookup by name with the letters a to z folded,
// creation and deletion, the edits the "Level" natives make by name, the
// free camera over a zone and the collection of the bodies standing in
// zones for the zone events (see level.h).
//
// What always holds:
// - `zonesByName` holds the zones sorted by CompareNamesNoCase whenever it
//   is not stale and as long as the zone list; zones appended by NewZone
//   since the last sort are in `zonesNamedSince` by their folded names,
//   so a burst of NewZone calls sorts nothing; the first lookup after any
//   change sorts the copy again (once per burst);
// - deletion compares names exactly, every other zone operation goes
//   through FindZone;
// - a zone leaves the path finder, the physics world and the displayable
//   registry before it leaves the list.
// Main thread only.
#include <algorithm>

#include "runtime/base/text/string16.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/level/level.h"
#include "runtime/navigation/level_items.h"
#include "runtime/navigation/path_finding.h"
#include "runtime/physics/physic.h"
#include "runtime/level/level_scene.h"

namespace {

constexpr const char* kNoZone = "!!!!!!!!!!!!!!! Can't find this zone !!!!!!!!!!!!!!!!!!!!!!";
// How far above an item the free camera is put, and its angles.
constexpr float kCameraRise = 100.0f;
constexpr float kQuarterTurn = 1.5707964f;

char16_t Fold(char16_t unit) { return unit >= u'a' && unit <= u'z' ? char16_t(unit - (u'a' - u'A')) : unit; }

std::u16string Folded(const STRING& name)
{
    std::u16string key(name.GetUnits(), name.GetLength());
    for (char16_t& unit : key)
        unit = Fold(unit);
    return key;
}

// The binary search of the sorted copy (the first of equal names is not
// sought: which of two case variants is found is not defined).
ZONE* SearchSorted(const std::vector<ZONE*>& sorted, const STRING& name)
{
    const int32_t count = int32_t(sorted.size());
    int32_t low = 0, high = count;
    while (low <= high && low < count) {
        const int32_t middle = (low + high) / 2;
        const int order = LEVEL::CompareNamesNoCase(name, sorted[size_t(middle)]->name);
        if (order < 0)
            high = middle - 1;
        else if (order > 0)
            low = middle + 1;
        else
            return sorted[size_t(middle)];
    }
    return nullptr;
}

} // namespace

int LEVEL::CompareNamesNoCase(const STRING& a, const STRING& b)
{
    const uint32_t n = std::min(a.GetLength(), b.GetLength());
    const char16_t* x = a.GetUnits();
    const char16_t* y = b.GetUnits();
    for (uint32_t i = 0; i < n; ++i) {
        const char16_t p = Fold(x[i]), q = Fold(y[i]);
        if (p != q)
            return p < q ? -1 : 1;
    }
    if (a.GetLength() == b.GetLength())
        return 0;
    return a.GetLength() < b.GetLength() ? -1 : 1;
}

ZONE* LEVEL::FindZone(const STRING& name) const
{
    if (zones.empty()) {
        zonesByName.clear();
        zonesNamedSince.clear();
        zonesByNameStale = false;
        return nullptr;
    }
    // A list changed behind the level's back shows in its length.
    if (zonesByNameStale || zonesByName.size() != zones.size()) {
        zonesByName = zones;
        std::sort(zonesByName.begin(), zonesByName.end(),
                  [](const ZONE* a, const ZONE* b) { return CompareNamesNoCase(a->name, b->name) < 0; });
        zonesNamedSince.clear();
        zonesByNameStale = false;
    }
    return SearchSorted(zonesByName, name);
}

void LEVEL::NewZone(const STRING& name)
{
    // Without a sort while only NewZone has appended since the last one.
    const bool sortedSoFar =
        !zonesByNameStale && zonesByName.size() + zonesNamedSince.size() == zones.size();
    const bool taken = sortedSoFar ? SearchSorted(zonesByName, name) || zonesNamedSince.count(Folded(name))
                                   : FindZone(name) != nullptr;
    if (taken) {
        DebugPrintString(name);
        DebugPrint(" warning : zone already exist !!!\n");
        return;
    }
    auto* zone = static_cast<ZONE*>(ZONE::Create());
    if (!zone)
        return;
    zone->name = name;
    zone->SetScene(scene);
    RegisterDisplayable(zone);
    AssignZoneHitId(zone);
    zones.push_back(zone);
    if (zonesByName.size() + zonesNamedSince.size() + 1 == zones.size() && !zonesByNameStale)
        zonesNamedSince.insert(Folded(name));
    else
        ZonesChanged();
}

bool LEVEL::DeleteZone(const STRING& name)
{
    const auto at = std::find_if(zones.begin(), zones.end(), [&](const ZONE* zone) { return zone->name.Equals(name); });
    if (at == zones.end()) {
        DebugPrint(kNoZone);
        return false;
    }
    ZONE* zone = *at;
    const int32_t index = int32_t(at - zones.begin());
    if (pathFinder)
        pathFinder->RemoveZone(zone);
    zone->LeaveWorld();
    if (PHYSIC* physic = scene ? scene->GetPhysic() : nullptr)
        physic->RemoveZone(zone);
    zone->LeaveHierarchy();
    UnregisterDisplayable(zone);
    zones.erase(at);
    ZonesChanged();
    // The zone update goes on with the zone after the one it runs.
    if (index < currentZone)
        --currentZone;
    else if (index == currentZone) {
        --currentZone;
        currentZoneGone = true;
    }
    return true;
}

namespace {

// The zone of the name, or null after the message.
ZONE* ZoneOrMessage(const LEVEL& level, const STRING& name)
{
    ZONE* zone = level.FindZone(name);
    if (!zone)
        DebugPrint(kNoZone);
    return zone;
}

} // namespace

bool LEVEL::AddZonePoint(const STRING& name, const qzsPoint3f& point)
{
    ZONE* zone = ZoneOrMessage(*this, name);
    if (zone)
        zone->AddPoint(point);  // a point the polygon refuses is dropped
    return zone != nullptr;
}

bool LEVEL::RemoveZonePoint(const STRING& name, const qzsPoint3f& point)
{
    ZONE* zone = ZoneOrMessage(*this, name);
    if (zone)
        zone->RemovePoint(point);
    return zone != nullptr;
}

bool LEVEL::SetZoneDepth(const STRING& name, float depth)
{
    ZONE* zone = ZoneOrMessage(*this, name);
    if (zone)
        zone->SetDepth(depth);
    return zone != nullptr;
}

bool LEVEL::SendZoneToEditor(const STRING& name)
{
    ZONE* zone = ZoneOrMessage(*this, name);
    if (zone)
        zone->PrintPoints();
    return zone != nullptr;
}

bool LEVEL::RotateZone(const STRING& name, float yaw, float pitch)
{
    ZONE* zone = ZoneOrMessage(*this, name);
    qzsPoint3f centre;
    if (zone && zone->GetCentre(centre))
        zone->Rotate(centre, yaw, pitch);
    return zone != nullptr;
}

bool LEVEL::SetZoneActive(const STRING& name, bool on)
{
    ZONE* zone = ZoneOrMessage(*this, name);
    if (zone) {
        zone->active = on ? 1 : 0;
        zone->displayDirty = 1;
    }
    return zone != nullptr;
}

bool LEVEL::SetZoneCollideAllFaces(const STRING& name, bool allFaces, bool flip)
{
    ZONE* zone = ZoneOrMessage(*this, name);
    if (zone)
        zone->SetCollideAllFaces(allFaces, flip);
    return zone != nullptr;
}

bool LEVEL::CameraOnZone(const STRING& name, bool side)
{
    ZONE* zone = ZoneOrMessage(*this, name);
    if (!zone)
        return false;
    qzsPoint3f centre;
    if (!zone->GetCentre(centre))
        return true;  // no points: nothing to look at
    if (!side) {
        LookDownOn(centre);
        return true;
    }
    qzsPlane plane;
    qzsPoint3f target(centre.x, centre.y + kCameraRise, centre.z);
    if (zone->GetPlane(plane))
        target += plane.normal * (zone->depth * 0.5f);
    freeCamera.SetTarget(target);
    freeCamera.SetAngles(kQuarterTurn, kQuarterTurn, kQuarterTurn);
    return true;
}

void LEVEL::LookDownOn(const qzsPoint3f& point)
{
    freeCamera.SetTarget(qzsPoint3f(point.x, point.y, point.z + kCameraRise));
    freeCamera.SetAngles(kQuarterTurn, 0.0f, kQuarterTurn);
}

void LEVEL::CollectZoneEntities(PHYSIC_OBJECT* body)
{
    if (!body || !body->user)
        return;
    auto* owner = static_cast<SCRIPTABLE*>(body->user);
    qzsPoint3f centre;
    body->GetWorldCentre(&centre);
    const float height = body->GetHeight();
    // Upwards by one height from half a height below the centre.
    const qzsPoint3f origin(centre.x, centre.y, centre.z - 0.5f * height);
    const qzsPoint3f delta(0.0f, 0.0f, height);
    for (ZONE* zone : zones) {
        float t = 1.0f;
        if (zone->active && zone->IntersectSegment(origin, delta, t))
            zone->MarkInside(owner);
    }
}
