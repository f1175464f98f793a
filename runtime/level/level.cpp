// The level's object side: construction, native registration, the
// per-frame update, clearing, reset, queued deletion and destruction.
//
// What always holds: main thread only; the level's own work of a frame runs
// with its native-call mark set, so the object counts as in use; clearing
// releases every engine reference the level's lists hold and unlinks their
// nodes from the scene.
#include "runtime/level/level.h"

#include <string>

#include "runtime/services/game/ownerless_scene.h"
#include "runtime/services/editor/editor_link.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/services/game/game_services.h"
#include "runtime/level/objects/dynamic_classes.h"
#include "runtime/physics/physic.h"
#include "runtime/level/node_modifier.h"
#include "runtime/navigation/level_items.h"
#include "runtime/navigation/path_finding.h"
#include "runtime/level/level_scene.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/values/vector.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

NATIVE_OBJECT* CreateLevel() { return new LEVEL(); }

} // namespace

// The installed rule answers a playable scene, the one implementer.
LEVEL_SCENE* OwnerlessLevelScene() { return dynamic_cast<LEVEL_SCENE*>(OwnerlessScene()); }

CLASS_REGISTRATION LevelRegistration = {nullptr, "LEVEL", CreateLevel};

LEVEL::LEVEL(LEVEL_SCENE* owner) : scene(owner)
{
    freeCamera.SetLevel(this);
    MakeParts();
    CreateNodeModifier();
}

LEVEL::LEVEL() : scene(OwnerlessLevelScene())
{
    freeCamera.SetLevel(this);
    MakeParts();
    CreateNodeModifier();
}

LEVEL::~LEVEL()
{
    ForgetPendingTextureLinks();
    Clear();
    ReleaseNodeModifier();
    registry.free();
    staticNodes.free();
    meshes.free();
    changedNodes.free();
    scratchNodes.free();
    background = nullptr;
    selectedMaterial = nullptr;
}

CLASS_REGISTRATION* LEVEL::GetClassRegistration() const { return &LevelRegistration; }

NAVIGATION_SCENE* LEVEL::GetNavigationScene() const { return scene; }

SCRIPT* LEVEL::LoadScript(const STRING& name)
{
    return EDITOR_LINK::Get()->LoadScriptSource(name, m_process);
}

SCRIPTABLE* LEVEL::TablesOwner() const { return scene ? scene->AsScriptable() : nullptr; }

void LEVEL::RegisterNatives(NATIVE_FUNCTION_ARRAY& natives)
{
    // Empty only for the list of this object's own script.
    const bool ownList = natives.empty();
    if (ownList)
        SCRIPTABLE::RegisterNatives(natives);
    if (scene)
        scene->RegisterNatives(natives);
    AddBoundDescriptor(this, natives, LevelNatives, "Level");
    RegisterParts(natives);
    if (ownList)
        AppendDynamicClasses(natives);
}

void LEVEL::UpdateFrame()
{
    {
        NATIVE_CALL_MARK mark(*this);
        if (!IsListedProcess(m_process) || !(m_process->flags & PROCESS_ID::kAlive) ||
            (m_process->flags & PROCESS_ID::kEnded))
            return;
        m_profiler.Start();
        // F11: the path finder's door faces and the display of its zones.
        if (pathFinder)
            pathFinder->DrawDebug();
        // The zone events of what the last frame's collection found: each
        // zone's functions run with that zone current. They may delete
        // zones (DeleteZone moves the cursor back), so the list is read
        // again after each.
        for (currentZone = 0; currentZone < int32_t(zones.size()); ++currentZone) {
            currentZoneGone = false;
            zones[size_t(currentZone)]->UpdateEvents();
        }
        currentZone = -1;
        currentZoneGone = false;
        StepAnimationPlays();
    }
    SCRIPTABLE::UpdateFrame();
    // The free camera: the scene's update runs it again after the physics
    // step, so its mouse control applies twice in a frame.
    freeCamera.Update();
    if (!pendingTextureLinks.empty())
        MakeOwnPendingTextureLinks();
    m_profiler.Stop();
    if (IsDebugKeyDown())
        DumpLights();
}

void LEVEL::DumpLights()
{
    EDITOR_LINK* link = EDITOR_LINK::Get();
    uint32_t row = 0;
    if (nodeModifier && MainVMThread && NODE_MODIFIER::Descriptor().FindRowNamed("_GetAllNodesWithType", row)) {
        SCRIPT_VALUE type;
        const STRING light("Light");
        type.SetStringCopy(&light);
        bool listed = false;
        {
            NATIVE_CALL_MARK mark(*nodeModifier);
            listed = NodeModifierNatives[row].function(&type, MainVMThread, nodeModifier);
        }
        const SCRIPT_VALUE& result = MainVMThread->result;
        auto* names = listed && result.type == TYPE_OBJECT ? dynamic_cast<VECTOR*>(result.GetObject()) : nullptr;
        for (uint32_t i = 0; names && i < names->GetCount(); ++i) {
            bool outOfRange = false;
            const SCRIPT_VALUE* name = names->GetItem(i, outOfRange);
            if (!outOfRange && name && name->type == TYPE_STRING)
                link->WriteDebuggerOutput(("Light : " + std::string(name->GetString()->ToUtf8().get()) + "\n").c_str());
        }
        type.Clear();
    }
    if (scene)
        DumpSceneLights(scene->GetEngineScene());
}

void LEVEL::DumpSceneLights(qzcBaseNode* node)
{
    if (!node)
        return;
    if (qzIsKindOf(node->Class(), qzCLASS_Light))
        EDITOR_LINK::Get()->WriteDebuggerOutput(("Scene Light : " + std::string(node->GetName()) + "\n").c_str());
    for (int32_t i = 0; i < node->GetChildCount(); ++i)
        DumpSceneLights(node->GetChild(i));
}

void LEVEL::UnlinkMeshes()
{
    UnlinkLastFirst(meshes, [](qzcNode* node) { node->ReleaseGfx(1, nullptr); });
    meshes.clear();
}

void LEVEL::UnlinkStatics()
{
    UnlinkLastFirst(staticNodes);
    staticNodes.clear();
}

void LEVEL::DeleteRecords()
{
    for (MESH_RECORD* record : records)
        delete record;
    records.clear();
}

void LEVEL::Clear()
{
    {
        qzcGfxBatch batch;  // the nodes close in one hand-over of the renderer
        UnlinkMeshes();
        UnlinkStatics();
        DeleteRecords();
    }
    scratchNodes.clear();
    DropLoadedAnimations();
    changedNodes.clear();
    ClearItems();
    selectedMaterial = nullptr;
    currentZone = -1;
    ClearSounds();
}

void LEVEL::Reset()
{
    SCRIPTABLE::Reset();
    ResetNodeModifier();
}

void LEVEL::DeleteLater()
{
    SCRIPTABLE::DeleteLater();
    Clear();
}
