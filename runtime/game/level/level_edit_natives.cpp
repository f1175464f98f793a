// The "Level" natives of the editor's zone picking and dragging (rows
// `_GetZonePoint`, `_MoveZone`, `_ZoneMouse`): each reads (zone name, x, y)
// and hands them to the level's operation, whose success it returns.
//
// What always holds: see level_edit_natives.h.
#include "runtime/game/level/level_edit_natives.h"

#include "runtime/game/level/level_native_support.h"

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
