// The fixed-function camera twins: node copy, viewport, clears, projection,
// view and culling volume (see dxns_camera.h).
#include "renderers/fixed/dxns_camera.h"

#include <algorithm>
#include <cmath>

#include "renderers/fixed/dxns_gfx.h"
#include "renderers/fixed/dxns_ids.h"

QZ_DEFINE_CLASS(qzcDxnsCamera, DxnsCamera, 0x200000E, {0x1})
QZ_DEFINE_CLASS(qzcDxnsCameraOrtho, DxnsCameraOrtho, 0x200000F, {0x200000E})

void qzcDxnsCamera::Synchronize(void* owner)
{
    auto* camera = static_cast<qzcCamera*>(owner);
    if (!camera)
        return;
    CopyNode(camera);
}

long qzcDxnsCamera::Setup(qzcCamera* camera, D3DCOLOR clearColor, qzsFrustum* frustum)
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    if (!gfx || !camera || !gfx->GetDevice())
        return -1;
    IDirect3DDevice9* device = gfx->GetDevice();
    if (m_target)
        gfx->SetRenderTarget(static_cast<qzcTextureRender*>(m_target.get()));

    const qzsRect target = gfx->GetMainViewport();
    const float w = target.x1 - target.x0;
    const float h = target.y1 - target.y0;
    const qzsRect& port = m_viewport;
    const qzsRect pixels(target.x0 + port.x0 * w, target.y0 + port.y0 * h, target.x0 + port.x1 * w,
                         target.y0 + port.y1 * h);
    const long applied = gfx->ApplyViewport(pixels);
    if (applied != 0)
        return applied;

    const DWORD clear = qzDxClearFlags(m_flags);
    if (clear)
        device->Clear(0, nullptr, clear, clearColor, 1.0f, 0);

    const float cl = std::max(port.x0, 0.0f);
    const float ct = std::max(port.y0, 0.0f);
    const float cr = std::min(port.x1, 1.0f);
    const float cb = std::min(port.y1, 1.0f);
    BuildProjection(camera, cl, ct, cr, cb);
    qzDxSetTransform(device, D3DTS_PROJECTION, m_projection);

    const qzsMatrix3x4 world = WorldMatrix();
    if (frustum)
        BuildFrustum(camera, frustum, world);

    BuildView(world);
    qzDxSetTransform(device, D3DTS_VIEW, m_view);
    return 0;
}

void qzcDxnsCamera::BuildProjection(const qzcCamera* camera, float cl, float ct, float cr, float cb)
{
    const qzsRect& port = m_viewport;
    const float nearZ = camera->GetClipNear();
    const float c = 1.0f / std::tan(camera->GetFov() / 2.0f);
    const float a = camera->GetAspectRatio() * c;
    const qzsRect visible(nearZ * qzDxViewportEdge(cl, port.x0, port.x1) / c,
                          nearZ * qzDxViewportEdge(ct, port.y0, port.y1) / a,
                          nearZ * qzDxViewportEdge(cr, port.x0, port.x1) / c,
                          nearZ * qzDxViewportEdge(cb, port.y0, port.y1) / a);
    m_projection.setPerspectiveViewport(nearZ, camera->GetClipFar(), visible);
}

void qzcDxnsCamera::BuildFrustum(const qzcCamera* camera, qzsFrustum* frustum, const qzsMatrix3x4& world)
{
    const qzcDxnsGfx* gfx = qzGetDxnsGfx();
    const float fov = gfx && gfx->IsDebugFrameOn() ? camera->GetFov() / 2.0f : camera->GetFov();
    frustum->create(fov, camera->GetAspectRatio(), camera->GetClipNear(), camera->GetClipFar(), world);
}

void qzcDxnsCameraOrtho::BuildProjection(const qzcCamera* camera, float cl, float ct, float cr, float cb)
{
    const qzsRect& port = m_viewport;
    const float g = camera->GetFov() / 2.0f;
    const float gy = g / camera->GetAspectRatio();
    const qzsRect visible(g * qzDxViewportEdge(cl, port.x0, port.x1), gy * qzDxViewportEdge(ct, port.y0, port.y1),
                          g * qzDxViewportEdge(cr, port.x0, port.x1), gy * qzDxViewportEdge(cb, port.y0, port.y1));
    m_projection.setOrthogonalViewport(camera->GetClipNear(), camera->GetClipFar(), visible);
}

void qzcDxnsCameraOrtho::BuildFrustum(const qzcCamera* camera, qzsFrustum* frustum, const qzsMatrix3x4& world)
{
    const qzcDxnsGfx* gfx = qzGetDxnsGfx();
    const float width = gfx && gfx->IsDebugFrameOn() ? camera->GetFov() / 2.0f : camera->GetFov();
    frustum->createOrtho(width, camera->GetAspectRatio(), camera->GetClipNear(), camera->GetClipFar(), world);
}
