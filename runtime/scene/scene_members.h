// What a playable scene asks of the members it holds and runs each frame
// (characters, interactive objects, the level, video players), as the
// scene sees them. Each member class derives from its face here and adds
// the rest of itself: the character ("Character") from SCENE_CHARACTER,
// the interactive object ("InteractiveObject") from SCENE_OBJECT, the level
// ("Level") from SCENE_LEVEL, the PFF video player from SCENE_VIDEO
// (the sound floor's, runtime/sound/pff/scene_video.h). Sound
// effect objects ("Sfx"), dialogues ("Dialog") and interfaces are plain
// scripted objects to the scene: it runs their per-frame update, ends
// them and queues them for deletion.
//
// What always holds: members are scripted objects of the heap owned by
// their scene's lists (a video player is not scripted and is deleted by
// the scene); the scene never deletes a scripted member itself, it queues
// it (DeleteLater) and the deletion happens between frames, so a list walk
// never meets a deleted member. Main thread only.
#pragma once

#include "runtime/script/objects/scriptable.h"
#include "runtime/sound/pff/scene_video.h"

class CAMERA_I;
class PHYSIC_OBJECT;

class SCENE_CHARACTER : public SCRIPTABLE {
public:
    // Whether the character's body takes part in the physics step, the
    // zone collection and the object intersection tests.
    virtual bool IsPhysicActive() const = 0;
    virtual PHYSIC_OBJECT* GetPhysicObject() const = 0;
    // The follow camera (never null: every character embeds one).
    virtual CAMERA_I* GetFollowCamera() = 0;
    // The present flag the character was made with (the scene's walks of
    // present characters).
    virtual bool IsPresent() const = 0;
};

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
