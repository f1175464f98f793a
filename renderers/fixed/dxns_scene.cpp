// The fixed-function scene twin: the scene's lists, its clears and the
// drawing through each camera (see dxns_scene.h).
#include "renderers/fixed/dxns_scene.h"

#include "renderers/d3d9/dx_frame.h"
#include "renderers/d3d9/dx_frame_picture.h"
#include "renderers/d3d9/dx_twin_of.h"
#include "renderers/fixed/dxns_camera.h"
#include "renderers/fixed/dxns_gfx.h"
#include "renderers/fixed/dxns_ids.h"
#include "renderers/fixed/dxns_lines.h"

// Turns the engine scene into device calls in two stages. Synchronize copies the sector content
// and then the scene's lists into the twin; Render later hands m_lists two callbacks, one that
// prepares a camera through BeginCamera and one that draws through it with
// SceneRenderThroughCamera. The foreground states are opened before the frames and ended after
// them.
QZ_DEFINE_CLASS(qzcDxnsScene, DxnsScene, 0x200000D, {0x200000C})

void qzDxnsSetForegroundFrameStates(IDirect3DDevice9* device)
{
    qzDxSetFrameState(device);
    device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    // A light stays enabled on the device until it is turned off, so those left on by the sector's
    // lit objects would otherwise still be on for the frames.
    for (DWORD light = 0; light < 8; ++light)
        device->LightEnable(light, FALSE);
}

void qzcDxnsScene::Synchronize(void* owner)
{
    auto* scene = static_cast<qzcScene*>(owner);
    if (!scene)
        return;
    qzcDxnsSector::Synchronize(owner);
    m_lists.Copy(scene);
}

qzcDxnsCamera* qzcDxnsScene::CameraTwinOf(qzcCamera* camera)
{
    return qzDxTwinOf<qzcDxnsCamera>(camera, qzDXNS_CAMERA_ID);
}

qzcDxnsScene* qzcDxnsScene::TwinOf(qzcScene* scene) { return qzDxTwinOf<qzcDxnsScene>(scene, qzDXNS_SCENE_ID); }

qzcDxnsCamera* qzcDxnsScene::BeginCamera(qzcCamera* camera, qzsFrustum* frustum)
{
    qzcDxnsCamera* twin = CameraTwinOf(camera);
    return twin && twin->Setup(camera, m_lists.backgroundColor, frustum) == 0 ? twin : nullptr;
}

void qzcDxnsScene::Render(void*)
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    if (!gfx || !gfx->GetDevice())
        return;
    BeginTarget(gfx);
    m_lists.DrawThroughCameras(
        gfx,
        [this](qzcCamera* camera, qzsFrustum* frustum) { return BeginCamera(camera, frustum); },
        [this](qzcCamera*, const qzsFrustum& frustum) { SceneRenderThroughCamera(this, frustum); });
}

// Uses the device unchecked, as DrawForeground does: SceneRenderThroughCamera returns before
// either call when there is none.
void qzcDxnsScene::DrawBackground() { m_lists.DrawBackground(qzGetDxnsGfx()->GetDevice()); }

void qzcDxnsScene::DrawForeground()
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    IDirect3DDevice9* device = gfx->GetDevice();
    qzDxnsSetForegroundFrameStates(device);
    for (int32_t i = 0; i < m_lists.frames.size(); ++i)
        if (qzcFrame* frame = m_lists.frames[i])
            frame->Render();
    gfx->CheckDebugFrameKey();
    // Ends the states that qzDxSetFrameState began through qzDxnsSetForegroundFrameStates; keep
    // the two paired.
    qzDxEndFrameState(device);
}

void SceneRenderThroughCamera(qzcDxnsScene* scene, const qzsFrustum& frustum)
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    if (!scene || !gfx || !gfx->GetDevice())
        return;
    IDirect3DDevice9* device = gfx->GetDevice();
    device->SetRenderState(D3DRS_COLORWRITEENABLE, scene->GetColorWriteMask());
    scene->DrawBackground();
    // Turned on after the background frame, ahead of the sector and the lines.
    if (gfx->GetSettings().flags & qzGFX_ANTIALIAS)
        device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, TRUE);
    scene->RenderSector(frustum);
    // Flushed before the foreground, so that the frames are painted over the lines.
    qzDxnsFlushLines(static_cast<qzcScene*>(scene->GetOwner()));
    scene->DrawForeground();
}
