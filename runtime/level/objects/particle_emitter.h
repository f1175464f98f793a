// PARTICLE_EMITTER: the script class "ParticleEmitter", a small arena
// object owning one engine particle emitter that scripts tune through its
// 30 natives. A node modifier links the engine emitter under a node
// (`_LinkParticleEmitter`); the engine emits, simulates and draws.
//
// What always holds:
// - the object lives in the collected arena and is moved by copying its
//   bytes: it holds one counted engine reference and nothing else;
// - the engine emitter is made with the object (its renderer twin at once)
//   and released by the destructor; `_Destroy` and `_Unlink` only take it
//   out of the scene graph;
// - the save record is 'DATA' ... 'END_' with every setting but the
//   position; a load applies nothing unless the whole record reads well;
// - main thread, under the script lock.
#pragma once

#include <cstdint>

#include "engine/Halvek.h"
#include "runtime/script/objects/native_row.h"

class IO;

class PARTICLE_EMITTER : public NATIVE_OBJECT {
public:
    static constexpr uint32_t kArenaSize = 32;
    static constexpr const char* kClassName = "ParticleEmitter";
    // Texture channels a script names: 0 to kMaxChannel.
    static constexpr int32_t kMaxChannel = 8;
    // The longest texture name a save record carries (bytes with the zero).
    static constexpr uint32_t kSavedNameBytes = 256;

    PARTICLE_EMITTER();
    ~PARTICLE_EMITTER() override;
    // A new emitter in the arena; null when the arena is full.
    static NATIVE_OBJECT* Create();
    static CLASS_REGISTRATION* Registration();
    static NATIVE_FUNCTION& Descriptor();

    // NATIVE_OBJECT
    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override;
    const char* GetClassName() const override { return kClassName; }
    uint32_t GetSize() const override { return kArenaSize; }
    void Describe(STRING&) override {}
    CLASS_REGISTRATION* GetClassRegistration() const override { return Registration(); }
    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) override;
    NATIVE_OBJECT* Load(IO& io, VM_THREAD* thread) override;

    qzcParticleEmitter* Emitter() const { return m_emitter; }
    // Entry 0 of the emitter's material list, or null (the engine makes it
    // when the emitter is first opened by a renderer).
    qzcMaterial* FirstMaterial() const;

private:
    qztPtr<qzcParticleEmitter> m_emitter;
};

// x, y, z with IO::ReadFloat; the AND of the three reads.
bool ReadPoint3(IO& io, qzsPoint3f* point);

extern CLASS_REGISTRATION ParticleEmitterRegistration;
// The "ParticleEmitter" table (30 rows).
extern const NATIVE_ROW ParticleEmitterNatives[];
// Appends the shared "ParticleEmitter" descriptor (no bound object, the
// class name, the emitter's factory).
void RegisterParticleEmitterClass(NATIVE_FUNCTION_ARRAY& natives);
void ReleaseParticleEmitterDescriptor();
