// The "Level" natives of cameras (the camera nodes of the level's meshes,
// the scene's camera list, the level's free camera) and of the materials
// and textures of the level's meshes.
//
// What always holds: see level_natives.h; angles handed to the free camera
// are radians, angles read from scripts degrees.
#pragma once

#include "runtime/script/objects/native_row.h"

namespace level_natives {

#define LEVEL_NATIVE(Name) bool Name(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
// Cameras (level_cameras.cpp).
LEVEL_NATIVE(SetCameraActive);
LEVEL_NATIVE(RemoveCameraActive);
LEVEL_NATIVE(GetCameraPosition);
LEVEL_NATIVE(GetCameraInfo);
LEVEL_NATIVE(SetCameraPosition);
LEVEL_NATIVE(SetCameraOrientation);
LEVEL_NATIVE(NextCamera);
LEVEL_NATIVE(CameraMap);
LEVEL_NATIVE(SetFreeCameraPosTarget);
LEVEL_NATIVE(SetFreeCameraFov);
LEVEL_NATIVE(SetFreeCameraRoll);
LEVEL_NATIVE(AddCameraRendering);
LEVEL_NATIVE(RemoveCameraRendering);
LEVEL_NATIVE(SetCameraRenderTarget);
// Materials and textures (level_materials.cpp).
LEVEL_NATIVE(GetTextures);
LEVEL_NATIVE(ReplaceTexture);
LEVEL_NATIVE(GetMaterials);
LEVEL_NATIVE(SelectMaterial);
LEVEL_NATIVE(SetMaterialAmbient);
LEVEL_NATIVE(SetMaterialDiffuse);
LEVEL_NATIVE(SetMaterialSpecular);
LEVEL_NATIVE(SetMaterialTexture);
LEVEL_NATIVE(GetMaterialAmbient);
LEVEL_NATIVE(GetMaterialDiffuse);
LEVEL_NATIVE(GetMaterialSpecular);
LEVEL_NATIVE(GetMaterialTexture);
#undef LEVEL_NATIVE

} // namespace level_natives
