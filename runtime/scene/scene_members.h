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

// SCENE_OBJECT and SCENE_LEVEL are the level floor's: the level and its
// objects derive from them.
#include "runtime/level/scene_level_members.h"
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
