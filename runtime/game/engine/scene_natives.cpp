// The scene natives of the "GameEngine" table: scenes created, found,
// reset, switched and removed by name, and the reset of the whole list.
//
// What always holds: names compare exactly, unit by unit; a new scene joins
// the list only when its script was found and under a name no listed scene
// has, so a scene whose script is missing never stays listed nor active;
// the active scene changes at the end of the frame in which `_SetActiveScene`
// ran (only the first scene of an empty list is active at once); a new or
// reset scene's top level runs to its end on the calling thread before the
// native answers. Main thread only.
#include "runtime/base/text/string16.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/game/engine/game_engine.h"
#include "runtime/game/engine/game_engine_natives.h"
#include "runtime/scene/abstract_scene.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/script_lock.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

SCENE_MAKER g_makers[2] = {nullptr, nullptr};

struct SCENE_KIND_INFO {
    const char* registryName;
    const char* missing;  // the native's message when nobody makes the kind
};

const SCENE_KIND_INFO kKinds[2] = {
    {"SCENE", "_CreateScene : playable scenes are not part of this program\n"},
    {"SCENE_CINEMATIC", "_CreateSceneCinematic : cinematic scenes are not part of this program\n"},
};

// A new scene of the kind: the maker set for it, else the create function
// of the kind's class registration; null when neither makes one.
ABSTRACT_SCENE* MakeScene(SCENE_KIND kind)
{
    const size_t k = kind == SCENE_KIND::kPlayable ? 0 : 1;
    if (g_makers[k])
        return g_makers[k]();
    const CLASS_REGISTRATION* registration = FindClassRegistration(kKinds[k].registryName);
    if (!registration || !registration->create)
        return nullptr;
    NATIVE_OBJECT* made = registration->create();
    auto* scene = dynamic_cast<ABSTRACT_SCENE*>(made);
    if (!scene)
        if (auto* other = dynamic_cast<SCRIPTABLE*>(made))
            other->DeleteLater();
    return scene;
}

void SetResultProcess(VM_THREAD* thread, PROCESS_ID* process)
{
    thread->result.Clear();
    thread->result.SetProcessID(process);
}

// `_CreateScene` and `_CreateSceneCinematic`.
bool CreateSceneOfKind(SCENE_KIND kind, SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* nameArgument = core_natives::TextArgument(arguments[0]);
    const STRING* scriptArgument = core_natives::TextArgument(arguments[1]);
    GAME_ENGINE* engine = NativeEngine(self);
    if (!nameArgument || !scriptArgument || !engine)
        return false;
    // The arguments stay on the calling thread's stack while the top level
    // runs above them; the native keeps its own copies all the same.
    const STRING name(*nameArgument);
    const STRING script(*scriptArgument);
    thread->result.Clear();
    if (ABSTRACT_SCENE* existing = engine->FindScene(name)) {
        SetResultProcess(thread, existing->GetProcess());
        return true;
    }
    ABSTRACT_SCENE* scene = MakeScene(kind);
    if (!scene) {
        DebugPrint(kKinds[kind == SCENE_KIND::kPlayable ? 0 : 1].missing);
        return false;
    }
    scene->GetName().Assign(name);
    ABSTRACT_SCENE* const previousActive = engine->activeScene;
    if (engine->scenes.empty())
        engine->activeScene = scene;
    // Unlisted and never active again: nothing unreachable stays active.
    auto drop = [&] {
        if (engine->activeScene == scene)
            engine->activeScene = previousActive;
        if (engine->pendingSwitch == scene)
            engine->pendingSwitch = nullptr;
        scene->DeleteLater();
    };
    SCRIPT* program = scene->Restart(script);
    if (!program) {
        DebugPrint("Script doesn't exist");
        drop();
        return false;
    }
    // The top level runs on the calling thread; a failed run reports
    // itself, and the scene stays (its script exists).
    program->Run(thread);
    // The restart named the scene after its script.
    scene->GetName().Assign(name);
    if (!engine->AddScene(scene)) {
        // Its own top level made a scene of that name meanwhile.
        DebugPrint("Scene already exists\n");
        drop();
        return false;
    }
    SetResultProcess(thread, scene->GetProcess());
    return true;
}

// The engine and the scene a native names by its first argument (null
// when no listed scene has that name).
struct NAMED_SCENE {
    GAME_ENGINE* engine = nullptr;
    ABSTRACT_SCENE* scene = nullptr;
    STRING name;
};

// Reads the name and clears the result; false for a wrong type.
bool ReadNamedScene(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self, NAMED_SCENE& named)
{
    const STRING* text = core_natives::TextArgument(arguments[0]);
    named.engine = NativeEngine(self);
    if (!text || !named.engine)
        return false;
    named.name.Assign(*text);
    named.scene = named.engine->FindScene(named.name);
    thread->result.Clear();
    return true;
}

} // namespace

void SetSceneMaker(SCENE_KIND kind, SCENE_MAKER maker) { g_makers[kind == SCENE_KIND::kPlayable ? 0 : 1] = maker; }

namespace game_natives {

bool CreateScene(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return CreateSceneOfKind(SCENE_KIND::kPlayable, arguments, thread, self);
}

bool CreateSceneCinematic(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return CreateSceneOfKind(SCENE_KIND::kCinematic, arguments, thread, self);
}

bool RemoveScene(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    NAMED_SCENE named;
    if (!ReadNamedScene(arguments, thread, self, named))
        return false;
    named.engine->RemoveScene(named.name);
    return true;
}

bool SetActiveScene(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    NAMED_SCENE named;
    if (!ReadNamedScene(arguments, thread, self, named))
        return false;
    if (named.scene)
        named.engine->SetPendingSwitch(named.scene);
    return true;
}

bool ResetScene(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    NAMED_SCENE named;
    if (!ReadNamedScene(arguments, thread, self, named))
        return false;
    if (!named.scene)
        return true;
    named.scene->Clear();
    if (MEMORY_MANAGER* manager = GetMemoryManager()) {
        SCRIPT_LOCKED locked;
        manager->Collect();
    }
    SCRIPT* program = named.scene->Restart(named.name);
    if (!program) {
        DebugPrint("Script doesn't exist");
        return false;
    }
    program->Run(thread);
    SetResultProcess(thread, named.scene->GetProcess());
    return true;
}

bool IsSceneExist(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    NAMED_SCENE named;
    if (!ReadNamedScene(arguments, thread, self, named))
        return false;
    core_natives::SetResultBoolean(thread, named.scene != nullptr);
    return true;
}

bool GetSceneProcessID(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    NAMED_SCENE named;
    if (!ReadNamedScene(arguments, thread, self, named))
        return false;
    if (!named.scene) {
        DebugPrint("Scene doesn't exist\n");
        return false;
    }
    SetResultProcess(thread, named.scene->GetProcess());
    return true;
}

bool Reset(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    GAME_ENGINE* engine = NativeEngine(self);
    if (!engine)
        return false;
    thread->result.Clear();
    engine->ClearScenes();
    return true;
}

} // namespace game_natives
