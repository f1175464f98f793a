// The "Scene" natives of the members (see scene_natives.h): sound effect
// objects made from scripts, the members counted, fetched and tested by
// process, removed one by one, by kind or by a list of processes, and all
// switched on or off.
//
// What always holds: a member is found by its process, compared by
// identity; removing a member queues it for deletion (it is ended, its
// process marked ended, and it is deleted between frames) and takes it out
// of its list at once, so a list walked by index while members remove
// themselves re-reads its count and never meets a deleted member. Main
// thread only.
#include <algorithm>

#include "runtime/services/debug/debug_output.h"
#include "runtime/level/objects/particle_emitter.h"
#include "runtime/services/values/value_classes.h"
#include "runtime/physics/physic.h"
#include "runtime/scene/scene_lists.h"
#include "runtime/scene/scene_natives.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"
#include "runtime/sound/script/dialog.h"
#include "runtime/sound/script/sfx.h"

namespace scene_natives {

namespace {

using scene_lists::FindByProcess;
using scene_lists::QueueAll;
using scene_lists::QueueFirst;

constexpr const char* kMemberNoPlayer = "Player doesn't exist\n";
constexpr const char* kBadProcess = "!!!!!!!!! Bad PROCESS_ID !!!!!!!!!!!";

// The member at the index argument, or null after the message.
template <class T>
T* MemberAt(const std::vector<T*>& list, const SCRIPT_VALUE& value, bool& typed)
{
    int32_t index;
    typed = GetNumberArgument(value, index);
    if (!typed)
        return nullptr;
    if (index < 0 || size_t(index) >= list.size()) {
        DebugPrint(kMemberNoPlayer);
        return nullptr;
    }
    return list[size_t(index)];
}

bool AnswerMemberAt(SCRIPTABLE* member, bool typed, VM_THREAD* thread)
{
    if (!member)
        return false;
    SetResultProcess(thread, member->GetProcess());
    return typed;
}

// The processes of a `_ChooseAndRemove` list, read once; null for an item
// that is not a process.
using PROCESS_LIST = std::vector<PROCESS_ID*>;

// Whether the member's process is in the list: with `strict`, the first
// item that is not a process ends the search after the message.
bool IsListed(const PROCESS_LIST& list, PROCESS_ID* process, bool strict)
{
    for (PROCESS_ID* item : list) {
        if (!item) {
            if (!strict)
                continue;
            DebugPrint(kBadProcess);
            return false;
        }
        if (item == process)
            return true;
    }
    return false;
}

template <class T>
void ChooseIn(std::vector<T*>& members, const PROCESS_LIST& list, bool removeListed, bool strict)
{
    for (size_t i = 0; i < members.size();) {
        T* member = members[i];
        if (IsListed(list, member->GetProcess(), strict) == removeListed) {
            members.erase(members.begin() + long(i));
            member->DeleteLater();
        } else {
            ++i;
        }
    }
}

void SetAlive(SCRIPTABLE* member, bool on)
{
    PROCESS_ID* process = member->GetProcess();
    if (!process)
        return;
    if (on)
        process->flags |= PROCESS_ID::kAlive;
    else
        process->flags &= ~PROCESS_ID::kAlive;
}

template <class T>
void SetAliveAll(const std::vector<T*>& members, bool on)
{
    for (T* member : members)
        SetAlive(member, on);
}

} // namespace

// ---- creation

bool CreateSFX(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* text = core_natives::TextArgument(arguments[0]);
    if (!text)
        return false;
    const STRING script(*text);
    SCENE* scene = SceneOf(self);
    auto* sfx = new SFX(scene);
    scene->soundEffects.push_back(sfx);
    if (!StartMember(sfx, script, thread)) {
        // The object stays listed, without a script.
        DebugPrint("Script doesn't exist");
        return false;
    }
    SetResultProcess(thread, sfx->GetProcess());
    return true;
}

// Listed only once its script ran; a dialogue without a script is
// released (queued for deletion), never listed.
bool CreateDialog(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* text = core_natives::TextArgument(arguments[0]);
    if (!text)
        return false;
    const STRING script(*text);
    SCENE* scene = SceneOf(self);
    auto* dialog = new DIALOG(scene);
    if (!StartMember(dialog, script, thread)) {
        dialog->DeleteLater();
        DebugPrint("Script doesn't exist!!!\n");
        return false;
    }
    scene->dialogs.push_back(dialog);
    SetResultProcess(thread, dialog->GetProcess());
    return true;
}

// ---- enumeration and tests

bool GetPlayerAt(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    bool typed;
    SCENE_CHARACTER* character = MemberAt(SceneOf(self)->characters, arguments[0], typed);
    return AnswerMemberAt(character, typed, thread);
}

bool GetObjectsCount(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    core_natives::SetResultInteger(thread, int32_t(SceneOf(self)->objects.size()));
    return true;
}

bool GetObjectAt(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    bool typed;
    SCENE_OBJECT* object = MemberAt(SceneOf(self)->objects, arguments[0], typed);
    return AnswerMemberAt(object, typed, thread);
}

bool IsExist(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_PROCESSID)
        return false;
    SCENE* scene = SceneOf(self);
    PROCESS_ID* process = arguments[0].GetProcessID();
    const bool exists = (scene->GetLevel() && scene->GetLevel()->GetProcess() == process) ||
                        FindByProcess(scene->characters, process) || FindByProcess(scene->objects, process) ||
                        FindByProcess(scene->soundEffects, process) || FindByProcess(scene->dialogs, process) ||
                        FindByProcess(scene->interfaces, process);
    core_natives::SetResultBoolean(thread, exists);
    return true;
}

bool GetLevel(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    thread->result.Clear();
    if (SCENE_LEVEL* level = SceneOf(self)->GetLevel())
        thread->result.SetProcessID(level->GetProcess());
    return true;
}

bool GetGame(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    SetResultProcess(thread, AbstractSceneOf(self)->GetProcess());
    return true;
}

// ---- removal and switching

bool RemovePlayer(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_PROCESSID)
        return false;
    SCENE* scene = SceneOf(self);
    PROCESS_ID* process = arguments[0].GetProcessID();
    SCENE_CHARACTER* character = scene->FindPlayer(process);
    if (!character) {
        DebugPrint(kMemberNoPlayer);
        return false;
    }
    std::vector<SCENE_CHARACTER*>& list = scene->characters;
    list.erase(std::remove(list.begin(), list.end(), character), list.end());
    if (PHYSIC* physic = scene->GetPhysic())
        if (PHYSIC_OBJECT* body = character->GetPhysicObject())
            physic->RemoveObject(body);
    character->DeleteLater();
    return true;
}

bool RemoveObject(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_PROCESSID)
        return false;
    if (QueueFirst(SceneOf(self)->objects, arguments[0].GetProcessID()))
        return true;
    DebugPrint("Object doesn't exist");
    return false;
}

bool RemoveDialog(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_PROCESSID)
        return false;
    if (!QueueFirst(SceneOf(self)->dialogs, arguments[0].GetProcessID())) {
        DebugPrint("Dialog doesn't exist");
        return false;
    }
    thread->result.Clear();
    return true;
}

bool RemoveAllPlayers(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    QueueAll(SceneOf(self)->characters);
    return true;
}

bool RemoveAllObjects(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    QueueAll(SceneOf(self)->objects);
    return true;
}

bool ChooseAndRemove(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_LIST) {
        DebugPrint("!!!!!!!!! Bad list !!!!!!!!!!!");
        return false;
    }
    if (arguments[1].type != TYPE_BOOLEAN)
        return false;
    // The items are read once, before any member ends: the end functions
    // of the members removed run scripts that may change the caller's list.
    const LIST& items = *arguments[0].GetList();
    PROCESS_LIST list;
    for (uint32_t i = 0; i < items.Count(); ++i)
        list.push_back(items.At(i).type == TYPE_PROCESSID ? items.At(i).GetProcessID() : nullptr);
    const bool removeListed = arguments[1].GetBoolean();
    SCENE* scene = SceneOf(self);
    ChooseIn(scene->interfaces, list, removeListed, false);
    ChooseIn(scene->soundEffects, list, removeListed, true);
    ChooseIn(scene->objects, list, removeListed, true);
    ChooseIn(scene->characters, list, removeListed, true);
    ChooseIn(scene->dialogs, list, removeListed, true);
    if (SCENE_LEVEL* level = scene->GetLevel())
        if (IsListed(list, level->GetProcess(), true) == removeListed)
            scene->SetLevel(nullptr);
    if (qzcGfx* gfx = qzGetGfxHandle())
        gfx->PurgeTextureManager();
    return true;
}

bool SetEnableAll(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_BOOLEAN)
        return false;
    const bool on = arguments[0].GetBoolean();
    SCENE* scene = SceneOf(self);
    SetAliveAll(scene->dialogs, on);
    SetAliveAll(scene->characters, on);
    SetAliveAll(scene->objects, on);
    SetAliveAll(scene->soundEffects, on);
    SetAliveAll(scene->interfaces, on);
    if (SCENE_LEVEL* level = scene->GetLevel())
        SetAlive(level, on);
    return true;
}

bool LinkParticleEmitter(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    constexpr size_t kMaxNodeName = 255;
    PARTICLE_EMITTER* emitter = ValueObjectOf<PARTICLE_EMITTER>(arguments[0]);
    const STRING* text = core_natives::TextArgument(arguments[1]);
    qzcScene* engineScene = SceneOf(self)->GetEngineScene();
    if (!emitter || !emitter->Emitter() || !text || !engineScene)
        return false;
    const std::string name = core_natives::Latin1Of(*text);
    if (name.size() > kMaxNodeName) {
        DebugPrint("Scene native _LinkParticleEmitter: node name longer than 255 characters\n");
        return false;
    }
    qzcNode* parent = name.empty() ? engineScene : engineScene->Find(name.c_str());
    if (!parent) {
        DebugPrint("Node doesn't exist\n");
        return false;
    }
    emitter->Emitter()->Link(parent);
    thread->result.Clear();
    return true;
}

} // namespace scene_natives
