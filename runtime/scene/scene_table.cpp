// The "Scene" native table: 160 rows, bound to each playable scene by its
// registration, through which the scene's scripts make and drive the
// level, the cameras, the characters, the interactive objects, the sound
// effect objects, the dialogues and the interfaces, pick and project
// points, handle textures and backgrounds, read pads and mice, and control
// sound, videos and the run.
//
// What always holds: a row's index is stored in compiled programs, so the
// rows stand in this order for good; the declared argument and result
// types are what the editor and the registry show, each native checks what
// it reads. A row whose objects are not part of the program yet fails its
// call with a message naming the native and what it needs.
#include <string>

#include "runtime/services/debug/debug_output.h"
#include "runtime/scene/scene_natives.h"
#include "runtime/script/objects/native_type_names.h"
#include "runtime/sound/output/sound_output_natives.h"
#include "runtime/sound/script/sound_scene_natives.h"

namespace {

using namespace native_types;

} // namespace

using sound_natives::GetAmbientVolume;
using sound_natives::GetDialogVolume;
using sound_natives::GetGlobalVolume;
using sound_natives::GetMusicVolume;
using sound_natives::GetSFXVolume;
using sound_natives::GetVideoVolume;
using sound_natives::SetAmbientVolume;
using sound_natives::SetDialogVolume;
using sound_natives::SetGlobalVolume;
using sound_natives::SetMusicVolume;
using sound_natives::SetSFXVolume;
using sound_natives::SetSoundPausedAll;
using sound_natives::SetVideoVolume;

// The number after each name is how many arguments the row takes, and type slots past that count
// describe no argument: _GetPadCount takes 0 yet lists STR, NUM and LST. Position alone identifies
// a row, so a new one goes just before NATIVE_ROW_END and an outdated one keeps its slot, as rows
// 11 and 12 do by sharing Obsolete. _SetAmbientVolume stands at both 67 and 134 with the same
// function; dropping row 67 would make a stored index 68 reach _SetMouseStartEvent instead of
// _SetAcceleration. The trailing numbers are only comments, so nothing checks them when rows are
// edited.
const NATIVE_ROW SceneNatives[] = {
    {"_CreatePlayer", 3, {STR, STR, BOO, NON}, PID, scene_natives::CreatePlayer, "Player.", ""},  // 0
    {"_CreatePlayerWithMesh", 4, {STR, STR, BOO, STR}, PID, scene_natives::CreatePlayerWithMesh, "Player.", ""},  // 1
    {"_FreePlayerCamera", 2, {PID, NUM, NON, NON}, NON, scene_natives::FreePlayerCamera, "Camera.", ""},  // 2
    {"_HasCamera", 0, {NON, NON, NON, NON}, BOO, scene_natives::HasCamera, "Camera.", ""},  // 3
    {"_ResetPlayer", 1, {PID, NON, NON, NON}, PID, scene_natives::ResetPlayer, "Player.", ""},  // 4
    {"_CreateLevel", 1, {STR, NON, NON, NON}, PID, scene_natives::CreateLevel, "Level.", ""},  // 5
    {"_FreeLevelCamera", 1, {NUM, NUM, NON, NON}, NON, scene_natives::FreeLevelCamera, "Camera.", ""},  // 6
    {"_ResetLevel", 0, {NON, NON, NON, NON}, NON, scene_natives::ResetLevel, "Level.", ""},  // 7
    {"_RemoveLevel", 0, {NON, NON, NON, NON}, NON, scene_natives::RemoveLevel, "Level.", ""},  // 8
    {"_PlayerSpawn", 1, {PID, NON, NON, NON}, NON, scene_natives::PlayerSpawn, "Player.", ""},  // 9
    {"_PlayerOnSpawn", 2, {PID, NUM, NON, NON}, NON, scene_natives::PlayerOnSpawn, "Player.", ""},  // 10
    {"_SetCameraParameters", 1, {LST, NON, NON, NON}, NON, scene_natives::Obsolete, "Camera.", ""},  // 11
    {"_LockCamera", 2, {BOO, NUM, NON, NON}, NON, scene_natives::Obsolete, "Camera.", ""},  // 12
    {"_CameraPlayer", 2, {PID, NUM, NON, NON}, NON, scene_natives::CameraPlayer, "Camera.", ""},  // 13
    {"_TwoPlayersCamera", 3, {PID, NUM, NUM, NON}, NON, scene_natives::TwoPlayersCamera, "Camera.", ""},  // 14
    {"_CreateSFX", 1, {STR, NUM, NON, NON}, PID, scene_natives::CreateSFX, "SFX.", ""},  // 15
    {"_ResetSFX", 1, {PID, NUM, NON, NON}, PID, scene_natives::ResetSFX, "SFX.", ""},  // 16
    {"_PlayerHasCamera", 1, {PID, NUM, NON, NON}, BOO, scene_natives::PlayerHasCamera, "Player.", ""},  // 17
    {"_SetZNearFar", 3, {NUM, NUM, NUM, NON}, NON, scene_natives::SetZNearFar, "Geometry.", ""},  // 18
    {"_SetPlayerPad", 2, {PID, NUM, LST, NON}, NON, scene_natives::SetPlayerPad, "Player.", ""},  // 19
    {"_GetPadCount", 0, {STR, NUM, LST, NON}, NUM, scene_natives::GetPadCount, "Pad.", ""},  // 20
    {"_GetPadAt", 1, {NUM, NUM, LST, NON}, OBJ, scene_natives::GetPadAt, "Pad.", "PadControl"},  // 21
    {"_GetPadNamed", 1, {STR, NUM, LST, NON}, OBJ, scene_natives::GetPadNamed, "Pad.", "PadControl"},  // 22
    {"_SetPadMap", 2, {NUM, LST, LST, NON}, NON, scene_natives::SetPadMap, "Pad.", ""},  // 23
    {"_SetPadAnalogic", 2, {NUM, BOO, LST, NON}, NON, scene_natives::SetPadAnalogic, "Pad.", ""},  // 24
    {"_CreateInterface", 1, {STR, NUM, NON, NON}, PID, scene_natives::CreateInterface, "Interface.", ""},  // 25
    {"_SetAmbient", 4, {NUM, NUM, NUM, NUM}, NON, scene_natives::SetAmbient, "Geometry. alpha red green blue", ""},  // 26
    {"_SetBackgroundColor", 3, {NUM, NUM, NUM, NUM}, NON, scene_natives::SetBackgroundColor, "Background. red green blue", ""},  // 27
    {"_SetBackgroundImage", 1, {STR, NUM, NUM, NUM}, NON, scene_natives::SetBackgroundImage, "Background. texture file", ""},  // 28
    {"_SetBackgroundImageNamed", 1, {STR, NUM, NUM, NUM}, NON, scene_natives::SetBackgroundImageNamed, "Background. texture name", ""},  // 29
    {"_GetBitmapSize", 1, {STR, NUM, NUM, NUM}, LST, scene_natives::GetBitmapSize, "Geometry. p1 : texture name. return [ w h ]", ""},  // 30
    {"_NoBackground", 0, {BOO, NUM, NUM, NUM}, NON, scene_natives::NoBackground, "Geometry.", ""},  // 31
    {"_CreateCameras", 1, {LST, NUM, NUM, NUM}, NUM, scene_natives::CreateCameras, "Geometry.", ""},  // 32
    {"_SetSceneFlags", 3, {BOO, BOO, BOO, NUM}, NON, scene_natives::SetSceneFlags, "Geometry. FrameBuffer ZBuffer StencilBuffer", ""},  // 33
    {"_SetCameraFlags", 4, {NUM, BOO, BOO, BOO}, NON, scene_natives::SetCameraFlags, "Geometry. FrameBuffer ZBuffer StencilBuffer", ""},  // 34
    {"_SetSceneInterfaceFlags", 3, {BOO, BOO, BOO, NUM}, NON, scene_natives::SetSceneInterfaceFlags, "Geometry. FrameBuffer ZBuffer StencilBuffer", ""},  // 35
    {"_ResetInterface", 1, {PID, BOO, BOO, NUM}, PID, scene_natives::ResetInterface, "Interface.", ""},  // 36
    {"_GetNbPresentPlayers", 0, {PID, BOO, BOO, NUM}, NUM, scene_natives::GetNbPresentPlayers, "Player.", ""},  // 37
    {"_GetFirstPresentPlayerID", 0, {NON, BOO, BOO, NUM}, PID, scene_natives::GetFirstPresentPlayerID, "Player.", ""},  // 38
    {"_GetNextPresentPlayerID", 1, {PID, BOO, BOO, NUM}, PID, scene_natives::GetNextPresentPlayerID, "Player.", ""},  // 39
    {"_GetPlayerProcessID", 1, {PID, BOO, BOO, NUM}, PID, scene_natives::GetPlayerProcessID, "Player.", ""},  // 40
    {"_SetInterfacePosition", 3, {PID, NUM, NUM, NUM}, NON, scene_natives::SetInterfacePosition, "Interface. param1 : interface id, x, y. no return", ""},  // 41
    {"_GetInterfacePosition", 1, {PID, NUM, NUM, NUM}, LST, scene_natives::GetInterfacePosition, "Interface. param1 : interface id. return [ x y ].", ""},  // 42
    {"_RemoveInterface", 1, {PID, NUM, UNK, NUM}, NON, scene_natives::RemoveInterface, "Interface. param1 : interface id. no return", ""},  // 43
    {"_IsInterface", 1, {PID, NUM, UNK, NUM}, BOO, scene_natives::IsInterface, "Interface. param1 : interface id.", ""},  // 44
    {"_SetPadStartEvent", 1, {NUM, NUM, UNK, NUM}, NON, scene_natives::SetPadStartEvent, "Pad. param1 : event id (-1 for none). no return", ""},  // 45
    {"_IsPadStartPressed", 0, {NUM, NUM, UNK, NUM}, NON, scene_natives::IsPadStartPressed, "Pad.", ""},  // 46
    {"_GetInterfaceProcessID", 1, {PID, NUM, UNK, NUM}, PID, scene_natives::GetInterfaceProcessID, "Interface. param1 : interface id. return processid", ""},  // 47
    {"_SetInterfaceZ", 2, {PID, NUM, UNK, NUM}, NON, scene_natives::SetInterfaceZ, "Interface. param1 : interface id param2 : z. return nothing", ""},  // 48
    {"_SetInterfaceReact", 2, {PID, BOO, UNK, NUM}, NON, scene_natives::SetInterfaceReact, "Interface.", ""},  // 49
    {"_SetInterfaceAlpha", 2, {PID, NUM, UNK, NUM}, NON, scene_natives::SetInterfaceAlpha, "Interface.", ""},  // 50
    {"_RemoveAll", 0, {NUM, NUM, UNK, NUM}, NON, scene_natives::RemoveAll, "All. return nothing", ""},  // 51
    {"_UpdateRendering", 0, {NUM, NUM, UNK, NUM}, NON, scene_natives::UpdateRendering, "Geometry. return nothing", ""},  // 52
    {"_GetPoint", 2, {NUM, NUM, UNK, NUM}, NON, scene_natives::GetPoint, "Edit. param 1 : x2d param2 : y2d . return nothing", ""},  // 53
    {"_SetShadowLOD", 2, {NUM, NUM, NUM, NUM}, NON, scene_natives::SetShadowLOD, "Geometry. params : min dist - max dist . return nothing", ""},  // 54
    {"_SetOnlyInterface", 1, {BOO, NUM, NUM, NUM}, NON, scene_natives::SetOnlyInterface, "Interface. params : only interface if true . return nothing", ""},  // 55
    {"_SetPlayerPath", 2, {PID, UNK, NUM, NUM}, NON, scene_natives::SetPlayerPath, "Player.", ""},  // 56
    {"_LockPlayerPath", 2, {PID, BOO, NUM, NUM}, NON, scene_natives::LockPlayerPath, "Player.", ""},  // 57
    {"_GetPlayerID", 1, {PID, NUM, NUM, NUM}, PID, scene_natives::GetPlayerID, "Player.", ""},  // 58
    {"_CreateObject", 1, {STR, NUM, NUM, NUM}, PID, scene_natives::CreateObject, "Object.", ""},  // 59
    {"_CreateObjectAt", 2, {STR, NUM, NUM, NUM}, PID, scene_natives::CreateObjectAt, "Object.", ""},  // 60
    {"_RemoveObject", 1, {PID, NUM, NUM, NUM}, NON, scene_natives::RemoveObject, "Object.", ""},  // 61
    {"_ResetObject", 1, {PID, BOO, BOO, NUM}, PID, scene_natives::ResetObject, "Object.", ""},  // 62
    {"_RemovePlayer", 1, {PID, NUM, NUM, NUM}, NON, scene_natives::RemovePlayer, "Player.", ""},  // 63
    {"_RemoveAllPlayers", 0, {NUM, NUM, NUM, NUM}, NON, scene_natives::RemoveAllPlayers, "Player.", ""},  // 64
    {"_RemoveAllObjects", 0, {NUM, NUM, NUM, NUM}, NON, scene_natives::RemoveAllObjects, "Object.", ""},  // 65
    {"_SetAmbientSound", 1, {STR, BOO, NUM, NON}, NON, scene_natives::SetAmbientSound, "Sound.", ""},  // 66
    {"_SetAmbientVolume", 1, {NUM, BOO, NUM, NON}, NON, SetAmbientVolume, "Sound.", ""},  // 67
    {"_SetAcceleration", 3, {NUM, NUM, NUM, NON}, NON, scene_natives::SetAcceleration, "Physic.", ""},  // 68
    {"_SetMouseStartEvent", 1, {NUM, NUM, UNK, NUM}, NON, scene_natives::SetMouseStartEvent, "Mouse. param1 : event id (-1 for none). no return", ""},  // 69
    {"_SetMouseSensitivity", 3, {NUM, NUM, NUM, NON}, NON, scene_natives::SetMouseSensitivity, "Pad.", ""},  // 70
    {"_GetMouse", 1, {NUM, NUM, NUM, NON}, LST, scene_natives::GetMouse, "Pad.", ""},  // 71
    {"_GetPoint3DFrom2D", 2, {NUM, NUM, UNK, NUM}, LST, scene_natives::GetPoint3DFrom2D, "Geometry. param 1 : x2d param2 : y2d . return [ x y z ]", ""},  // 72
    {"_GetSphereFrom2D", 3, {NUM, NUM, NUM, NUM}, LST, scene_natives::GetSphereFrom2D, "Geometry.", ""},  // 73
    {"_RaySphere", 3, {LST, LST, NUM, NUM}, LST, scene_natives::RaySphere, "Geometry. param 1 : [ x y z ] param2 : [ dx dy dz ] param3 : radius. return [ x y z ]", ""},  // 74
    {"_FindPlayerPath", 2, {PID, LST, LST, LST}, BOO, scene_natives::FindPlayerPath, "Player. param 1 : playerid param2 : [x y z] . return true if path exists", ""},  // 75
    {"_FindPlayerPathNoCast", 2, {PID, LST, LST, LST}, BOO, scene_natives::FindPlayerPathNoCast, "Player.", ""},  // 76
    {"_Timer", 0, {PID, LST, LST, LST}, NUM, scene_natives::Timer, "Time. no params. return time of a frame...", ""},  // 77
    {"_GetPlacementPointPos", 1, {STR, LST, LST, LST}, LST, scene_natives::GetPlacementPointPos, "PlacementPoint. param 1 : placement point id. return [ x y z ]...", ""},  // 78
    {"_ToPrinter", 0, {NUM, LST, LST, LST}, NON, scene_natives::ToPrinter, "Printer. no param", ""},  // 79
    {"_SnapShot", 1, {STR, LST, LST, LST}, NON, scene_natives::SnapShot, "Texture. filename", ""},  // 80
    {"_SnapShotToTexture", 1, {STR, LST, LST, LST}, NON, scene_natives::SnapShotToTexture, "Texture. texture_name", ""},  // 81
    {"_ResizeTexture", 3, {STR, NUM, NUM, LST}, NON, scene_natives::ResizeTexture, "Texture. texture_name, width, height.", ""},  // 82
    {"_HideAllInterfaces", 1, {BOO, LST, LST, LST}, NON, scene_natives::HideAllInterfaces, "Interface. no param", ""},  // 83
    {"_RotateTexture90", 1, {STR, STR, LST, LST}, NON, scene_natives::RotateTexture90, "Texture.", ""},  // 84
    {"_SaveTexture", 2, {STR, STR, LST, LST}, NON, scene_natives::SaveTexture, "Texture.", ""},  // 85
    {"_LoadTexture", 3, {STR, STR, BOO, LST}, NON, scene_natives::LoadTexture, "Texture.", ""},  // 86
    {"_Quit", 0, {STR, STR, BOO, LST}, NON, scene_natives::Quit, "All.", ""},  // 87
    {"_SetOnRestoreEvent", 1, {NUM, STR, BOO, LST}, NON, scene_natives::SetOnRestoreEvent, "Geometry.", ""},  // 88
    {"_PadsTakeAnalogic", 1, {BOO, STR, BOO, LST}, NON, scene_natives::PadsTakeAnalogic, "Pad.", ""},  // 89
    {"_LinkCharacterToCharacterNode", 3, {PID, PID, STR, LST}, NON, scene_natives::LinkCharacterToCharacterNode, "Geometry.", ""},  // 90
    {"_LinkCharacterToLevelNode", 2, {PID, STR, STR, LST}, NON, scene_natives::LinkCharacterToLevelNode, "Geometry.", ""},  // 91
    {"_LinkCharacterToScene", 1, {PID, PID, STR, LST}, NON, scene_natives::LinkCharacterToScene, "Geometry.", ""},  // 92
    {"_GetPlayerPosition", 1, {PID, PID, STR, LST}, LST, scene_natives::GetPlayerPosition, "Geometry.", ""},  // 93
    {"_LinkObjectToCharacterNode", 3, {PID, PID, STR, LST}, NON, scene_natives::LinkObjectToCharacterNode, "Geometry.", ""},  // 94
    {"_LinkObjectToScene", 1, {PID, PID, STR, LST}, NON, scene_natives::LinkObjectToScene, "Geometry.", ""},  // 95
    {"_SetObjectPosition", 4, {PID, NUM, NUM, NUM}, NON, scene_natives::SetObjectPosition, "Geometry.", ""},  // 96
    {"_GetObjectPosition", 1, {PID, NUM, NUM, NUM}, LST, scene_natives::GetObjectPosition, "Geometry.", ""},  // 97
    {"_SetCharacterPhysic", 2, {PID, BOO, PID, STR}, NON, scene_natives::SetCharacterPhysic, "Geometry.", ""},  // 98
    {"_RayCastObject", 2, {NUM, NUM, NUM, STR}, UNK, scene_natives::RayCastObject, "Object.", ""},  // 99
    {"_RayCast", 2, {NUM, NUM, NUM, STR}, UNK, scene_natives::RayCast, "Component.", ""},  // 100
    {"_GetLastRayCastPoint", 0, {NUM, NUM, NUM, STR}, LST, scene_natives::GetLastRayCastPoint, "Geometry.", ""},  // 101
    {"_IsOnAPanel", 2, {NUM, NUM, NUM, STR}, UNK, scene_natives::IsOnAPanel, "Interface.", ""},  // 102
    {"_CreateDialog", 1, {STR, NON, NON, NON}, PID, scene_natives::CreateDialog, "Dialog.", ""},  // 103
    {"_RemoveDialog", 1, {PID, NON, NON, NON}, NON, scene_natives::RemoveDialog, "Dialog.", ""},  // 104
    {"_SetGlobalVolume", 1, {NUM, NON, NON, NON}, NON, SetGlobalVolume, "Sound.", ""},  // 105
    {"_GetInterfaceAt", 2, {NUM, NUM, NON, NON}, UNK, scene_natives::GetInterfaceAt, "Interface.", "G_U_I"},  // 106
    {"_ToScreenCoordinates", 4, {NUM, NUM, NUM, NUM}, LST, scene_natives::ToScreenCoordinates, "Geometry. p1 : camera viewport. p2 - p4 : x y z. Return [ x_screen y_screen ]", ""},  // 107
    {"_SetEnableAll", 1, {BOO, NUM, NUM, NUM}, NON, scene_natives::SetEnableAll, "Process. param1 : true -> enable false -> disable", ""},  // 108
    {"_SetSoundPausedAll", 1, {BOO, NUM, NUM, NUM}, NON, SetSoundPausedAll, "Sound. param1 : true -> pause false -> unpause", ""},  // 109
    {"_IsExist", 1, {PID, NUM, NUM, NUM}, BOO, scene_natives::IsExist, "Component.", ""},  // 110
    {"_Wait", 1, {NUM, BOO, BOO, BOO}, NON, scene_natives::Wait, "Time.", ""},  // 111
    {"_GetLevel", 0, {NUM, BOO, BOO, BOO}, UNK, scene_natives::GetLevel, "Level.", ""},  // 112
    {"_GetSceneTime", 0, {FUN, BOO, BOO, BOO}, NUM, scene_natives::GetSceneTime, "Time.", ""},  // 113
    {"_EnableReverb", 1, {BOO, BOO, BOO, BOO}, NON, scene_natives::EnableReverb, "Sound.", ""},  // 114
    {"_ChooseAndRemove", 2, {LST, BOO, BOO, BOO}, NON, scene_natives::ChooseAndRemove, "Scene.", ""},  // 115
    {"_GetPlayersCount", 0, {LST, BOO, BOO, BOO}, NUM, scene_natives::GetPlayersCount, "Stream.", ""},  // 116
    {"_GetPlayerAt", 1, {NUM, BOO, BOO, BOO}, PID, scene_natives::GetPlayerAt, "Stream.", ""},  // 117
    {"_GetObjectsCount", 0, {LST, BOO, BOO, BOO}, NUM, scene_natives::GetObjectsCount, "Object.", ""},  // 118
    {"_GetObjectAt", 1, {NUM, BOO, BOO, BOO}, PID, scene_natives::GetObjectAt, "Object.", ""},  // 119
    {"_AttachTimelineToCamera", 2, {STR, PID, NUM, NUM}, NON, scene_natives::AttachTimelineToCamera, "Timeline. param1 : id, param2 : processid. no return", ""},  // 120
    {"_GetGame", 0, {STR, PID, NUM, NUM}, PID, scene_natives::GetGame, "Game. Return : processid.", ""},  // 121
    {"_GetUV", 4, {STR, NUM, NUM, BOO}, LST, scene_natives::GetUV, "Geometry. Param: node, x, y, bCouldBeHidden. Return: bool, u, v, point3", ""},  // 122
    {"_SetBackgroundObject", 2, {STR, STR, NUM, BOO}, NON, scene_natives::SetBackgroundObject, "Background. p1 : filename(qzs). p2 : object name in file.", ""},  // 123
    {"_SetInterfacesViewport", 4, {NUM, NUM, NUM, BOO}, NON, scene_natives::SetInterfacesViewport, "Interface. x, y, w, h", ""},  // 124
    {"_RenderToTexture", 1, {STR, NUM, NUM, BOO}, NON, scene_natives::RenderToTexture, "Texture.", ""},  // 125
    {"_LinkParticleEmitter", 2, {OBJ, STR, NUM, BOO}, NON, scene_natives::LinkParticleEmitter, "Geometry.", ""},  // 126
    {"_ScreenToInterfacePosition", 1, {OBJ, PID, NUM, NUM}, OBJ, scene_natives::ScreenToInterfacePosition, "Interface.", ""},  // 127
    {"_InterfaceToScreenPosition", 1, {OBJ, PID, NUM, NUM}, OBJ, scene_natives::InterfaceToScreenPosition, "Interface.", ""},  // 128
    {"_DisplaySphere", 2, {OBJ, NUM, NUM, NUM}, NON, scene_natives::DisplaySphere, "Geometry.", ""},  // 129
    {"_DisplayLine", 2, {OBJ, OBJ, NUM, NUM}, NON, scene_natives::DisplayLine, "DisplaySphere.", ""},  // 130
    {"_SetBackgroundScene", 1, {STR, OBJ, NUM, NUM}, NON, scene_natives::SetBackgroundScene, "Geometry.", ""},  // 131
    {"_IsTextureExist", 1, {STR, STR, BOO, LST}, BOO, scene_natives::IsTextureExist, "Texture.", ""},  // 132
    {"_SetMusicVolume", 1, {NUM, NON, NON, NON}, NON, SetMusicVolume, "Sound.", ""},  // 133
    {"_SetAmbientVolume", 1, {NUM, NON, NON, NON}, NON, SetAmbientVolume, "Sound.", ""},  // 134
    {"_SetDialogVolume", 1, {NUM, NON, NON, NON}, NON, SetDialogVolume, "Sound.", ""},  // 135
    {"_SetSFXVolume", 1, {NUM, NON, NON, NON}, NON, SetSFXVolume, "Sound.", ""},  // 136
    {"_SetVideoVolume", 1, {NUM, NON, NON, NON}, NON, SetVideoVolume, "Sound.", ""},  // 137
    {"_GetCameraPosition", 1, {NUM, NON, NON, NON}, OBJ, scene_natives::GetCameraPosition, "Geometry.", "Point3"},  // 138
    {"_Update", 0, {STR, NUM, NUM, NUM}, NON, scene_natives::Update, "Texture.", ""},  // 139
    {"_GetPlayerPath", 1, {PID, NUM, NUM, NUM}, OBJ, scene_natives::GetPlayerPath, "Geometry.", ""},  // 140
    {"_TextureToPrinter", 1, {STR, NUM, NUM, NUM}, NON, scene_natives::TextureToPrinter, "Texture.", ""},  // 141
    {"_GetGlobalVolume", 0, {NUM, NON, NON, NON}, NUM, GetGlobalVolume, "Sound.", ""},  // 142
    {"_GetMusicVolume", 0, {NUM, NON, NON, NON}, NUM, GetMusicVolume, "Sound.", ""},  // 143
    {"_GetAmbientVolume", 0, {NUM, NON, NON, NON}, NUM, GetAmbientVolume, "Sound.", ""},  // 144
    {"_GetDialogVolume", 0, {NUM, NON, NON, NON}, NUM, GetDialogVolume, "Sound.", ""},  // 145
    {"_GetSFXVolume", 0, {NUM, NON, NON, NON}, NUM, GetSFXVolume, "Sound.", ""},  // 146
    {"_GetVideoVolume", 0, {NUM, NON, NON, NON}, NUM, GetVideoVolume, "Sound.", ""},  // 147
    {"_RenameTexture", 2, {STR, STR, NON, NON}, NON, scene_natives::RenameTexture, "Texture.", ""},  // 148
    {"_CreateTextureRender", 1, {STR, NON, NON, NON}, NON, scene_natives::CreateTextureRender, "Texture.", ""},  // 149
    {"_SetCameraRenderTarget", 2, {STR, STR, NON, NON}, NON, scene_natives::SetCameraRenderTarget, "Texture.", ""},  // 150
    {"_GetPoint2DFrom3D", 2, {OBJ, NUM, UNK, NUM}, OBJ, scene_natives::GetPoint2DFrom3D, "Geometry. param 1 : Point3 param2 : viewport . return Point2", ""},  // 151
    {"_Point2DToRay", 1, {OBJ, NON, NON, NON}, LST, scene_natives::Point2DToRay, "Geometry.", ""},  // 152
    {"_LinkLevelNodeOnPlayerNode", 3, {STR, PID, STR, NON}, NON, scene_natives::LinkLevelNodeOnPlayerNode, "Geometry.", ""},  // 153
    {"_LoadVideo", 1, {STR, NON, NON, NON}, NON, scene_natives::LoadVideo, "Cinematic.", ""},  // 154
    {"_PlayVideo", 2, {STR, BOO, NON, NON}, NON, scene_natives::PlayVideo, "Cinematic.", ""},  // 155
    {"_IsVideoPlaying", 1, {STR, NON, NON, NON}, BOO, scene_natives::IsVideoPlaying, "Cinematic.", ""},  // 156
    {"_GetVideoCrop", 3, {STR, OBJ, OBJ, NON}, NON, scene_natives::GetVideoCrop, "Cinematic.", ""},  // 157
    {"_StopVideo", 1, {STR, NON, NON, NON}, NON, scene_natives::StopVideo, "Cinematic.", ""},  // 158
    {"_GetLastRayCastBase", 0, {NUM, NUM, NUM, STR}, LST, scene_natives::GetLastRayCastBase, "Geometry.", ""},  // 159
    NATIVE_ROW_END,
};

