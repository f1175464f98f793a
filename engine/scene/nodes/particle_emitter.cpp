// qzcParticleEmitter: the pool and its free chain, emission, the
// simulation step and the emitter's material.
#include "engine/scene/nodes/particle_emitter.h"

#include <atomic>
#include <cstring>

#include "engine/foundation/gfx.h"
#include "engine/scene/materials/material_ads.h"

QZ_DEFINE_CLASS(qzcParticleEmitter, ParticleEmitter, 82, {12})

namespace {

// An angle or angular speed in 16-bit units: the value truncated toward
// zero to a 32-bit integer, low 16 bits kept. A value the integer cannot
// hold (or NaN) gives the integer-indefinite 0x80000000, whose low half is 0.
uint16_t ToAngleUnits(float value)
{
    if (!(value > -2147483649.0f && value < 2147483648.0f))
        return 0;
    return uint16_t(uint32_t(int32_t(value)) & 0xFFFFu);
}

// Each emitter starts its own generator at the next value of one shared
// sequence (the same linear congruential step), so emitters with the same
// settings do not emit the same particles, while each one's emission stays
// reproducible from its seed.
std::atomic<uint32_t> g_nextSeed{1};

uint32_t NextEmitterSeed()
{
    uint32_t seed = g_nextSeed.load();
    while (!g_nextSeed.compare_exchange_weak(seed, seed * 214013u + 2531011u)) {
    }
    return seed;
}

} // namespace

qzcParticleEmitter::qzcParticleEmitter() : m_seed(NextEmitterSeed())
{
    std::memset(static_cast<void*>(m_pool), 0, sizeof(m_pool));
    for (int32_t i = 0; i + 1 < kPoolSize; ++i)
        m_pool[i].next = &m_pool[i + 1];
    m_free = &m_pool[0];
    m_timer.New();
    if (m_timer)
        m_timer->Reset();
    m_flags.lower(qzOBJECT_CAST_SHADOWS | qzOBJECT_RECEIVE_SHADOWS);
    m_sphere.set(qzsPoint3f(0.0f, 0.0f, 0.0f), 10.0f);
}

qzcParticleEmitter::~qzcParticleEmitter() { m_timer = nullptr; }

// ------------------------------------------------------------ settings

void qzcParticleEmitter::GetParticleLifeTime(float* life, float* variation) const
{
    if (life)
        *life = m_life;
    if (variation)
        *variation = m_lifeVariation;
}

void qzcParticleEmitter::SetParticleLifeTime(float life, float variation)
{
    m_life = life;
    m_lifeVariation = variation;
}

void qzcParticleEmitter::GetParticleSize(uint32_t* lowest, uint32_t* highest) const
{
    if (lowest)
        *lowest = m_size[0];
    if (highest)
        *highest = m_size[1];
}

void qzcParticleEmitter::SetParticleSize(uint32_t lowest, uint32_t highest)
{
    m_size[0] = uint16_t(lowest);
    m_size[1] = uint16_t(highest);
}

void qzcParticleEmitter::GetOrientation(float* lowest, float* highest) const
{
    if (lowest)
        *lowest = m_orientation[0];
    if (highest)
        *highest = m_orientation[1];
}

void qzcParticleEmitter::SetOrientation(float lowest, float highest)
{
    m_orientation[0] = lowest;
    m_orientation[1] = highest;
}

void qzcParticleEmitter::GetAngularSpeed(float* base, float* variation) const
{
    if (base)
        *base = m_angularSpeed[0];
    if (variation)
        *variation = m_angularSpeed[1];
}

void qzcParticleEmitter::SetAngularSpeed(float base, float variation)
{
    m_angularSpeed[0] = base;
    m_angularSpeed[1] = variation;
}

qzsPoint3f qzcParticleEmitter::GetPosition() const { return GetObjectTM().o(); }

void qzcParticleEmitter::SetPosition(const qzsPoint3f& p)
{
    qzsMatrix3x4 local(GetXformTM());
    local.o() = p;
    const qzFlags states = GetStates();
    SetXformTM(local);
    SetStates(states);
}

// ------------------------------------------------------------ particles

float qzcParticleEmitter::Random()
{
    m_seed = m_seed * 214013u + 2531011u;
    return float((m_seed >> 16) & 0x7FFFu) / 32767.0f;
}

void qzcParticleEmitter::Retire(qzsParticleVertex* particle)
{
    particle->life = 0.0f;
    particle->next = m_free;
    m_free = particle;
    --m_count;
}

int32_t qzcParticleEmitter::EmitParticles(int32_t n, qzsColor8 color)
{
    if (n > kPoolSize - m_count)
        n = kPoolSize - m_count;
    const qzsPoint3f origin = GetObjectTM().o();
    const qzsMatrix3x4& world = GetNodeTM();
    int32_t emitted = 0;
    for (int32_t i = 0; i < n && m_free; ++i) {
        qzsParticleVertex* p = m_free;
        const qzsPoint3f& pv = m_positionVariation;
        const float pz = Spread(pv.z), py = Spread(pv.y), px = Spread(pv.x);
        p->position = qzsPoint3f(origin.x + px, origin.y + py, origin.z + pz);
        const qzsPoint3f& dv = m_directionVariation;
        const float dz = Spread(dv.z), dy = Spread(dv.y), dx = Spread(dv.x);
        const qzsPoint3f d(m_direction.x + dx, m_direction.y + dy, m_direction.z + dz);
        p->velocity = world.i() * d.x + world.j() * d.y + world.k() * d.z;
        p->angle = ToAngleUnits((m_orientation[0] + (m_orientation[1] - m_orientation[0]) * Random()) * kAngleUnits);
        p->angularSpeed = ToAngleUnits((m_angularSpeed[0] + Spread(m_angularSpeed[1])) * kAngleUnits);
        p->life = m_life + Spread(m_lifeVariation);
        p->size = float(m_size[0]) + (float(m_size[1]) - float(m_size[0])) * Random();
        p->color = color;
        // A particle born without life would never be visited by the
        // simulation walk and would hold its slot for good: it stays free.
        if (!(p->life > 0.0f)) {
            p->life = 0.0f;
            continue;
        }
        m_free = p->next;
        p->next = nullptr;
        ++emitted;
    }
    m_count = uint16_t(m_count + emitted);
    return 1;
}

void qzcParticleEmitter::UpdateParticles(const qzsPoint3f* points, int32_t n, qzsColor8 color)
{
    if (!points || n <= 0)
        return;
    if (n > kPoolSize)
        n = kPoolSize;
    for (int32_t i = 0; i < n; ++i) {
        m_pool[i].position = points[i];
        m_pool[i].color = color;
    }
}

int32_t qzcParticleEmitter::Update(int32_t force)
{
    const int32_t result = qzcNode::Update(force);
    float dt = 0.0f;
    if (m_timer) {
        m_timer->Update();
        dt = m_timer->GetElapsedTime();
    }
    m_runningTime += dt;
    if (!m_active)
        return 1;
    if (m_runningTime - m_lastEmission > m_emitPeriod) {
        EmitParticles(m_density, qzsColor8(m_color));
        m_lastEmission = m_runningTime;
    }
    // Only living particles are visited, and no more than were counted.
    const int32_t living = m_count;
    int32_t visited = 0;
    for (int32_t i = 0; i < kPoolSize && visited < living; ++i) {
        qzsParticleVertex& p = m_pool[i];
        if (!(p.life > 0.0f))
            continue;
        ++visited;
        p.position = p.position + p.velocity * dt;
        const float turn = float(int16_t(p.angularSpeed)) * dt;
        p.angle = uint16_t(p.angle + ToAngleUnits(turn));
        p.life -= dt * 1000.0f;
        if (!(p.life > 0.0f))
            Retire(&p);
    }
    if (result || m_states.isEnable(qzEMITTER_STATE_SPHERE)) {
        m_sphere.center = GetObjectTM().o();
        m_states.lower(qzEMITTER_STATE_SPHERE);
    }
    return result;
}

// ------------------------------------------------------------ renderer

qzEcode qzcParticleEmitter::InitGfxRT(uint32_t flags, void* context)
{
    // The emitter draws with one ADSNT1 material of its list, made the first
    // time it is opened; later openings (and copies or reloads, which carry
    // the list) reuse it instead of adding one more each time.
    qztPtrArray<qzcMaterial>& materials = GetMaterials();
    qzcMaterial* material = nullptr;
    for (int32_t i = 0; i < materials.size() && !material; ++i)
        if (materials[i] && qzIsKindOf(materials[i]->Class(), qzCLASS_MaterialADSNT1))
            material = materials[i];
    const bool made = material == nullptr;
    if (made)
        material = static_cast<qzcMaterial*>(qzCreateFrom(qzcMaterialADSNT1::StaticClass()));
    // Held across the opening: a new material has no other holder yet.
    qztPtr<qzcMaterial> hold(material);
    if (material) {
        if (qzcGfx* gfx = qzGetGfxHandle())
            gfx->Open(material, 1, nullptr);
        if (made)
            materials.add(material);
    }
    return qzcNode::InitGfxRT(flags, context);
}
