// qzcDxParticleEmitter: the renderer twin of an engine particle emitter,
// the same code for both renderers. Each frame it copies the living
// particles of its emitter and writes the blend factors of the emitter's
// blend mode into the emitter's material; when its sector draws it, every
// particle becomes a camera-facing, rotated square of two triangles in one
// dynamic vertex buffer, drawn by one call. Emitters are not culled: an
// active emitter with living particles draws every frame, also behind the
// camera (the projection clips it).
//
// A renderer registers a class of its own derived from this one, under its
// class id and name (parent: the resource twin); the buffer's failure line
// names that class.
//
// What always holds: Synchronize runs on the engine thread during the
// hand-over; DrawParticles on the drawing thread, reading only the twin's
// copies. The vertex buffer (default pool) exists between a successful
// InitResource and the next ReleaseResource; DrawParticles never writes
// more than the buffer's kCapacity particles.
#pragma once

#include <vector>

#include "engine/Halvek.h"
#include "platform/gfx/d3d9.h"
#include "renderers/d3d9/dx_resource.h"
#include "renderers/d3d9/dx_texture.h"

class qzcDxParticleEmitter : public qzcDxResource {
public:
    // Particles the vertex buffer holds: the engine emitter's pool.
    static constexpr int32_t kCapacity = 4096;
    static constexpr UINT kVertexBytes = 24;
    static constexpr UINT kBufferBytes = UINT(kCapacity) * 6 * kVertexBytes;  // 0x90000
    static constexpr DWORD kFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    // Flag bits: the node's visible bit, and the in-view bit the sector
    // writes when it culls.
    static constexpr uint32_t kVisible = 0x1;
    static constexpr uint32_t kInView = 0x2;

    ~qzcDxParticleEmitter() override;

    // Joins the device's resource list and makes the vertex buffer: 0, or
    // -1 when the buffer cannot be made (logged as a warning).
    qzEcode InitGfx(void* owner) override;
    // Leaves the list and gives the buffer up.
    void ReleaseGfx(void* owner) override;
    qzEcode InitResource() override;
    void ReleaseResource() override;

    // Flags and bounding sphere copied; for an active emitter the life,
    // blend mode, blend factors (written into the material first), stage-0
    // texture and living particles copied.
    void Synchronize(void* owner) override;
    // Takes up to count living records (remaining life above 0) of the
    // records given, in their order; the list is emptied first. Synchronize
    // takes the emitter's pool through it.
    void TakeParticles(const qzsParticleVertex* records, int32_t size, int32_t count);

    // Draws the particles facing the camera of that view matrix, with the
    // fixed-function states, transforms and FVF the caller set: sets the
    // blend factors, the texture of stage 0 and stream 0 only. Nothing for
    // an inactive emitter, without particles or without a buffer.
    void DrawParticles(const D3DMATRIX& view);

    // In-view bit := the node's visible bit and the sphere in the volume
    // (null: no volume to test).
    void Cull(const qzsFrustum* frustum);
    // Sets the in-view bit only while the node's visible bit is set.
    void SetInView(bool on) { m_flags = on && (m_flags & kVisible) ? (m_flags | kInView) : (m_flags & ~kInView); }
    int IsInView() const { return (m_flags & kInView) != 0; }
    uint32_t GetFlags() const { return m_flags; }
    const qzsSphere& GetSphere() const { return m_sphere; }

    int IsActive() const { return m_active; }
    uint32_t GetBlendMode() const { return m_blendMode; }
    float GetLife() const { return m_life; }
    D3DBLEND GetSourceBlend() const { return m_sourceBlend; }
    D3DBLEND GetDestinationBlend() const { return m_destinationBlend; }
    const std::vector<qzsParticleVertex>& GetParticles() const { return m_particles; }
    // Particles written into the buffer by the last draw.
    int32_t GetWritten() const { return m_written; }
    IDirect3DVertexBuffer9* GetVertexBuffer() const { return m_buffer; }

    // The vertex colour of a particle: its colour with the alpha byte
    // 255 x remaining / full life (cut toward zero, within 0..255).
    static D3DCOLOR ParticleColor(const qzsParticleVertex& particle, float life);

protected:
    qzcDxParticleEmitter();

private:
    void ReleaseBuffer();

    std::vector<qzsParticleVertex> m_particles;
    IDirect3DVertexBuffer9* m_buffer = nullptr;
    qztPtr<qzcDxTexture> m_texture;
    qzsSphere m_sphere{qzsPoint3f(0.0f, 0.0f, 0.0f), 0.0f};
    uint32_t m_flags = 0;
    float m_life = 0.0f;
    D3DBLEND m_sourceBlend = D3DBLEND_SRCALPHA;
    D3DBLEND m_destinationBlend = D3DBLEND_INVSRCALPHA;
    int32_t m_written = 0;
    uint8_t m_blendMode = 0;
    uint8_t m_active = 0;
};
