// The shader scene twin: the scene's lists, its clears and the drawing
// through each camera (see dxs_scene.h).
#include "renderers/shader/dxs_scene.h"

#include "renderers/d3d9/dx_frame.h"
#include "renderers/d3d9/dx_frame_picture.h"
#include "renderers/d3d9/dx_twin_of.h"
#include "renderers/shader/dxs_camera.h"
#include "renderers/shader/dxs_gfx.h"
#include "renderers/shader/dxs_ids.h"

QZ_DEFINE_CLASS(qzcDxsScene, DxsScene, qzDXS_SCENE_ID, {qzDXS_SECTOR_ID})

void qzDxsBeginFrames(IDirect3DDevice9* device) { qzDxSetFrameState(device); }

void qzDxsEndFrames(IDirect3DDevice9* device) { qzDxEndFrameState(device); }

qzcDxsCamera* qzcDxsScene::CameraTwinOf(qzcCamera* camera) { return qzDxTwinOf<qzcDxsCamera>(camera, qzDXS_CAMERA_ID); }

qzcDxsScene* qzcDxsScene::TwinOf(qzcScene* scene) { return qzDxTwinOf<qzcDxsScene>(scene, qzDXS_SCENE_ID); }

// A null owner is logged and ends the hand-over before anything is written, so the sector and the
// lists keep what the last successful call gave them.
void qzcDxsScene::Synchronize(void* owner)
{
    auto* scene = static_cast<qzcScene*>(owner);
    if (!scene) {
        qzLogError("qzcDxsScene::Synchronize -> no user data\n");
        return;
    }
    qzcDxsSector::Synchronize(owner);
    m_lists.Copy(scene);
}

qzcDxsCamera* qzcDxsScene::BeginCamera(qzcCamera* camera, qzsFrustum* frustum)
{
    qzcDxsCamera* twin = CameraTwinOf(camera);
    // Begin is reached only through a twin that exists, and any answer but 0 counts as a refusal;
    // either way the null returned makes the caller skip this camera.
    return twin && twin->Begin(camera, m_lists.backgroundColor, frustum) == 0 ? twin : nullptr;
}

void qzcDxsScene::Render(void*)
{
    qzcDxsGfx* gfx = qzGetDxsGfx();
    if (!gfx || !gfx->GetDevice())
        return;
    BeginTarget(gfx);
    // The first callback decides whether a camera draws at all and hands over its frustum, the
    // second draws what that camera sees.
    m_lists.DrawThroughCameras(
        gfx,
        [this](qzcCamera* camera, qzsFrustum* frustum) { return BeginCamera(camera, frustum); },
        [this](qzcCamera*, const qzsFrustum& frustum) { RenderThroughCamera(frustum); });
}

void qzcDxsScene::DrawBackground() { m_lists.DrawBackground(qzGetDxsGfx()->GetDevice()); }

void qzcDxsScene::DrawForeground()
{
    // Leaving here keeps the device untouched: without frames there is no switch to the 2D state
    // and back.
    if (m_lists.frames.size() == 0)
        return;
    IDirect3DDevice9* device = qzGetDxsGfx()->GetDevice();
    qzDxsBeginFrames(device);
    for (int32_t i = 0; i < m_lists.frames.size(); ++i)
        if (qzcFrame* frame = m_lists.frames[i])
            frame->Render();
    qzDxsEndFrames(device);
}

void qzcDxsScene::RenderThroughCamera(const qzsFrustum& frustum)
{
    qzcDxsGfx* gfx = qzGetDxsGfx();
    if (!gfx || !gfx->GetDevice())
        return;
    // Set on each call, so this scene's mask replaces whatever the device held before the
    // background is drawn.
    gfx->GetDevice()->SetRenderState(D3DRS_COLORWRITEENABLE, GetColorWriteMask());
    // The order makes the picture: the sector draws over the background, and the foreground frames
    // over both.
    DrawBackground();
    RenderSector(frustum);
    DrawForeground();
}
