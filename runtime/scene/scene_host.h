// SCENE_HOST: the game engine as scenes and the floors above them see it:
// its list of named scenes with the active scene and the pending switch and
// removal, the kind of playable scene the game asked for, the engine's own
// natives that every scene's scripts reach first, the quit request, the
// render window and statistics. The game engine implements it and installs
// itself for its lifetime, with its game services.
//
// What always holds: at most one host is installed, the live game engine;
// GetSceneHost answers null without one. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/script/objects/native_object.h"

class ABSTRACT_SCENE;
class STRING;

class SCENE_HOST {
public:
    // The listed scene of that name (exact comparison), else null.
    virtual ABSTRACT_SCENE* FindScene(const STRING& name) = 0;
    // False for null or a name listed already.
    virtual bool AddScene(ABSTRACT_SCENE* scene) = 0;
    // Unlists the scene of that name and deletes it, at the end of the frame
    // when it is the active one.
    virtual void RemoveScene(const STRING& name) = 0;
    virtual const std::vector<ABSTRACT_SCENE*>& GetScenes() const = 0;
    // A scene is being deleted: true when the engine takes its deletion
    // over (it is listed, or already on its way out), else the engine lets
    // go of it as the active scene or the pending switch and answers false.
    virtual bool TakeSceneDeletion(ABSTRACT_SCENE* scene) = 0;
    // The playable scene kind the game asked for (`_SetSceneFormat`).
    virtual const STRING& GetSceneFormat() const = 0;
    // The engine's own natives, ahead of a scene's.
    virtual void RegisterEngineNatives(NATIVE_FUNCTION_ARRAY& natives) = 0;
    virtual uint32_t GetPadCount() const = 0;
    // Ends the game after this frame.
    virtual void RequestQuit() = 0;
    virtual void* GetRenderWindow() const = 0;
    // The last render's time in seconds.
    virtual float GetRenderTime() const = 0;

protected:
    ~SCENE_HOST() = default;
};

SCENE_HOST* GetSceneHost();
// The game engine installs itself (and null when it goes).
void SetSceneHost(SCENE_HOST* host);
