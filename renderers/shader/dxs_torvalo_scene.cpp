// The shader Torvalo scene twin (see dxs_torvalo_scene.h).
#include "renderers/shader/dxs_torvalo_scene.h"

#include "renderers/d3d9/dx_frame_picture.h"
#include "renderers/shader/dxs_camera.h"
#include "renderers/shader/dxs_gfx.h"
#include "renderers/shader/dxs_ids.h"

QZ_DEFINE_CLASS(qzcDxsTorvaloScene, DxsTorvaloScene, qzDXS_TORVALO_SCENE_ID, {qzDXS_SCENE_ID})

namespace {

// The reduced 2D state: stage 0's colour arguments and alpha operation
// are left as they stand.
void SetReducedFrameState(IDirect3DDevice9* device)
{
    qzDxSetFrameGeometryState(device);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
}

} // namespace

void qzcDxsTorvaloScene::Synchronize(void* owner)
{
    qzcDxsScene::Synchronize(owner);
    m_materials.Synchronize();
}

void qzcDxsTorvaloScene::DrawFrames(qzcFrame* const* frames, int32_t count)
{
    if (count == 0)
        return;
    IDirect3DDevice9* device = qzGetDxsGfx()->GetDevice();
    SetReducedFrameState(device);
    for (int32_t i = 0; i < count; ++i)
        if (frames[i])
            frames[i]->Render();
    qzDxsEndFrames(device);
}

void qzcDxsTorvaloScene::Render(void*)
{
    qzcDxsGfx* gfx = qzGetDxsGfx();
    if (!gfx || !gfx->GetDevice())
        return;
    IDirect3DDevice9* device = gfx->GetDevice();
    BeginTarget(gfx);
    m_lists.DrawThroughCamerasInOneScene(
        gfx, [this](qzcCamera* camera, qzsFrustum* frustum) { return BeginCamera(camera, frustum); },
        [&](qzcCamera*, const qzsFrustum& frustum) {
            device->SetRenderState(D3DRS_COLORWRITEENABLE, GetColorWriteMask());
            qzcFrame* background = m_lists.background;
            DrawFrames(&background, background ? 1 : 0);
            RenderSector(frustum);
            DrawFrames(m_lists.frames.data(), m_lists.frames.size());
        });
}
