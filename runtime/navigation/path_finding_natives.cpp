// The "PathFinding" native rows (see path_finding_natives.h).
#include "runtime/navigation/path_finding_natives.h"

#include <vector>

#include "runtime/services/nodes/geometry_helpers.h"
#include "runtime/base/text/string16.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/navigation/item_arguments.h"
#include "runtime/navigation/navigation_scene.h"
#include "runtime/navigation/path_character.h"
#include "runtime/navigation/path_finding.h"
#include "runtime/navigation/path_finding_level.h"
#include "runtime/physics/physic.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"

namespace path_finding_natives {

namespace {

constexpr const char* kNoZone = " : Zone doesn't exist\n";
constexpr const char* kBadPoint = "!!!!!!!!! Bad qzsPoint3f !!!!!!!!!!!";

PATH_FINDING* PathFindingOf(NATIVE_OBJECT* self) { return static_cast<PATH_FINDING*>(self); }

// A row that clears its result leaves nil.
void ClearToNil(VM_THREAD* thread)
{
    thread->result.Clear();
    thread->result.SetObject(nullptr);
}

bool IsText(const SCRIPT_VALUE& value) { return value.type == TYPE_STRING && value.GetString(); }

// The level's zone named by the argument; without it, the name and the
// message.
ZONE* LevelZone(PATH_FINDING* finder, const STRING& name, const char* before = nullptr)
{
    ZONE* zone = finder->level ? finder->level->FindZone(name) : nullptr;
    if (!zone) {
        if (before)
            DebugPrint(before);
        DebugPrintString(name);
        DebugPrint(kNoZone);
    }
    return zone;
}

bool Point(const SCRIPT_VALUE& value, qzsPoint3f& out)
{
    float v[3];
    if (!ListToPoint3(value, v, 0))
        return false;
    out = qzsPoint3f(v[0], v[1], v[2]);
    return true;
}

// The point of a zone question; a bad one is said.
bool ZonePoint(const SCRIPT_VALUE& value, qzsPoint3f& out)
{
    if (Point(value, out))
        return true;
    DebugPrint(kBadPoint);
    return false;
}

// A zone row: a string argument, the result cleared, the level's zone.
template <class ACTION>
bool WithLevelZone(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self, ACTION action)
{
    if (!IsText(arguments[0]))
        return false;
    ClearToNil(thread);
    PATH_FINDING* finder = PathFindingOf(self);
    if (!finder->level)
        return false;
    ZONE* zone = LevelZone(finder, *arguments[0].GetString());
    if (!zone)
        return false;
    action(finder, zone);
    return true;
}

// A route request into the level's path of that name.
// The route from start to goal written into the path as its points; the
// result says whether a route was found and the path holds any (without a
// route between the zones the path holds the start alone, and the result
// is false).
bool WriteRoute(PATH_FINDING* finder, PATH* path, VM_THREAD* thread, const qzsPoint3f& start,
                const qzsPoint3f& goal, bool nearest)
{
    // The new points may collect and move the path.
    LOCAL_ROOT root(thread, &path);
    path->ClearPoints();
    std::vector<qzsPoint3f> points;
    const bool found = nearest ? finder->FindPathNearestZone(points, start, goal)
                               : finder->FindPath(points, start, goal);
    for (const qzsPoint3f& p : points) {
        PLACEMENT_POINT* point = PLACEMENT_POINT::Create(p);
        if (!point)
            break;  // the arena is full
        path->AddPoint(point);
    }
    core_natives::SetResultBoolean(thread, found && path->points.size() > 0);
    return true;
}

bool RouteIntoPath(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self, bool nearest)
{
    qzsPoint3f start, goal;
    if (!IsText(arguments[0]) || !Point(arguments[1], start) || !Point(arguments[2], goal))
        return false;
    ClearToNil(thread);
    PATH_FINDING* finder = PathFindingOf(self);
    if (!finder->level)
        return false;
    PATH* path = finder->level->FindPath(*arguments[0].GetString());
    if (!path) {
        DebugPrint("Path doesn't exist\n");
        return false;
    }
    return WriteRoute(finder, path, thread, start, goal, nearest);
}

// A route from a character of the level's scene into the character's own
// path: from its position, or from its centre (raised by half its body's
// height) with the nearest-zone search.
bool RouteIntoCharacterPath(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self, bool nearest)
{
    qzsPoint3f goal;
    if (arguments[0].type != TYPE_PROCESSID || !Point(arguments[1], goal))
        return false;
    if (!nearest && (!arguments[2].IsNumber() || !arguments[3].IsNumber() || !arguments[4].IsNumber()))
        return false;
    PATH_FINDING* finder = PathFindingOf(self);
    if (!nearest)
        finder->SetHeading(arguments[2].AsFloat(), arguments[3].AsFloat(), arguments[4].AsFloat());
    ClearToNil(thread);
    if (!finder->level)
        return false;
    NAVIGATION_SCENE* scene = finder->level->GetNavigationScene();
    PATH_CHARACTER* player = scene ? scene->FindPathCharacter(arguments[0].GetProcessID()) : nullptr;
    if (!player) {
        DebugPrint("Player doesn't exist\n");
        return false;
    }
    PATH* path = player->GetOwnPath();
    if (!path) {
        DebugPrint("Path doesn't exist\n");
        return false;
    }
    qzsPoint3f start;
    player->GetPosition(start);
    if (nearest && player->GetBody())
        start.z += player->GetBody()->GetHeight() * 0.5f;
    return WriteRoute(finder, path, thread, start, goal, nearest);
}

template <class SET>
bool SetNumber(const SCRIPT_VALUE& value, SET set)
{
    if (!value.IsNumber())
        return false;
    set(value.AsFloat());
    return true;
}

bool SetFlag(const SCRIPT_VALUE& value, uint8_t& flag)
{
    if (value.type != TYPE_BOOLEAN)
        return false;
    flag = value.GetBoolean() ? 1 : 0;
    return true;
}

// The two projection modes exclude each other; projection is on while
// either is.
bool SetProjectionMode(const SCRIPT_VALUE& value, uint8_t& mode, uint8_t& other, uint8_t& projection)
{
    if (!SetFlag(value, mode))
        return false;
    if (mode) {
        projection = 1;
        other = 0;
    } else if (!other) {
        projection = 0;
    }
    return true;
}

bool ZoneOpen(SCRIPT_VALUE* arguments, NATIVE_OBJECT* self, bool open)
{
    if (!IsText(arguments[0]))
        return false;
    PathFindingOf(self)->SetZoneOpen(*arguments[0].GetString(), open);
    return true;
}

// A row of two names that opens or closes what they name.
bool PairOpen(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self,
              void (PATH_FINDING::*set)(const STRING&, const STRING&, bool), bool open)
{
    if (!IsText(arguments[0]) || !IsText(arguments[1]))
        return false;
    ClearToNil(thread);
    (PathFindingOf(self)->*set)(*arguments[0].GetString(), *arguments[1].GetString(), open);
    return true;
}

// One element of a door state: the zone's name, then pairs of a target
// name and an open flag; false when the element has no name.
bool ApplyDoorState(PATH_FINDING* finder, const SCRIPT_VALUE& element)
{
    if (element.type != TYPE_LIST || !element.GetList())
        return false;
    const LIST& items = *element.GetList();
    if (items.Count() == 0 || !IsText(items.At(0)))
        return false;
    ZONE* zone = nullptr;
    for (int32_t i = 0; i < finder->zones.size() && !zone; ++i)
        if (finder->zones[i]->name.Equals(*items.At(0).GetString()))
            zone = finder->zones[i];
    if (!zone)
        return true;
    for (uint32_t i = 1; i + 1 < items.Count(); i += 2) {
        const SCRIPT_VALUE& target = items.At(i);
        const SCRIPT_VALUE& open = items.At(i + 1);
        if (!IsText(target) || open.type != TYPE_BOOLEAN)
            continue;
        for (int32_t k = 0; k < zone->doors.size(); ++k) {
            DOOR* door = zone->doors[k];
            if (door->target && door->target->name.Equals(*target.GetString())) {
                door->open = open.GetBoolean() ? 1 : 0;
                break;
            }
        }
    }
    return true;
}

} // namespace

bool AddZone(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return WithLevelZone(arguments, thread, self, [](PATH_FINDING* finder, ZONE* zone) { finder->AddZone(zone); });
}

bool AddChildToZone(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (!IsText(arguments[1]))
        return false;
    return WithLevelZone(arguments, thread, self, [&](PATH_FINDING* finder, ZONE* zone) {
        if (ZONE* child = LevelZone(finder, *arguments[1].GetString(), "Warning : "))
            finder->AddChildZone(zone, child);
    });
}

bool RemoveZone(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return WithLevelZone(arguments, thread, self,
                         [](PATH_FINDING* finder, ZONE* zone) { finder->RemoveZone(zone); });
}

bool RemoveChildToZone(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return WithLevelZone(arguments, thread, self, [](PATH_FINDING*, ZONE* zone) { zone->childZones.clear(); });
}

bool GetAllZones(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    PATH_FINDING* finder = PathFindingOf(self);
    if (!finder->level)
        return false;
    LIST& out = core_natives::NewResultList(thread);
    for (int32_t i = 0; i < finder->zones.size(); ++i) {
        core_natives::AppendText(out, finder->zones[i]->name);
        core_natives::AppendBoolean(out, finder->zones[i]->open != 0);
    }
    return true;
}

bool Precalc(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    PathFindingOf(self)->PrecalcZones();
    return true;
}

bool CalcPath(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return RouteIntoPath(arguments, thread, self, false);
}

bool CalcPathNearestZone(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return RouteIntoPath(arguments, thread, self, true);
}

bool CalcPlayerPath(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return RouteIntoCharacterPath(arguments, thread, self, false);
}

bool CalcPlayerPathNearestZone(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return RouteIntoCharacterPath(arguments, thread, self, true);
}

bool Clear(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    PathFindingOf(self)->Clear();
    return true;
}

bool ClearResult(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    PathFindingOf(self)->ClearRoute();
    return true;
}

bool FindNearestPathZone(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzsPoint3f point;
    if (!ZonePoint(arguments[0], point))
        return false;
    ZONE* zone = PathFindingOf(self)->FindNearestZone(point);
    if (!zone)
        return false;
    core_natives::NewResultText(thread).Assign(zone->name);
    return true;
}

bool GetPathZone(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzsPoint3f point;
    if (!ZonePoint(arguments[0], point))
        return false;
    ClearToNil(thread);
    ZONE* zone = PathFindingOf(self)->FindZoneAt(point);
    if (zone)
        core_natives::NewResultText(thread).Assign(zone->name);
    return true;
}

bool CloseZone(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self) { return ZoneOpen(arguments, self, false); }

bool OpenZone(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self) { return ZoneOpen(arguments, self, true); }

bool CloseDoors(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return PairOpen(arguments, thread, self, &PATH_FINDING::SetDoorsOpen, false);
}

bool OpenDoors(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return PairOpen(arguments, thread, self, &PATH_FINDING::SetDoorsOpen, true);
}

bool CloseChildZone(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return PairOpen(arguments, thread, self, &PATH_FINDING::SetChildZoneOpen, false);
}

bool OpenChildZone(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return PairOpen(arguments, thread, self, &PATH_FINDING::SetChildZoneOpen, true);
}

bool SetDelta(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetNumber(arguments[0], [&](float v) { PathFindingOf(self)->delta = v; });
}

bool SetStageMaxLength(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetNumber(arguments[0], [&](float v) { PathFindingOf(self)->stageMaxLength = v; });
}

bool SetGroundZero(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetNumber(arguments[0], [&](float v) { PathFindingOf(self)->groundZero = v; });
}

bool SetProjToStatic(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    PATH_FINDING* f = PathFindingOf(self);
    return SetProjectionMode(arguments[0], f->projectToStatic, f->projectToGroundZero, f->projection);
}

bool SetProjToGroundZero(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    PATH_FINDING* f = PathFindingOf(self);
    return SetProjectionMode(arguments[0], f->projectToGroundZero, f->projectToStatic, f->projection);
}

bool SetOptimisationDoor(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetFlag(arguments[0], PathFindingOf(self)->doorOptimisation);
}

bool SetOptimisationChilds(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetFlag(arguments[0], PathFindingOf(self)->childOptimisation);
}

bool SetResolveCollision(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetFlag(arguments[0], PathFindingOf(self)->resolveCollision);
}

bool GetDoorState(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    PATH_FINDING* finder = PathFindingOf(self);
    ClearToNil(thread);
    LIST& out = core_natives::NewResultList(thread);
    for (int32_t i = 0; i < finder->zones.size(); ++i) {
        const ZONE* zone = finder->zones[i];
        LIST& state = core_natives::AppendList(out);
        core_natives::AppendText(state, zone->name);
        for (int32_t k = 0; k < zone->doors.size(); ++k) {
            const DOOR* door = zone->doors[k];
            if (!door->target)
                continue;  // a loaded door without a target has no name to give
            core_natives::AppendText(state, door->target->name);
            core_natives::AppendBoolean(state, door->open != 0);
        }
    }
    return true;
}

bool SetDoorState(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_LIST || !arguments[0].GetList())
        return false;
    const LIST& elements = *arguments[0].GetList();
    ClearToNil(thread);
    for (uint32_t i = 0; i < elements.Count(); ++i)
        if (!ApplyDoorState(PathFindingOf(self), elements.At(i)))
            return false;
    return true;
}

} // namespace path_finding_natives
