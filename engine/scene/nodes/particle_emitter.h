// qzcParticleEmitter (class 82): a drawable object that emits, moves and
// retires particles from a fixed pool of 4096 on its own real-time timer.
// The renderer twins draw the living particles of the pool with the
// emitter's material, an ADSNT1 material it makes on its first opening.
//
// What must always hold:
// - The pool never grows and emitting or retiring never allocates: free
//   particles form a chain through their links, newest retired first.
// - A particle lives exactly while its remaining life is above 0, and the
//   particle count equals the number of living particles. A particle whose
//   life is spent (or is not a number) is retired at once, also at
//   emission, so every living particle is reached by the simulation walk.
// - Settings are neither saved nor copied: files and copies carry only the
//   object's chunks.
#pragma once

#include "engine/foundation/color.h"
#include "engine/foundation/point.h"
#include "engine/foundation/ptr.h"
#include "engine/foundation/timer.h"
#include "engine/scene/nodes/object.h"

struct qzsParticleVertex {
    qzsPoint3f position;
    qzsColor8 color;
    qzsPoint3f velocity;      // units per second
    float size;
    float life;               // remaining, milliseconds
    uint16_t angle;           // 32767/pi units per radian, wrapping
    uint16_t angularSpeed;    // the same units per second, read as signed
    qzsParticleVertex* next;  // next free particle; null while living
};

// State bit: the sphere follows the object's origin on the next Update.
constexpr uint32_t qzEMITTER_STATE_SPHERE = 0x4;

class HALVEK_API qzcParticleEmitter : public qzcObject {
    QZ_CLASS(qzcParticleEmitter)
public:
    static constexpr int32_t kPoolSize = 4096;
    // Units of the 16-bit angles per radian.
    static constexpr float kAngleUnits = 10430.0595703125f;

    ~qzcParticleEmitter() override;
    // Opens the emitter's material (made once), then the node.
    qzEcode InitGfxRT(uint32_t flags, void* context) override;
    // Emission by the timer and one step of the simulation.
    int32_t Update(int32_t force) override;

    int32_t IsEmitterActive() const { return m_active; }
    void SetActive(bool on) { m_active = on ? 1 : 0; }
    qzsPoint3f GetDirection() const { return m_direction; }
    void SetDirection(const qzsPoint3f& d) { m_direction = d; }
    qzsPoint3f GetPositionVariation() const { return m_positionVariation; }
    void SetPositionVariation(const qzsPoint3f& v) { m_positionVariation = v; }
    qzsPoint3f GetDirectionVariation() const { return m_directionVariation; }
    void SetDirectionVariation(const qzsPoint3f& v) { m_directionVariation = v; }
    uint32_t GetDensity() const { return m_density; }
    void SetDensity(uint32_t n) { m_density = uint16_t(n); }
    // Milliseconds; stored as seconds.
    float GetEmitRate() const { return m_emitPeriod * 1000.0f; }
    void SetEmitRate(float ms) { m_emitPeriod = ms * 0.001f; }
    float GetEmitDuration() const { return m_emitDuration; }
    void SetEmitDuration(float d) { m_emitDuration = d; }
    uint32_t GetParticleColor() const { return m_color; }
    void SetParticleColor(uint32_t color) { m_color = color; }
    uint32_t GetBlendMode() const { return m_blendMode; }
    void SetBlendMode(uint32_t mode) { m_blendMode = uint8_t(mode); }
    float GetParticleLife() const { return m_life; }
    void GetParticleLifeTime(float* life, float* variation) const;
    void SetParticleLifeTime(float life, float variation);
    void GetParticleSize(uint32_t* lowest, uint32_t* highest) const;
    void SetParticleSize(uint32_t lowest, uint32_t highest);
    void GetOrientation(float* lowest, float* highest) const;
    void SetOrientation(float lowest, float highest);
    void GetAngularSpeed(float* base, float* variation) const;
    void SetAngularSpeed(float base, float variation);
    int32_t GetParticleCount() const { return m_count; }
    qzsParticleVertex* GetParticleArray() { return m_pool; }
    const qzsParticleVertex* GetParticleArray() const { return m_pool; }

    // The origin of the object matrix.
    qzsPoint3f GetPosition() const;
    // Writes the origin of the local matrix without marking the node: the
    // new place takes effect at the next forced transform update.
    void SetPosition(const qzsPoint3f& p);

    // Emits up to n particles (no more than the free pool holds); 1.
    int32_t EmitParticles(int32_t n, qzsColor8 color);
    // Writes points[i] and the colour into pool entries 0 to n - 1,
    // whatever their state; n is cut to the pool.
    void UpdateParticles(const qzsPoint3f* points, int32_t n, qzsColor8 color);
    // Kept for hosts; they do nothing.
    void RemoveParticles(int32_t, int32_t) {}
    void UpdateParticlesColor(qzsColor8, int32_t) {}
    void RemoveAllParticles() {}

protected:
    qzcParticleEmitter();

private:
    // A uniform value in [0, 1]: the generator's 0 to 32767 over 32767.
    float Random();
    // A uniform value in [-v, +v].
    float Spread(float v) { return -v + 2.0f * v * Random(); }
    void Retire(qzsParticleVertex* particle);

    qzsParticleVertex m_pool[kPoolSize];
    qzsParticleVertex* m_free = nullptr;
    qztPtr<qzcTimer> m_timer;
    qzsPoint3f m_direction{0.0f, 0.0f, 1.0f};
    qzsPoint3f m_positionVariation{0.0f, 0.0f, 0.0f};
    qzsPoint3f m_directionVariation{0.0f, 0.1f, 0.0f};
    float m_lastEmission = 0.0f;
    float m_runningTime = 0.0f;
    // Emit duration, life variation and particle colour are the host's to
    // set before use (the emitter never reads the duration); zero until then.
    float m_emitDuration = 0.0f;
    float m_emitPeriod = 0.033f;  // seconds
    float m_life = 1000.0f;       // milliseconds
    float m_lifeVariation = 0.0f;
    float m_orientation[2] = {0.0f, 0.0f};
    float m_angularSpeed[2] = {0.0f, 0.0f};
    uint32_t m_color = 0;
    uint16_t m_density = 1;
    uint16_t m_count = 0;
    uint16_t m_size[2] = {32, 32};
    uint8_t m_blendMode = 0;
    uint8_t m_active = 1;
    // The state of the emitter's own generator (the C library's linear
    // congruential one), seeded differently for every emitter made.
    uint32_t m_seed;
};
