// The "Scene" natives that make and restart characters, ask about their
// cameras and hand them pads (see scene_natives.h).
//
// What always holds: a new character is listed before its script's top
// level runs and stays listed when its script is missing; a character is
// found by its process among the scene's characters; a pad argument is
// recognised by its class registration. Main thread.
#include "runtime/services/input/pad.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/scene/character/player.h"
#include "runtime/scene/scene_natives.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/vm/vm_thread.h"

namespace scene_natives {

PLAYER* PlayerArgument(SCENE* scene, const SCRIPT_VALUE& value, const char* missing)
{
    if (value.type != TYPE_PROCESSID)
        return nullptr;
    auto* character = dynamic_cast<PLAYER*>(scene->FindPlayer(value.GetProcessID()));
    if (!character && missing)
        DebugPrint(missing);
    return character;
}

namespace {

constexpr const char* kNoScript = "Script doesn't exist!!!\n";

// Rows 0 and 1: a new character named, with the pending skin when one is
// given, its script started.
bool MakePlayer(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self, bool withMesh)
{
    const STRING* name = core_natives::TextArgument(arguments[0]);
    const STRING* script = core_natives::TextArgument(arguments[1]);
    const STRING* mesh = withMesh ? core_natives::TextArgument(arguments[3]) : nullptr;
    if (!name || !script || arguments[2].type != TYPE_BOOLEAN || (withMesh && !mesh))
        return false;
    const STRING scriptName(*script);
    PLAYER* character = SceneOf(self)->CreatePlayer(arguments[2].GetBoolean());
    if (!character)
        return false;
    character->SetCharacterName(*name);
    if (mesh)
        character->skinName = *mesh;
    if (!StartMember(character, scriptName, thread)) {
        DebugPrint(kNoScript);
        return false;
    }
    SetResultProcess(thread, character->GetProcess());
    return true;
}

} // namespace

bool CreatePlayer(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return MakePlayer(arguments, thread, self, false);
}

bool CreatePlayerWithMesh(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return MakePlayer(arguments, thread, self, true);
}

bool ResetPlayer(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    PLAYER* character = PlayerArgument(SceneOf(self), arguments[0]);
    if (!character)
        return false;
    character->ReleaseAll();
    character->Reset();
    SCRIPT* program = character->AttachScript();
    if (!program)
        return false;
    program->Run(thread);
    SetResultProcess(thread, character->GetProcess());
    return true;
}

bool PlayerHasCamera(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    PLAYER* character = PlayerArgument(SceneOf(self), arguments[0]);
    if (!character)
        return false;
    core_natives::SetResultBoolean(thread,
                                   character->lockedCameraId != PLAYER::kNoLock || !character->cameraPresets.empty());
    return true;
}

bool SetPlayerPad(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_PROCESSID || arguments[1].type != TYPE_OBJECT || !arguments[1].GetObject() ||
        arguments[1].GetObject()->GetClassRegistration() != &PadRegistration)
        return false;
    PLAYER* character = PlayerArgument(SceneOf(self), arguments[0]);
    if (!character)
        return false;
    character->SetPadIfShared(static_cast<PAD*>(arguments[1].GetObject()));
    return true;
}

} // namespace scene_natives
