// The fixed-function lines twin and the flush of the device's lines list
// (see dxns_lines.h).
#include "renderers/fixed/dxns_lines.h"

#include <algorithm>
#include <cstring>

#include "renderers/fixed/dxns_gfx.h"
#include "renderers/fixed/dxns_torvalo_scene.h"

QZ_DEFINE_CLASS(qzcDxnsLines, DxnsLines, 0x2000012, {0x2000010})

qzcDxnsLines::~qzcDxnsLines() { ReleaseBuffer(); }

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
    ReleaseBuffer();
    qzcDxnsObject::ReleaseGfx(owner);
}

void qzcDxnsLines::ReleaseBuffer()
{
    if (m_buffer)
        m_buffer->Release();
    m_buffer = nullptr;
    m_capacity = 0;
}

qzEcode qzcDxnsLines::InitResource() { return Setup(); }

void qzcDxnsLines::ReleaseResource() { ReleaseBuffer(); }

void qzcDxnsLines::Synchronize(void* owner)
{
    auto* lines = static_cast<qzcLines*>(owner);
    if (!lines)
        return;
    CopyNode(lines);
    if (!(m_flags & kChanged))
        return;
    m_segments.clear();
    for (const qzsLineEntry* entry = lines->GetLineList().first; entry; entry = entry->next)
        for (const qzsLineVertex& vertex : entry->segments) {
            Segment segment{};
            segment.from[0] = vertex.from.x;
            segment.from[1] = vertex.from.y;
            segment.from[2] = vertex.from.z;
            segment.to[0] = vertex.to.x;
            segment.to[1] = vertex.to.y;
            segment.to[2] = vertex.to.z;
            std::memcpy(&segment.color, &vertex.color, sizeof(segment.color));
            m_segments.push_back(segment);
        }
    lines->SetFlags(qzFlags(lines->GetFlags().word() & ~kChanged));
}

qzEcode qzcDxnsLines::Setup()
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    if (!gfx)
        return qzFAIL;
    gfx->AddResource(this);
    const auto count = int32_t(m_segments.size());
    if (count > m_capacity) {
        ReleaseBuffer();
        if (gfx->CreateVertexBuffer(UINT(count) * kVertexBytes * 2, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kFVF,
                                    D3DPOOL_DEFAULT, &m_buffer) == qzOK)
            m_capacity = count;
        else
            qzLogWarning("qzcDxnsLines::Setup -> can't create vertex buffer\n");
    }
    if (count == 0)
        return qzOK;
    if (!m_buffer)
        return qzFAIL;
    void* data = nullptr;
    if (FAILED(m_buffer->Lock(0, UINT(count) * kVertexBytes * 2, &data, D3DLOCK_DISCARD)))
        return qzFAIL;
    auto* out = static_cast<uint8_t*>(data);
    for (const Segment& segment : m_segments) {
        std::memcpy(out, segment.from, 12);
        std::memcpy(out + 12, &segment.color, 4);
        std::memcpy(out + 16, segment.to, 12);
        std::memcpy(out + 28, &segment.color, 4);
        out += kVertexBytes * 2;
    }
    m_buffer->Unlock();
    return qzOK;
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
    if ((m_flags & kChanged) && !m_segments.empty()) {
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
    if (!gfx || m_segments.empty() || !m_buffer)
        return;
    IDirect3DDevice9* device = gfx->GetDevice();
    device->SetTransform(D3DTS_WORLD, &m_world);
    qzDxnsSetLineStates(device);
    device->SetStreamSource(0, m_buffer, 0, kVertexBytes);
    const auto count = UINT(std::min<size_t>(m_segments.size(), size_t(m_capacity)));
    device->DrawPrimitive(D3DPT_LINELIST, 0, count);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
}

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
    if (!qzDxnsDrawCurvedLines(scene))
        for (int32_t i = 0; i < lines.size(); ++i)
            if (lines[i] && qzIsKindOf(lines[i]->Class(), qzcDxnsLines::StaticClass()->id))
                static_cast<qzcDxnsLines*>(lines[i])->DrawLines();
    gfx->ClearLines();
    if (gfx->GetSettings().flags & qzGFX_ANTIALIAS)
        device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, FALSE);
}
