// NAVIGATION_SCENE: the playable scene as the level items (placement
// points, paths, timelines, zones, waypoint networks) and the path finder
// see it: the engine scene their nodes go under, the scene's process that
// their records name it by, whether it is the active scene, its physics
// world (PHYSIC_SCENE) and its characters as routes start from them. The
// playable scene (SCENE, runtime/scene/scene.h) implements it, and only it,
// so a scripted object that answers this interface is a playable scene.
//
// What always holds: an item holds its scene uncounted (the scene outlives
// its level and the level's items); the answers are the scene's own at the
// moment of the call. Main thread only.
#pragma once

#include "runtime/physics/physic_scene.h"

class PATH_CHARACTER;
class PROCESS_ID;
class qzcScene;

class NAVIGATION_SCENE : public PHYSIC_SCENE {
public:
    // The engine scene the items' nodes are linked under (null: none).
    virtual qzcScene* GetItemsEngineScene() const = 0;
    // The scene's scripted process (its items' records name it by it).
    virtual PROCESS_ID* GetSceneProcess() const = 0;
    // Whether it is the game engine's active scene now.
    virtual bool IsActiveScene() const = 0;
    // The scene's first character run by that process (compared by
    // identity) that routes can start from; null when there is none.
    virtual PATH_CHARACTER* FindPathCharacter(PROCESS_ID* process) const = 0;

protected:
    ~NAVIGATION_SCENE() = default;
};
