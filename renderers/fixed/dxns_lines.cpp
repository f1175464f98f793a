// The fixed-function lines twin and the flush of the device's lines list
// (see dxns_lines.h).
#include "renderers/fixed/dxns_lines.h"

#include "renderers/fixed/dxns_gfx.h"
#include "renderers/fixed/dxns_torvalo_scene.h"

// Carries line segments from the engine to the screen in three steps. Synchronize copies the node
// and, when it is flagged as changed, the segments; Join refills the vertex buffer if needed and
// puts the twin on the device's list; qzDxnsFlushLines draws that list and empties it. The
// kChanged bit in m_flags passes a change from the first step to the second.
QZ_DEFINE_CLASS(qzcDxnsLines, DxnsLines, 0x2000012, {0x2000010})

qzcDxnsLines::~qzcDxnsLines() = default;

qzEcode qzcDxnsLines::InitGfx(void* owner)
{
    if (!owner) {
        qzLogError("qzcDxnsObject::InitGfx -> no user data\n");
        return qzFAIL;
    }
    return qzOK;
}

void qzcDxnsLines::ReleaseGfx(void* owner)
{
    m_lines.Release();
    qzcDxnsObject::ReleaseGfx(owner);
}

qzEcode qzcDxnsLines::InitResource() { return Setup(); }

void qzcDxnsLines::ReleaseResource() { m_lines.Release(); }

void qzcDxnsLines::Synchronize(void* owner)
{
    auto* lines = static_cast<qzcLines*>(owner);
    if (!lines)
        return;
    CopyNode(lines);
    if (!(m_flags & kChanged))
        return;
    m_lines.Copy(lines);
    // Clears the engine's bit only; the copy in m_flags stays set until Join has called Setup.
    lines->SetFlags(qzFlags(lines->GetFlags().word() & ~kChanged));
}

qzEcode qzcDxnsLines::Setup()
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    if (!gfx)
        return qzFAIL;
    gfx->AddResource(this);
    return m_lines.Fill("qzcDxnsLines");
}

void qzcDxnsLines::Queue(const qzsFrustum* frustum)
{
    Join(!frustum || frustum->isVisible(m_sphere));
}

void qzcDxnsLines::QueueCurved(qzcDxnsSector*, const qzsFrustum& frustum, const qzsSphere& camera)
{
    Join(IsCurvedVisible(frustum, camera, false));
}

void qzcDxnsLines::Join(bool inView)
{
    // The refill comes before the visibility test, so a change is taken up even out of view. With
    // no segments the bit stays set, and DrawLines skips the empty list.
    if ((m_flags & kChanged) && !m_lines.GetSegments().empty()) {
        Setup();
        m_flags &= ~kChanged;
    }
    const bool visible = (m_flags & kEnabled) && inView;
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    if (!visible || !gfx) {
        m_flags &= ~kQueued;
        return;
    }
    gfx->AddLines(this);
    m_flags |= kQueued;
}

void qzcDxnsLines::DrawLines()
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    if (!gfx || m_lines.GetSegments().empty() || !m_lines.GetBuffer())
        return;
    IDirect3DDevice9* device = gfx->GetDevice();
    device->SetTransform(D3DTS_WORLD, &m_world);
    qzDxnsSetLineStates(device);
    m_lines.Draw(device);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
}

// These calls go straight to the device, past the state cache of qzcDxnsGfx, so the next state
// record has to go through ForceStateRecord to be set in full.
void qzDxnsSetLineStates(IDirect3DDevice9* device)
{
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetTexture(0, nullptr);
    device->SetFVF(qzcDxnsLines::kFVF);
}

void qzDxnsFlushLines(qzcScene* scene)
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    if (!gfx)
        return;
    IDirect3DDevice9* device = gfx->GetDevice();
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    const qztPtrArray<qzcRenderable>& lines = gfx->GetLines();
    // A nonzero result means the curved path has dealt with the lines, so the flat one is skipped.
    // The list holds plain renderables, hence the kind check before the cast.
    if (!qzDxnsDrawCurvedLines(scene))
        for (int32_t i = 0; i < lines.size(); ++i)
            if (lines[i] && qzIsKindOf(lines[i]->Class(), qzcDxnsLines::StaticClass()->id))
                static_cast<qzcDxnsLines*>(lines[i])->DrawLines();
    gfx->ClearLines();
    if (gfx->GetSettings().flags & qzGFX_ANTIALIAS)
        device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, FALSE);
}
