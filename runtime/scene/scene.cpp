// SCENE: construction and destruction, clearing, the end of the scene and
// its members, its native registration, the collector's duties, profiles
// and the member look-ups. The per-frame update is in scene_update.cpp,
// the cameras and rays in scene_cameras.cpp.
#include "runtime/scene/scene.h"
#include "runtime/scene/scene_host.h"
#include "runtime/services/game/ownerless_scene.h"
#include "runtime/services/game/game_services.h"

#include "runtime/scene/scene_lists.h"

#include <algorithm>
#include <string>

#include "platform/clock.h"
#include "runtime/base/files/io.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/services/game/game_services.h"
#include "runtime/level/node_modifier.h"
#include "runtime/level/objects/dynamic_classes.h"
#include "runtime/level/objects/particle_emitter.h"
#include "runtime/navigation/path_character.h"
#include "runtime/physics/physic.h"
#include "runtime/script/memory/relocation_table.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/objects/event.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/sound/effects/effect_classes.h"
#include "runtime/sound/effects/reverb.h"
#include "runtime/sound/script/sound_scene_natives.h"

CLASS_REGISTRATION SceneRegistration = {nullptr, "SCENE", [] { return static_cast<NATIVE_OBJECT*>(new SCENE()); }};

namespace {

const qzsColor32 kWhite = {1.0f, 1.0f, 1.0f, 1.0f};

// The engine scene kind the game engine's setting names: "Default" or
// "Torvalo"; any other text is reported and taken as "Default".
bool IsTorvaloKind()
{
    SCENE_HOST* host = GetSceneHost();
    if (!host)
        return false;
    const STRING& kind = host->GetSceneFormat();
    if (kind.EqualsText(SCENE::kTorvaloKind))
        return true;
    if (!kind.EqualsText(SCENE::kDefaultKind)) {
        const std::string name = kind.ToUtf8().get();
        DebugPrint(("Scene format doesn't exist : " + name + ", Default used\n").c_str());
    }
    return false;
}

template <class T>
void EndAll(const std::vector<T*>& list)
{
    // An on-end function may change the list: the count is read at each step.
    for (size_t i = 0; i < list.size(); ++i)
        list[i]->End();
}

} // namespace

using scene_lists::DeleteVideos;
using scene_lists::FindByProcess;
using scene_lists::QueueAll;
using scene_lists::QueueOneByOne;

SCENE::SCENE()
{
    // Members made without an owner (sound effects, dialogues, levels,
    // objects) join the scene the rule of SceneForOwnerless picks; before
    // any playable scene exists there is none.
    SetOwnerlessSceneRule([]() -> SCRIPTABLE* { return SceneForOwnerless(); });
    physic = LoadPhysic("Zant");

    qzcCamera* camera = static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera));
    MakeEngineScene();
    if (engineScene) {
        engineScene->SetAmbient(kWhite);
        engineScene->SetBackgroundColor(qzsColor8(0, 0, 0, 255));
    }
    if (camera) {
        cameras.add(camera);
        if (engineScene)
            engineScene->SetCamera(camera);
        TurnFirstCamera(camera);
    }
    if (engineScene)
        engineScene->Update(0);

    MakeInterfaceScene();
    debugLines = static_cast<qzcLines*>(qzCreate(qzCLASS_Lines));
    if (debugLines && engineScene)
        debugLines->Link(engineScene.get());
    if (interfaceScene)
        interfaceScene->InitGfx(1, nullptr);
    if (engineScene)
        engineScene->InitGfx(1, nullptr);
    // The reverb lives in the script object arena (none without a script
    // system); the scene marks and rebases it.
    reverb = NewSceneReverb();
    creationStamp = platform::PerformanceCounter();
    // The dynamic classes close every list that reaches this table.
    SetDynamicClassesSceneTable(SceneNatives);
}

void SCENE::MakeEngineScene()
{
    if (!IsTorvaloKind()) {
        engineScene = static_cast<qzcScene*>(qzCreate(qzCLASS_Scene));
        return;
    }
    engineScene = static_cast<qzcScene*>(qzCreate(qzCLASS_TorvaloScene));
    // The scene keeps the map as its child: the link holds the one reference.
    if (engineScene)
        if (auto* map = static_cast<qzcNode*>(qzCreate(qzCLASS_TorvaloMap)))
            map->Link(engineScene.get());
}

SCENE::~SCENE()
{
    // The reverb may be on the master bus; it leaves before the collector
    // can take it.
    SetReverbOnMasterBus(static_cast<REVERB*>(reverb), false);
    reverb = nullptr;
    if (engineScene && interfaceScene)
        engineScene->RemoveScene(interfaceScene.get());
    m_name.Clear();
    if (cameras.size() > 0)
        cameras.removeAt(0);
    // Members queued by Clear go before the world they may still hold
    // bodies in.
    FlushDeletedObjects();
    UnloadPhysic(physic);
    physic = nullptr;
    DeleteVideos(videos);
    textures.free();
    cameras.free();
    soundEffects.clear();
    objects.clear();
    characters.clear();
    dialogs.clear();
}

CLASS_REGISTRATION* SCENE::GetClassRegistration() const { return &SceneRegistration; }

void SCENE::RegisterNatives(NATIVE_FUNCTION_ARRAY& natives)
{
    // Empty only for the list of this object's own script.
    const bool ownList = natives.empty();
    if (ownList)
        SCRIPTABLE::RegisterNatives(natives);
    if (SCENE_HOST* host = GetSceneHost())
        host->RegisterEngineNatives(natives);
    AddBoundDescriptor(this, natives, SceneNatives, "Scene");
    // The reverb's natives, bound to the scene's reverb (a place of its own
    // even when the arena had no room for it).
    AddBoundDescriptor(reverb, natives, REVERB::Descriptor().table, REVERB::kClassName);
    RegisterNodeModifierClass(natives);
    RegisterParticleEmitterClass(natives);
    RegisterEffectClasses(natives);
    if (ownList)
        AppendDynamicClasses(natives);
}

bool SCENE::AdoptSoundEffect(SCRIPTABLE* effect)
{
    if (std::find(soundEffects.begin(), soundEffects.end(), effect) != soundEffects.end())
        return false;
    soundEffects.push_back(effect);
    return true;
}

void SCENE::AppendSceneClasses(NATIVE_FUNCTION_ARRAY& natives) { AppendDynamicClasses(natives); }

bool SCENE::IsActiveScene() const
{
    GAME_SERVICES* engine = GetGameServices();
    return engine && engine->GetActiveScene() == this;
}

// Only the scene's own characters (PLAYER) answer PATH_CHARACTER.
PATH_CHARACTER* SCENE::FindPathCharacter(PROCESS_ID* process) const
{
    return dynamic_cast<PATH_CHARACTER*>(FindPlayer(process));
}

// ---- the collector

void SCENE::Relocate(const RELOCATION_TABLE& table)
{
    RelocateRoots(table);
    reverb = table.Rebase(reverb);
    for (START_EVENT* event : {&padStart, &mouseStart, &restore})
        event->object = table.Rebase(event->object);
}

void SCENE::Mark()
{
    MarkRoots();
    if (reverb)
        reverb->Mark();
    for (START_EVENT* event : {&padStart, &mouseStart, &restore})
        if (event->object)
            event->object->Mark();
}

void SCENE::DropProcess(PROCESS_ID* process)
{
    DropProcessRefs(process);
    for (START_EVENT* event : {&padStart, &mouseStart, &restore})
        if (event->object)
            event->object->DropProcess(process);
}

// ---- lifetime

void SCENE::End()
{
    SCRIPTABLE::End();
    EndAll(characters);
    EndAll(objects);
    EndAll(interfaces);
    EndAll(dialogs);
    EndAll(soundEffects);
    if (level)
        level->End();
}

void SCENE::Clear()
{
    RemoveExtraCameras();
    frozen = 0;
    QueueAll(characters);
    QueueAll(objects);
    QueueOneByOne(soundEffects);
    QueueOneByOne(interfaces);
    QueueOneByOne(dialogs);
    SetLevel(nullptr);
    // Every node under the engine scene goes, except the scene's own debug
    // lines, which keep receiving the debug drawing of a scene that is
    // cleared and used again.
    if (engineScene) {
        for (int32_t i = engineScene->GetChildCount() - 1; i >= 0; --i) {
            qzcNode* child = engineScene->GetChild(i);
            if (child != static_cast<qzcBaseNode*>(debugLines.get()))
                child->Unlink();
        }
    }
    DeleteVideos(videos);
}

void SCENE::RemoveAll()
{
    RemoveExtraCameras();
    QueueAll(characters);
    QueueAll(objects);
    QueueOneByOne(dialogs);
    QueueOneByOne(interfaces);
    SetLevel(nullptr);
    DeleteVideos(videos);
}

void SCENE::SetName(const STRING& name) { m_name.Assign(name); }

void SCENE::SetLevel(SCENE_LEVEL* newLevel)
{
    SCENE_LEVEL* old = level;
    level = newLevel;
    if (old && old != newLevel) {
        DropForeignCameras();
        old->DeleteLater();
    }
}

// ---- profiles

void SCENE::DumpProfile(IO* io)
{
    SCRIPTABLE::DumpProfile(io);
    if (io) {
        io->WriteString("Collide : ");
        PROFILER::WriteLine(*io, collideProfiler);
    }
    m_profiler.Reset();
    collideProfiler.Reset();
}

void SCENE::ResetProfile()
{
    SCRIPTABLE::ResetProfile();
    collideProfiler.Reset();
}

// ---- members

bool SCENE::AddPlayer(SCENE_CHARACTER* character)
{
    if (!character || characters.size() >= kMaxCharacters)
        return false;
    characters.push_back(character);
    return true;
}

SCENE_CHARACTER* SCENE::FindPlayer(PROCESS_ID* process) const { return FindByProcess(characters, process); }

SCENE_OBJECT* SCENE::FindObject(PROCESS_ID* process) const { return FindByProcess(objects, process); }

// ---- nodes

void SCENE::AttachNode(qzcNode* node)
{
    if (node && engineScene)
        node->Link(engineScene.get());
}

void UnlinkNode(qzcBaseNode* node)
{
    if (node)
        node->Unlink();
}

SCENE* LoadingScene = nullptr;

SCENE* SceneForOwnerless()
{
    if (LoadingScene)
        return LoadingScene;
    GAME_SERVICES* engine = GetGameServices();
    ABSTRACT_SCENE* active = engine ? engine->GetActiveScene() : nullptr;
    if (!active || active->GetClassRegistration() != &SceneRegistration)
        return nullptr;
    return static_cast<SCENE*>(active);
}
