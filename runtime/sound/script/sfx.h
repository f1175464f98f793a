// SFX ("Sfx"): a scripted object of a scene that embeds one sound (which
// never plays) and runs a script process of its own. Its table has 37
// natives, of which only three do something: `_GetGame` answers the owner
// scene's process, `_SetOnSystem` keeps a function, `_GetSoundName` always
// fails; every other row succeeds doing nothing. While its process is
// alive and not ended, each frame adds the object's time ratio times the
// frame time to its elapsed time and runs the scripted-object frame.
//
// What always holds: the on-system function is marked, rebased and
// dropped with the scripted object's own values; the owner scene outlives
// the object (scenes make and delete their "Sfx" objects, those read with
// a scene's save too); main thread only.
#pragma once

#include "runtime/script/objects/native_row.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/sound/script/sound.h"

class SFX final : public SCRIPTABLE {
public:
    static constexpr const char* kClassName = "Sfx";
    static constexpr const char* kRegistryName = "SFX";

    SFX() = default;
    explicit SFX(SCRIPTABLE* ownerScene) : m_owner(ownerScene) {}

    static NATIVE_OBJECT* Create();
    static CLASS_REGISTRATION* Registration();

    // Only the "Sfx" table, bound to this object.
    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override;
    const char* GetClassName() const override { return kClassName; }
    CLASS_REGISTRATION* GetClassRegistration() const override { return Registration(); }
    SCRIPT* LoadScript(const STRING& name) override;
    void UpdateFrame() override;

    // The scripted object's record; an object read inside a scene's save
    // (held by the scene's values) joins that scene's sound effects, which
    // delete it with the scene.
    NATIVE_OBJECT* Load(IO& io, VM_THREAD* thread) override;
    void Relocate(const RELOCATION_TABLE& table) override;
    void Mark() override;
    void DropProcess(PROCESS_ID* process) override;

    SOUND& GetSound() { return m_sound; }
    SCRIPTABLE* GetOwner() const { return m_owner; }
    float GetElapsed() const { return m_elapsed; }
    SCRIPT_VALUE& OnSystem() { return m_onSystem; }

private:
    SOUND m_sound;
    float m_elapsed = 0.0f;
    SCRIPT_VALUE m_onSystem;
    SCRIPTABLE* m_owner = nullptr;
};

extern CLASS_REGISTRATION SfxRegistration;
// The "Sfx" table (37 rows).
const NATIVE_ROW* SfxNativeTable();
