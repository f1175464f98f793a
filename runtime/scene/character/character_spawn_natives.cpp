// The "Character" row `_Spawn`: the character goes to its level's next
// spawn point and the characters near that point are told first (see
// SCENE::SpawnPlayer).
//
// What always holds: see character_natives.h.
#include <cmath>

#include "runtime/services/debug/debug_output.h"
#include "runtime/scene/character/character_natives.h"
#include "runtime/scene/scene.h"

namespace character_natives {

bool Spawn(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    PLAYER* character = CharacterOf(self);
    float radius = 0.0f;
    if (!arguments[0].IsNumber() || !FloatArgument(arguments[1], radius))
        return false;
    // A NaN radius compares with no distance: every character would count
    // as inside it.
    if (std::isnan(radius)) {
        DebugPrint("_Spawn : the radius is not a number\n");
        return false;
    }
    // Numbered events above 0x7FFFFFFF come back from their integer form.
    const uint32_t eventId = uint32_t(arguments[0].AsInteger());
    SCENE* scene = character->GetScene();
    return scene && scene->SpawnPlayer(*character, eventId, radius);
}

} // namespace character_natives
