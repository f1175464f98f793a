// qzcDxPastille: the renderer twin of an engine pastille (a decal square),
// the same code for both renderers. It only mirrors the pastille's
// placement every frame: its flags, world matrix, bounding sphere, radius
// and length, and the twin of its texture. The sector culls it and the
// stream mesh twins lay it on their floor-like triangles.
//
// A renderer registers a class of its own derived from this one, under its
// class id and name (parent: the resource twin). It makes no device
// resource.
//
// What always holds: Synchronize runs on the engine thread during the
// hand-over; the drawing thread reads only the twin's copies. The in-view
// bit is never set while the node's visible bit is clear.
#pragma once

#include "engine/Halvek.h"
#include "platform/gfx/d3d9.h"
#include "renderers/d3d9/dx_resource.h"
#include "renderers/d3d9/dx_texture.h"

class qzcDxPastille : public qzcDxResource {
public:
    // Flag bits: the node's visible bit, and the in-view bit the sector
    // writes when it culls.
    static constexpr uint32_t kVisible = 0x1;
    static constexpr uint32_t kInView = 0x2;

    // Everything copied, every frame (the engine marks no change).
    void Synchronize(void* owner) override;

    // In-view bit := the node's visible bit and the sphere in the volume
    // (null: no volume to test).
    void Cull(const qzsFrustum* frustum);
    // Sets the in-view bit only while the node's visible bit is set.
    void SetInView(bool on);
    int IsInView() const { return (m_flags & kInView) != 0; }
    uint32_t GetFlags() const { return m_flags; }
    const qzsSphere& GetSphere() const { return m_sphere; }

    // Rows: x axis, y axis, z axis, position; fourth column 0, 0, 0, 1.
    const D3DMATRIX& GetWorld() const { return m_world; }
    qzsPoint3f GetPosition() const { return qzsPoint3f(m_world.m[3][0], m_world.m[3][1], m_world.m[3][2]); }
    // Half the edge of the square.
    float GetRadius() const { return m_radius; }
    // How far the projection reaches along the pastille's axis.
    float GetLength() const { return m_length; }
    // The twin of the pastille's texture, null without one.
    qzcDxTexture* GetTextureTwin() const { return m_texture; }

protected:
    qzcDxPastille();

private:
    D3DMATRIX m_world{};
    qzsSphere m_sphere{qzsPoint3f(0.0f, 0.0f, 0.0f), 0.0f};
    qztPtr<qzcDxTexture> m_texture;
    uint32_t m_flags = 0;
    float m_radius = 0.0f;
    float m_length = 0.0f;
};

// The twin of an engine pastille when it is one of these, else null.
qzcDxPastille* qzDxPastilleOf(const qzcPastille* pastille);

// The blending and inputs both renderers draw pastilles with: alpha
// blended over what is drawn, the pastille vertex declaration, sampler 0
// clamped.
void qzDxSetPastilleBlending(IDirect3DDevice9* device, IDirect3DVertexDeclaration9* declaration);
