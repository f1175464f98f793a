// The "Level" native table: 206 rows, bound to each level by its
// registration, through which the level's script reaches its meshes and
// nodes, animations, zones, placement points, paths, timelines, waypoint
// networks, materials, cameras and picking.
//
// What always holds: a row's index is stored in compiled programs, so the
// rows stand in this order for good; the declared argument and result
// types are what the editor and the registry show, each native checks what
// it reads. A row whose level items are not part of the program yet fails
// its call with a message naming the native and what it needs.
#include <string>

#include "runtime/services/input/pad.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/level/level.h"
#include "runtime/level/level_cameras.h"
#include "runtime/level/level_edit_natives.h"
#include "runtime/level/level_item_natives.h"
#include "runtime/level/level_natives.h"
#include "runtime/level/level_path_natives.h"
#include "runtime/script/objects/native_row.h"
#include "runtime/script/objects/native_type_names.h"

namespace {

using namespace native_types;

} // namespace

using namespace level_natives;

// Each row pairs a script name with the C++ function that serves it, then gives its argument
// count, four type slots, result type, help text and, on the rows that return OBJ, the class name
// of that object. The count, not the filled slots, tells how many arguments a row declares:
// _GetZoneCount declares 0 though its first slot says STR, and _SetTimelinePoints declares 2, a
// name and one list from which its native reads six numbers. A new row belongs after 205, just
// before NATIVE_ROW_END; put in the middle, it would shift every later index, and the trailing
// index comments would not reveal it.
const NATIVE_ROW LevelNatives[] = {
    {"_SetMesh", 1, {STR, NON, NON, NON}, NON, SetMesh, "Geometry. Set a file to use as the mesh of this level", ""},  // 0
    {"_AddMesh", 1, {STR, NON, NON, NON}, NON, AddMesh, "Geometry. Add a file to use as the mesh of this level", ""},  // 1
    {"_GetMeshName", 0, {STR, NON, NON, NON}, STR, GetMeshName, "Geometry. Name of the first mesh file", ""},  // 2
    {"_SetMap", 1, {STR, NON, NON, NON}, NON, SetMap, "Geometry. Set a file to use as the map of this level", ""},  // 3
    {"_SetLocalMesh", 1, {STR, NON, NON, NON}, NON, SetLocalMesh, "Geometry. Set a file given by its own path as the mesh of this level", ""},  // 4
    {"_NewPlacementPoint", 4, {STR, NUM, NUM, NUM}, NON, NewPlacementPoint, "PlacementPoint. Create a new placement point...usage : name x y z", ""},  // 5
    {"_SetPlacementPointHasSpawnPoint", 2, {NUM, BOO, NUM, NUM}, NON, SetPlacementPointHasSpawnPoint, "PlacementPoint. ", ""},  // 6
    {"_GetPoint", 2, {NUM, NUM, NON, NON}, NON, GetPoint, "Edit. Get a point in 3D from a 2D pos...FOR EDITOR ONLY", ""},  // 7
    {"_GetSphere", 3, {NUM, NUM, NUM, NON}, NON, GetSphere, "Edit. Get a sphere in 3D from a 2D pos...FOR EDITOR ONLY", ""},  // 8
    {"_DeletePlacementPoint", 1, {NUM, NON, NON, NON}, NON, DeletePlacementPoint, "PlacementPoint. Remove a placement point", ""},  // 9
    {"_SetPlacementPointUserData", 2, {STR, UNK, NON, NON}, NON, SetPlacementPointUserData, "PlacementPoint. Set PlacementPointser user data", ""},  // 10
    {"_GetPlacementPointUserData", 1, {STR, UNK, NON, NON}, UNK, GetPlacementPointUserData, "PlacementPoint. return PlacementPoint user data", ""},  // 11
    {"_EditMode", 1, {BOO, NON, NON, NON}, NON, EditMode, "Edit. OBSOLETE", ""},  // 12
    {"_NewZone", 1, {STR, NON, NON, NON}, NON, NewZone, "Zone. Create a new zone", ""},  // 13
    {"_AddZonePoint", 4, {STR, NUM, NUM, NUM}, NON, AddZonePoint, "Zone. Add a point to a zone. usage : _AddZonePoint id x y z", ""},  // 14
    {"_DeleteZone", 1, {STR, NON, NON, NON}, NON, DeleteZone, "Zone. Remove a zone", ""},  // 15
    {"_SetZoneDepth", 2, {STR, NUM, NON, NON}, NON, SetZoneDepth, "Zone. Set the zone depth in cm", ""},  // 16
    {"_SetZoneUserData", 2, {STR, UNK, NON, NON}, NON, SetZoneUserData, "Zone. Set user data", ""},  // 17
    {"_GetZoneUserData", 1, {STR, UNK, NON, NON}, UNK, GetZoneUserData, "Zone. return zone user data", ""},  // 18
    {"_GetZonePoint", 3, {STR, NUM, NUM, NON}, NON, level_natives::GetZonePoint, "Edit. FOR EDITOR ONLY", ""},  // 19
    {"_GetZone", 1, {STR, NON, NON, NON}, NON, GetZone, "Edit. FOR EDITOR ONLY", ""},  // 20
    {"_GetZoneCenter", 1, {STR, NON, NON, NON}, LST, GetZoneCenter, "Zone. param1 : zone id. thread.Return list [x y z]", ""},  // 21
    {"_GetZoneBarycenter", 1, {STR, NON, NON, NON}, LST, GetZoneBarycenter, "Zone. param1 : zone id. thread.Return list [x y z]", ""},  // 22
    {"_GetZoneCount", 0, {STR, UNK, NON, NON}, NUM, GetZoneCount, "Zone. Return the number of zones", ""},  // 23
    {"_GetZoneAt", 1, {NUM, UNK, NON, NON}, STR, GetZoneAt, "Zone. Return the name of the zone at an index", ""},  // 24
    {"_RotateZone", 3, {STR, NUM, NUM, NON}, NON, RotateZone, "Zone. Rotate a zone...usage : _RotateZone id alpha beta", ""},  // 25
    {"_MoveZone", 3, {STR, NUM, NUM, NON}, NON, level_natives::MoveZone, "Zone. Move a zone...usage : _MoveZone id x y z", ""},  // 26
    {"_CameraOnPlacementPoint", 1, {STR, NON, NON, NON}, NON, CameraOnPlacementPoint, "Camera. Set level camera on a placement point", ""},  // 27
    {"_CameraOnZone", 2, {STR, BOO, NON, NON}, NON, CameraOnZone, "Camera. Set level camera on zone", ""},  // 28
    {"_ZoneMouse", 3, {STR, NUM, NUM, NON}, NON, level_natives::ZoneMouse, "Edit. FOR EDITOR ONLY", ""},  // 29
    {"_RemoveZonePoint", 4, {STR, NUM, NUM, NUM}, NON, RemoveZonePoint, "Zone. Remove a point from a zone", ""},  // 30
    {"_RemoveAllZonePoints", 1, {STR, NUM, NUM, NUM}, NON, RemoveAllZonePoints, "Zone. Remove all points from a zone", ""},  // 31
    {"_ZoneActive", 2, {STR, BOO, NUM, NON}, NON, ZoneActive, "Zone. Set this zone active or not", ""},  // 32
    {"_GetAnimation", 2, {STR, BOO, NUM, NON}, NUM, GetAnimation, "Animation. Load an animation", ""},  // 33
    {"_PlayAnimation", 4, {STR, NUM, BOO, BOO}, NON, PlayAnimation, "Animation. Play an animation...usage : _PlayAnimation node animid reverse loop", ""},  // 34
    {"_PlayLevelAnimation", 2, {BOO, BOO, STR, NUM}, NON, PlayLevelAnimation, "Animation. Play the level animation...usage : _PlayLevelAnimation reverse loop", ""},  // 35
    {"_IsLevelAnimationPlayed", 0, {BOO, BOO, STR, NUM}, BOO, IsLevelAnimationPlayed, "Animation. ", ""},  // 36
    {"_PlayAnimationFrameToFrame", 4, {STR, NUM, LST, BOO}, NON, PlayAnimationFrameToFrame, "Animation. Play an animation from a frame to a frame", ""},  // 37
    {"_StopAnimation", 1, {NUM, NUM, BOO, BOO}, NON, StopAnimation, "Animation. Stop an animation...usage : _StopAnimation animid", ""},  // 38
    {"_SetAnimationPaused", 2, {NUM, BOO, BOO, BOO}, NON, SetAnimationPaused, "Animation. Pause an animation...usage : _SetAnimationPaused animid true/false", ""},  // 39
    {"_SetZoneOnEntered", 2, {STR, FUN, BOO, BOO}, NON, SetZoneOnEntered, "Zone. Set a function on a zone entry", ""},  // 40
    {"_AddZoneOnEntered", 2, {STR, FUN, BOO, BOO}, NON, AddZoneOnEntered, "Zone. Add a function on a zone entry", ""},  // 41
    {"_SetZoneOnFrame", 2, {STR, FUN, BOO, BOO}, NON, SetZoneOnFrame, "Zone. Set a function on frame", ""},  // 42
    {"_SetZoneOnExit", 2, {STR, FUN, BOO, BOO}, NON, SetZoneOnExit, "Zone.", ""},  // 43
    {"_SetZoneForEachEntityIn", 2, {STR, FUN, BOO, BOO}, NON, SetZoneForEachEntityIn, "Zone.", ""},  // 44
    {"_AssignAnimations", 0, {NUM, FUN, BOO, BOO}, NON, ReturnTrue, "Animation.", ""},  // 45
    {"_GetAnimationFrame", 1, {NUM, FUN, BOO, BOO}, NUM, GetAnimationFrame, "Animation.", ""},  // 46
    {"_SetAnimationFrame", 2, {NUM, NUM, BOO, BOO}, NON, SetAnimationFrame, "Animation.", ""},  // 47
    {"_IsZoneActive", 1, {STR, FUN, BOO, BOO}, BOO, IsZoneActive, "Zone.", ""},  // 48
    {"_IsZoneMaterial", 1, {STR, FUN, BOO, BOO}, BOO, IsZoneMaterial, "Zone.", ""},  // 49
    {"_ZoneMaterial", 2, {STR, BOO, BOO, BOO}, NON, ZoneMaterial, "Zone.", ""},  // 50
    {"_SetPlacementPointOrientation", 2, {STR, NUM, BOO, BOO}, NON, SetPlacementPointOrientation, "PlacementPoint.", ""},  // 51
    {"_GetPlacementPointOrientation", 1, {STR, NUM, BOO, BOO}, NUM, GetPlacementPointOrientation, "PlacementPoint.", ""},  // 52
    {"_SetPlacementPointPosition", 4, {STR, NUM, NUM, NUM}, NON, SetPlacementPointPosition, "PlacementPoint.", ""},  // 53
    {"_GetPlacementPointPosition", 1, {STR, NUM, NUM, NUM}, LST, GetPlacementPointPosition, "PlacementPoint.", ""},  // 54
    {"_Link", 2, {STR, STR, NUM, NUM}, BOO, Link, "Geometry. param1 : node to link. param2 : parent", ""},  // 55
    {"_Unlink", 1, {STR, NUM, NUM, NUM}, NON, Unlink, "Geometry.", ""},  // 56
    {"_SetCameraActive", 1, {STR, NUM, NUM, NUM}, NON, SetCameraActive, "Camera.", ""},  // 57
    {"_RemoveCameraActive", 0, {STR, NUM, NUM, NUM}, NON, RemoveCameraActive, "Camera.", ""},  // 58
    {"_GetNodePosition", 1, {STR, NUM, NUM, NON}, LST, GetNodePosition, "Geometry.", ""},  // 59
    {"_GetNodesPosition", 1, {STR, NUM, NUM, NON}, LST, GetNodesPosition, "Geometry.", ""},  // 60
    {"_GetNodeVertexCount", 1, {STR, NUM, NUM, NON}, NUM, GetNodeVertexCount, "Geometry.", ""},  // 61
    {"_GetNodeVertex", 2, {STR, NUM, NUM, NON}, LST, GetNodeVertex, "Geometry.", ""},  // 62
    {"_TurnNode", 4, {STR, NUM, NUM, NUM}, NON, TurnNode, "Geometry.", ""},  // 63
    {"_LinkToScene", 1, {STR, NUM, NUM, NUM}, NON, LinkToScene, "Geometry. OBSOLETE", ""},  // 64
    {"_PrintNodeList", 0, {STR, NUM, NUM, NUM}, NON, PrintNodeList, "Edit.", ""},  // 65
    {"_SetNodeVisible", 2, {STR, BOO, NUM, NUM}, NON, SetNodeVisible, "Geometry.", ""},  // 66
    {"_SetHierarchicalNodeVisible", 2, {STR, BOO, NUM, NUM}, NON, SetHierarchicalNodeVisible, "Geometry.", ""},  // 67
    {"_CreatePath", 1, {STR, BOO, NUM, NUM}, NON, CreatePath, "Path.", ""},  // 68
    {"_AddPointPath", 4, {STR, NUM, NUM, NUM}, NON, AddPointPath, "Path.", ""},  // 69
    {"_DeletePointPath", 1, {STR, NUM, NUM, NUM}, NON, DeletePointPath, "Path.", ""},  // 70
    {"_MovePointPath", 4, {STR, NUM, NUM, NUM}, NON, MovePointPath, "Path.", ""},  // 71
    {"_SelectPointPath", 2, {STR, NUM, NUM, NUM}, NON, SelectPointPath, "Path.", ""},  // 72
    {"_GetPathPointCount", 1, {STR, NUM, NUM, NUM}, NUM, GetPathPointCount, "Path.", ""},  // 73
    {"_GetPathPoint", 2, {STR, NUM, NUM, NUM}, LST, GetPathPoint, "Path.", ""},  // 74
    {"_GetPathPointAtTime", 2, {STR, NUM, NUM, NUM}, LST, GetPathPointAtTime, "Path.", ""},  // 75
    {"_GetPointFromPoint", 3, {NUM, NUM, LST, NUM}, NON, GetPointFromPoint, "Intersection.", ""},  // 76
    {"_GetCameraPosition", 0, {NUM, NUM, LST, NUM}, NON, GetCameraPosition, "Camera.", ""},  // 77
    {"_GetCameraInfo", 1, {STR, NUM, LST, NUM}, LST, GetCameraInfo, "Camera. param1 : camera node name. return [ x y z yaw pitch roll fov ]", ""},  // 78
    {"_AttachPathToZone", 2, {STR, STR, LST, NUM}, NON, AttachPathToZone, "Path. param1 : path, param2 : zone. no return", ""},  // 79
    {"_CreateTimeline", 1, {STR, NUM, LST, NUM}, NON, CreateTimeline, "Timeline. param1 : id. no return", ""},  // 80
    {"_DeleteTimeline", 1, {STR, NUM, LST, NUM}, NON, DeleteTimeline, "Timeline. param1 : id. no return", ""},  // 81
    {"_SetTimelinePoints", 2, {STR, LST, LST, NUM}, NON, SetTimelinePoints, "Timeline. param1 : id. param2 : list point. no return", ""},  // 82
    {"_SetTimelinePath", 2, {STR, STR, LST, NUM}, NON, SetTimelinePath, "Timeline. param1 : id, param2 : pathid. no return", ""},  // 83
    {"_SetTimelineTimes", 3, {STR, NUM, NUM, NUM}, NON, SetTimelineTimes, "Timeline. param1 : id, param2 : time1, param3 : time2. no return", ""},  // 84
    {"_SetTimelineAnimation", 2, {STR, NUM, LST, NUM}, NON, SetTimelineAnimation, "Timeline. param1 : timeline id. param2 : timeline animation. no return", ""},  // 85
    {"_RemoveTimelineAnimation", 1, {STR, NUM, LST, NUM}, NON, RemoveTimelineAnimation, "Timeline. param1 : timeline id. no return", ""},  // 86
    {"_SetCameraPosition", 2, {NUM, NUM, NUM, NUM}, NON, SetCameraPosition, "Timeline. Set the position of a camera node", ""},  // 87
    {"_SetCameraOrientation", 2, {NUM, NUM, NUM, NUM}, NON, SetCameraOrientation, "Timeline. Set the orientation of a camera node", ""},  // 88
    {"_Hide", 2, {LST, BOO, NUM, NUM}, NON, Hide, "Timeline. Hide or show a level item in the editor", ""},  // 89
    {"_TranslatePath", 4, {NUM, NUM, NUM, NUM}, NON, TranslatePath, "Timeline. param1 : id param2 : x param3 : y param4 : z. no return", ""},  // 90
    {"_Teleport", 2, {NUM, PID, NUM, NUM}, NON, Teleport, "PlacementPoint. param1 : id point param2 : processid. no return", ""},  // 91
    {"_Left", 0, {NON, NON, NON, NON}, NUM, pad_natives::Left, "Pad.", ""},  // 92
    {"_Right", 0, {NON, NON, NON, NON}, NUM, pad_natives::Right, "Pad.", ""},  // 93
    {"_Up", 0, {NON, NON, NON, NON}, NUM, pad_natives::Up, "Pad.", ""},  // 94
    {"_Down", 0, {NON, NON, NON, NON}, NUM, pad_natives::Down, "Pad.", ""},  // 95
    {"_Attack1", 0, {NON, NON, NON, NON}, NUM, pad_natives::Attack1, "Pad.", ""},  // 96
    {"_Attack2", 0, {NON, NON, NON, NON}, NUM, pad_natives::Attack2, "Pad.", ""},  // 97
    {"_Jump", 0, {NON, NON, NON, NON}, NUM, pad_natives::Jump, "Pad.", ""},  // 98
    {"_Block", 0, {NON, NON, NON, NON}, NUM, pad_natives::Block, "Pad.", ""},  // 99
    {"_LeftStrafe", 0, {NON, NON, NON, NON}, NUM, pad_natives::LeftStrafe, "Pad.", ""},  // 100
    {"_RightStrafe", 0, {NON, NON, NON, NON}, NUM, pad_natives::RightStrafe, "Pad.", ""},  // 101
    {"_GetPlayerControlValue", 2, {PID, NUM, NON, NON}, NUM, GetPlayerControlValue, "Player.", ""},  // 102
    {"_GetCurrentZone", 0, {NUM, NUM, NON, NON}, STR, GetCurrentZone, "Zone.", ""},  // 103
    {"_CreatePlayer", 3, {STR, STR, BOO, NON}, PID, level_natives::CreatePlayer, "Player.", ""},  // 104
    {"_SetPlayerExternalAnimation", 2, {PID, NUM, BOO, NON}, NUM, SetPlayerExternalAnimation, "Player.", ""},  // 105
    {"_AddPlayerExternalAnimation", 2, {PID, NUM, BOO, NON}, NUM, AddPlayerExternalAnimation, "Player.", ""},  // 106
    {"_IsPlayerExist", 1, {PID, NUM, NON, NON}, BOO, IsPlayerExist, "Player.", ""},  // 107
    {"_RemovePlayer", 1, {PID, NUM, NON, NON}, NON, RemovePlayer, "Player.", ""},  // 108
    {"_CreateObject", 1, {STR, NUM, NON, NON}, PID, CreateObject, "Object.", ""},  // 109
    {"_IsObjectExist", 1, {PID, NUM, NON, NON}, BOO, IsObjectExist, "Object.", ""},  // 110
    {"_RemoveObject", 1, {PID, NUM, NON, NON}, NON, RemoveObject, "Object.", ""},  // 111
    {"_FindPlayerPath", 2, {PID, LST, LST, LST}, BOO, level_natives::FindPlayerPath, "Player. param 1 : playerid param2 : [x y z] . return true if path exists", ""},  // 112
    {"_LockPlayerPath", 2, {PID, BOO, LST, LST}, NON, LockPlayerPath, "Player. param 1 : playerid param2 : true/false. ", ""},  // 113
    {"_FindPlayerPathNoCast", 2, {PID, LST, LST, LST}, BOO, level_natives::FindPlayerPathNoCast, "Player. param 1 : playerid param2 : [x y z] . return true if path exists", ""},  // 114
    {"_SetPlayerPath", 2, {PID, UNK, NUM, NUM}, NON, SetPlayerPath, "Player.", ""},  // 115
    {"_GetPlayerPosition", 1, {PID, UNK, NUM, NUM}, LST, level_natives::GetPlayerPosition, "Player.", ""},  // 116
    {"_SetTimelinePlayerIsTarget", 2, {STR, BOO, NUM, NUM}, NON, SetTimelinePlayerIsTarget, "Timeline.", ""},  // 117
    {"_SetTimelinePathTarget", 2, {STR, STR, LST, NUM}, NON, SetTimelinePathTarget, "Timeline. param1 : id, param2 : pathid. no return", ""},  // 118
    {"_SetTimelineTimesTarget", 3, {STR, NUM, NUM, NUM}, NON, SetTimelineTimesTarget, "Timeline. param1 : id, param2 : time 1, param 3 : time 2. no return", ""},  // 119
    {"_SetTimelineFOV", 4, {STR, BOO, NUM, NUM}, NON, SetTimelineFOV, "Timeline. param1 : id, param2 : active/non active, param 3 : fov begin, param 4 : fov end. no return", ""},  // 120
    {"_Select", 2, {LST, BOO, NUM, NUM}, NON, Select, "Edit. Select a level item in the editor", ""},  // 121
    {"_SetTimelineLinear", 2, {STR, BOO, NUM, NUM}, NON, SetTimelineLinear, "Timeline. param1 : id, param2 : linear if true, gradual else. no return", ""},  // 122
    {"_ZoneCollide", 2, {STR, BOO, NUM, NUM}, NON, ZoneCollide, "Zone. param1 : id, param2 : test collide if true. no return", ""},  // 123
    {"_IsZoneCollide", 1, {STR, FUN, BOO, BOO}, BOO, IsZoneCollide, "Zone.", ""},  // 124
    {"_InAnimationFrame", 3, {NUM, NUM, NUM, NON}, BOO, InAnimationFrame, "Animation.", ""},  // 125
    {"_AutomaticPathway", 2, {STR, NUM, NUM, NON}, BOO, AutomaticPathway, "Pathway.", ""},  // 126
    {"_SimplifyPathway", 2, {STR, NUM, NUM, NON}, BOO, SimplifyPathway, "Pathway.", ""},  // 127
    {"_AddPathwayPoint", 2, {STR, LST, NUM, NON}, BOO, AddPathwayPoint, "Pathway.", ""},  // 128
    {"_RemovePathwayPoint", 1, {STR, NUM, NUM, NON}, BOO, RemovePathwayPoint, "Pathway.", ""},  // 129
    {"_SelectPathwayPoint", 3, {STR, NUM, NUM, NON}, BOO, SelectPathwayPoint, "Pathway.", ""},  // 130
    {"_MovePathwayPoint", 2, {STR, LST, NUM, NON}, BOO, MovePathwayPoint, "Pathway.", ""},  // 131
    {"_LinkPathwayPoint", 3, {STR, NUM, NUM, NON}, BOO, LinkPathwayPoint, "Pathway.", ""},  // 132
    {"_UnlinkPathwayPoint", 3, {STR, NUM, NUM, NON}, BOO, UnlinkPathwayPoint, "Pathway.", ""},  // 133
    {"_SavePathway", 2, {STR, STR, NUM, NON}, BOO, SavePathway, "Pathway.", ""},  // 134
    {"_LoadPathway", 2, {STR, STR, NUM, NON}, BOO, LoadPathway, "Pathway.", ""},  // 135
    {"_CreatePathway", 4, {STR, NUM, NUM, NUM}, BOO, CreatePathway, "Pathway.", ""},  // 136
    {"_RemovePathway", 1, {STR, NUM, NUM, NON}, BOO, RemovePathway, "Pathway.", ""},  // 137
    {"_GetPathwayNbPoints", 1, {STR, NUM, NUM, NUM}, BOO, GetPathwayNbPoints, "Pathway.", ""},  // 138
    {"_PrecalcPaths", 1, {STR, NUM, NUM, NON}, BOO, PrecalcPaths, "Pathway.", ""},  // 139
    {"_UnlockPathway", 1, {STR, NUM, NUM, NON}, BOO, UnlockPathway, "Pathway.", ""},  // 140
    {"_GetTextures", 1, {STR, NON, NON, NON}, LST, GetTextures, "Material.", ""},  // 141
    {"_ReplaceTexture", 2, {STR, STR, NON, NON}, NON, ReplaceTexture, "Material.", ""},  // 142
    {"_GetMaterials", 1, {STR, NON, NON, NON}, LST, GetMaterials, "Material.", ""},  // 143
    {"_SelectMaterial", 1, {STR, NON, NON, NON}, NON, SelectMaterial, "Material.", ""},  // 144
    {"_SetMaterialAmbient", 4, {NUM, NUM, NUM, NUM}, NON, SetMaterialAmbient, "Material.", ""},  // 145
    {"_SetMaterialDiffuse", 4, {NUM, NUM, NUM, NUM}, NON, SetMaterialDiffuse, "Material.", ""},  // 146
    {"_SetMaterialSpecular", 4, {NUM, NUM, NUM, NUM}, NON, SetMaterialSpecular, "Material.", ""},  // 147
    {"_SetMaterialTexture", 2, {NUM, STR, NUM, NUM}, NON, SetMaterialTexture, "Material.", ""},  // 148
    {"_GetMaterialAmbient", 0, {NUM, NUM, NUM, NUM}, LST, GetMaterialAmbient, "Material.", ""},  // 149
    {"_GetMaterialDiffuse", 0, {NUM, NUM, NUM, NUM}, LST, GetMaterialDiffuse, "Material.", ""},  // 150
    {"_GetMaterialSpecular", 0, {NUM, NUM, NUM, NUM}, LST, GetMaterialSpecular, "Material.", ""},  // 151
    {"_GetMaterialTexture", 1, {NUM, STR, NUM, NUM}, STR, GetMaterialTexture, "Material.", ""},  // 152
    {"_DisplayBackground", 1, {BOO, NUM, NUM, NUM}, NON, DisplayBackground, "Geometry.", ""},  // 153
    {"_NextCamera", 0, {BOO, NUM, NUM, NUM}, NON, NextCamera, "Camera.", ""},  // 154
    {"_SetObjectPosition", 4, {PID, NUM, NUM, NUM}, NON, level_natives::SetObjectPosition, "Object.", ""},  // 155
    {"_GetObjectPosition", 1, {PID, NUM, NUM, NUM}, LST, level_natives::GetObjectPosition, "Object.", ""},  // 156
    {"_CameraMap", 2, {STR, STR, LST, LST}, NON, CameraMap, "Geometry. param 1 : a node. param 2 : a node (must be a camera) ...", ""},  // 157
    {"_GetIntersectUserID", 0, {STR, STR, LST, LST}, UNK, GetIntersectUserID, "Material. Return the user id of the last intersection", ""},  // 158
    {"_GetIntersectZone", 0, {STR, STR, LST, LST}, UNK, GetIntersectZone, "Material. Return the zone of the last intersection", ""},  // 159
    {"_ListNode", 0, {NON, STR, LST, LST}, LST, ListNode, "Geometry. Return the names of the level nodes", ""},  // 160
    {"_GetNodeOrientation", 1, {STR, STR, LST, LST}, NUM, GetNodeOrientation, "Geometry. Return the heading of a node in degrees", ""},  // 161
    {"_GetNodeTrackCount", 1, {STR, NUM, NUM, NON}, NUM, GetNodeTrackCount, "Node track.", ""},  // 162
    {"_GetNodeTrack", 2, {STR, NUM, NUM, NON}, STR, GetNodeTrack, "Node track.", ""},  // 163
    {"_IsNodeExist", 1, {STR, NUM, NUM, NON}, BOO, IsNodeExist, "Geometry.", ""},  // 164
    {"_IsNodeVisible", 1, {STR, NUM, NUM, NON}, BOO, IsNodeVisible, "Geometry.", ""},  // 165
    {"_SetReceiveShadows", 1, {BOO, LST, NUM, NUM}, NON, SetReceiveShadows, "Geometry. ", ""},  // 166
    {"_SetAnimatedTextureTime", 2, {STR, NUM, NUM, NUM}, NON, SetAnimatedTextureTime, "AnimatedTexture. ", ""},  // 167
    {"_SetAnimatedTextureFrame", 2, {STR, NUM, NUM, NUM}, NON, SetAnimatedTextureFrame, "AnimatedTexture. ", ""},  // 168
    {"_GetChangedNodes", 0, {STR, NUM, NUM, NUM}, LST, GetChangedNodes, "Geometry. ", ""},  // 169
    {"_GetNodeParent", 1, {STR, NUM, NUM, NUM}, UNK, GetNodeParent, "Geometry. ", ""},  // 170
    {"_GetNodeMatrix", 1, {STR, NUM, NUM, NUM}, LST, GetNodeMatrix, "Geometry. ", ""},  // 171
    {"_SetNodeMatrix", 2, {STR, LST, NUM, NUM}, NON, SetNodeMatrix, "Geometry. ", ""},  // 172
    {"_StopAllAnimations", 0, {STR, LST, NUM, NUM}, NON, StopAllAnimations, "Animation. ", ""},  // 173
    {"_GetAnimationsPlayed", 0, {STR, LST, NUM, NUM}, LST, GetAnimationsPlayed, "Animation. ", ""},  // 174
    {"_GetZones", 1, {STR, LST, NUM, NUM}, LST, GetZones, "Zone. ", ""},  // 175
    {"_GetPlacementPoints", 1, {STR, LST, NUM, NUM}, LST, GetPlacementPoints, "Placement point. ", ""},  // 176
    {"_TranslateZone", 4, {STR, NUM, NUM, NUM}, NON, TranslateZone, "Zone. ", ""},  // 177
    {"_SetAnimationOnFrameFunction", 2, {NUM, FUN, STR, BOO}, NON, SetAnimationOnFrameFunction, "Animation. anim_id, func", ""},  // 178
    {"_GetAnimationOnFrameFunction", 1, {NUM, FUN, STR, BOO}, UNK, GetAnimationOnFrameFunction, "Animation. anim_id. return func or nil", ""},  // 179
    {"_ZoneCollideAllFaces", 3, {STR, BOO, BOO, NON}, NON, ZoneCollideAllFaces, "Zone. Set this zone with all faces active or not", ""},  // 180
    {"_RemoveNode", 1, {STR, BOO, BOO, NON}, NON, RemoveNode, "Geometry. ", ""},  // 181
    {"_SetNodeCastShadow", 2, {STR, BOO, NUM, NUM}, NON, SetNodeCastShadow, "Geometry. ", ""},  // 182
    {"_SetNodeReceiveShadows", 2, {STR, BOO, NUM, NUM}, NON, SetNodeReceiveShadows, "Geometry. ", ""},  // 183
    {"_PlayAnimationOnNode", 4, {LST, NUM, BOO, BOO}, NON, PlayAnimationOnNode, "Animation. Play an animation...usage : _PlayAnimationOnNode [node destnode] animid reverse loop", ""},  // 184
    {"_GetZoneObject", 1, {STR, NON, NON, NON}, OBJ, GetZoneObject, "Zone.", "Zone"},  // 185
    {"_GetPlacementPointObject", 1, {STR, NON, NON, NON}, OBJ, GetPlacementPointObject, "PlacementPoint.", "PlacementPoint"},  // 186
    {"_GetPathObject", 1, {STR, NON, NON, NON}, OBJ, GetPathObject, "Path.", "Path"},  // 187
    {"_GetUV", 4, {STR, NUM, NUM, BOO}, LST, GetUV, "Geometry. Param: node, x, y, bCouldBeHidden. Return: bool, u, v, point3", ""},  // 188
    {"_SetFreeCameraPosTarget", 2, {LST, LST, NUM, NON}, NON, SetFreeCameraPosTarget, "Camera. Param: position, target", ""},  // 189
    {"_SetFreeCameraFov", 1, {NUM, LST, NUM, NON}, NON, SetFreeCameraFov, "Camera. Set the field of view of the free camera", ""},  // 190
    {"_SetFreeCameraRoll", 1, {NUM, LST, NUM, NON}, NON, SetFreeCameraRoll, "Camera. Set the roll of the free camera", ""},  // 191
    {"_GetNodeModifier", 0, {NON, NON, NON, NON}, OBJ, GetNodeModifier, "Geometry.", "NodeModifier"},  // 192
    {"_SetNodeToModifier", 1, {STR, NON, NON, NON}, NON, SetNodeToModifier, "Geometry. node", ""},  // 193
    {"_GetAnimationFrameCount", 1, {NUM, FUN, BOO, BOO}, NUM, GetAnimationFrameCount, "Animation.", ""},  // 194
    {"_GetAnimationTotalTime", 1, {NUM, FUN, BOO, BOO}, NUM, GetAnimationTotalTime, "Animation.", ""},  // 195
    {"_AttachAnimatedTextureToAnimation", 2, {STR, NUM, NUM, NUM}, NON, AttachAnimatedTextureToAnimation, "AnimatedTexture. p1 : texture. p2 : animation.", ""},  // 196
    {"_GetAnimationCount", 0, {STR, NUM, NUM, NUM}, NON, GetAnimationCount, "Animation. ", ""},  // 197
    {"_GetAnimationNameAt", 1, {STR, NUM, NUM, NUM}, NON, GetAnimationNameAt, "Animation. ", ""},  // 198
    {"_RemoveMesh", 1, {STR, NUM, NUM, NUM}, NON, RemoveMesh, "Geometry. ", ""},  // 199
    {"_IsMeshExist", 1, {STR, NUM, NUM, NUM}, BOO, IsMeshExist, "Geometry. ", ""},  // 200
    {"_ReinitAnimatedTextures", 0, {STR, NUM, NUM, NUM}, NON, ReinitAnimatedTextures, "Geometry. ", ""},  // 201
    {"_AddCameraRendering", 1, {STR, NUM, NUM, NUM}, NON, AddCameraRendering, "Camera.", ""},  // 202
    {"_RemoveCameraRendering", 1, {STR, NUM, NUM, NUM}, NON, RemoveCameraRendering, "Camera.", ""},  // 203
    {"_SetCameraRenderTarget", 2, {STR, STR, NUM, NUM}, NON, SetCameraRenderTarget, "Camera.", ""},  // 204
    {"_ListMesh", 0, {STR, NON, NON, NON}, LST, ListMesh, "Geometry. Return the names of the mesh files", ""},  // 205
    NATIVE_ROW_END,
};

