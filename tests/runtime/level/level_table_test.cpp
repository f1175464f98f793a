// The "Level" table: every row in its place with its name, declared
// argument count and types, result type, help text and extra text, checked
// against the list below, written out from the table's definition (the
// rows whose help wording after the category word is free are checked on
// their category word). Rows whose level items are not yet part of the
// program fail with a message naming the native and what it needs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/services/debug/debug_output.h"
#include "runtime/level/level.h"
#include "runtime/level/level_natives.h"
#include "runtime/script/objects/native_row.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/scene/scene_fixture.h"
#include "runtime/script/objects/native_type_names.h"

namespace {

using namespace native_types;

// One line of the written-out reference that a row of LevelNatives is held against. The fields
// carry the same declarations as the NATIVE_ROW fields the test reads, except that the function is
// not listed, since the test only asks for it to be present, and categoryOnly is added to choose
// how the help text is compared.
struct EXPECTED_ROW {
    // Compared by content, case and leading underscore included. It also labels the failure
    // messages of the later checks, so a failing declaration is reported under the name expected
    // at that place, even if the table holds another row there.
    const char* name;
    // The number of arguments the row declares as required, which is not the number of filled type
    // slots. _GetZoneCount has 0 here and still declares STR and UNK in its first two slots.
    uint32_t required;
    // All four slots are compared, including those at or beyond the required count.
    // _GetCameraPosition requires 0 arguments, yet its {NUM, NUM, LST, NUM} must match slot by
    // slot, so a new row needs its unused slots filled in exactly as the table has them.
    uint32_t types[4];
    // Follows the table's declaration and not what the name suggests: _GetCameraInfo declares LST,
    // while _GetPoint declares NON.
    uint32_t result;
    // Either the whole help text or, when categoryOnly is true, just its beginning. In the
    // whole-text case trailing spaces count: "Animation. " for _IsLevelAnimationPlayed and
    // "Animation." for _GetAnimationFrame are different expectations.
    const char* help;
    // When true, help is a prefix that includes the period after the category. With "Geometry." a
    // row passes whatever follows the period, but fails if its text starts with "Edit.".
    bool categoryOnly;  // the wording after the category word is free
    // Non-empty in this list only for the rows whose result is OBJ, such as _GetZoneObject with
    // "Zone" and _GetNodeModifier with "NodeModifier". The other rows hold an empty string, not
    // null, and the comparison tells the two apart.
    const char* extra;
};

// The position in this list is the row's index in LevelNatives, counted from 0, so the order
// matters as much as the contents. A row inserted in the middle shifts all the rows after it: the
// same insertion is then needed in the table, the expected count has to grow, and the fixed
// indices 112 and 114 used by the route test further down must move if the insertion comes before
// them.
const EXPECTED_ROW kLevelRows[] = {
    {"_SetMesh", 1, {STR, NON, NON, NON}, NON, "Geometry. Set a file to use as the mesh of this level", false, ""},
    {"_AddMesh", 1, {STR, NON, NON, NON}, NON, "Geometry. Add a file to use as the mesh of this level", false, ""},
    {"_GetMeshName", 0, {STR, NON, NON, NON}, STR, "Geometry.", true, ""},
    {"_SetMap", 1, {STR, NON, NON, NON}, NON, "Geometry. Set a file to use as the map of this level", false, ""},
    {"_SetLocalMesh", 1, {STR, NON, NON, NON}, NON, "Geometry.", true, ""},
    {"_NewPlacementPoint", 4, {STR, NUM, NUM, NUM}, NON, "PlacementPoint. Create a new placement point...usage : name x y z", false, ""},
    {"_SetPlacementPointHasSpawnPoint", 2, {NUM, BOO, NUM, NUM}, NON, "PlacementPoint. ", false, ""},
    {"_GetPoint", 2, {NUM, NUM, NON, NON}, NON, "Edit. Get a point in 3D from a 2D pos...FOR EDITOR ONLY", false, ""},
    {"_GetSphere", 3, {NUM, NUM, NUM, NON}, NON, "Edit. Get a sphere in 3D from a 2D pos...FOR EDITOR ONLY", false, ""},
    {"_DeletePlacementPoint", 1, {NUM, NON, NON, NON}, NON, "PlacementPoint. Remove a placement point", false, ""},
    {"_SetPlacementPointUserData", 2, {STR, UNK, NON, NON}, NON, "PlacementPoint. Set PlacementPointser user data", false, ""},
    {"_GetPlacementPointUserData", 1, {STR, UNK, NON, NON}, UNK, "PlacementPoint. return PlacementPoint user data", false, ""},
    {"_EditMode", 1, {BOO, NON, NON, NON}, NON, "Edit.", true, ""},
    {"_NewZone", 1, {STR, NON, NON, NON}, NON, "Zone. Create a new zone", false, ""},
    {"_AddZonePoint", 4, {STR, NUM, NUM, NUM}, NON, "Zone. Add a point to a zone. usage : _AddZonePoint id x y z", false, ""},
    {"_DeleteZone", 1, {STR, NON, NON, NON}, NON, "Zone. Remove a zone", false, ""},
    {"_SetZoneDepth", 2, {STR, NUM, NON, NON}, NON, "Zone. Set the zone depth in cm", false, ""},
    {"_SetZoneUserData", 2, {STR, UNK, NON, NON}, NON, "Zone. Set user data", false, ""},
    {"_GetZoneUserData", 1, {STR, UNK, NON, NON}, UNK, "Zone. return zone user data", false, ""},
    {"_GetZonePoint", 3, {STR, NUM, NUM, NON}, NON, "Edit. FOR EDITOR ONLY", false, ""},
    {"_GetZone", 1, {STR, NON, NON, NON}, NON, "Edit. FOR EDITOR ONLY", false, ""},
    {"_GetZoneCenter", 1, {STR, NON, NON, NON}, LST, "Zone. param1 : zone id. thread.Return list [x y z]", false, ""},
    {"_GetZoneBarycenter", 1, {STR, NON, NON, NON}, LST, "Zone. param1 : zone id. thread.Return list [x y z]", false, ""},
    {"_GetZoneCount", 0, {STR, UNK, NON, NON}, NUM, "Zone.", true, ""},
    {"_GetZoneAt", 1, {NUM, UNK, NON, NON}, STR, "Zone.", true, ""},
    {"_RotateZone", 3, {STR, NUM, NUM, NON}, NON, "Zone. Rotate a zone...usage : _RotateZone id alpha beta", false, ""},
    {"_MoveZone", 3, {STR, NUM, NUM, NON}, NON, "Zone.", true, ""},
    {"_CameraOnPlacementPoint", 1, {STR, NON, NON, NON}, NON, "Camera. Set level camera on a placement point", false, ""},
    {"_CameraOnZone", 2, {STR, BOO, NON, NON}, NON, "Camera. Set level camera on zone", false, ""},
    {"_ZoneMouse", 3, {STR, NUM, NUM, NON}, NON, "Edit. FOR EDITOR ONLY", false, ""},
    {"_RemoveZonePoint", 4, {STR, NUM, NUM, NUM}, NON, "Zone. Remove a point from a zone", false, ""},
    {"_RemoveAllZonePoints", 1, {STR, NUM, NUM, NUM}, NON, "Zone. Remove all points from a zone", false, ""},
    {"_ZoneActive", 2, {STR, BOO, NUM, NON}, NON, "Zone. Set this zone active or not", false, ""},
    {"_GetAnimation", 2, {STR, BOO, NUM, NON}, NUM, "Animation. Load an animation", false, ""},
    {"_PlayAnimation", 4, {STR, NUM, BOO, BOO}, NON, "Animation. Play an animation...usage : _PlayAnimation node animid reverse loop", false, ""},
    {"_PlayLevelAnimation", 2, {BOO, BOO, STR, NUM}, NON, "Animation. Play the level animation...usage : _PlayLevelAnimation reverse loop", false, ""},
    {"_IsLevelAnimationPlayed", 0, {BOO, BOO, STR, NUM}, BOO, "Animation. ", false, ""},
    {"_PlayAnimationFrameToFrame", 4, {STR, NUM, LST, BOO}, NON, "Animation.", true, ""},
    {"_StopAnimation", 1, {NUM, NUM, BOO, BOO}, NON, "Animation. Stop an animation...usage : _StopAnimation animid", false, ""},
    {"_SetAnimationPaused", 2, {NUM, BOO, BOO, BOO}, NON, "Animation. Pause an animation...usage : _SetAnimationPaused animid true/false", false, ""},
    {"_SetZoneOnEntered", 2, {STR, FUN, BOO, BOO}, NON, "Zone. Set a function on a zone entry", false, ""},
    {"_AddZoneOnEntered", 2, {STR, FUN, BOO, BOO}, NON, "Zone.", true, ""},
    {"_SetZoneOnFrame", 2, {STR, FUN, BOO, BOO}, NON, "Zone. Set a function on frame", false, ""},
    {"_SetZoneOnExit", 2, {STR, FUN, BOO, BOO}, NON, "Zone.", false, ""},
    {"_SetZoneForEachEntityIn", 2, {STR, FUN, BOO, BOO}, NON, "Zone.", false, ""},
    {"_AssignAnimations", 0, {NUM, FUN, BOO, BOO}, NON, "Animation.", false, ""},
    {"_GetAnimationFrame", 1, {NUM, FUN, BOO, BOO}, NUM, "Animation.", false, ""},
    {"_SetAnimationFrame", 2, {NUM, NUM, BOO, BOO}, NON, "Animation.", false, ""},
    {"_IsZoneActive", 1, {STR, FUN, BOO, BOO}, BOO, "Zone.", false, ""},
    {"_IsZoneMaterial", 1, {STR, FUN, BOO, BOO}, BOO, "Zone.", false, ""},
    {"_ZoneMaterial", 2, {STR, BOO, BOO, BOO}, NON, "Zone.", false, ""},
    {"_SetPlacementPointOrientation", 2, {STR, NUM, BOO, BOO}, NON, "PlacementPoint.", false, ""},
    {"_GetPlacementPointOrientation", 1, {STR, NUM, BOO, BOO}, NUM, "PlacementPoint.", false, ""},
    {"_SetPlacementPointPosition", 4, {STR, NUM, NUM, NUM}, NON, "PlacementPoint.", false, ""},
    {"_GetPlacementPointPosition", 1, {STR, NUM, NUM, NUM}, LST, "PlacementPoint.", false, ""},
    {"_Link", 2, {STR, STR, NUM, NUM}, BOO, "Geometry. param1 : node to link. param2 : parent", false, ""},
    {"_Unlink", 1, {STR, NUM, NUM, NUM}, NON, "Geometry.", false, ""},
    {"_SetCameraActive", 1, {STR, NUM, NUM, NUM}, NON, "Camera.", false, ""},
    {"_RemoveCameraActive", 0, {STR, NUM, NUM, NUM}, NON, "Camera.", false, ""},
    {"_GetNodePosition", 1, {STR, NUM, NUM, NON}, LST, "Geometry.", false, ""},
    {"_GetNodesPosition", 1, {STR, NUM, NUM, NON}, LST, "Geometry.", false, ""},
    {"_GetNodeVertexCount", 1, {STR, NUM, NUM, NON}, NUM, "Geometry.", false, ""},
    {"_GetNodeVertex", 2, {STR, NUM, NUM, NON}, LST, "Geometry.", false, ""},
    {"_TurnNode", 4, {STR, NUM, NUM, NUM}, NON, "Geometry.", false, ""},
    {"_LinkToScene", 1, {STR, NUM, NUM, NUM}, NON, "Geometry. OBSOLETE", false, ""},
    {"_PrintNodeList", 0, {STR, NUM, NUM, NUM}, NON, "Edit.", false, ""},
    {"_SetNodeVisible", 2, {STR, BOO, NUM, NUM}, NON, "Geometry.", false, ""},
    {"_SetHierarchicalNodeVisible", 2, {STR, BOO, NUM, NUM}, NON, "Geometry.", false, ""},
    {"_CreatePath", 1, {STR, BOO, NUM, NUM}, NON, "Path.", false, ""},
    {"_AddPointPath", 4, {STR, NUM, NUM, NUM}, NON, "Path.", false, ""},
    {"_DeletePointPath", 1, {STR, NUM, NUM, NUM}, NON, "Path.", false, ""},
    {"_MovePointPath", 4, {STR, NUM, NUM, NUM}, NON, "Path.", false, ""},
    {"_SelectPointPath", 2, {STR, NUM, NUM, NUM}, NON, "Path.", false, ""},
    {"_GetPathPointCount", 1, {STR, NUM, NUM, NUM}, NUM, "Path.", false, ""},
    {"_GetPathPoint", 2, {STR, NUM, NUM, NUM}, LST, "Path.", false, ""},
    {"_GetPathPointAtTime", 2, {STR, NUM, NUM, NUM}, LST, "Path.", false, ""},
    {"_GetPointFromPoint", 3, {NUM, NUM, LST, NUM}, NON, "Intersection.", false, ""},
    {"_GetCameraPosition", 0, {NUM, NUM, LST, NUM}, NON, "Camera.", false, ""},
    {"_GetCameraInfo", 1, {STR, NUM, LST, NUM}, LST, "Camera. param1 : camera node name. return [ x y z yaw pitch roll fov ]", false, ""},
    {"_AttachPathToZone", 2, {STR, STR, LST, NUM}, NON, "Path. param1 : path, param2 : zone. no return", false, ""},
    {"_CreateTimeline", 1, {STR, NUM, LST, NUM}, NON, "Timeline. param1 : id. no return", false, ""},
    {"_DeleteTimeline", 1, {STR, NUM, LST, NUM}, NON, "Timeline. param1 : id. no return", false, ""},
    {"_SetTimelinePoints", 2, {STR, LST, LST, NUM}, NON, "Timeline. param1 : id. param2 : list point. no return", false, ""},
    {"_SetTimelinePath", 2, {STR, STR, LST, NUM}, NON, "Timeline. param1 : id, param2 : pathid. no return", false, ""},
    {"_SetTimelineTimes", 3, {STR, NUM, NUM, NUM}, NON, "Timeline. param1 : id, param2 : time1, param3 : time2. no return", false, ""},
    {"_SetTimelineAnimation", 2, {STR, NUM, LST, NUM}, NON, "Timeline. param1 : timeline id. param2 : timeline animation. no return", false, ""},
    {"_RemoveTimelineAnimation", 1, {STR, NUM, LST, NUM}, NON, "Timeline. param1 : timeline id. no return", false, ""},
    {"_SetCameraPosition", 2, {NUM, NUM, NUM, NUM}, NON, "Timeline.", true, ""},
    {"_SetCameraOrientation", 2, {NUM, NUM, NUM, NUM}, NON, "Timeline.", true, ""},
    {"_Hide", 2, {LST, BOO, NUM, NUM}, NON, "Timeline.", true, ""},
    {"_TranslatePath", 4, {NUM, NUM, NUM, NUM}, NON, "Timeline. param1 : id param2 : x param3 : y param4 : z. no return", false, ""},
    {"_Teleport", 2, {NUM, PID, NUM, NUM}, NON, "PlacementPoint. param1 : id point param2 : processid. no return", false, ""},
    {"_Left", 0, {NON, NON, NON, NON}, NUM, "Pad.", false, ""},
    {"_Right", 0, {NON, NON, NON, NON}, NUM, "Pad.", false, ""},
    {"_Up", 0, {NON, NON, NON, NON}, NUM, "Pad.", false, ""},
    {"_Down", 0, {NON, NON, NON, NON}, NUM, "Pad.", false, ""},
    {"_Attack1", 0, {NON, NON, NON, NON}, NUM, "Pad.", false, ""},
    {"_Attack2", 0, {NON, NON, NON, NON}, NUM, "Pad.", false, ""},
    {"_Jump", 0, {NON, NON, NON, NON}, NUM, "Pad.", false, ""},
    {"_Block", 0, {NON, NON, NON, NON}, NUM, "Pad.", false, ""},
    {"_LeftStrafe", 0, {NON, NON, NON, NON}, NUM, "Pad.", false, ""},
    {"_RightStrafe", 0, {NON, NON, NON, NON}, NUM, "Pad.", false, ""},
    {"_GetPlayerControlValue", 2, {PID, NUM, NON, NON}, NUM, "Player.", false, ""},
    {"_GetCurrentZone", 0, {NUM, NUM, NON, NON}, STR, "Zone.", false, ""},
    {"_CreatePlayer", 3, {STR, STR, BOO, NON}, PID, "Player.", false, ""},
    {"_SetPlayerExternalAnimation", 2, {PID, NUM, BOO, NON}, NUM, "Player.", false, ""},
    {"_AddPlayerExternalAnimation", 2, {PID, NUM, BOO, NON}, NUM, "Player.", false, ""},
    {"_IsPlayerExist", 1, {PID, NUM, NON, NON}, BOO, "Player.", false, ""},
    {"_RemovePlayer", 1, {PID, NUM, NON, NON}, NON, "Player.", false, ""},
    {"_CreateObject", 1, {STR, NUM, NON, NON}, PID, "Object.", false, ""},
    {"_IsObjectExist", 1, {PID, NUM, NON, NON}, BOO, "Object.", false, ""},
    {"_RemoveObject", 1, {PID, NUM, NON, NON}, NON, "Object.", false, ""},
    {"_FindPlayerPath", 2, {PID, LST, LST, LST}, BOO, "Player. param 1 : playerid param2 : [x y z] . return true if path exists", false, ""},
    {"_LockPlayerPath", 2, {PID, BOO, LST, LST}, NON, "Player. param 1 : playerid param2 : true/false. ", false, ""},
    {"_FindPlayerPathNoCast", 2, {PID, LST, LST, LST}, BOO, "Player. param 1 : playerid param2 : [x y z] . return true if path exists", false, ""},
    {"_SetPlayerPath", 2, {PID, UNK, NUM, NUM}, NON, "Player.", false, ""},
    {"_GetPlayerPosition", 1, {PID, UNK, NUM, NUM}, LST, "Player.", false, ""},
    {"_SetTimelinePlayerIsTarget", 2, {STR, BOO, NUM, NUM}, NON, "Timeline.", false, ""},
    {"_SetTimelinePathTarget", 2, {STR, STR, LST, NUM}, NON, "Timeline. param1 : id, param2 : pathid. no return", false, ""},
    {"_SetTimelineTimesTarget", 3, {STR, NUM, NUM, NUM}, NON, "Timeline. param1 : id, param2 : time 1, param 3 : time 2. no return", false, ""},
    {"_SetTimelineFOV", 4, {STR, BOO, NUM, NUM}, NON, "Timeline. param1 : id, param2 : active/non active, param 3 : fov begin, param 4 : fov end. no return", false, ""},
    {"_Select", 2, {LST, BOO, NUM, NUM}, NON, "Edit.", true, ""},
    {"_SetTimelineLinear", 2, {STR, BOO, NUM, NUM}, NON, "Timeline. param1 : id, param2 : linear if true, gradual else. no return", false, ""},
    {"_ZoneCollide", 2, {STR, BOO, NUM, NUM}, NON, "Zone. param1 : id, param2 : test collide if true. no return", false, ""},
    {"_IsZoneCollide", 1, {STR, FUN, BOO, BOO}, BOO, "Zone.", false, ""},
    {"_InAnimationFrame", 3, {NUM, NUM, NUM, NON}, BOO, "Animation.", false, ""},
    {"_AutomaticPathway", 2, {STR, NUM, NUM, NON}, BOO, "Pathway.", false, ""},
    {"_SimplifyPathway", 2, {STR, NUM, NUM, NON}, BOO, "Pathway.", false, ""},
    {"_AddPathwayPoint", 2, {STR, LST, NUM, NON}, BOO, "Pathway.", false, ""},
    {"_RemovePathwayPoint", 1, {STR, NUM, NUM, NON}, BOO, "Pathway.", false, ""},
    {"_SelectPathwayPoint", 3, {STR, NUM, NUM, NON}, BOO, "Pathway.", false, ""},
    {"_MovePathwayPoint", 2, {STR, LST, NUM, NON}, BOO, "Pathway.", false, ""},
    {"_LinkPathwayPoint", 3, {STR, NUM, NUM, NON}, BOO, "Pathway.", false, ""},
    {"_UnlinkPathwayPoint", 3, {STR, NUM, NUM, NON}, BOO, "Pathway.", false, ""},
    {"_SavePathway", 2, {STR, STR, NUM, NON}, BOO, "Pathway.", false, ""},
    {"_LoadPathway", 2, {STR, STR, NUM, NON}, BOO, "Pathway.", false, ""},
    {"_CreatePathway", 4, {STR, NUM, NUM, NUM}, BOO, "Pathway.", false, ""},
    {"_RemovePathway", 1, {STR, NUM, NUM, NON}, BOO, "Pathway.", false, ""},
    {"_GetPathwayNbPoints", 1, {STR, NUM, NUM, NUM}, BOO, "Pathway.", false, ""},
    {"_PrecalcPaths", 1, {STR, NUM, NUM, NON}, BOO, "Pathway.", false, ""},
    {"_UnlockPathway", 1, {STR, NUM, NUM, NON}, BOO, "Pathway.", false, ""},
    {"_GetTextures", 1, {STR, NON, NON, NON}, LST, "Material.", false, ""},
    {"_ReplaceTexture", 2, {STR, STR, NON, NON}, NON, "Material.", false, ""},
    {"_GetMaterials", 1, {STR, NON, NON, NON}, LST, "Material.", false, ""},
    {"_SelectMaterial", 1, {STR, NON, NON, NON}, NON, "Material.", false, ""},
    {"_SetMaterialAmbient", 4, {NUM, NUM, NUM, NUM}, NON, "Material.", false, ""},
    {"_SetMaterialDiffuse", 4, {NUM, NUM, NUM, NUM}, NON, "Material.", false, ""},
    {"_SetMaterialSpecular", 4, {NUM, NUM, NUM, NUM}, NON, "Material.", false, ""},
    {"_SetMaterialTexture", 2, {NUM, STR, NUM, NUM}, NON, "Material.", false, ""},
    {"_GetMaterialAmbient", 0, {NUM, NUM, NUM, NUM}, LST, "Material.", false, ""},
    {"_GetMaterialDiffuse", 0, {NUM, NUM, NUM, NUM}, LST, "Material.", false, ""},
    {"_GetMaterialSpecular", 0, {NUM, NUM, NUM, NUM}, LST, "Material.", false, ""},
    {"_GetMaterialTexture", 1, {NUM, STR, NUM, NUM}, STR, "Material.", false, ""},
    {"_DisplayBackground", 1, {BOO, NUM, NUM, NUM}, NON, "Geometry.", false, ""},
    {"_NextCamera", 0, {BOO, NUM, NUM, NUM}, NON, "Camera.", false, ""},
    {"_SetObjectPosition", 4, {PID, NUM, NUM, NUM}, NON, "Object.", false, ""},
    {"_GetObjectPosition", 1, {PID, NUM, NUM, NUM}, LST, "Object.", false, ""},
    {"_CameraMap", 2, {STR, STR, LST, LST}, NON, "Geometry. param 1 : a node. param 2 : a node (must be a camera) ...", false, ""},
    {"_GetIntersectUserID", 0, {STR, STR, LST, LST}, UNK, "Material.", true, ""},
    {"_GetIntersectZone", 0, {STR, STR, LST, LST}, UNK, "Material.", true, ""},
    {"_ListNode", 0, {NON, STR, LST, LST}, LST, "Geometry.", true, ""},
    {"_GetNodeOrientation", 1, {STR, STR, LST, LST}, NUM, "Geometry.", true, ""},
    {"_GetNodeTrackCount", 1, {STR, NUM, NUM, NON}, NUM, "Node track.", false, ""},
    {"_GetNodeTrack", 2, {STR, NUM, NUM, NON}, STR, "Node track.", false, ""},
    {"_IsNodeExist", 1, {STR, NUM, NUM, NON}, BOO, "Geometry.", false, ""},
    {"_IsNodeVisible", 1, {STR, NUM, NUM, NON}, BOO, "Geometry.", false, ""},
    {"_SetReceiveShadows", 1, {BOO, LST, NUM, NUM}, NON, "Geometry. ", false, ""},
    {"_SetAnimatedTextureTime", 2, {STR, NUM, NUM, NUM}, NON, "AnimatedTexture. ", false, ""},
    {"_SetAnimatedTextureFrame", 2, {STR, NUM, NUM, NUM}, NON, "AnimatedTexture. ", false, ""},
    {"_GetChangedNodes", 0, {STR, NUM, NUM, NUM}, LST, "Geometry. ", false, ""},
    {"_GetNodeParent", 1, {STR, NUM, NUM, NUM}, UNK, "Geometry. ", false, ""},
    {"_GetNodeMatrix", 1, {STR, NUM, NUM, NUM}, LST, "Geometry. ", false, ""},
    {"_SetNodeMatrix", 2, {STR, LST, NUM, NUM}, NON, "Geometry. ", false, ""},
    {"_StopAllAnimations", 0, {STR, LST, NUM, NUM}, NON, "Animation. ", false, ""},
    {"_GetAnimationsPlayed", 0, {STR, LST, NUM, NUM}, LST, "Animation. ", false, ""},
    {"_GetZones", 1, {STR, LST, NUM, NUM}, LST, "Zone. ", false, ""},
    {"_GetPlacementPoints", 1, {STR, LST, NUM, NUM}, LST, "Placement point. ", false, ""},
    {"_TranslateZone", 4, {STR, NUM, NUM, NUM}, NON, "Zone. ", false, ""},
    {"_SetAnimationOnFrameFunction", 2, {NUM, FUN, STR, BOO}, NON, "Animation. anim_id, func", false, ""},
    {"_GetAnimationOnFrameFunction", 1, {NUM, FUN, STR, BOO}, UNK, "Animation. anim_id. return func or nil", false, ""},
    {"_ZoneCollideAllFaces", 3, {STR, BOO, BOO, NON}, NON, "Zone. Set this zone with all faces active or not", false, ""},
    {"_RemoveNode", 1, {STR, BOO, BOO, NON}, NON, "Geometry. ", false, ""},
    {"_SetNodeCastShadow", 2, {STR, BOO, NUM, NUM}, NON, "Geometry. ", false, ""},
    {"_SetNodeReceiveShadows", 2, {STR, BOO, NUM, NUM}, NON, "Geometry. ", false, ""},
    {"_PlayAnimationOnNode", 4, {LST, NUM, BOO, BOO}, NON, "Animation. Play an animation...usage : _PlayAnimationOnNode [node destnode] animid reverse loop", false, ""},
    {"_GetZoneObject", 1, {STR, NON, NON, NON}, OBJ, "Zone.", false, "Zone"},
    {"_GetPlacementPointObject", 1, {STR, NON, NON, NON}, OBJ, "PlacementPoint.", false, "PlacementPoint"},
    {"_GetPathObject", 1, {STR, NON, NON, NON}, OBJ, "Path.", false, "Path"},
    {"_GetUV", 4, {STR, NUM, NUM, BOO}, LST, "Geometry. Param: node, x, y, bCouldBeHidden. Return: bool, u, v, point3", false, ""},
    {"_SetFreeCameraPosTarget", 2, {LST, LST, NUM, NON}, NON, "Camera. Param: position, target", false, ""},
    {"_SetFreeCameraFov", 1, {NUM, LST, NUM, NON}, NON, "Camera.", true, ""},
    {"_SetFreeCameraRoll", 1, {NUM, LST, NUM, NON}, NON, "Camera.", true, ""},
    {"_GetNodeModifier", 0, {NON, NON, NON, NON}, OBJ, "Geometry.", false, "NodeModifier"},
    {"_SetNodeToModifier", 1, {STR, NON, NON, NON}, NON, "Geometry. node", false, ""},
    {"_GetAnimationFrameCount", 1, {NUM, FUN, BOO, BOO}, NUM, "Animation.", false, ""},
    {"_GetAnimationTotalTime", 1, {NUM, FUN, BOO, BOO}, NUM, "Animation.", false, ""},
    {"_AttachAnimatedTextureToAnimation", 2, {STR, NUM, NUM, NUM}, NON, "AnimatedTexture. p1 : texture. p2 : animation.", false, ""},
    {"_GetAnimationCount", 0, {STR, NUM, NUM, NUM}, NON, "Animation. ", false, ""},
    {"_GetAnimationNameAt", 1, {STR, NUM, NUM, NUM}, NON, "Animation. ", false, ""},
    {"_RemoveMesh", 1, {STR, NUM, NUM, NUM}, NON, "Geometry. ", false, ""},
    {"_IsMeshExist", 1, {STR, NUM, NUM, NUM}, BOO, "Geometry. ", false, ""},
    {"_ReinitAnimatedTextures", 0, {STR, NUM, NUM, NUM}, NON, "Geometry. ", false, ""},
    {"_AddCameraRendering", 1, {STR, NUM, NUM, NUM}, NON, "Camera.", false, ""},
    {"_RemoveCameraRendering", 1, {STR, NUM, NUM, NUM}, NON, "Camera.", false, ""},
    {"_SetCameraRenderTarget", 2, {STR, STR, NUM, NUM}, NON, "Camera.", false, ""},
    {"_ListMesh", 0, {STR, NON, NON, NON}, LST, "Geometry.", true, ""},
};

} // namespace

// Walks the reference list and the native table side by side with one index. ASSERT is kept for
// the conditions the rest of the walk depends on (the length of the list and a name in each row),
// while the other checks are EXPECTs, so one run reports all the mismatching fields of all rows. A
// plain TEST is enough because it only reads the table and calls no native.
TEST(LevelTableTest, EveryRowStandsInItsPlaceWithItsDeclarations)
{
    // Derived from the array, so the loop bound follows the list when rows are added or removed.
    // It is the length of the reference list, not of LevelNatives, whose own end is checked after
    // the loop.
    const size_t count = sizeof kLevelRows / sizeof kLevelRows[0];
    // Guards the reference list itself. Without the fixed number, dropping the last row from both
    // the list and the table would still match row for row and go unnoticed. Adding a native
    // therefore takes three changes: the table, the list and this count. It stops the test because
    // a list of the wrong length makes the comparisons below meaningless.
    ASSERT_EQ(count, 206u);
    // The last index compared is 205; index 206 is left for the end check after the loop.
    for (size_t i = 0; i < count; ++i) {
        // Read by index and not looked up by name, which is what pins the order. If a row were
        // inserted in the table at index 5, index 5 would no longer hold _NewPlacementPoint, and
        // the rows after it would be reported as mismatches too.
        const NATIVE_ROW& row = LevelNatives[i];
        // Supplies both the expected values and, through its name, the label of the messages
        // below.
        const EXPECTED_ROW& want = kLevelRows[i];
        // A null name marks the end of the table, so a table that is too short stops here. With
        // 200 rows, index 200 would give the null name and the test would end there instead of
        // reading index 201, beyond the end mark. The message uses the index because there is no
        // name to print.
        ASSERT_NE(row.name, nullptr) << "row " << i;
        // The index in the message shows where a shift begins: the first failing number is the
        // place where the table and the list part ways. EXPECT_STREQ compares the characters, so
        // the two names need not share an address.
        EXPECT_STREQ(row.name, want.name) << "row " << i;
        // Checked separately from the types because neither follows from the other:
        // _IsLevelAnimationPlayed requires 0 arguments and _PlayLevelAnimation requires 2, yet
        // both declare {BOO, BOO, STR, NUM}.
        EXPECT_EQ(row.required, want.required) << want.name;
        // Runs over the four slots whatever the required count is, and names the slot in the
        // message, counted from 0. For _RotateZone, slot 3 is expected to be NON although only
        // slots 0 to 2 are required.
        for (int a = 0; a < 4; ++a)
            EXPECT_EQ(row.types[a], want.types[a]) << want.name << " argument " << a;
        // The result is held outside the types array and needs its own check; _SetMesh and
        // _GetMeshName have the same four types and differ here, NON against STR.
        EXPECT_EQ(row.result, want.result) << want.name;
        // A search with rfind from position 0 can only match at the very start, so it returns 0
        // when the help begins with the expected category and npos otherwise. For _GetMeshName,
        // "Geometry. some text" gives 0 and passes, while "See Geometry." gives npos and fails.
        // This branch builds a std::string from the row's help, so that pointer must not be null.
        // Rows with categoryOnly false need the full text to be equal.
        if (want.categoryOnly)
            EXPECT_EQ(std::string(row.help).rfind(want.help, 0), 0u) << want.name << ": " << row.help;
        else
            EXPECT_STREQ(row.help, want.help) << want.name;
        // EXPECT_STREQ treats a null pointer and an empty string as different, so a row with
        // nothing extra must hold "" and not null.
        EXPECT_STREQ(row.extra, want.extra) << want.name;
        // Only the presence of a function is checked. A row with all its declarations right but no
        // function behind it fails here, under its expected name; what the function does is not
        // tested by this walk.
        EXPECT_NE(row.function, nullptr) << want.name;
    }
    // Closes the comparison from the other side: the loop proves that the table has at least the
    // expected rows, and this proves that it has no more. A row appended at the end would sit at
    // index 206 with a name and fail here, although the 206 rows before it all match. The null
    // name is also the end mark of the table, so it has to stay after the last row.
    EXPECT_EQ(LevelNatives[count].name, nullptr);
}

// Adds nothing to SceneTest; it gives the test below a suite name of its own while keeping that
// fixture's set-up and its captured output. The level is created inside the test, because it has
// to be one without a scene.
class LevelMissingRowTest : public SceneTest {};

// The route rows answer a level without a scene as every row that forwards
// to the scene does.
TEST_F(LevelMissingRowTest, TheRouteRowsOfALevelWithoutASceneSaySo)
{
    // The null argument is the condition under test: the level has no scene to forward to. It is
    // created with new and held by a raw pointer, so the test itself has to hand it over for
    // deletion at the end.
    auto* level = new LEVEL(nullptr);
    // Four values, one for each type slot of a row, although both natives called here require only
    // two. They stay default-constructed, since the expected answer concerns the scene and not the
    // arguments.
    SCRIPT_VALUE arguments[4];
    // Indices into LevelNatives, with the same order as the list above: 112 is _FindPlayerPath and
    // 114 is _FindPlayerPathNoCast. Index 113, _LockPlayerPath, lies between them and is not
    // called. The numbers do not follow the names, so inserting or removing a row before them
    // would make this loop call other natives.
    for (uint32_t row : {112u, 114u}) {
        // Taken again on each pass because the output keeps growing: the second pass starts with
        // the first one's message already in it. Comparing against this size counts only what the
        // current call prints.
        const size_t before = Output().size();
        // Calls the row's function directly, without running a script, and passes the level itself
        // as the last argument. The native has to report failure through its return value as well
        // as through the message checked next.
        EXPECT_FALSE(LevelNatives[row].function(arguments, MainVMThread, level)) << row;
        // Read after the call and kept in a local, so that the size and the last line checked
        // below come from the same state of the output.
        const std::vector<std::string> out = Output();
        // Exactly one new line is allowed, so a native that prints nothing or adds a second
        // message fails. It has to stop the test before back() is used: a size of before + 1 is at
        // least 1, which guarantees that there is a last line to read.
        ASSERT_EQ(out.size(), before + 1) << RawOutput();
        // The text must match in full. As exactly one line was added, the last line is the one
        // printed by this call and cannot be the message left by the previous pass.
        EXPECT_EQ(out.back(), "Scene doesn't exist");
    }
    // The level goes through DeleteLater and not through a plain delete, and only after the loop,
    // since both passes use the same level. The pointer must not be used after this.
    level->DeleteLater();
    // Has to come after the DeleteLater call, so that the level just handed over is among the
    // objects dealt with before the fixture is torn down.
    FlushDeletedObjects();
}
