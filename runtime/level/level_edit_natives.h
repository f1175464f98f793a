// The "Level" natives of the editor's picking and zone dragging: the point
// or sphere under a window position, the point of the pick ray as far as a
// given point, the point of a zone under a window position, and the drag of
// a zone with the mouse.
//
// What always holds: see level_natives.h; x and y are window fractions
// (0..1, y down); the rows leave the result value alone.
#pragma once

#include "runtime/script/objects/native_row.h"

namespace level_natives {

#define LEVEL_NATIVE(Name) bool Name(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
LEVEL_NATIVE(GetPoint);
LEVEL_NATIVE(GetSphere);
LEVEL_NATIVE(GetPointFromPoint);
LEVEL_NATIVE(GetZonePoint);
LEVEL_NATIVE(MoveZone);
LEVEL_NATIVE(ZoneMouse);
#undef LEVEL_NATIVE

} // namespace level_natives
