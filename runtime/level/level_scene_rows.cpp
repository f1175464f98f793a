// The rows of the "Level" table that forward to the level's scene: each
// behaves exactly as the scene operation or Scene row it names, messages
// included, on the scene that owns the level.
//
// What always holds: a level without a scene fails the row without a
// message; a forwarded row reads its arguments as the Scene row does.
// Natives run on the calling VM thread.
#include "runtime/level/level.h"
#include "runtime/level/level_native_support.h"
#include "runtime/level/level_natives.h"
#include "runtime/level/level_scene.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

// A scene look-up by the process argument, answered as a boolean.
template <bool (LEVEL_SCENE::*HOLDS)(PROCESS_ID*) const>
bool AskScene(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    LEVEL_SCENE* scene = level_natives::SceneOf(level_natives::LevelOf(self));
    if (arguments[0].type != TYPE_PROCESSID || !scene)
        return false;
    core_natives::SetResultBoolean(thread, (scene->*HOLDS)(arguments[0].GetProcessID()));
    return true;
}

// The Scene row itself, with the level's scene as its object.
template <LEVEL_SCENE_ROW ROW>
bool ForwardToScene(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    LEVEL_SCENE* scene = level_natives::SceneOf(level_natives::LevelOf(self));
    return scene && scene->RunSceneRow(ROW, arguments, thread);
}

} // namespace

namespace level_natives {

bool IsPlayerExist(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return AskScene<&LEVEL_SCENE::IsPlayerExist>(arguments, thread, self);
}

bool IsObjectExist(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return AskScene<&LEVEL_SCENE::IsObjectExist>(arguments, thread, self);
}

bool RemovePlayer(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return ForwardToScene<LEVEL_SCENE_ROW::kRemovePlayer>(arguments, thread, self);
}

bool RemoveObject(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return ForwardToScene<LEVEL_SCENE_ROW::kRemoveObject>(arguments, thread, self);
}

bool CreateObject(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return ForwardToScene<LEVEL_SCENE_ROW::kCreateObject>(arguments, thread, self);
}

bool CreatePlayer(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return ForwardToScene<LEVEL_SCENE_ROW::kCreatePlayer>(arguments, thread, self);
}

bool GetPlayerPosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return ForwardToScene<LEVEL_SCENE_ROW::kGetPlayerPosition>(arguments, thread, self);
}

bool SetObjectPosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return ForwardToScene<LEVEL_SCENE_ROW::kSetObjectPosition>(arguments, thread, self);
}

bool GetObjectPosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return ForwardToScene<LEVEL_SCENE_ROW::kGetObjectPosition>(arguments, thread, self);
}

bool FindPlayerPath(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return ForwardToScene<LEVEL_SCENE_ROW::kFindPlayerPath>(arguments, thread, self);
}

bool FindPlayerPathNoCast(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return ForwardToScene<LEVEL_SCENE_ROW::kFindPlayerPathNoCast>(arguments, thread, self);
}

} // namespace level_natives
