// SFX: frame, collector roots and the "Sfx" table (see sfx.h).
#include "runtime/sound/script/sfx.h"

#include "runtime/services/editor/editor_link.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/objects/native_type_names.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"
#include "runtime/sound/script/sound_scene.h"

// A script object with a process of its own answers a large set of effect calls, nearly all
// through two shared stubs. Its own state is the elapsed time, a kept function and the owner
// scene. The owner comes from the constructor, or from Load when the object is read within a
// scene's save. UpdateFrame adds up time before it runs the scripts, and the collector hooks pass
// the kept function along after the base class's values.
CLASS_REGISTRATION SfxRegistration = {nullptr, SFX::kRegistryName, SFX::Create};

namespace {

// Answers nil, and still succeeds, when the object has no owner or the owner has no process yet,
// as for an object made by Create and not adopted by a scene.
bool GetGame(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    SCRIPTABLE* owner = static_cast<SFX*>(self)->GetOwner();
    thread->result.Clear();
    if (owner && owner->GetProcess())
        thread->result.SetProcessID(owner->GetProcess());
    else
        thread->result.Reset(TYPE_NIL);
    return true;
}

// A value that is not a function fails the call and leaves the function kept before in place. The
// kept value is the object's own and stays alive through Mark below.
bool SetOnSystem(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_FUNCTION)
        return false;
    SCRIPT_VALUE& kept = static_cast<SFX*>(self)->OnSystem();
    kept.Clear();
    kept.Assign(arguments[0]);
    return true;
}

// Returning false makes the native call fail for the script.
bool Fails(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT*) { return false; }
// Succeeds without reading its arguments or writing the thread's result, so one stub can serve
// rows with different argument counts and types.
bool DoesNothing(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT*) { return true; }

using namespace native_types;

// Scripts reach natives by these names, so a row has to stay even where it does nothing: the call
// then succeeds and the script runs on. The end row closes the table, whose length is not passed
// along.
const NATIVE_ROW kSfxNatives[] = {
    {"_GetGame", 0, {UNK, NON, NON, NON}, PID, GetGame, "Game. return game processid", ""},
    {"_SetMaxParticles", 1, {NUM, NON, NON, NON}, NON, DoesNothing, "SFX.", ""},
    {"_SetParticleLife", 1, {NUM, NON, NON, NON}, NON, DoesNothing, "SFX.", ""},
    {"_SetForce", 3, {NUM, NUM, NUM, NON}, NON, DoesNothing, "Physic.", ""},
    {"_SetDirection", 3, {NUM, NUM, NUM, NON}, NON, DoesNothing, "Physic.", ""},
    {"_SetFOV", 1, {NUM, NUM, NUM, NON}, NON, DoesNothing, "Physic.", ""},
    {"_SetParticleSize", 1, {NUM, NUM, NUM, NON}, NON, DoesNothing, "Particle.", ""},
    {"_SetSystemLife", 1, {NUM, NUM, NUM, NON}, NON, DoesNothing, "System.", ""},
    {"_Stop", 0, {NUM, NUM, NUM, NON}, NON, DoesNothing, "System.", ""},
    {"_SetTexture", 1, {STR, NUM, NUM, NON}, NON, DoesNothing, "Particle.", ""},
    {"_BlendingAdd", 0, {STR, NUM, NUM, NON}, NON, DoesNothing, "Particle.", ""},
    {"_BlendingSub", 0, {STR, NUM, NUM, NON}, NON, DoesNothing, "Particle.", ""},
    {"_SetFormSize", 1, {NUM, NUM, NUM, NON}, NON, DoesNothing, "System.", ""},
    {"_SetFrequency", 1, {NUM, NUM, NUM, NON}, NON, DoesNothing, "System.", ""},
    {"_SetColor", 4, {NUM, NUM, NUM, NUM}, NON, DoesNothing, "Particle.", ""},
    {"_SetChangeAlpha", 1, {BOO, NUM, NUM, NON}, NON, DoesNothing, "Particle.", ""},
    {"_SetPosition", 3, {NUM, NUM, NUM, NON}, NON, DoesNothing, "System.", ""},
    {"_Translate", 3, {NUM, NUM, NUM, NON}, NON, DoesNothing, "System.", ""},
    {"_Launch", 0, {NUM, NUM, NUM, NON}, NON, DoesNothing, "System.", ""},
    {"_SetOrientation", 1, {NUM, NUM, NUM, NON}, NON, DoesNothing, "System.", ""},
    {"_AddOrientation", 1, {NUM, NUM, NUM, NON}, NON, DoesNothing, "System.", ""},
    {"_GetTime", 0, {NUM, NUM, NUM, NON}, NUM, DoesNothing, "System.", ""},
    {"_SetOnSystem", 1, {FUN, NON, NON, NON}, NON, SetOnSystem, "System.", ""},
    {"_AffectAll", 0, {BOO, NON, NON, NON}, NON, DoesNothing, "SFX.", ""},
    {"_Infinite", 1, {BOO, NON, NON, NON}, NON, DoesNothing, "System.", ""},
    {"_SetColorEnd", 4, {NUM, NUM, NUM, NUM}, NON, DoesNothing, "System.", ""},
    {"_BlendingAlpha", 0, {STR, NUM, NUM, NON}, NON, DoesNothing, "Particle.", ""},
    {"_SetSound", 3, {STR, BOO, NUM, BOO}, NON, DoesNothing, "Sound.", ""},
    {"_SetSoundMinDist", 2, {NUM, NUM, NUM, NON}, NON, DoesNothing, "Sound.", ""},
    {"_SetSoundMaxDist", 2, {NUM, NUM, NUM, NON}, NON, DoesNothing, "Sound.", ""},
    {"_SetSoundVolume", 2, {NUM, NUM, NUM, NON}, NON, DoesNothing, "Sound.", ""},
    {"_SetSoundLoop", 2, {NUM, BOO, NUM, NON}, NON, DoesNothing, "Sound.", ""},
    {"_SetSoundPitch", 2, {NUM, NUM, NUM, NON}, NON, DoesNothing, "Sound.", ""},
    {"_GetSoundName", 1, {NUM, BOO, NUM, NON}, STR, Fails, "Sound.", ""},
    {"_SetRotationSpeed", 1, {NUM, BOO, NUM, NON}, NON, DoesNothing, "Physic.", ""},
    {"_AddDirection", 2, {NUM, NUM, NUM, NON}, NON, DoesNothing, "Physic.", ""},
    {"_Reset", 0, {NUM, NUM, NUM, NON}, NON, DoesNothing, "System.", ""},
    NATIVE_ROW_END,
};

} // namespace

const NATIVE_ROW* SfxNativeTable() { return kSfxNatives; }

// Made without an owner; only Load can supply one afterwards.
NATIVE_OBJECT* SFX::Create() { return new SFX(); }
CLASS_REGISTRATION* SFX::Registration() { return &SfxRegistration; }

// Unlike a dialogue, it adds neither the scripted-object tables nor the owner scene's natives.
void SFX::RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) { AddBoundDescriptor(this, natives, kSfxNatives, kClassName); }

SCRIPT* SFX::LoadScript(const STRING& name) { return EDITOR_LINK::Get()->LoadScriptSource(name, m_process); }

// Time stands still while the process is missing, not alive or ended. Otherwise a time ratio of
// 0.5 and a frame time of 0.04 add 0.02, and the scripts of this frame already see the new total.
void SFX::UpdateFrame()
{
    if (!m_process || !(m_process->flags & PROCESS_ID::kAlive) || m_process->HasEnded())
        return;
    m_elapsed += GetTimeRatio() * GetGlobalFrameTime();
    SCRIPTABLE::UpdateFrame();
}

NATIVE_OBJECT* SFX::Load(IO& io, VM_THREAD* thread)
{
    // A failed base load returns before any scene has adopted the object, so no scene lists one
    // that was only half read.
    if (!SCRIPTABLE::Load(io, thread))
        return nullptr;
    // Read for a scene's values, it is that scene's: listed there, it goes
    // with the scene (or with its failed load) rather than never.
    PROCESS_ID* enclosing = EnclosingLoadedProcess();
    // Outside a process that is being loaded this gives no scene, and the object stays without an
    // owner.
    SCRIPTABLE* owner = ScriptableOwner(enclosing ? enclosing->GetOwner() : nullptr);
    auto* scene = dynamic_cast<SOUND_SCENE*>(owner);
    // The order of the tests matters: an object that already has an owner is not offered to a
    // second scene, which would also delete it. The owner is set only once the scene has accepted
    // the object.
    if (!m_owner && scene && scene->AdoptSoundEffect(this))
        m_owner = owner;
    return this;
}

// The embedded sound is not visited in these hooks: SOUND is a collector root itself and handles
// its own effects.
void SFX::Relocate(const RELOCATION_TABLE& table)
{
    SCRIPTABLE::Relocate(table);
    m_onSystem.Relocate(table);
}

// Without this the kept function could be collected while the object still refers to it.
void SFX::Mark()
{
    SCRIPTABLE::Mark();
    m_onSystem.Mark();
}

void SFX::DropProcess(PROCESS_ID* process)
{
    SCRIPTABLE::DropProcess(process);
    m_onSystem.DropProcess(process);
}
