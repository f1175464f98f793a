// The objects of the scene kinds for the developer tools (see
// scene_kind_objects.h).
#include "runtime/scene/scene_kind_objects.h"

#include "runtime/game/level/level.h"
#include "runtime/game/objects/object.h"
#include "runtime/gui/gui.h"
#include "runtime/scene/character/player.h"
#include "runtime/scene/scene.h"
#include "runtime/sound/script/dialog.h"
#include "runtime/sound/script/sfx.h"

namespace {

struct WAITING_KIND {
    const char* className;
    const char* needs;
};

const WAITING_KIND kWaitingKinds[] = {
    {"Cinematic", "the cinematic scenes"},
};

} // namespace

// Matches the whole name, case included: "Cinematic" gives "the cinematic scenes", while "Level"
// or an unknown name gives null.
const char* SceneKindNeeds(const std::string& className)
{
    for (const WAITING_KIND& kind : kWaitingKinds)
        if (className == kind.className)
            return kind.needs;
    return nullptr;
}

NATIVE_OBJECT* MakeSceneKindObject(const std::string& className, SCRIPTABLE** temporaryScene)
{
    // Checked before the scene is made, so a refused name returns null with nothing allocated and
    // temporaryScene unwritten. A kind added below must be listed here too.
    if (className != "Game" && className != "Level" && className != "SFX" && className != "Dialog" &&
        className != "Interface" && className != "Object" && className != "Character")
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
    if (className == "Character")
        return new PLAYER(scene, true);
    // Only "Game" gets this far: the scene is itself the object asked for, so the result and
    // *temporaryScene name one object, to be deleted once.
    return scene;
}
