// The shader lines twin (see dxs_lines.h).
#include "renderers/shader/dxs_lines.h"

#include "renderers/shader/dxs_gfx.h"
#include "renderers/shader/dxs_ids.h"

// Carries debug line segments from the engine object to the screen. Synchronize copies changed
// segments, QueueDrawItems fills the buffer from them and puts the twin on the device's lines
// list, and qzDxsDrawQueuedLines draws that list and empties it. The changed flag in m_flags
// passes the work from the first step to the second.
QZ_DEFINE_CLASS(qzcDxsLines, DxsLines, qzDXS_LINES_ID, {qzDXS_OBJECT_ID})

qzEcode qzcDxsLines::InitGfx(void* owner)
{
    if (!owner) {
        qzLogError("qzcDxsObject::InitGfx -> no user data\n");
        return qzFAIL;
    }
    return qzOK;
}

void qzcDxsLines::ReleaseGfx(void* owner)
{
    // The twin's own buffer goes before the base class releases its part.
    m_lines.Release();
    qzcDxsObject::ReleaseGfx(owner);
}

qzEcode qzcDxsLines::InitResource() { return Setup(); }

void qzcDxsLines::ReleaseResource() { m_lines.Release(); }

void qzcDxsLines::Synchronize(void* owner)
{
    auto* lines = static_cast<qzcLines*>(owner);
    if (!lines)
        return;
    CopyNode(lines);
    if (m_flags & kSegmentsChanged) {
        m_lines.Copy(lines);
        // Only the engine's flag is lowered here; the twin's copy stays up to tell QueueDrawItems
        // that the buffer is out of date.
        lines->SetFlags(qzFlags(lines->GetFlags().word() & ~kSegmentsChanged));
    }
    lines->SetStates(lines->GetStates().lower(qzNODE_STATE_CHANGED));
}

qzEcode qzcDxsLines::Setup()
{
    qzcDxsGfx* gfx = qzGetDxsGfx();
    if (!gfx)
        return qzFAIL;
    bool listed = false;
    // Setup runs again at every refill, so the search keeps the twin from being listed twice.
    for (int32_t i = 0; i < gfx->GetResources().size() && !listed; ++i)
        listed = gfx->GetResources()[i] == this;
    if (!listed)
        gfx->AddResource(this);
    return m_lines.Fill("qzcDxsLines");
}

void qzcDxsLines::QueueDrawItems(qzcDxsSector*, const qzsFrustum& frustum)
{
    // Done before the visibility test, so segments that changed out of view are uploaded too.
    if ((m_flags & kSegmentsChanged) && !m_lines.GetSegments().empty()) {
        Setup();
        m_flags &= ~kSegmentsChanged;
    }
    qzcDxsGfx* gfx = qzGetDxsGfx();
    if (!gfx || !(m_flags & kVisible) || !frustum.isVisible(m_sphere)) {
        m_flags &= ~kQueued;
        return;
    }
    gfx->AddLines(this);
    m_flags |= kQueued;
}

void qzcDxsLines::DrawLines()
{
    qzcDxsGfx* gfx = qzGetDxsGfx();
    if (!gfx || m_lines.GetSegments().empty() || !m_lines.GetBuffer())
        return;
    IDirect3DDevice9* device = gfx->GetDevice();
    device->SetVertexShaderConstantF(5, m_rows, 3);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetTexture(0, nullptr);
    device->SetFVF(qzcDxLineBuffer::kFVF);
    m_lines.Draw(device);
    // Only the depth states are put back; blending and alpha test stay off for whatever draws
    // next.
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
}

void qzDxsDrawQueuedLines()
{
    qzcDxsGfx* gfx = qzGetDxsGfx();
    if (!gfx)
        return;
    const qztPtrArray<qzcRenderable>& lines = gfx->GetLines();
    // The list holds general renderables, so null entries and other classes are skipped before the
    // cast.
    for (int32_t i = 0; i < lines.size(); ++i)
        if (lines[i] && qzIsKindOf(lines[i]->Class(), qzDXS_LINES_ID))
            static_cast<qzcDxsLines*>(lines[i])->DrawLines();
    gfx->ClearLines();
}
