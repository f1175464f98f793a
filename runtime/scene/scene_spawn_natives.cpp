// The "Scene" rows that put a character on a placement point of the
// level: `_PlayerSpawn` (the next spawn point) and `_PlayerOnSpawn` (a
// point by name). See scene_natives.h.
//
// What always holds: see scene_natives.h; the character goes 1 above the
// point with the point's heading.
#include "runtime/services/debug/debug_output.h"
#include "runtime/level/level.h"
#include "runtime/navigation/level_items.h"
#include "runtime/scene/character/player.h"
#include "runtime/scene/scene_natives.h"
#include "runtime/script/natives/core_natives_support.h"

namespace scene_natives {

namespace {

// The scene's level, or null after "No level".
LEVEL* LevelOrMessage(SCENE* scene)
{
    auto* level = dynamic_cast<LEVEL*>(scene->GetLevel());
    if (!level)
        DebugPrint("No level");
    return level;
}

bool StandOn(PLAYER& character, const PLACEMENT_POINT* point, const char* missing)
{
    if (!point) {
        DebugPrint(missing);
        return false;
    }
    SCENE::StandOn(character, point->position, point->heading);
    return true;
}

} // namespace

bool PlayerSpawn(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    SCENE* scene = SceneOf(self);
    PLAYER* character = PlayerArgument(scene, arguments[0]);
    LEVEL* level = character ? LevelOrMessage(scene) : nullptr;
    return level && StandOn(*character, level->NextSpawnPoint(), "no spawn placement point\n");
}

bool PlayerOnSpawn(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    SCENE* scene = SceneOf(self);
    PLAYER* character = PlayerArgument(scene, arguments[0]);
    const STRING* name = core_natives::TextArgument(arguments[1]);
    if (!character || !name)
        return false;
    LEVEL* level = LevelOrMessage(scene);
    return level && StandOn(*character, level->FindPlacementPoint(*name), "Placement point doesn't exist!!!\n");
}

} // namespace scene_natives
