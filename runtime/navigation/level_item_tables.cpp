// The native tables of the level items and of the path finder: "Zone" (27
// rows), "Path" (13), "PlacementPoint" (10), "PathFinding" (31) and the
// empty "Timeline". The first three open with the four hierarchy rows.
//
// What always holds: a row's index is stored in compiled programs, so the
// rows stand in this order for good; a row whose work is not part of the
// program yet fails its call with a message naming the native and what it
// needs.
#include "runtime/navigation/level_item_classes.h"
#include "runtime/navigation/hierarchy.h"
#include "runtime/navigation/path_finding_natives.h"
#include "runtime/navigation/path_natives.h"
#include "runtime/navigation/zone_natives.h"
#include "runtime/script/objects/native_type_names.h"

namespace {

using namespace native_types;

constexpr const char* kPathFinder = "Pathfinder. ";

} // namespace

// clang-format off
const NATIVE_ROW ZoneNatives[] = {
    HIERARCHY_ROWS,
    {"_Collide", 1, {BOO, NON, NON, NON}, NON, zone_natives::Collide, "Zone. param : test collide if true. no return", ""},  // 4
    {"_IsCollide", 0, {NON, NON, NON, NON}, BOO, zone_natives::IsCollide, "Zone.", ""},  // 5
    {"_ZoneAllFaces", 2, {BOO, BOO, NON, NON}, NON, zone_natives::ZoneAllFaces, "Zone. Set this zone with param1: all faces active or not, param2: flip normal", ""},  // 6
    {"_Translate", 3, {NUM, NUM, NUM, NON}, NON, zone_natives::Translate, "Zone. ", ""},  // 7
    {"_SetDepth", 1, {NUM, NON, NON, NON}, NON, zone_natives::SetDepth, "Zone. Set the zone depth in cm", ""},  // 8
    {"_SetUserData", 1, {UNK, NON, NON, NON}, NON, zone_natives::SetUserData, "Zone. Set user data", ""},  // 9
    {"_GetUserData", 0, {NON, NON, NON, NON}, UNK, zone_natives::GetUserData, "Zone. return zone user data", ""},  // 10
    {"_Rotate", 2, {NUM, NUM, NON, NON}, NON, zone_natives::Rotate, "Zone. Rotate a zone...usage : _RotateZone alpha beta", ""},  // 11
    {"_GetCenter", 0, {NON, NON, NON, NON}, LST, zone_natives::GetCenter, "Zone. Return list [x y z]", ""},  // 12
    {"_GetBarycenter", 0, {NON, NON, NON, NON}, LST, zone_natives::GetBarycenter, "Zone. Return list [x y z]", ""},  // 13
    {"_Active", 1, {BOO, NUM, NON, NON}, NON, zone_natives::Active, "Zone. Set this zone active or not", ""},  // 14
    {"_RemovePoint", 3, {NUM, NUM, NUM, NON}, NON, zone_natives::RemovePoint, "Zone. Remove a point from a zone", ""},  // 15
    {"_AddPoint", 3, {NUM, NUM, NUM, NON}, NON, zone_natives::AddPoint, "Zone. Add a point to a zone. usage : _AddZonePoint x y z", ""},  // 16
    {"_SetOnEntered", 1, {FUN, NON, NON, NON}, NON, zone_natives::SetOnEntered, "Zone. Set a function on a zone entry", ""},  // 17
    {"_AddOnEntered", 1, {FUN, NON, NON, NON}, NON, zone_natives::AddOnEntered, "Zone. Set a function on a zone entry", ""},  // 18
    {"_SetOnFrame", 1, {FUN, NON, NON, NON}, NON, zone_natives::SetOnFrame, "Zone. Set a function on frame", ""},  // 19
    {"_SetOnExit", 1, {FUN, NON, NON, NON}, NON, zone_natives::SetOnExit, "Zone.", ""},  // 20
    {"_SetForEachEntityIn", 1, {FUN, NON, NON, NON}, NON, zone_natives::SetForEachEntityIn, "Zone.", ""},  // 21
    {"_RemoveAllPoints", 0, {NON, NON, NON, NON}, NON, zone_natives::RemoveAllPoints, "Zone. Remove all points from a zone", ""},  // 22
    {"_IsActive", 0, {NON, NON, NON, NON}, BOO, zone_natives::IsActive, "Zone.", ""},  // 23
    {"_Material", 1, {BOO, NON, NON, NON}, NON, zone_natives::Material, "Zone.", ""},  // 24
    {"_IsMaterial", 0, {NON, NON, NON, NON}, BOO, zone_natives::IsMaterial, "Zone.", ""},  // 25
    {"_SphereCast", 3, {OBJ, NUM, OBJ, NON}, LST, zone_natives::SphereCast, "Zone.", ""},  // 26
    NATIVE_ROW_END};

// HIERARCHY_ROWS fills indices 0 to 3, so the first row written here is 4 and the last is 12. A
// row added inside that macro would push _GetPlacementPoint from 4 to 5 and shift the zone and
// placement point tables as well. A new path native therefore goes just before NATIVE_ROW_END,
// where it gets index 13. An index means something only together with its table: _AddPoint is row
// 5 here but row 16 for a zone, and _Translate is 12 here but 7 there. _GetPlacementPoint and
// _GetPoint both take one number, yet the first declares an object as its result and the second a
// list.
const NATIVE_ROW PathNatives[] = {
    HIERARCHY_ROWS,
    {"_GetPlacementPoint", 1, {NUM, NON, NON, NON}, OBJ, path_natives::GetPlacementPoint, "Path.", ""},  // 4
    {"_AddPoint", 3, {NUM, NUM, NUM, NON}, NON, path_natives::AddPoint, "Path.", ""},  // 5
    {"_DeletePoint", 0, {NON, NON, NON, NON}, NON, path_natives::DeletePoint, "Path.", ""},  // 6
    {"_MovePoint", 3, {NUM, NUM, NUM, NON}, NON, path_natives::MovePoint, "Path.", ""},  // 7
    {"_SelectPoint", 1, {NUM, NON, NON, NON}, NON, path_natives::SelectPoint, "Path.", ""},  // 8
    {"_GetPointCount", 0, {NON, NON, NON, NON}, NUM, path_natives::GetPointCount, "Path.", ""},  // 9
    {"_GetPoint", 1, {NUM, NON, NON, NON}, LST, path_natives::GetPoint, "Path.", ""},  // 10
    {"_GetPointAtTime", 1, {NUM, NON, NON, NON}, LST, path_natives::GetPointAtTime, "Path.", ""},  // 11
    {"_Translate", 3, {NUM, NUM, NUM, NON}, NON, path_natives::Translate, "Timeline. param1 : x param2 : y param3 : z. no return", ""},  // 12
    NATIVE_ROW_END};

// The own rows form three setter and getter pairs at 4 and 5, 6 and 7, 8 and 9, after the four
// hierarchy rows. The user data pair uses UNK for both the argument and the result, since the
// point keeps that value as a general script value. The position is not symmetric: it goes in as
// three separate numbers and comes back as one list, so a script cannot pass the result of
// _GetPosition to _SetPosition as it stands. The next free index is 10.
const NATIVE_ROW PlacementPointNatives[] = {
    HIERARCHY_ROWS,
    {"_SetUserData", 1, {UNK, NON, NON, NON}, NON, placement_point_natives::SetUserData, "PlacementPoint. Set PlacementPointser user data", ""},  // 4
    {"_GetUserData", 0, {NON, NON, NON, NON}, UNK, placement_point_natives::GetUserData, "PlacementPoint. return PlacementPoint user data", ""},  // 5
    {"_SetOrientation", 1, {NUM, NON, NON, NON}, NON, placement_point_natives::SetOrientation, "PlacementPoint.", ""},  // 6
    {"_GetOrientation", 0, {NON, NON, NON, NON}, NUM, placement_point_natives::GetOrientation, "PlacementPoint.", ""},  // 7
    {"_SetPosition", 3, {NUM, NUM, NUM, NON}, NON, placement_point_natives::SetPosition, "PlacementPoint.", ""},  // 8
    {"_GetPosition", 0, {NON, NON, NON, NON}, LST, placement_point_natives::GetPosition, "PlacementPoint.", ""},  // 9
    NATIVE_ROW_END};

// Holds nothing but the end row, and that row has to stay: TimelineDescriptor passes this array
// like the others, and a reader needs the mark to find zero natives. Unlike the zone, path and
// placement point tables it leaves out HIERARCHY_ROWS, so a first native placed here would get
// index 0 rather than 4.
const NATIVE_ROW TimelineNatives[] = {NATIVE_ROW_END};

// There are no hierarchy rows in front, so the numbering starts at 0 with _AddZoneToPathFinder and
// a new native would get 31. Zones are passed as strings rather than as zone objects, and the two
// nearest and containing zone queries at 10 and 11 answer with a string too, which fits straight
// into the rows that take one. _CalcPath and _CalcPathNearestZone declare the same arguments, a
// string and two lists, and a boolean result. The list that _GetPathFinderDoorState returns has
// the type _SetPathFinderDoorState takes.
const NATIVE_ROW PathFindingNatives[] = {
    {"_AddZoneToPathFinder", 1, {STR, NON, NON, NON}, NON, path_finding_natives::AddZone, kPathFinder, ""},  // 0
    {"_AddChildToZonePathFinder", 2, {STR, STR, NON, NON}, NON, path_finding_natives::AddChildToZone, kPathFinder, ""},  // 1
    {"_RemoveZoneFromPathFinder", 1, {STR, NON, NON, NON}, NON, path_finding_natives::RemoveZone, kPathFinder, ""},  // 2
    {"_RemoveChildToZonePathFinder", 1, {STR, NON, NON, NON}, NON, path_finding_natives::RemoveChildToZone, kPathFinder, ""},  // 3
    {"_GetAllZonesPathFinder", 0, {NON, NON, NON, NON}, LST, path_finding_natives::GetAllZones, kPathFinder, ""},  // 4
    {"_PrecalcPathFinder", 0, {NON, NON, NON, NON}, NON, path_finding_natives::Precalc, kPathFinder, ""},  // 5
    {"_CalcPath", 3, {STR, LST, LST, NON}, BOO, path_finding_natives::CalcPath, kPathFinder, ""},  // 6
    {"_CalcPlayerPath", 5, {PID, LST, NUM, NUM}, BOO, path_finding_natives::CalcPlayerPath, kPathFinder, ""},  // 7
    {"_ClearPathFinder", 0, {NON, NON, NON, NON}, NON, path_finding_natives::Clear, kPathFinder, ""},  // 8
    {"_ClearPathFinderResult", 0, {NON, NON, NON, NON}, NON, path_finding_natives::ClearResult, kPathFinder, ""},  // 9
    {"_FindNearestPathZone", 1, {LST, NON, NON, NON}, STR, path_finding_natives::FindNearestPathZone, kPathFinder, ""},  // 10
    {"_GetPathZone", 1, {LST, NON, NON, NON}, STR, path_finding_natives::GetPathZone, kPathFinder, ""},  // 11
    {"_CalcPathNearestZone", 3, {STR, LST, LST, NON}, BOO, path_finding_natives::CalcPathNearestZone, kPathFinder, ""},  // 12
    {"_CalcPlayerPathNearestZone", 2, {PID, LST, NON, NON}, BOO, path_finding_natives::CalcPlayerPathNearestZone, kPathFinder, ""},  // 13
    {"_ClosePathFinderZone", 1, {STR, NON, NON, NON}, NON, path_finding_natives::CloseZone, kPathFinder, ""},  // 14
    {"_OpenPathFinderZone", 1, {STR, NON, NON, NON}, NON, path_finding_natives::OpenZone, kPathFinder, ""},  // 15
    {"_ClosePathFinderDoors", 2, {STR, STR, NON, NON}, NON, path_finding_natives::CloseDoors, kPathFinder, ""},  // 16
    {"_OpenPathFinderDoors", 2, {STR, STR, NON, NON}, NON, path_finding_natives::OpenDoors, kPathFinder, ""},  // 17
    {"_ClosePathFinderChildZone", 2, {STR, STR, NON, NON}, NON, path_finding_natives::CloseChildZone, kPathFinder, ""},  // 18
    {"_OpenPathFinderChildZone", 2, {STR, STR, NON, NON}, NON, path_finding_natives::OpenChildZone, kPathFinder, ""},  // 19
    {"_SetPathFinderDelta", 1, {NUM, NON, NON, NON}, NON, path_finding_natives::SetDelta, kPathFinder, ""},  // 20
    {"_SetPathFinderStageMaxLength", 1, {NUM, NON, NON, NON}, NON, path_finding_natives::SetStageMaxLength, kPathFinder, ""},  // 21
    {"_SetPathFinderMinDistDoor", 1, {NUM, NON, NON, NON}, NON, path_finding_natives::SetStageMaxLength, kPathFinder, ""},  // 22
    {"_SetPathFinderProjToStatic", 1, {BOO, NON, NON, NON}, NON, path_finding_natives::SetProjToStatic, kPathFinder, ""},  // 23
    {"_SetPathFinderProjToGroundZero", 1, {BOO, NON, NON, NON}, NON, path_finding_natives::SetProjToGroundZero, kPathFinder, ""},  // 24
    {"_SetPathFinderGroundZero", 1, {NUM, NON, NON, NON}, NON, path_finding_natives::SetGroundZero, kPathFinder, ""},  // 25
    {"_SetPathFinderOptimisationDoor", 1, {BOO, NON, NON, NON}, NON, path_finding_natives::SetOptimisationDoor, kPathFinder, ""},  // 26
    {"_SetPathFinderOptimisationChilds", 1, {BOO, NON, NON, NON}, NON, path_finding_natives::SetOptimisationChilds, kPathFinder, ""},  // 27
    {"_SetPathFinderResolveCollision", 1, {BOO, NON, NON, NON}, NON, path_finding_natives::SetResolveCollision, kPathFinder, ""},  // 28
    {"_GetPathFinderDoorState", 0, {NON, NON, NON, NON}, LST, path_finding_natives::GetDoorState, kPathFinder, ""},  // 29
    {"_SetPathFinderDoorState", 1, {LST, NON, NON, NON}, NON, path_finding_natives::SetDoorState, kPathFinder, ""},  // 30
    NATIVE_ROW_END};
// clang-format on
