// The "Scene" natives of the level, the cameras and the characters present
// (see scene_natives.h): the level made, reset and removed by its script,
// engine cameras bound to controllers and configured by index, counts and
// walks of the characters, and the rows kept only to say they are obsolete.
//
// What always holds: a camera index names a camera of the scene's list,
// from 0 to the count less one (a negative index is refused with the same
// message as one past the end); a new level is the scene's level before its
// top level runs, and the old one is queued for deletion first. Main thread.
#include "runtime/services/input/pad.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/services/game/game_services.h"
#include "runtime/level/level.h"
#include "runtime/level/camera_i.h"
#include "runtime/scene/scene_natives.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"

namespace scene_natives {

namespace {

// The camera at the index argument, or null after the row's message (a
// non-number prints nothing).
qzcCamera* CameraArgument(SCENE* scene, const SCRIPT_VALUE& value, const char* message)
{
    int32_t index;
    if (!GetNumberArgument(value, index))
        return nullptr;
    qzcCamera* camera = scene->GetCamera(index);
    if (!camera)
        DebugPrint(message);
    return camera;
}

// `_FreePlayerCamera` and `_CameraPlayer`: the character's follow camera
// drives the camera at the index.
bool BindPlayerCamera(SCRIPT_VALUE* arguments, NATIVE_OBJECT* self, const char* unknownPlayer)
{
    SCENE* scene = SceneOf(self);
    if (arguments[0].type != TYPE_PROCESSID)
        return false;
    int32_t index;
    if (!GetNumberArgument(arguments[1], index))
        return false;
    if (!scene->GetCamera(index)) {
        DebugPrint(kNoCamera);
        return false;
    }
    SCENE_CHARACTER* character = scene->FindPlayer(arguments[0].GetProcessID());
    if (!character) {
        DebugPrint(unknownPlayer);
        return false;
    }
    return scene->AssignCamera(index, character->GetFollowCamera());
}

bool IsPresent(const SCENE_CHARACTER* character) { return character->IsPresent(); }

// The first present character at or after `from`, or null.
SCENE_CHARACTER* PresentFrom(const SCENE& scene, size_t from)
{
    for (size_t i = from; i < scene.characters.size(); ++i)
        if (IsPresent(scene.characters[i]))
            return scene.characters[i];
    return nullptr;
}

void SetResultPlayer(VM_THREAD* thread, SCENE_CHARACTER* character)
{
    if (character)
        SetResultProcess(thread, character->GetProcess());
    else
        core_natives::SetResultBoolean(thread, false);
}

} // namespace

void SetResultProcess(VM_THREAD* thread, PROCESS_ID* process)
{
    thread->result.Clear();
    thread->result.SetProcessID(process);
}

bool StartMember(SCRIPTABLE* member, const STRING& script, VM_THREAD* thread)
{
    SCRIPT* program = member->Restart(script);
    if (!program)
        return false;
    // The top level runs on the calling thread; a failed run reports itself.
    program->Run(thread);
    return true;
}

// ---- the level

bool CreateLevel(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* text = core_natives::TextArgument(arguments[0]);
    if (!text)
        return false;
    const STRING script(*text);
    SCENE* scene = SceneOf(self);
    auto* level = new LEVEL(scene);
    scene->SetLevel(level);
    if (!StartMember(level, script, thread)) {
        if (scene->GetLevel() == level)
            scene->SetLevel(nullptr);
        else
            level->DeleteLater();
        DebugPrint("Script doesn't exist");
        return false;
    }
    SetResultProcess(thread, level->GetProcess());
    return true;
}

bool ResetLevel(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    SCENE_LEVEL* level = SceneOf(self)->GetLevel();
    if (!level)
        return false;
    if (auto* levelOfFiles = dynamic_cast<LEVEL*>(level))
        levelOfFiles->Clear();
    level->Reset();
    SCRIPT* program = level->AttachScript();
    if (!program)
        return false;
    program->Run(thread);
    return true;
}

bool RemoveLevel(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    SceneOf(self)->SetLevel(nullptr);
    return true;
}

bool RemoveAll(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    SceneOf(self)->RemoveAll();
    return true;
}

// ---- cameras

bool FreePlayerCamera(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return BindPlayerCamera(arguments, self, "Player doesn't exist!!!`\n");
}

bool CameraPlayer(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return BindPlayerCamera(arguments, self, "Player doesn't exist!!!\n");
}

bool FreeLevelCamera(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    SCENE* scene = SceneOf(self);
    int32_t index;
    if (!GetNumberArgument(arguments[0], index))
        return false;
    if (!scene->GetCamera(index)) {
        DebugPrint(kNoCamera);
        return false;
    }
    SCENE_LEVEL* level = scene->GetLevel();
    if (!level) {
        DebugPrint("No level!!!\n");
        return false;
    }
    CAMERA_I* free = level->GetFreeCamera();
    if (!free)
        return ReportMissingNative("Scene", "_FreeLevelCamera", "the level's free camera");
    return scene->AssignCamera(index, free);
}

bool HasCamera(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    core_natives::SetResultBoolean(thread, SceneOf(self)->HasCameraController());
    return true;
}

bool SetZNearFar(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (!arguments[0].IsNumber() || !arguments[1].IsNumber())
        return false;
    qzcCamera* camera = CameraArgument(SceneOf(self), arguments[2], kNoCameraNoBreak);
    if (!camera)
        return false;
    camera->SetClipNear(arguments[0].AsFloat());
    camera->SetClipFar(arguments[1].AsFloat());
    return true;
}

bool SetCameraFlags(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    for (int i = 1; i < 4; ++i)
        if (arguments[i].type != TYPE_BOOLEAN)
            return false;
    qzcCamera* camera = CameraArgument(SceneOf(self), arguments[0], kNoCameraNoBreak);
    if (!camera)
        return false;
    // Clears: frame buffer 16, depth buffer 4, stencil buffer 8.
    const uint32_t bits[3] = {16, 4, 8};
    qzFlags flags = camera->GetFlags();
    for (int i = 0; i < 3; ++i)
        flags.set(bits[i], arguments[i + 1].GetBoolean());
    camera->SetFlags(flags);
    return true;
}

// The interface scene's camera: four numbers (the fourth is declared a
// boolean in the table, but a number is what it takes). Nothing here
// allocates, so the scene needs no extra collector root while it runs.
bool SetInterfacesViewport(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    for (int i = 0; i < 4; ++i)
        if (!arguments[i].IsNumber())
            return false;
    qzcCamera* camera = AbstractSceneOf(self)->GetInterfaceCamera();
    if (!camera)
        return false;
    const float x = arguments[0].AsFloat(), y = arguments[1].AsFloat();
    camera->SetViewport(qzsRect(x, y, x + arguments[2].AsFloat(), y + arguments[3].AsFloat()));
    camera->Update(0);
    return true;
}

// ---- characters present

bool GetNbPresentPlayers(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    int32_t count = 0;
    for (SCENE_CHARACTER* character : SceneOf(self)->characters)
        count += IsPresent(character) ? 1 : 0;
    core_natives::SetResultInteger(thread, count);
    return true;
}

bool GetFirstPresentPlayerID(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    SetResultPlayer(thread, PresentFrom(*SceneOf(self), 0));
    return true;
}

bool GetNextPresentPlayerID(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_PROCESSID)
        return false;
    SCENE* scene = SceneOf(self);
    PROCESS_ID* process = arguments[0].GetProcessID();
    size_t after = scene->characters.size();
    for (size_t i = 0; i < scene->characters.size(); ++i)
        if (scene->characters[i]->GetProcess() == process) {
            after = i + 1;
            break;
        }
    SetResultPlayer(thread, PresentFrom(*scene, after));
    return true;
}

bool GetPlayersCount(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    core_natives::SetResultInteger(thread, int32_t(SceneOf(self)->characters.size()));
    return true;
}

// ---- pads

bool GetPadNamed(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    const STRING* text = core_natives::TextArgument(arguments[0]);
    GAME_SERVICES* engine = GetGameServices();
    if (!text || !engine)
        return false;
    const std::string wanted = core_natives::Latin1Of(*text);
    for (NATIVE_OBJECT* pad = engine->NextPad(nullptr); pad; pad = engine->NextPad(pad)) {
        const char* name = static_cast<PAD*>(pad)->GetName();
        if (wanted == name) {
            thread->result.Clear();
            thread->result.SetObject(pad);
            return true;
        }
        DebugPrint(name);
        DebugPrint("\n");
    }
    return true;
}

// ---- sound effect objects

bool ResetSFX(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_PROCESSID)
        return false;
    SCENE* scene = SceneOf(self);
    PROCESS_ID* process = arguments[0].GetProcessID();
    for (SCRIPTABLE* sfx : scene->soundEffects)
        if (sfx->GetProcess() == process) {
            if (!sfx->AttachScript())
                return false;
            SetResultProcess(thread, sfx->GetProcess());
            return true;
        }
    return false;
}

// ---- obsolete rows

bool Obsolete(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT*)
{
    DebugPrint("OBSOLETE!!!");
    return false;
}

bool TwoPlayersCamera(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT*)
{
    DebugPrint("OBSOLETE!!!\n");
    return false;
}

bool GetPlayerID(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT*)
{
    DebugPrint("!!! OBSOLETE !!!");
    return false;
}

bool GetPlayerProcessID(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    int32_t number;
    if (!GetNumberArgument(arguments[0], number))
        return false;
    DebugPrint("!!! OBSOLETE!!!!");
    core_natives::SetResultInteger(thread, number);
    return true;
}

} // namespace scene_natives

// The "Scene" rows the level's table forwards (LEVEL_SCENE::RunSceneRow).
bool SCENE::RunSceneRow(LEVEL_SCENE_ROW row, SCRIPT_VALUE* arguments, VM_THREAD* thread)
{
    switch (row) {
    case LEVEL_SCENE_ROW::kRemovePlayer:
        return scene_natives::RemovePlayer(arguments, thread, this);
    case LEVEL_SCENE_ROW::kRemoveObject:
        return scene_natives::RemoveObject(arguments, thread, this);
    case LEVEL_SCENE_ROW::kCreateObject:
        return scene_natives::CreateObject(arguments, thread, this);
    case LEVEL_SCENE_ROW::kCreatePlayer:
        return scene_natives::CreatePlayer(arguments, thread, this);
    case LEVEL_SCENE_ROW::kGetPlayerPosition:
        return scene_natives::GetPlayerPosition(arguments, thread, this);
    case LEVEL_SCENE_ROW::kSetObjectPosition:
        return scene_natives::SetObjectPosition(arguments, thread, this);
    case LEVEL_SCENE_ROW::kGetObjectPosition:
        return scene_natives::GetObjectPosition(arguments, thread, this);
    case LEVEL_SCENE_ROW::kFindPlayerPath:
        return scene_natives::FindPlayerPath(arguments, thread, this);
    case LEVEL_SCENE_ROW::kFindPlayerPathNoCast:
        return scene_natives::FindPlayerPathNoCast(arguments, thread, this);
    }
    return false;
}
