// SCENE_LEVEL and SCENE_OBJECT: the level ("Level") and the interactive
// object ("InteractiveObject") as the playable scene that holds them runs
// them each frame. LEVEL derives from SCENE_LEVEL and OBJECT from
// SCENE_OBJECT; the scene (SCENE, runtime/scene/scene.h) lists them by
// these faces, beside its characters and video players
// (runtime/scene/scene_members.h).
//
// What always holds: both are scripted objects of the heap owned by their
// scene's lists; the scene never deletes one itself, it queues it
// (DeleteLater) and the deletion happens between frames, so a list walk
// never meets a deleted member. Main thread only.
#pragma once

#include "runtime/script/objects/scriptable.h"

class CAMERA_I;
class PHYSIC_OBJECT;

class SCENE_OBJECT : public SCRIPTABLE {
public:
    // Calls the object's intersect function with the body's owner process
    // when the body's position lies inside the object's box.
    virtual void TestIntersection(PHYSIC_OBJECT* body) = 0;
};

class SCENE_LEVEL : public SCRIPTABLE {
public:
    // Marks the zones the body stands in, for the zone events of the next
    // level update.
    virtual void CollectZoneEntities(PHYSIC_OBJECT* body) = 0;
    // The level's free camera (never null: every level embeds one).
    virtual CAMERA_I* GetFreeCamera() = 0;
    // What the scene's physics world last hit: a zone's user value, the
    // name of a level material, or false (the character's floor material).
    virtual void GetLastHitName(SCRIPT_VALUE& out) const = 0;
};
