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

void qzDxsEndFrames(IDirect3DDevice9* device)
{
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
}

qzcDxsScene::~qzcDxsScene() { m_lists.Clear(); }

qzcDxsCamera* qzcDxsScene::CameraTwinOf(qzcCamera* camera) { return qzDxTwinOf<qzcDxsCamera>(camera, qzDXS_CAMERA_ID); }

qzcDxsScene* qzcDxsScene::TwinOf(qzcScene* scene) { return qzDxTwinOf<qzcDxsScene>(scene, qzDXS_SCENE_ID); }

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

void qzcDxsScene::SelectTarget()
{
    if (qzcDxsGfx* gfx = qzGetDxsGfx())
        gfx->SetRenderTarget(m_lists.target);
}

void qzcDxsScene::BeginTarget()
{
    IDirect3DDevice9* device = qzGetDxsGfx()->GetDevice();
    SelectTarget();
    device->SetRenderState(D3DRS_COLORWRITEENABLE, GetColorWriteMask());
    if (const DWORD clear = qzDxClearFlags(m_flags))
        device->Clear(0, nullptr, clear, m_lists.backgroundColor, 1.0f, 0);
    qzsColor8 ambient;
    ambient.set(m_ambient);
    device->SetRenderState(D3DRS_AMBIENT, uint32_t(ambient));
}

void qzcDxsScene::Render(void*)
{
    qzcDxsGfx* gfx = qzGetDxsGfx();
    if (!gfx || !gfx->GetDevice())
        return;
    IDirect3DDevice9* device = gfx->GetDevice();
    BeginTarget();
    for (int32_t i = 0; i < m_lists.cameras.size(); ++i) {
        qzcCamera* camera = m_lists.cameras[i];
        qzcDxsCamera* twin = CameraTwinOf(camera);
        qzsFrustum frustum{};
        if (twin && twin->Begin(camera, m_lists.backgroundColor, &frustum) == 0) {
            device->BeginScene();
            gfx->PushCamera(camera);
            RenderThroughCamera(frustum);
            gfx->PopCamera();
            device->EndScene();
        }
        SelectTarget();
    }
    m_lists.RenderScenes();
}

void qzcDxsScene::DrawBackground()
{
    if (!m_lists.background)
        return;
    IDirect3DDevice9* device = qzGetDxsGfx()->GetDevice();
    qzDxsBeginFrames(device);
    m_lists.background->Render();
    qzDxsEndFrames(device);
}

void qzcDxsScene::DrawForeground()
{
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
    gfx->GetDevice()->SetRenderState(D3DRS_COLORWRITEENABLE, GetColorWriteMask());
    DrawBackground();
    RenderSector(frustum);
    DrawForeground();
}
