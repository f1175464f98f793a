// LEVEL_SCENE: the playable scene as a level and its interactive objects
// see it: the engine scene their nodes go under, the physics world, the
// scene's cameras and viewports, its characters and objects found by
// process, the scene's own native table (a level's and an object's list
// starts with it) and the few "Scene" rows the "Level" table forwards.
// It is the scene of the level's items too (NAVIGATION_SCENE). The playable
// scene (SCENE, runtime/scene/scene.h) implements it, and only it, so a
// level's or an object's scene is always a playable scene.
//
// What always holds: a level and an object hold their scene uncounted (the
// scene outlives its level and objects: it ends them and queues them for
// deletion); the answers are the scene's own at the moment of the call.
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/Halvek.h"
#include "runtime/level/mesh_pick.h"
#include "runtime/navigation/navigation_scene.h"
#include "runtime/script/objects/native_object.h"

class LEVEL_CHARACTER;
class PAD;
class PLACEMENT_POINT;
class PROCESS_ID;
class SCENE_OBJECT;
class SCRIPTABLE;
struct SCRIPT_VALUE;
class VM_THREAD;

// The "Scene" rows that "Level" rows of the same names run on the level's
// scene (level_scene_rows.cpp).
enum class LEVEL_SCENE_ROW {
    kRemovePlayer,
    kRemoveObject,
    kCreateObject,
    kCreatePlayer,
    kGetPlayerPosition,
    kSetObjectPosition,
    kGetObjectPosition,
    kFindPlayerPath,
    kFindPlayerPathNoCast,
};

class LEVEL_SCENE : public NAVIGATION_SCENE {
public:
    // The scene as the scripted object it is (the owner of the tables a
    // level's or an object's script reaches).
    virtual SCRIPTABLE* AsScriptable() = 0;
    // The scene's own native list (NATIVE_OBJECT::RegisterNatives).
    virtual void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) = 0;
    // The "Scene" row, run with the scene as its object.
    virtual bool RunSceneRow(LEVEL_SCENE_ROW row, SCRIPT_VALUE* arguments, VM_THREAD* thread) = 0;

    // The engine scene (null: none); the physics world is NAVIGATION_SCENE's.
    virtual qzcScene* GetEngineScene() const = 0;
    // Links the node under the engine scene.
    virtual void AttachNode(qzcNode* node) = 0;

    // Cameras: SCENE::GetCamera, AddCamera, RemoveCamera, RestoreOwnCameras,
    // ScreenPointToRay and CameraPickSegment say what each does.
    virtual qzcCamera* GetCamera(int32_t index) const = 0;
    virtual void AddCamera(qzcCamera* camera) = 0;
    virtual void RemoveCamera(qzcCamera* camera) = 0;
    virtual void RestoreOwnCameras() = 0;
    virtual bool ScreenPointToRay(float x, float y, qzsPoint3f& origin, qzsPoint3f& direction) const = 0;
    virtual bool CameraPickSegment(float x, float y, qzsPoint3f& start, qzsPoint3f& end) const = 0;
    // The texture pick of the `_GetUV` rows on the node, with the scene's
    // members that may hide it (runtime/scene/texture_pick.h).
    virtual TEXTURE_PICK PickTexture(qzcNode* node, const qzsPoint3f& origin, const qzsPoint3f& direction,
                                     bool couldBeHidden, PICK_OCCLUDERS occluders, TEXTURE_PICK_HIT& out) = 0;

    // Members by process (compared by identity), first in list order.
    virtual bool IsPlayerExist(PROCESS_ID* process) const = 0;
    virtual bool IsObjectExist(PROCESS_ID* process) const = 0;
    virtual SCENE_OBJECT* FindObject(PROCESS_ID* process) const = 0;
    // The first character with that process as the level sees it; null when
    // there is none.
    virtual LEVEL_CHARACTER* FindLevelCharacter(PROCESS_ID* process) const = 0;
    // The pad of the character with that process; null when there is none
    // or its control is private.
    virtual PAD* GetPlayerPad(PROCESS_ID* process) const = 0;
    // Every character forgets the level animations it had taken
    // (LEVEL_CHARACTER::MarkExternalAnimationsStale): the level dropped them.
    virtual void MarkCharacterAnimationsStale() = 0;
    // The character with the process goes to the point, else the
    // interactive object with the process (SCENE::PlaceEntityAt).
    virtual void PlaceEntityAt(const PLACEMENT_POINT& point, PROCESS_ID* process) = 0;

protected:
    ~LEVEL_SCENE() = default;
};

// The scene a level or an object made without an owner joins
// (services/game/ownerless_scene.h), as the level sees it; null for none.
LEVEL_SCENE* OwnerlessLevelScene();
