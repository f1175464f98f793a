// The "InteractiveObject" native table: 43 rows, bound to each interactive
// object after the scripted-object table and its scene's table, through
// which an object's script loads its mesh, animations and bitmaps, places
// and shows itself, reads pads, sets its intersect function and edits its
// materials.
//
// What always holds: a row's index is stored in compiled programs, so the
// rows stand in this order for good; declared types of rows with fewer
// than four arguments are padded with "none". A row whose objects are not
// part of the program yet fails its call with a message naming the native
// and what it needs.
#include "runtime/services/input/pad.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/level/objects/object_natives.h"
#include "runtime/level/level_native_support.h"
#include "runtime/script/objects/native_type_names.h"

namespace {

using namespace native_types;

// A button of a character's pad, as the level's row reads it.
bool GetPlayerControlValue(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return level_natives::AnswerPlayerControlValue(object_natives::ObjectOf(self)->GetScene(), arguments, thread);
}

} // namespace

using namespace object_natives;

const NATIVE_ROW ObjectNatives[] = {
    {"_LoadMesh", 1, {STR, NON, NON, NON}, NON, LoadMesh, "Geometry.", ""},  // 0
    {"_LoadMeshSetRoot", 2, {STR, STR, NON, NON}, NON, LoadMeshSetRoot, "Geometry.", ""},  // 1
    {"_AttachToScene", 0, {NON, NON, NON, NON}, NON, AttachToScene, "Scene.", ""},  // 2
    {"_DetachFromScene", 0, {NON, NON, NON, NON}, NON, DetachFromScene, "Scene.", ""},  // 3
    {"_SetVisible", 1, {BOO, NON, NON, NON}, NON, SetVisible, "Geometry.", ""},  // 4
    {"_SetExtends", 3, {NUM, NUM, NUM, NON}, NON, SetExtends, "Geometry.", ""},  // 5
    {"_Left", 0, {NON, NON, NON, NON}, NUM, pad_natives::Left, "Pad.", ""},  // 6
    {"_Right", 0, {NON, NON, NON, NON}, NUM, pad_natives::Right, "Pad.", ""},  // 7
    {"_Up", 0, {NON, NON, NON, NON}, NUM, pad_natives::Up, "Pad.", ""},  // 8
    {"_Down", 0, {NON, NON, NON, NON}, NUM, pad_natives::Down, "Pad.", ""},  // 9
    {"_Attack1", 0, {NON, NON, NON, NON}, NUM, pad_natives::Attack1, "Pad.", ""},  // 10
    {"_Attack2", 0, {NON, NON, NON, NON}, NUM, pad_natives::Attack2, "Pad.", ""},  // 11
    {"_Jump", 0, {NON, NON, NON, NON}, NUM, pad_natives::Jump, "Pad.", ""},  // 12
    {"_Block", 0, {NON, NON, NON, NON}, NUM, pad_natives::Block, "Pad.", ""},  // 13
    {"_LeftStrafe", 0, {NON, NON, NON, NON}, NUM, pad_natives::LeftStrafe, "Pad.", ""},  // 14
    {"_RightStrafe", 0, {NON, NON, NON, NON}, NUM, pad_natives::RightStrafe, "Pad.", ""},  // 15
    {"_GetPlayerControlValue", 2, {PID, NUM, NON, NON}, NUM, GetPlayerControlValue, "Pad.", ""},  // 16
    {"_SetOnIntersectFunction", 1, {FUN, NON, NON, NON}, NON, SetOnIntersectFunction, "Intersection.", ""},  // 17
    {"_SetPosition", 3, {NUM, NUM, NUM, NON}, NON, SetPosition, "Geometry.", ""},  // 18
    {"_GetPosition", 0, {NON, NON, NON, NON}, LST, GetPositionList, "Geometry.", ""},  // 19
    {"_LoadBitmap", 1, {STR, NON, NON, NON}, NON, LoadBitmap, "Bitmap.", ""},  // 20
    {"_CropBitmap", 4, {NUM, NUM, NUM, NUM}, NON, CropBitmap, "Bitmap.", ""},  // 21
    {"_RotateMesh", 3, {NUM, NUM, NUM, NON}, NON, RotateMesh, "Geometry.", ""},  // 22
    {"_GetMeshRotation", 0, {NON, NON, NON, NON}, LST, GetMeshRotation, "Geometry.", ""},  // 23
    {"_SetMeshRotation", 3, {NUM, NUM, NUM, NON}, NON, SetMeshRotation, "Geometry.", ""},  // 24
    {"_Timer", 0, {NON, NON, NON, NON}, NUM, Timer, "Time.", ""},  // 25
    {"_SelectMaterial", 1, {STR, NON, NON, NON}, NON, SelectMaterial, "Material.", ""},  // 26
    {"_SetMaterialAmbient", 4, {NUM, NUM, NUM, NUM}, NON, SetMaterialAmbient, "Material.", ""},  // 27
    {"_SetMaterialDiffuse", 4, {NUM, NUM, NUM, NUM}, NON, SetMaterialDiffuse, "Material.", ""},  // 28
    {"_SetMaterialSpecular", 4, {NUM, NUM, NUM, NUM}, NON, SetMaterialSpecular, "Material.", ""},  // 29
    {"_GetTextures", 1, {STR, NON, NON, NON}, LST, GetTextures, "Textures.", ""},  // 30
    {"_GetMaterials", 1, {STR, NON, NON, NON}, LST, GetMaterials, "Material.", ""},  // 31
    {"_IsNodeExist", 1, {STR, NON, NON, NON}, BOO, IsNodeExist, "Geometry.", ""},  // 32
    {"_GetNodePosition", 1, {STR, NON, NON, NON}, LST, GetNodePosition, "Geometry.", ""},  // 33
    {"_LinkObjectToNode", 2, {PID, STR, NON, NON}, NON, LinkObjectToNode, "Geometry.", ""},  // 34
    {"_ReplaceTexture", 2, {STR, STR, NON, NON}, NON, ReplaceTexture, "Textures.", ""},  // 35
    {"_SetCurrentBitmap", 1, {NUM, NON, NON, NON}, NON, SetCurrentBitmap, "Bitmap.", ""},  // 36
    {"_GetAnimation", 1, {STR, NON, NON, NON}, NUM, GetAnimation, "Animation.", ""},  // 37
    {"_PlayAnimation", 3, {NUM, BOO, BOO, NON}, NON, PlayAnimation, "Animation. Play an animation...usage : _PlayAnimation animid reverse loop", ""},  // 38
    {"_GetAnimationFrame", 1, {NUM, NON, NON, NON}, NUM, GetAnimationFrame, "Animation.", ""},  // 39
    {"_InAnimationFrame", 3, {NUM, NUM, NUM, NON}, BOO, InAnimationFrame, "Animation.", ""},  // 40
    {"_GetNodeTrackCount", 1, {STR, NON, NON, NON}, NUM, GetNodeTrackCount, "NodeTrack.", ""},  // 41
    {"_GetNodeTrack", 2, {STR, NUM, NON, NON}, STR, GetNodeTrack, "NodeTrack.", ""},  // 42
    NATIVE_ROW_END,
};
