// The device object's small operations for cameras, scenes and twins:
// viewports, the render target, the lines queued for a camera and vertex
// buffers. ApplyViewport and SetRenderTarget run on the drawing thread
// (ApplyViewport also on the engine thread before a frame is handed over);
// AddLines on the drawing thread while the sector is queued.
#include <cmath>

#include "renderers/d3d9/dx_gfx.h"
#include "renderers/d3d9/dx_texture_render.h"

namespace {

float Clamp(float value, float low, float high) { return value < low ? low : (value > high ? high : value); }

} // namespace

long qzcDxGfx::ApplyViewport(const qzsRect& rectangle)
{
    m_viewport = rectangle;
    const qzsRect& main = m_mainViewport;
    const auto x0 = DWORD(std::trunc(Clamp(rectangle.x0, main.x0, main.x1)));
    const auto y0 = DWORD(std::trunc(Clamp(rectangle.y0, main.y0, main.y1)));
    const auto x1 = DWORD(std::trunc(Clamp(rectangle.x1, main.x0, main.x1)));
    const auto y1 = DWORD(std::trunc(Clamp(rectangle.y1, main.y0, main.y1)));
    if (x1 <= x0 || y1 <= y0 || !m_device)
        return -1;
    D3DVIEWPORT9 viewport{};
    viewport.X = x0;
    viewport.Y = y0;
    viewport.Width = x1 - x0;
    viewport.Height = y1 - y0;
    viewport.MinZ = 0.0f;
    viewport.MaxZ = 1.0f;
    m_device->SetViewport(&viewport);
    return 0;
}

long qzcDxGfx::SetRenderTarget(qzcTextureRender* target)
{
    m_renderTarget = target;
    if (!m_device)
        return -1;
    if (target) {
        qzcRenderable* twin = target->GetRender();
        if (twin && qzIsKindOf(twin->Class(), qzcDxTextureRender::StaticClass()->id))
            if (IDirect3DSurface9* surface = static_cast<qzcDxTextureRender*>(twin)->GetRenderSurface())
                m_device->SetRenderTarget(0, surface);
        m_device->SetDepthStencilSurface(m_sharedDepth);
        m_mainViewport = qzsRect(0.0f, 0.0f, float(target->GetWidth(0)), float(target->GetHeight(0)));
    } else {
        m_device->SetRenderTarget(0, m_backBuffer);
        m_device->SetDepthStencilSurface(m_mainDepth);
        m_mainViewport = m_screenViewport;
    }
    return ApplyViewport(m_mainViewport);
}

void qzcDxGfx::AddLines(qzcRenderable* lines)
{
    if (lines)
        m_lines.add(lines);
}

qzEcode qzcDxGfx::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer9** buffer)
{
    if (!m_device || FAILED(m_device->CreateVertexBuffer(length, usage, fvf, pool, buffer, nullptr))) {
        *buffer = nullptr;
        return qzNO_RENDERER;
    }
    return qzOK;
}
