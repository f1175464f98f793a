// The "Level" natives of the editor's picking and zone dragging: `_GetPoint`,
// `_GetSphere` and `_GetPointFromPoint` send what the pick ray meets to the
// editor and succeed; `_GetZonePoint`, `_MoveZone`, `_ZoneMouse` read (zone
// name, x, y) and hand them to the level's operation, whose success they
// return.
//
// What always holds: see level_edit_natives.h.
#include "runtime/level/level_edit_natives.h"

#include "runtime/level/level_native_support.h"
#include "runtime/navigation/item_arguments.h"

namespace level_natives {

namespace {

using core_natives::TextArgument;
using ZONE_OPERATION = bool (*)(LEVEL& level, const STRING& name, float x, float y);

// (zone name, x, y): false at the first argument of the wrong type.
bool CallWithZoneAndPosition(SCRIPT_VALUE* arguments, NATIVE_OBJECT* self, ZONE_OPERATION operation)
{
    const STRING* name = TextArgument(arguments[0]);
    float x = 0.0f, y = 0.0f;
    if (!name || !GetFloat(arguments[1], x) || !GetFloat(arguments[2], y))
        return false;
    return operation(*LevelOf(self), *name, x, y);
}

} // namespace

bool GetPoint(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float x = 0.0f, y = 0.0f;
    if (!GetFloat(arguments[0], x) || !GetFloat(arguments[1], y))
        return false;
    LevelOf(self)->SendPickedPointToEditor(x, y);
    return true;
}

bool GetSphere(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float x = 0.0f, y = 0.0f, radius = 0.0f;
    if (!GetFloat(arguments[0], x) || !GetFloat(arguments[1], y) || !GetFloat(arguments[2], radius))
        return false;
    LevelOf(self)->SendPickedSphereToEditor(x, y, radius);
    return true;
}

// A third argument that is not a list of three numbers fails the row.
bool GetPointFromPoint(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float x = 0.0f, y = 0.0f;
    qzsPoint3f point;
    if (!GetFloat(arguments[0], x) || !GetFloat(arguments[1], y) || arguments[2].type != TYPE_LIST ||
        !ListPoint(arguments[2], 0, point))
        return false;
    LevelOf(self)->GetPointFromPoint(x, y, point);
    return true;
}

bool GetZonePoint(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return CallWithZoneAndPosition(arguments, self, [](LEVEL& level, const STRING& name, float x, float y) {
        return level.SendZonePointToEditor(name, x, y);
    });
}

bool MoveZone(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return CallWithZoneAndPosition(arguments, self, [](LEVEL& level, const STRING& name, float x, float y) {
        return level.MoveZone(name, x, y);
    });
}

bool ZoneMouse(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return CallWithZoneAndPosition(arguments, self, [](LEVEL& level, const STRING& name, float x, float y) {
        return level.ZoneMouse(name, x, y);
    });
}

} // namespace level_natives
