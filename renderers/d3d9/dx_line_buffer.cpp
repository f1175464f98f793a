// The segments and vertex buffer of a lines twin (see dx_line_buffer.h).
#include "renderers/d3d9/dx_line_buffer.h"

#include <algorithm>
#include <cstring>

#include "renderers/d3d9/dx_gfx.h"

void qzcDxLineBuffer::Copy(qzcLines* lines)
{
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
}

qzEcode qzcDxLineBuffer::Fill(const char* owner)
{
    qzcDxGfx* gfx = qzGetDxGfx();
    if (!gfx)
        return qzFAIL;
    const auto count = int32_t(m_segments.size());
    if (count > m_capacity) {
        Release();
        if (gfx->CreateVertexBuffer(UINT(count) * kVertexBytes * 2, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kFVF,
                                    D3DPOOL_DEFAULT, &m_buffer) == qzOK)
            m_capacity = count;
        else
            qzLogWarning("%s::Setup -> can't create vertex buffer\n", owner);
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

void qzcDxLineBuffer::Release()
{
    if (m_buffer)
        m_buffer->Release();
    m_buffer = nullptr;
    m_capacity = 0;
}

void qzcDxLineBuffer::Draw(IDirect3DDevice9* device) const
{
    if (!m_buffer || m_segments.empty())
        return;
    device->SetStreamSource(0, m_buffer, 0, kVertexBytes);
    device->DrawPrimitive(D3DPT_LINELIST, 0, UINT(std::min<size_t>(m_segments.size(), size_t(m_capacity))));
}
