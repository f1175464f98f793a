// The "Level" natives of the level's zones and placement points, the
// item rows of the editor (`_Hide`, `_Select`) and `_Teleport`: zones by
// name with the letters a to z folded, placement points by exact name
// (level_zone_natives.cpp, level_placement_natives.cpp,
// level_item_display_natives.cpp).
//
// What always holds: see level_natives.h; a row that forwards to a LEVEL
// operation answers its success and prints its message, the other rows
// print their own texts (or nothing where the table says so).
#pragma once

#include "runtime/script/objects/native_row.h"

namespace level_natives {

#define LEVEL_NATIVE(Name) bool Name(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
// Zones.
LEVEL_NATIVE(NewZone);
LEVEL_NATIVE(AddZonePoint);
LEVEL_NATIVE(DeleteZone);
LEVEL_NATIVE(SetZoneDepth);
LEVEL_NATIVE(SetZoneUserData);
LEVEL_NATIVE(GetZoneUserData);
LEVEL_NATIVE(GetZone);
LEVEL_NATIVE(GetZoneCenter);
LEVEL_NATIVE(GetZoneBarycenter);
LEVEL_NATIVE(GetZoneCount);
LEVEL_NATIVE(GetZoneAt);
LEVEL_NATIVE(RotateZone);
LEVEL_NATIVE(CameraOnZone);
LEVEL_NATIVE(RemoveZonePoint);
LEVEL_NATIVE(RemoveAllZonePoints);
LEVEL_NATIVE(ZoneActive);
LEVEL_NATIVE(SetZoneOnEntered);
LEVEL_NATIVE(AddZoneOnEntered);
LEVEL_NATIVE(SetZoneOnFrame);
LEVEL_NATIVE(SetZoneOnExit);
LEVEL_NATIVE(SetZoneForEachEntityIn);
LEVEL_NATIVE(IsZoneActive);
LEVEL_NATIVE(IsZoneMaterial);
LEVEL_NATIVE(ZoneMaterial);
LEVEL_NATIVE(GetCurrentZone);
LEVEL_NATIVE(ZoneCollide);
LEVEL_NATIVE(IsZoneCollide);
LEVEL_NATIVE(GetZones);
LEVEL_NATIVE(TranslateZone);
LEVEL_NATIVE(ZoneCollideAllFaces);
LEVEL_NATIVE(GetZoneObject);
// Placement points.
LEVEL_NATIVE(NewPlacementPoint);
LEVEL_NATIVE(SetPlacementPointHasSpawnPoint);
LEVEL_NATIVE(DeletePlacementPoint);
LEVEL_NATIVE(SetPlacementPointUserData);
LEVEL_NATIVE(GetPlacementPointUserData);
LEVEL_NATIVE(CameraOnPlacementPoint);
LEVEL_NATIVE(SetPlacementPointOrientation);
LEVEL_NATIVE(GetPlacementPointOrientation);
LEVEL_NATIVE(SetPlacementPointPosition);
LEVEL_NATIVE(GetPlacementPointPosition);
LEVEL_NATIVE(GetPlacementPoints);
LEVEL_NATIVE(GetPlacementPointObject);
LEVEL_NATIVE(Teleport);
// The editor's showing and selection of items.
LEVEL_NATIVE(Hide);
LEVEL_NATIVE(Select);
#undef LEVEL_NATIVE

} // namespace level_natives
