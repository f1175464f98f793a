// The objects of the scene kinds for the developer tools (see
// scene_kind_objects.h).
#include "runtime/game/engine/scene_kind_objects.h"

#include "runtime/level/level.h"
#include "runtime/level/objects/object.h"
#include "runtime/gui/gui.h"
#include "runtime/scene/character/player.h"
#include "runtime/scene/scene.h"
#include "runtime/scene/scene_cinematic.h"
#include "runtime/sound/script/dialog.h"
#include "runtime/sound/script/sfx.h"

NATIVE_OBJECT* MakeSceneKindObject(const std::string& className, SCRIPTABLE** temporaryScene)
{
    // Names are tested before anything is made, so an unknown one leaves *temporaryScene
    // untouched; the caller should set it to null first. A new kind needs its name here and a
    // branch below.
    if (className != "Game" && className != "Level" && className != "SFX" && className != "Dialog" &&
        className != "Interface" && className != "Object" && className != "Cinematic" && className != "Character")
        return nullptr;
    auto* scene = new SCENE();
    *temporaryScene = scene;
    if (className == "Level")
        return new LEVEL(scene);
    if (className == "SFX")
        return new SFX(scene);
    if (className == "Dialog")
        return new DIALOG(scene);
    if (className == "Interface")
        return new G_U_I(scene);
    if (className == "Object")
        return new OBJECT(scene);
    // Takes no scene argument, so two separate scenes exist after this call.
    if (className == "Cinematic")
        return new SCENE_CINEMATIC();
    if (className == "Character")
        return new PLAYER(scene, true);
    // Only "Game" gets here. The result and *temporaryScene are then the same object, which must
    // not be deleted twice.
    return scene;
}

NATIVE_OBJECT* MakeCinematicInterface(SCRIPTABLE** temporaryScene)
{
    // The interface gets a cinematic scene here, where MakeSceneKindObject gives it a playable
    // one.
    auto* scene = new SCENE_CINEMATIC();
    *temporaryScene = scene;
    return new G_U_I(scene);
}
