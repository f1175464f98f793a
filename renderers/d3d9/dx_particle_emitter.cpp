// The particle emitter twin: the copy of the living particles, the blend
// factors of the blend modes and the camera-facing squares (see
// dx_particle_emitter.h).
#include "renderers/d3d9/dx_particle_emitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "renderers/d3d9/dx_gfx.h"

namespace {

struct ParticleVertex {
    float x, y, z;
    D3DCOLOR color;
    float u, v;
};
static_assert(sizeof(ParticleVertex) == qzcDxParticleEmitter::kVertexBytes, "the particle vertex");

// Source and destination factors of blend modes 0 to 4; other modes keep
// the material's factors.
struct BlendFactors {
    qzBlending source;
    qzBlending destination;
};
constexpr BlendFactors kBlendModes[] = {
    {qzBLEND_SRCALPHA, qzBLEND_INVSRCALPHA},
    {qzBLEND_ONE, qzBLEND_ONE},
    {qzBLEND_SRCALPHA, qzBLEND_ONE},
    {qzBLEND_SRCCOLOR, qzBLEND_INVSRCCOLOR},
    {qzBLEND_ZERO, qzBLEND_INVSRCCOLOR},
};

// The particle rotation unit: pi / 32767 radians.
constexpr double kRadiansPerUnit = 3.14159265358979323846 / 32767.0;

// The unit of a column of the view matrix's upper 3 x 3.
qzsPoint3f ViewAxis(const D3DMATRIX& view, int column)
{
    qzsPoint3f axis(view.m[0][column], view.m[1][column], view.m[2][column]);
    const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    return length > 0.0f ? axis * (1.0f / length) : axis;
}

void Put(ParticleVertex* vertex, const qzsPoint3f& p, D3DCOLOR color, float u, float v)
{
    *vertex = ParticleVertex{p.x, p.y, p.z, color, u, v};
}

} // namespace

qzcDxParticleEmitter::qzcDxParticleEmitter() { m_particles.reserve(size_t(kCapacity)); }

qzcDxParticleEmitter::~qzcDxParticleEmitter() { ReleaseBuffer(); }

qzEcode qzcDxParticleEmitter::InitGfx(void* owner)
{
    qzcDxResource::InitGfx(owner);
    return InitResource();
}

void qzcDxParticleEmitter::ReleaseGfx(void* owner)
{
    ReleaseResource();
    qzcDxResource::ReleaseGfx(owner);
}

qzEcode qzcDxParticleEmitter::InitResource()
{
    if (m_buffer)
        return qzOK;
    qzcDxGfx* gfx = qzGetDxGfx();
    if (!gfx || gfx->CreateVertexBuffer(kBufferBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kFVF, D3DPOOL_DEFAULT,
                                        &m_buffer) != qzOK) {
        m_buffer = nullptr;
        qzLogWarning("qzc%s::Setup -> can't create vertex buffer\n", Class()->name);
        return qzFAIL;
    }
    return qzOK;
}

void qzcDxParticleEmitter::ReleaseResource()
{
    ReleaseBuffer();
    m_written = 0;
}

void qzcDxParticleEmitter::ReleaseBuffer()
{
    if (m_buffer)
        m_buffer->Release();
    m_buffer = nullptr;
}

void qzcDxParticleEmitter::Synchronize(void* owner)
{
    auto* emitter = static_cast<qzcParticleEmitter*>(owner);
    if (!emitter)
        return;
    // The in-view bit is the sector's to set, frame by frame.
    m_flags = emitter->GetFlags().word() & ~kInView;
    m_sphere = emitter->GetBoundingSphere();
    m_active = emitter->IsEmitterActive() ? 1 : 0;
    if (!m_active)
        return;
    m_life = emitter->GetParticleLife();
    m_blendMode = uint8_t(emitter->GetBlendMode());
    const qztPtrArray<qzcMaterial>& materials = std::as_const(*emitter).GetMaterials();
    qzcMaterial* material = materials.size() > 0 ? materials[0] : nullptr;
    m_texture = nullptr;
    if (material) {
        if (m_blendMode < sizeof(kBlendModes) / sizeof(kBlendModes[0])) {
            material->SetSourceBlendMode(kBlendModes[m_blendMode].source);
            material->SetTargetBlendMode(kBlendModes[m_blendMode].destination);
        }
        m_sourceBlend = D3DBLEND(material->GetSourceBlendMode());
        m_destinationBlend = D3DBLEND(material->GetTargetBlendMode());
        m_texture = qzDxTextureOf(material->GetTexture(0));
    }
    // Without a texture the particles show their colours (white texture).
    if (!m_texture) {
        qzcDxGfx* gfx = qzGetDxGfx();
        m_texture = qzDxTextureOf(gfx ? gfx->GetWhiteTexture() : nullptr);
    }
    TakeParticles(emitter->GetParticleArray(), qzcParticleEmitter::kPoolSize, emitter->GetParticleCount());
}

void qzcDxParticleEmitter::TakeParticles(const qzsParticleVertex* records, int32_t size, int32_t count)
{
    m_particles.clear();
    if (!records)
        return;
    // Living particles are spread over the pool: the walk stops once every
    // counted one was found.
    for (int32_t i = 0; i < size && int32_t(m_particles.size()) < count; ++i)
        if (records[i].life > 0.0f)
            m_particles.push_back(records[i]);
}

D3DCOLOR qzcDxParticleEmitter::ParticleColor(const qzsParticleVertex& particle, float life)
{
    const float ratio = particle.life / life * 255.0f;
    // A particle given more life than the emitter's stays opaque; no life
    // or no full life to measure against reads as full.
    uint32_t alpha = 255;
    if (ratio < 255.0f)
        alpha = ratio > 0.0f ? uint32_t(ratio) : 0;
    D3DCOLOR color = 0;
    std::memcpy(&color, &particle.color, sizeof(color));
    return (color & 0x00FFFFFFu) | (alpha << 24);
}

void qzcDxParticleEmitter::DrawParticles(const D3DMATRIX& view)
{
    qzcDxGfx* gfx = qzGetDxGfx();
    if (!gfx || !m_active || m_particles.empty() || !m_buffer)
        return;
    IDirect3DDevice9* device = gfx->GetDevice();
    device->SetStreamSource(0, m_buffer, 0, kVertexBytes);
    device->SetRenderState(D3DRS_SRCBLEND, m_sourceBlend);
    device->SetRenderState(D3DRS_DESTBLEND, m_destinationBlend);
    device->SetTexture(0, m_texture ? m_texture->GetTexture() : nullptr);

    const qzsPoint3f right = ViewAxis(view, 0);
    const qzsPoint3f up = ViewAxis(view, 1);
    // The buffer holds kCapacity particles: those beyond are not drawn.
    const auto count = int32_t(std::min<size_t>(m_particles.size(), size_t(kCapacity)));
    // Discarded, and only the part written is locked (and uploaded).
    void* data = nullptr;
    if (FAILED(m_buffer->Lock(0, UINT(count) * 6 * kVertexBytes, &data, D3DLOCK_DISCARD)) || !data)
        return;
    auto* vertex = static_cast<ParticleVertex*>(data);
    for (int32_t i = 0; i < count; ++i, vertex += 6) {
        const qzsParticleVertex& particle = m_particles[size_t(i)];
        const float half = particle.size * 0.5f;
        const auto angle = float(double(particle.angle) * kRadiansPerUnit);
        const float c = std::cos(angle), s = std::sin(angle);
        const qzsPoint3f a = (right * c + up * s) * half;
        const qzsPoint3f b = (up * c - right * s) * half;
        const qzsPoint3f& p = particle.position;
        const D3DCOLOR color = ParticleColor(particle, m_life);
        Put(vertex + 0, p - a + b, color, 0.0f, 0.0f);
        Put(vertex + 1, p + a + b, color, 1.0f, 0.0f);
        Put(vertex + 2, p + a - b, color, 1.0f, 1.0f);
        Put(vertex + 3, p + a - b, color, 1.0f, 1.0f);
        Put(vertex + 4, p - a - b, color, 0.0f, 1.0f);
        Put(vertex + 5, p - a + b, color, 0.0f, 0.0f);
    }
    m_buffer->Unlock();
    m_written = count;
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, UINT(2 * count));
    if (qzsGfxStat* stat = gfx->GetStat()) {
        stat->drawCalls += 1;
        stat->polygons += uint32_t(2 * count);
    }
}

void qzcDxParticleEmitter::Cull(const qzsFrustum* frustum)
{
    SetInView(!frustum || frustum->isVisible(m_sphere));
}
