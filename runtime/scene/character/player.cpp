// The character's own side: construction with or without an owner scene,
// its body in the scene's world, native registration, collector duties,
// the release of its animation state and body, and destruction.
//
// What always holds: see player.h. Each arena member is stored as soon as
// it is made (the next allocation may collect, and the character's marking
// keeps what it holds); a member the arena had no room for stays none and
// is skipped everywhere.
#include "runtime/scene/character/player.h"

#include "runtime/services/editor/editor_link.h"
#include "runtime/services/input/pad.h"
#include "runtime/level/node_modifier.h"
#include "runtime/level/objects/dynamic_classes.h"
#include "runtime/navigation/level_items.h"
#include "runtime/physics/physic.h"
#include "runtime/physics/physic_object_wrapper.h"
#include "runtime/scene/character/character_table.h"
#include "runtime/scene/scene.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/memory/relocation_table.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/vm/script_lock.h"
#include "runtime/sound/script/sound_native_object.h"

namespace {

NATIVE_OBJECT* CreatePlayer() { return new PLAYER(); }

} // namespace

CLASS_REGISTRATION PlayerRegistration = {nullptr, "PLAYER", CreatePlayer};

PLAYER::PLAYER(SCENE* owner, bool present) : isPresent(present ? 1 : 0), scene(owner), camera(owner, this)
{
    // The lock is held to the end of the constructor, across all the allocations below.
    SCRIPT_LOCKED locked;
    // The result is not needed: without a physics world the character simply lives without a body.
    CreateBody();
    nodeModifier = static_cast<NODE_MODIFIER*>(NODE_MODIFIER::Create());
    sounds = SOUND_NATIVE_OBJECT::New();
    ClearSlots();
    pad = PAD::Create();
    path = static_cast<PATH*>(PATH::Create());
    if (path) {
        path->SetHidden(true);
        path->SetScene(scene);
    }
}

// A character made by class name goes through here and takes its scene from SceneForOwnerless.
PLAYER::PLAYER() : PLAYER(SceneForOwnerless(), true) {}

PLAYER::~PLAYER()
{
    // The wrapper lets go of the body before the body is destroyed, because a script may still
    // hold the wrapper.
    if (physicObject)
        physicObject->SetBody(nullptr);
    if (scene && body && scene->GetPhysic())
        scene->GetPhysic()->DestroyObject(body);
    body = nullptr;
    // A character deleted after the script system stopped finds its arena
    // members gone.
    MEMORY_MANAGER* manager = GetMemoryManager();
    // Holds must be asked before the pointer is followed; with no manager left the member is not
    // touched.
    if (nodeModifier && manager && manager->Holds(nodeModifier))
        nodeModifier->Clear();
    // A script may keep the path: it no longer knows the scene.
    if (path && manager && manager->Holds(path))
        path->SetScene(nullptr);
    nodeModifier = nullptr;
    pad = nullptr;
    SCRIPTABLE::Reset();
    SCRIPT_LOCKED locked;
    FreeAnimations();
    FreeNodeLists();
    floorMaterial.Clear();
    shapeType.Clear();
    shapeDescription.Clear();
    cylinder.collideEvent.Clear();
}

CLASS_REGISTRATION* PLAYER::GetClassRegistration() const { return &PlayerRegistration; }

// Returns false without a world or when the world gives no object, and body is then none. A
// missing wrapper is no failure: the body still joins the world.
bool PLAYER::CreateBody()
{
    PHYSIC* world = scene ? scene->GetPhysic() : nullptr;
    if (!world)
        return false;
    body = world->CreateObject();
    if (!body)
        return false;
    // The link back to the character is set before AddObject, so the body is never in the world
    // without its owner.
    body->user = this;
    physicObject = PHYSIC_OBJECT_WRAPPER::Create();
    if (physicObject)
        physicObject->SetBody(body);
    world->AddObject(body);
    return true;
}

SCRIPT* PLAYER::LoadScript(const STRING& name) { return EDITOR_LINK::Get()->LoadScriptSource(name, m_process); }

SCRIPTABLE* PLAYER::TablesOwner() const { return scene; }

void PLAYER::RegisterNatives(NATIVE_FUNCTION_ARRAY& natives)
{
    // Empty only for the list of this object's own script.
    const bool ownList = natives.empty();
    // ownList is read before the first append, as the list does not stay empty. A list that
    // already has entries gets only the scene, this character and its parts; the object's own list
    // also gets the base natives first and the dynamic classes last.
    if (ownList)
        SCRIPTABLE::RegisterNatives(natives);
    if (scene)
        scene->RegisterNatives(natives);
    // The "Character" table, bound to this character.
    RegisterCharacterTable(natives, *this);
    if (sounds)
        sounds->RegisterInstance(natives);
    if (nodeModifier)
        nodeModifier->RegisterNatives(natives);
    if (physicObject)
        physicObject->RegisterNatives(natives);
    if (ownList)
        AppendDynamicClasses(natives);
}

// Reaches each arena value the character holds directly, so that a collection keeps it. A new
// arena member needs a line here and one in Relocate; the two cover the same set.
void PLAYER::Mark()
{
    SCENE_CHARACTER::Mark();
    animationFrameFunctions.Mark();
    lentFrameFunctions.Mark();
    floorMaterial.Mark();
    shapeType.Mark();
    shapeDescription.Mark();
    cylinder.collideEvent.Mark();
    for (CHARACTER_ANIMATION& record : animations)
        record.function.Mark();
    for (NATIVE_OBJECT* part : {static_cast<NATIVE_OBJECT*>(pad), static_cast<NATIVE_OBJECT*>(physicObject),
                                static_cast<NATIVE_OBJECT*>(sounds), static_cast<NATIVE_OBJECT*>(nodeModifier),
                                static_cast<NATIVE_OBJECT*>(path)})
        if (part)
            part->Mark();
}

void PLAYER::Relocate(const RELOCATION_TABLE& table)
{
    SCENE_CHARACTER::Relocate(table);
    animationFrameFunctions.Relocate(table);
    lentFrameFunctions.Relocate(table);
    floorMaterial.Relocate(table);
    shapeType.Relocate(table);
    shapeDescription.Relocate(table);
    cylinder.collideEvent.Relocate(table);
    for (CHARACTER_ANIMATION& record : animations)
        record.function.Relocate(table);
    // These are plain pointers into the arena, so each must be replaced by its new address once
    // the collector has moved the objects.
    pad = table.Rebase(pad);
    physicObject = table.Rebase(physicObject);
    sounds = table.Rebase(sounds);
    nodeModifier = table.Rebase(nodeModifier);
    path = table.Rebase(path);
}

// Hands the process on to the values and parts that may refer to it, including the function of
// each animation, so that they can let go of it.
void PLAYER::DropProcess(PROCESS_ID* process)
{
    SCENE_CHARACTER::DropProcess(process);
    if (pad)
        pad->DropProcess(process);
    animationFrameFunctions.DropProcess(process);
    lentFrameFunctions.DropProcess(process);
    floorMaterial.DropProcess(process);
    if (physicObject)
        physicObject->DropProcess(process);
    for (CHARACTER_ANIMATION& record : animations)
        record.function.DropProcess(process);
    if (path)
        path->DropProcess(process);
}

void PLAYER::ClearSlots()
{
    for (BLEND_SLOT& slot : blendSlots)
        slot = BLEND_SLOT();
}

// Strips the character of its animation state, sounds and pad while the object itself lives on.
// The members it empties are tested for none wherever the frame step uses them, so a script may
// cause this in the middle of a step.
void PLAYER::ReleaseAll()
{
    // The body is only taken out of the world here and the pointer is kept; the destructor
    // destroys it later.
    if (scene && body && scene->GetPhysic())
        scene->GetPhysic()->RemoveObject(body);
    // With no blender, AdvanceClocks and Blend do nothing, and a Blend loop already under way ends
    // at its next test.
    blender = nullptr;
    nodeBlends.clear();
    if (nodeModifier)
        nodeModifier->Clear();
    {
        SCRIPT_LOCKED locked;
        FreeNodeLists();
        FreeAnimations();
    }
    // The group limits index into blendSlots, so they go back to 0 together with the slots.
    currentSlotStart = 0;
    staticSlotCount = 0;
    ClearSlots();
    if (pad) {
        // Vibration is switched off first, since the character can no longer reach the pad once
        // the pointer is dropped.
        pad->SetVibration(0);
        pad = nullptr;
    }
    if (sounds)
        sounds->ClearSounds();
    orientation = 0.0f;
    auxiliaryOrientation = 0.0f;
    roll = 0.0f;
    if (skinScene)
        skinScene->ReleaseGfx(1, nullptr);
}

void PLAYER::DeleteLater()
{
    // The base class is told first, then the state is released at once rather than when the
    // destructor runs.
    SCRIPTABLE::DeleteLater();
    ReleaseAll();
}

// The destructor calls the base version directly; the two containers cleared here then go with the
// object.
void PLAYER::Reset()
{
    SCRIPTABLE::Reset();
    cameraPresets.clear();
    morphSets.clear();
}

void PLAYER::DumpProfile(IO* io)
{
    // The base class gets io even when it is null; only the animation line needs a target.
    SCRIPTABLE::DumpProfile(io);
    if (io) {
        io->WriteString("Animation : ");
        PROFILER::WriteLine(*io, animationProfiler);
    }
}

void PLAYER::ResetProfile()
{
    SCRIPTABLE::ResetProfile();
    // animationProfiler times Blend alone, apart from the profiler of the whole step, so it needs
    // its own reset.
    animationProfiler.Reset();
}
