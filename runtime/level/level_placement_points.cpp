// The level's placement points: creation, moves, deletion and position by
// name, the free camera over a point, and the round robin of spawn points
// the scene's spawning natives take (see level.h).
//
// What always holds: names compare exactly and the first point in list
// order wins; a point sits in the displayable registry while it is in the
// list; the spawn cursor is where the next search starts (a cursor left
// past the end by deletions starts at 0). Main thread only.
#include <algorithm>

#include "runtime/base/text/string16.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/level/level.h"
#include "runtime/level/level_scene.h"
#include "runtime/navigation/level_items.h"
#include "runtime/script/values/list.h"

namespace {

// The tabbed message of the rows that go through the level.
constexpr const char* kNoPoint = "!!!!!!!!!!!!!!! Can't find this placement\tpoint !!!!!!!!!!!!!!!!!!!!!!\n";
constexpr const char* kNoPointForCamera = "!!!!!!!!!!!!!!! Can't find this placement point !!!!!!!!!!!!!!!!!!!!!!";

PLACEMENT_POINT* PointOrMessage(const LEVEL& level, const STRING& name, const char* message)
{
    PLACEMENT_POINT* point = level.FindPlacementPoint(name);
    if (!point)
        DebugPrint(message);
    return point;
}

} // namespace

void LEVEL::NewPlacementPoint(const STRING& name, const qzsPoint3f& at)
{
    if (FindPlacementPoint(name)) {
        DebugPrintString(name);
        DebugPrint(" warning : placement point already exist !!!\n");
        return;
    }
    PLACEMENT_POINT* point = PLACEMENT_POINT::Create(at);
    if (!point)
        return;
    point->name = name;
    point->SetScene(GetNavigationScene());
    RegisterDisplayable(point);
    placementPoints.push_back(point);
}

bool LEVEL::SetPlacementPointPosition(const STRING& name, const qzsPoint3f& at)
{
    PLACEMENT_POINT* point = PointOrMessage(*this, name, kNoPoint);
    if (point)
        point->SetPosition(at);
    return point != nullptr;
}

bool LEVEL::SetPlacementPointOrientation(const STRING& name, float degrees)
{
    PLACEMENT_POINT* point = PointOrMessage(*this, name, kNoPoint);
    if (point)
        point->SetAngle(degrees);
    return point != nullptr;
}

bool LEVEL::DeletePlacementPoint(const STRING& name)
{
    PLACEMENT_POINT* point = PointOrMessage(*this, name, kNoPoint);
    if (!point)
        return false;
    point->LeaveHierarchy();
    UnregisterDisplayable(point);
    placementPoints.erase(std::find(placementPoints.begin(), placementPoints.end(), point));
    return true;
}

bool LEVEL::GetPlacementPointPosition(const STRING& name, SCRIPT_VALUE& result)
{
    PLACEMENT_POINT* point = PointOrMessage(*this, name, kNoPoint);
    if (!point)
        return false;
    result.Clear();
    result.Reset(TYPE_LIST);
    LIST& list = *result.GetList();
    for (int axis = 0; axis < 3; ++axis) {
        SCRIPT_VALUE item;
        item.SetFloat(point->position[axis]);
        list.AddLast(item);
    }
    return true;
}

bool LEVEL::CameraOnPlacementPoint(const STRING& name)
{
    PLACEMENT_POINT* point = PointOrMessage(*this, name, kNoPointForCamera);
    if (!point)
        return false;
    LookDownOn(point->position);
    return true;
}

PLACEMENT_POINT* LEVEL::NextSpawnPoint()
{
    const size_t count = placementPoints.size();
    if (count == 0)
        return nullptr;
    if (spawnCursor >= count)
        spawnCursor = 0;
    for (size_t step = 0; step < count; ++step) {
        const size_t i = (spawnCursor + step) % count;
        if (placementPoints[i]->spawn) {
            spawnCursor = uint32_t(i + 1 == count ? 0 : i + 1);
            return placementPoints[i];
        }
    }
    return nullptr;
}
