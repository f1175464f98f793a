// SOUND_SCENE: the playable scene as the sound floor's scripted objects
// (sound effects "Sfx", dialogues "Dialog") see it. The playable scene
// (SCENE, runtime/scene/scene.h) implements it; an object made without an
// owner joins the scene services/game/ownerless_scene.h names.
//
// What always holds: only the playable scene implements it, so a scripted
// object that answers this interface is a playable scene; the objects hold
// their scene as a plain scripted object (it outlives them: scenes end and
// queue their members). Main thread only.
#pragma once

#include "runtime/script/objects/native_object.h"

class SCRIPTABLE;

class SOUND_SCENE {
public:
    // Lists the sound effect among the scene's, which end and delete it
    // with the scene, unless it is listed already; true when it was added.
    virtual bool AdoptSoundEffect(SCRIPTABLE* effect) = 0;
    // Closes the whole list of a script that reaches the scene's table with
    // the classes every such script gets (the dynamic classes), after the
    // rest of the list.
    virtual void AppendSceneClasses(NATIVE_FUNCTION_ARRAY& natives) = 0;

protected:
    ~SOUND_SCENE() = default;
};
