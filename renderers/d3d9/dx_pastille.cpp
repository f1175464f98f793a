// The pastille twin: the placement copied each frame (see dx_pastille.h).
#include "renderers/d3d9/dx_pastille.h"

#include <cstring>

// The member initialiser has zeroed the matrix, so setting the diagonal makes it the identity
// until the first Synchronize.
qzcDxPastille::qzcDxPastille() { m_world.m[0][0] = m_world.m[1][1] = m_world.m[2][2] = m_world.m[3][3] = 1.0f; }

void qzcDxPastille::Synchronize(void* owner)
{
    const auto* pastille = static_cast<const qzcPastille*>(owner);
    // Without an owner the twin keeps its previous copies. Otherwise the in-view bit is cleared
    // here, so Cull or SetInView has to run afterwards for the twin to count as in view.
    if (!pastille)
        return;
    // The in-view bit is the sector's to set, frame by frame.
    m_flags = pastille->GetFlags().word() & ~kInView;
    std::memcpy(&m_world, &pastille->GetNodeTM(), sizeof(m_world));
    // The fourth column is forced after the raw copy, whatever the node's matrix held there, so
    // the translation stays in row 3 and the transform stays affine.
    m_world.m[0][3] = m_world.m[1][3] = m_world.m[2][3] = 0.0f;
    m_world.m[3][3] = 1.0f;
    m_sphere = pastille->GetBoundingSphere();
    m_radius = pastille->GetRadius();
    m_length = pastille->GetLength();
    m_texture = qzDxTextureOf(pastille->GetTexture());
}

void qzcDxPastille::SetInView(bool on)
{
    if (on && (m_flags & kVisible))
        m_flags |= kInView;
    else
        m_flags &= ~kInView;
}

void qzcDxPastille::Cull(const qzsFrustum* frustum) { SetInView(!frustum || frustum->isVisible(m_sphere)); }

// Null also results when the pastille's render object is null or of another class, so callers must
// check the result.
qzcDxPastille* qzDxPastilleOf(const qzcPastille* pastille)
{
    // Each renderer registers the twin under a class of its own.
    return pastille ? dynamic_cast<qzcDxPastille*>(pastille->GetRender()) : nullptr;
}

// These states stay set on the device after the call; nothing here restores them.
void qzDxSetPastilleBlending(IDirect3DDevice9* device, IDirect3DVertexDeclaration9* declaration)
{
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    device->SetVertexDeclaration(declaration);
    // Triangles reaching past the pastille's square get coordinates outside 0 to 1; clamping
    // repeats the edge texels there instead of tiling the picture.
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
}
