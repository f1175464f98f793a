// The natives of the "Scene" table that this program has, by theme: the
// level, the cameras and the characters present (scene_level_natives.cpp),
// the members created, enumerated and removed (scene_member_natives.cpp),
// the scene's reverb and volumes, its videos and the run control
// (scene_run_natives.cpp), the game engine's pads (scene_pad_natives.cpp).
// The table itself, with the rows that wait for other parts of the
// program, is scene_table.cpp.
//
// What always holds: every native is bound to its scene (the descriptor's
// object), checks its argument types before it changes anything, answers
// false on failure after its message, if any, through the debug output;
// a member whose script runs inside a native is listed before its top
// level runs and the native keeps its own copies of the names it read.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/scene/scene.h"

class SCENE_INTERFACE;
#include "runtime/script/objects/native_row.h"

namespace scene_natives {

// The scene a native is bound to.
inline SCENE* SceneOf(NATIVE_OBJECT* self) { return static_cast<SCENE*>(self); }
// The same for the rows that the cinematic table shares: a scene of either
// kind.
inline ABSTRACT_SCENE* AbstractSceneOf(NATIVE_OBJECT* self) { return static_cast<ABSTRACT_SCENE*>(self); }

// The camera rows' message for an index that names no camera of the scene
// (negative indices included).
constexpr const char* kNoCamera = "Please, create the camera before!!!\n";
constexpr const char* kNoCameraNoBreak = "Please, create the camera before!!!";

// The result becomes the process.
void SetResultProcess(VM_THREAD* thread, PROCESS_ID* process);

// Restarts the member with the script and runs its top level on the
// thread; false when no script of that name was attached.
bool StartMember(SCRIPTABLE* member, const STRING& script, VM_THREAD* thread);

// Characters (scene_player_natives.cpp).
// The character with the process argument, or null after the message
// (none for a null one; a non-process prints nothing).
PLAYER* PlayerArgument(SCENE* scene, const SCRIPT_VALUE& value, const char* missing = "Player doesn't exist!!!\n");
bool CreatePlayer(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CreatePlayerWithMesh(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool ResetPlayer(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool PlayerHasCamera(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetPlayerPad(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

// Levels and cameras.
bool FreePlayerCamera(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CameraPlayer(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool HasCamera(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CreateLevel(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool FreeLevelCamera(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool ResetLevel(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool RemoveLevel(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool Obsolete(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool TwoPlayersCamera(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetPlayerID(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetPlayerProcessID(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool ResetSFX(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetZNearFar(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetCameraFlags(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetInterfacesViewport(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool LinkParticleEmitter(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetPadNamed(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetNbPresentPlayers(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetFirstPresentPlayerID(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetNextPresentPlayerID(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetPlayersCount(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool RemoveAll(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

// Members.
// Interactive objects (scene_object_natives.cpp).
bool CreateObject(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CreateObjectAt(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool ResetObject(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CreateSFX(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CreateDialog(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetPlayerAt(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetObjectsCount(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetObjectAt(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool IsExist(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetLevel(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetGame(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool RemovePlayer(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool RemoveObject(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool RemoveDialog(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool RemoveAllPlayers(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool RemoveAllObjects(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool ChooseAndRemove(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetEnableAll(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

// Interfaces (scene_interface_natives.cpp).
bool CreateInterface(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool ResetInterface(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetInterfaceReact(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// The scene's interface with the process argument's process, or null (also
// for an argument of another type).
SCENE_INTERFACE* InterfaceOf(ABSTRACT_SCENE* scene, const SCRIPT_VALUE& value);
// The interfaces from the scene's side (scene_interface_rows.cpp).
bool SetInterfacePosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetInterfacePosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool RemoveInterface(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool IsInterface(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetInterfaceProcessID(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetInterfaceZ(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetInterfaceAlpha(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetOnlyInterface(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool HideAllInterfaces(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool IsOnAPanel(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetInterfaceAt(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool ScreenToInterfacePosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool InterfaceToScreenPosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

// Pads and mice.
bool GetPadAt(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetMouse(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Pad count, maps, the analogue switch, Start, mouse scales
// (scene_pad_natives.cpp); the start events (scene_start_event_natives.cpp).
bool GetPadCount(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetPadMap(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetPadAnalogic(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool PadsTakeAnalogic(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool IsPadStartPressed(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetMouseSensitivity(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetPadStartEvent(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetMouseStartEvent(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetOnRestoreEvent(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// A character's route, path name, lock and path (scene_route_natives.cpp).
bool FindPlayerPath(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool FindPlayerPathNoCast(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetPlayerPath(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool LockPlayerPath(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetPlayerPath(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

// Member positions and links (scene_position_natives.cpp).
bool GetPlacementPointPos(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool LinkCharacterToCharacterNode(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool LinkCharacterToLevelNode(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool LinkCharacterToScene(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetPlayerPosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool LinkObjectToCharacterNode(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool LinkObjectToScene(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetObjectPosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetObjectPosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetCharacterPhysic(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool AttachTimelineToCamera(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool LinkLevelNodeOnPlayerNode(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

// Sound, video and run control.
bool EnableReverb(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetAmbientSound(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool LoadVideo(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool PlayVideo(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool IsVideoPlaying(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool StopVideo(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetVideoCrop(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool Quit(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetSceneTime(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool Timer(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool Wait(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Fails on an argument that is not a finite number, or without the built-in
// world.
bool SetAcceleration(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

// Picking and projection (scene_picking_natives.cpp).
bool GetPoint(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetPoint3DFrom2D(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetSphereFrom2D(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool RaySphere(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool RayCastObject(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool RayCast(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetLastRayCastPoint(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetLastRayCastBase(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool Point2DToRay(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// A negative viewport is refused as one past the end.
bool GetPoint2DFrom3D(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool ToScreenCoordinates(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetUV(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool DisplayLine(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool DisplaySphere(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Spawning at the level's placement points (scene_spawn_natives.cpp).
bool PlayerSpawn(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool PlayerOnSpawn(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Light, colour and backgrounds (scene_background_natives.cpp).
bool SetAmbient(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetBackgroundColor(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetSceneFlags(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetSceneInterfaceFlags(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetShadowLOD(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetBackgroundImage(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetBackgroundImageNamed(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetBackgroundObject(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetBackgroundScene(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool NoBackground(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Viewports (scene_viewport_natives.cpp).
bool CreateCameras(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetCameraPosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Textures and render textures (scene_texture_natives.cpp).
bool LoadTexture(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetBitmapSize(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool ResizeTexture(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool RotateTexture90(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SaveTexture(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool IsTextureExist(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool RenameTexture(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CreateTextureRender(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// The render texture of that name (made unless the renderer holds one)
// kept in the scene's texture list: the body of `_CreateTextureRender`,
// which scene loads call too. False after the row's message when the name
// is taken by a texture of another kind.
bool AddRenderTexture(SCENE& scene, qzcGfx& gfx, const std::string& name);
bool SetCameraRenderTarget(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool RenderToTexture(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Pictures, printing and immediate rendering (scene_snapshot_natives.cpp).
bool SnapShot(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SnapShotToTexture(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool ToPrinter(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool TextureToPrinter(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool UpdateRendering(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool Update(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

} // namespace scene_natives
