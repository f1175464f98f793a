// The "Level" natives of the path a character of the level's scene follows:
// its path name and the flag that locks it.
//
// What always holds: see level_path_natives.h. A process that names no
// character of the scene prints "Player doesn't exist !!!\n" and fails the
// row; a locked path name is left as it is.
#include "runtime/services/debug/debug_output.h"
#include "runtime/level/level_native_support.h"
#include "runtime/level/level_path_natives.h"
#include "runtime/level/level_character.h"
#include "runtime/level/level_scene.h"

namespace {

using namespace level_natives;

// The character of the process argument in the level's scene, or null
// after the message.
LEVEL_CHARACTER* PlayerArgument(const SCRIPT_VALUE& value, NATIVE_OBJECT* self)
{
    LEVEL_SCENE* scene = LevelOf(self)->GetScene();
    LEVEL_CHARACTER* player = scene ? scene->FindLevelCharacter(value.GetProcessID()) : nullptr;
    if (!player)
        DebugPrint("Player doesn't exist !!!\n");
    return player;
}

} // namespace

namespace level_natives {

bool LockPlayerPath(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    bool locked = false;
    if (arguments[0].type != TYPE_PROCESSID || !GetBoolean(arguments[1], locked))
        return false;
    LEVEL_CHARACTER* player = PlayerArgument(arguments[0], self);
    if (!player)
        return false;
    player->SetPathLocked(locked);
    return true;
}

bool SetPlayerPath(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_PROCESSID)
        return false;
    LEVEL_CHARACTER* player = PlayerArgument(arguments[0], self);
    if (!player)
        return false;
    if (player->IsPathLocked())
        return true;
    if (arguments[1].type == TYPE_STRING)
        player->GetPathName().Assign(*arguments[1].GetString());
    else if (arguments[1].IsNumber())
        player->GetPathName().Clear();
    else
        return false;
    return true;
}

} // namespace level_natives
