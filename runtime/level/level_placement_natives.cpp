// The "Level" natives of the level's placement points and `_Teleport`
// (see level_item_natives.h).
//
// What always holds: see level_natives.h. Messages go through DebugPrint.
#include "runtime/level/level_item_natives.h"

#include "runtime/base/text/string16.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/level/level.h"
#include "runtime/level/level_native_support.h"
#include "runtime/navigation/item_arguments.h"
#include "runtime/navigation/level_items.h"
#include "runtime/level/level_scene.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/vm/vm_thread.h"

using namespace core_natives;

namespace level_natives {

namespace {

// Used by the rows that look the point up in this file; the rows that hand the name to LEVEL get
// the level's own messages instead, so the text for a missing point differs from row to row.
constexpr const char* kPointDoesNotExist = "PlacementPoint doesn't exist\n";

// The point the first argument names; null (after the message, when there
// is one) for a wrong type or a name that finds no point.
PLACEMENT_POINT* PointArgument(NATIVE_OBJECT* self, const SCRIPT_VALUE& value, const char* missing)
{
    const STRING* name = TextArgument(value);
    if (!name)
        return nullptr;
    PLACEMENT_POINT* point = LevelOf(self)->FindPlacementPoint(*name);
    // A null message makes the lookup silent, which GetPlacementPointObject relies on.
    if (!point && missing)
        DebugPrint(missing);
    return point;
}

} // namespace

bool NewPlacementPoint(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    qzsPoint3f at;
    if (!name || !ThreeNumbers(arguments + 1, at))
        return false;
    // The level's method returns nothing: a name already taken prints a warning there and adds no
    // second point, and the row still succeeds.
    LevelOf(self)->NewPlacementPoint(*name, at);
    return true;
}

bool SetPlacementPointHasSpawnPoint(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    bool on = false;
    // Both types are checked before the lookup, so a wrong second argument fails without the
    // missing-point message.
    if (!TextArgument(arguments[0]) || !GetBoolean(arguments[1], on))
        return false;
    PLACEMENT_POINT* point = PointArgument(self, arguments[0], kPointDoesNotExist);
    // LEVEL::NextSpawnPoint tests this flag at each search, so a change counts from the next spawn
    // on; the spawn cursor is not moved.
    if (point)
        point->spawn = on ? 1 : 0;
    return point != nullptr;
}

bool DeletePlacementPoint(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    // A missing name is reported by the level, so no message is added here.
    return name && LevelOf(self)->DeletePlacementPoint(*name);
}

bool SetPlacementPointUserData(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    PLACEMENT_POINT* point = PointArgument(self, arguments[0], kPointDoesNotExist);
    // The lookup comes first: with a missing point the value is never looked at, and otherwise
    // StoreUserValue decides whether the row succeeds.
    return point && StoreUserValue(point->userData, arguments[1]);
}

bool GetPlacementPointUserData(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    PLACEMENT_POINT* point = PointArgument(self, arguments[0], kPointDoesNotExist);
    return point && AnswerUserValue(thread, point->userData);
}

bool CameraOnPlacementPoint(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    return name && LevelOf(self)->CameraOnPlacementPoint(*name);
}

bool SetPlacementPointOrientation(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    float degrees = 0.0f;
    // The order matters: GetFloat must fill the angle before the level reads it, and a value it
    // refuses ends the row before any lookup or message.
    return name && GetFloat(arguments[1], degrees) && LevelOf(self)->SetPlacementPointOrientation(*name, degrees);
}

bool GetPlacementPointOrientation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    if (!name)
        return false;
    // Looked up directly rather than through PointArgument because the message here includes the
    // name.
    PLACEMENT_POINT* point = LevelOf(self)->FindPlacementPoint(*name);
    if (!point) {
        PrintNamed("Placement point doesn't exist : ", *name);
        return false;
    }
    // Reached only with a point in hand, so a failed row leaves the thread's result as it was.
    thread->result.Clear();
    thread->result.SetFloat(point->heading);
    return true;
}

bool SetPlacementPointPosition(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    qzsPoint3f at;
    return name && ThreeNumbers(arguments + 1, at) && LevelOf(self)->SetPlacementPointPosition(*name, at);
}

bool GetPlacementPointPosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    if (!name)
        return false;
    // Cleared before the lookup, unlike in the orientation row: a missing point leaves the result
    // cleared. A point at (1, 2, 3) answers the list 1.0, 2.0, 3.0.
    thread->result.Clear();
    return LevelOf(self)->GetPlacementPointPosition(*name, thread->result);
}

bool GetPlacementPoints(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return ResultNamesWithPrefix(arguments[0], thread, LevelOf(self)->placementPoints);
}

bool GetPlacementPointObject(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return ResultItem(thread, PointArgument(self, arguments[0], nullptr));
}

bool Teleport(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    // The tag is checked here because GetProcessID is called on this argument further down.
    if (!TextArgument(arguments[0]) || arguments[1].type != TYPE_PROCESSID)
        return false;
    PLACEMENT_POINT* point = PointArgument(self, arguments[0], "Placement point doesn't exist !!!\n");
    if (!point)
        return false;
    // The point is looked up before the scene, so when both are missing the point's message is the
    // one printed.
    LEVEL_SCENE* scene = SceneOf(LevelOf(self));
    if (!scene)
        return false;
    // The row reports success once the call is made, whatever became of the entity.
    scene->PlaceEntityAt(*point, arguments[1].GetProcessID());
    return true;
}

} // namespace level_natives
