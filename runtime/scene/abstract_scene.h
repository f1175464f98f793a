// ABSTRACT_SCENE: the base of the scene kinds that the game engine keeps in
// its list and runs one of, the active scene, every frame (the playable
// "Scene" and the cinematic "SceneCinematic"). A scene is a scripted object
// with an engine scene that is animated and rendered, a second engine scene
// (a sub-scene of the first) that holds the interfaces' 2D frames and is
// rendered alone while the scene is frozen, a set of debug lines under the
// engine scene that live one frame (the game engine empties them after
// each render), its interfaces and its video players.
//
// What always holds: the three engine objects are held by counted
// references and released by the destructor (interface scene, engine scene,
// debug lines, in that order); the interface and video lists are freed
// without touching their elements, which Clear ends and queues (interfaces)
// or deletes (videos); a scene's script is loaded through the editor link
// like every scripted class's.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Halvek.h"
#include "runtime/script/objects/scriptable.h"

class SCENE_VIDEO;

class ABSTRACT_SCENE : public SCRIPTABLE {
public:
    // Camera 0 looks along the y axis, z up, and sees this far.
    static constexpr float kCameraTurn = 1.5707964f;
    static constexpr float kCameraFarClip = 100000.0f;
    // Flags of the interface scene: colour writes for red, green and blue,
    // no clears.
    static constexpr uint32_t kInterfaceSceneFlags = 0xE0;

    ABSTRACT_SCENE() = default;
    ~ABSTRACT_SCENE() override;

    // The script of that name, for this object's process, from the editor
    // link (the editor's text, else the data root's script folder).
    SCRIPT* LoadScript(const STRING& name) override;

    // True for a playable scene, false for a cinematic.
    virtual bool IsPlayable() = 0;
    // Removes everything the scene holds.
    virtual void Clear() = 0;
    // While frozen only the interfaces play and only the interface scene
    // is drawn.
    virtual bool IsFrozen() { return false; }

    qzcScene* GetEngineScene() const { return engineScene.get(); }
    qzcScene* GetInterfaceScene() const { return interfaceScene.get(); }
    qzcLines* GetDebugLines() const { return debugLines.get(); }
    // The interface scene's camera, which holds the interfaces' viewport;
    // null when there is none.
    qzcCamera* GetInterfaceCamera() const;

    qztPtr<qzcLines> debugLines;
    qztPtr<qzcScene> engineScene;
    qztPtr<qzcScene> interfaceScene;
    // The game interfaces made in this scene, in creation order.
    std::vector<SCRIPTABLE*> interfaces;
    // The video players the scene owns, deleted with it.
    std::vector<SCENE_VIDEO*> videos;

    // Clears the scene and queues it. A scene the game engine still lists
    // goes through the engine's removal instead, so that it is never
    // queued while the engine keeps it: the removal clears and queues it
    // at once, or at the end of the frame for the active one (which stays
    // the pending removal until then), and comes back here once it is
    // unlisted.
    void DeleteLater() override;

protected:
    // Camera 0 of a new scene: turned to look along y, far clip set.
    static void TurnFirstCamera(qzcCamera* camera);
    // The interface scene: white ambient, a camera of its own, the flags
    // above, added as a sub-scene of the engine scene when there is one.
    void MakeInterfaceScene();
};
