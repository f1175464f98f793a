// The natives of the "InteractiveObject" table, by theme: geometry, scene,
// pads, intersection, bitmaps and time (object_natives.cpp), materials and
// textures (object_material_natives.cpp), animations and node tracks
// (object_animation_natives.cpp). The table itself is object_table.cpp.
//
// What always holds: every native is bound to its OBJECT (the descriptor's
// object), checks the types of the arguments it uses before it changes
// anything (a wrong type fails without a message), and prints through the
// debug output. File names pass the data-name rule and the object's name
// limits, refused with a message naming the native. Main thread only.
#pragma once

#include <string>

#include "runtime/level/objects/object.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/objects/native_row.h"

namespace object_natives {

inline OBJECT* ObjectOf(NATIVE_OBJECT* self) { return static_cast<OBJECT*>(self); }

// An 8-bit text argument of at most `limit` bytes (a node name); a longer
// one is refused with a message naming the native.
bool NameArgument(const SCRIPT_VALUE& value, const char* native, uint32_t limit, std::string& name);

using core_natives::SetResultFloat;

bool LoadMesh(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool LoadMeshSetRoot(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool AttachToScene(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool DetachFromScene(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetVisible(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetExtends(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetOnIntersectFunction(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetPosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Also the scene's `_GetObjectPosition` on an object.
bool GetPositionList(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool LoadBitmap(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CropBitmap(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool RotateMesh(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetMeshRotation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetMeshRotation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool Timer(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool IsNodeExist(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetNodePosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool LinkObjectToNode(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetCurrentBitmap(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

// Materials and textures.
bool SelectMaterial(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetMaterialAmbient(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetMaterialDiffuse(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetMaterialSpecular(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetTextures(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetMaterials(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool ReplaceTexture(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

// Animations and node tracks.
bool GetAnimation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool PlayAnimation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetAnimationFrame(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool InAnimationFrame(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetNodeTrackCount(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetNodeTrack(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

} // namespace object_natives
