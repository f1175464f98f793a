// GAME_ENGINE: the singleton's construction and release, the scene list,
// the collector roots, the main script and the overrides of the scriptable
// base. The frame is in game_engine_frame.cpp, the renderer start in
// renderer_start.cpp, engine files in engine_files.cpp, the developer dumps
// and saves in developer_dumps.cpp.
#include "runtime/game/engine/game_engine.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "runtime/services/editor/editor_link.h"
#include "runtime/game/editor/tools.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/game/engine/engine_files.h"
#include "runtime/game/engine/engine_input.h"
#include "runtime/sound/output/engine_sound.h"
#include "runtime/game/engine/game_engine_natives.h"
#include "runtime/scene/abstract_scene.h"
#include "runtime/script/front/compiler.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/natives/core_settings.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/objects/event.h"
#include "runtime/script/program/function.h"
#include "runtime/script/values/hashmap.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"

float GameTimeRatio = 1.0f;
uint8_t PurgeRequested = 0;

CLASS_REGISTRATION GameEngineRegistration = {nullptr, "GAME_ENGINE",
                                             [] { return static_cast<NATIVE_OBJECT*>(GetGameEngine()); }};

namespace {

GAME_ENGINE* g_engine = nullptr;

// The engine is also the floors' game services: both pointers change together.
void InstallEngine(GAME_ENGINE* engine)
{
    g_engine = engine;
    SetGameServices(engine);
    SetSceneHost(engine);
}

// Whether code of the process is being run on some script thread: a scene
// whose function is on a thread's function stack must not be deleted yet.
bool IsProcessRunning(PROCESS_ID* process)
{
    if (!process)
        return false;
    SCRIPT_LOCKED locked;
    for (VM_THREAD* thread : GetThreadList())
        for (int32_t i = 0; i < thread->depth; ++i) {
            const SCRIPT_VALUE& entry = thread->functions[i];
            if (entry.type == TYPE_FUNCTION && entry.GetFunction() && entry.GetFunction()->owner == process)
                return true;
        }
    return false;
}

void PurgeRendererTextures()
{
    if (qzcGfx* gfx = qzGetGfxHandle())
        gfx->PurgeTextureManager();
}

qzcTimer* NewTimer()
{
    auto* timer = static_cast<qzcTimer*>(qzCreate(qzCLASS_Timer));
    if (timer) {
        timer->AddRef();
        timer->Reset();
    }
    return timer;
}

} // namespace


GAME_ENGINE* GetGameEngine()
{
    if (!g_engine)
        new GAME_ENGINE();  // becomes g_engine at once
    return g_engine;
}

GAME_ENGINE* GetExistingGameEngine() { return g_engine; }

void ReleaseGameEngine()
{
    GAME_ENGINE* engine = g_engine;
    if (!engine)
        return;
    engine->Reset();
    EDITOR_LINK::Release();
    DeleteTools();
    InstallEngine(nullptr);
    engine->DeleteLater();
    ReleaseEvents();
}

GAME_ENGINE::GAME_ENGINE()
{
    // The engine is the engine from its first step on, so what its
    // construction calls (prints, loads) finds it.
    InstallEngine(this);
    musicSound = CreateMusicSound();
    EDITOR_LINK* link = EDITOR_LINK::Get();
    SetDataRoot(link->GetProjectPath());
    RecordBaseDirectory(platform::Latin1ToUtf8(GetDataRoot()));
    if (link->IsAttached())
        GiveToolsToEditor(*link->GetEditor());
    link->SetPauseCallback(StopSimulating);
    link->SetPrintHook(DebugPrint);
    LinkValueClassesToEngine();

    DebugPrint("***********************************************************\n");
    DebugPrint("*                       ZANT                              *\n");
    char version[128];
    std::snprintf(version, sizeof version, "*          Version %s %s                   *\n", __DATE__, __TIME__);
    DebugPrint(version);
    DebugPrint("***********************************************************\n");

    CreateEngineInput(*this);
    logSink = new QZ_LOG();
    qzInitSDK(logSink);
    SetSoundOutputPrint(DebugPrint);
    sceneFormat.Assign(STRING("Default"));
    frameTimer = NewTimer();
    loadTimer = NewTimer();
    windowTitle[0] = 0;
    COMPILER::SetLoadProgressHook(LoadProgressCallback);
    COMPILER::SetUnknownWordHint(KindsHavingNative);
    qzcBitmap::RegisterLoaderCallback(OpenNamedImage);
    qzcTextureVideo::RegisterNameRule(IsAcceptedVideoName);
    settings = CreateHashMap();
}

GAME_ENGINE::~GAME_ENGINE()
{
    if (g_engine == this) {
        InstallEngine(nullptr);
        qzcBitmap::RegisterLoaderCallback(nullptr);
        qzcTextureVideo::RegisterNameRule(nullptr);
        COMPILER::SetUnknownWordHint(nullptr);
    }
    DeleteMusicSound(musicSound);
    musicSound = nullptr;
    SCRIPTABLE::Reset();
    ClearScenes();
    ReleaseEvents();
    // The engine library keeps logging after this engine (a renderer's
    // release, a rebuilt engine's start): it must not keep the freed sink.
    if (qzGetCore().log && qzGetCore().log->Host() == logSink)
        qzAssignLog(nullptr);
    delete logSink;
    logSink = nullptr;
    ReleaseEngineInput(*this);
    if (frameTimer)
        frameTimer->Release();
    if (loadTimer)
        loadTimer->Release();
    frameTimer = loadTimer = nullptr;
    {
        SCRIPT_LOCKED locked;
        saveData.Clear();
        settings = nullptr;
    }
    saveFileName.Clear();
}

void GAME_ENGINE::DeleteLater()
{
    // The live singleton goes only through ReleaseGameEngine, which lets go
    // of it first (a save naming "GAME_ENGINE" never deletes the engine).
    if (this == g_engine)
        return;
    // Its devices go back at once: the engine the main loop builds next
    // takes them before this one is deleted.
    ReleaseEngineInput(*this);
    SCRIPTABLE::DeleteLater();
}

CLASS_REGISTRATION* GAME_ENGINE::GetClassRegistration() const { return &GameEngineRegistration; }

GAME_ENGINE* GAME_ENGINE::GetInstance() { return g_engine; }

void GAME_ENGINE::StopSimulating()
{
    if (g_engine)
        g_engine->simulateOn = 0;
}

// ---- the collector

void GAME_ENGINE::Relocate(const RELOCATION_TABLE& table)
{
    RelocateRoots(table);
    for (NATIVE_OBJECT*& pad : pads)
        pad = table.Rebase(pad);
    settings = table.Rebase(settings);
    saveData.Relocate(table);
}

void GAME_ENGINE::Mark()
{
    MarkRoots();
    for (NATIVE_OBJECT* pad : pads)
        if (pad)
            pad->Mark();
    if (settings)
        settings->Mark();
    saveData.Mark();
}

void GAME_ENGINE::DropProcess(PROCESS_ID* process)
{
    DropProcessRefs(process);
    saveData.DropProcess(process);
}

// ---- the scriptable base

SCRIPT* GAME_ENGINE::LoadScript(const STRING& name) { return EDITOR_LINK::Get()->LoadScriptSource(name, m_process); }

SCRIPT* GAME_ENGINE::LoadMainScript(const char* fileName)
{
    SCRIPT* script = LoadScriptFile(fileName, DebugPrint);
    if (script && m_process) {
        // Saves name the engine's process by reference only.
        SCRIPT_LOCKED locked;
        m_process->number |= 0x80000000u;
    }
    return script;
}

void GAME_ENGINE::End()
{
    SCRIPTABLE::End();
    // A scene's end may change the list: walk a copy.
    const std::vector<ABSTRACT_SCENE*> listed = scenes;
    for (ABSTRACT_SCENE* scene : listed)
        if (std::find(scenes.begin(), scenes.end(), scene) != scenes.end())
            scene->End();
}

void GAME_ENGINE::Reset()
{
    SCRIPTABLE::Reset();
    ClearScenes();
    ReleaseEvents();
}

// ---- scenes

ABSTRACT_SCENE* GAME_ENGINE::FindScene(const STRING& name)
{
    for (ABSTRACT_SCENE* scene : scenes)
        if (scene->GetName().Equals(name))
            return scene;
    return nullptr;
}

bool GAME_ENGINE::AddScene(ABSTRACT_SCENE* scene)
{
    if (!scene || FindScene(scene->GetName()))
        return false;
    scenes.push_back(scene);
    return true;
}

bool GAME_ENGINE::TakeSceneDeletion(ABSTRACT_SCENE* scene)
{
    if (pendingRemoval == scene)
        return true;
    if (FindScene(scene->GetName()) == scene) {
        RemoveScene(scene->GetName());
        return true;
    }
    if (activeScene == scene)
        activeScene = nullptr;
    if (pendingSwitch == scene)
        pendingSwitch = nullptr;
    return false;
}

void GAME_ENGINE::RemoveScene(const STRING& name)
{
    ABSTRACT_SCENE* scene = FindScene(name);
    if (!scene)
        return;
    scenes.erase(std::find(scenes.begin(), scenes.end(), scene));
    if (pendingSwitch == scene)
        pendingSwitch = nullptr;  // a scene on its way out never becomes active
    if (scene == activeScene) {
        activeScene = nullptr;
        // An earlier pending removal is no longer listed nor active: it goes
        // now rather than never.
        if (pendingRemoval && pendingRemoval != scene)
            pendingRemoval->DeleteLater();
        pendingRemoval = scene;
    } else {
        scene->DeleteLater();
        // Deleted at once unless its own code is running (then between
        // frames, by the main loop's flush).
        if (!IsProcessRunning(scene->GetProcess()))
            FlushDeletedObjects();
    }
    if (MEMORY_MANAGER* manager = GetMemoryManager()) {
        SCRIPT_LOCKED locked;
        manager->Collect();
    }
    PurgeRendererTextures();
}

void GAME_ENGINE::ClearScenes()
{
    activeScene = nullptr;
    pendingSwitch = nullptr;
    // A removed active scene waiting for the frame's end goes with the rest.
    if (pendingRemoval) {
        ABSTRACT_SCENE* removed = pendingRemoval;
        pendingRemoval = nullptr;
        removed->DeleteLater();
    }
    while (!scenes.empty()) {
        ABSTRACT_SCENE* first = scenes.front();
        first->DeleteLater();
        // A scene kind whose deletion leaves the list alone is taken out here.
        if (!scenes.empty() && scenes.front() == first)
            scenes.erase(scenes.begin());
    }
    scenes.clear();
    scenes.shrink_to_fit();
    DeleteAllEvents();
    FlushDeletedObjects();
    PurgeRendererTextures();
}

// ---- pads and mice

NATIVE_OBJECT* GAME_ENGINE::NextPad(NATIVE_OBJECT* pad)
{
    if (pads.empty())
        return nullptr;
    if (!pad)
        return pads.front();
    auto found = std::find(pads.begin(), pads.end(), pad);
    if (found == pads.end() || found + 1 == pads.end())
        return nullptr;
    return *(found + 1);
}

NATIVE_OBJECT* GAME_ENGINE::GetPad(uint32_t index) { return index < pads.size() ? pads[index] : nullptr; }

MOUSE* GAME_ENGINE::NextMouse(MOUSE* mouse)
{
    if (mice.empty())
        return nullptr;
    if (!mouse)
        return mice.front();
    auto found = std::find(mice.begin(), mice.end(), mouse);
    if (found == mice.end() || found + 1 == mice.end())
        return nullptr;
    return *(found + 1);
}

MOUSE* GAME_ENGINE::GetMouse(uint32_t index) { return index < mice.size() ? mice[index] : nullptr; }

qzcLines* GAME_ENGINE::GetActiveDebugLines() { return activeScene ? activeScene->GetDebugLines() : nullptr; }
