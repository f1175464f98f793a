// The shader scene twin: the scene's lists, its clears and the drawing
// through each camera (see dxs_scene.h).
#include "renderers/shader/dxs_scene.h"

#include <algorithm>
#include <vector>

#include "renderers/d3d9/dx_frame.h"
#include "renderers/d3d9/dx_frame_picture.h"
#include "renderers/shader/dxs_camera.h"
#include "renderers/shader/dxs_gfx.h"
#include "renderers/shader/dxs_ids.h"

QZ_DEFINE_CLASS(qzcDxsScene, DxsScene, qzDXS_SCENE_ID, {qzDXS_SECTOR_ID})

namespace {

constexpr uint32_t kFrameClass = 10;
constexpr uint32_t kRenderTextureClass = 46;

qzcFrame* FrameOf(qzcReference* object)
{
    return object && qzIsKindOf(object->Class(), kFrameClass) ? static_cast<qzcFrame*>(object) : nullptr;
}

// Makes the list hold exactly these entries, in this order (the new one
// referenced before the old one is let go).
template <class T>
void Mirror(qztPtrArray<T>& list, const std::vector<T*>& entries)
{
    for (int32_t i = 0; i < int32_t(entries.size()); ++i) {
        if (i < list.size())
            list.set(i, entries[size_t(i)]);
        else
            list.add(entries[size_t(i)]);
    }
    while (list.size() > int32_t(entries.size()))
        list.removeAt(list.size() - 1);
}

DWORD ClearFlags(uint32_t flags)
{
    DWORD clear = 0;
    if (flags & qzcDxsScene::kClearColor)
        clear |= D3DCLEAR_TARGET;
    if (flags & qzcDxsScene::kClearDepth)
        clear |= D3DCLEAR_ZBUFFER;
    if (flags & qzcDxsScene::kClearStencil)
        clear |= D3DCLEAR_STENCIL;
    return clear;
}

} // namespace

void qzDxsBeginFrames(IDirect3DDevice9* device) { qzDxSetFrameState(device); }

void qzDxsEndFrames(IDirect3DDevice9* device)
{
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
}

qzcDxsScene::~qzcDxsScene()
{
    m_target = nullptr;
    m_scenes.clear();
    m_frames.clear();
    m_cameras.clear();
    m_background = nullptr;
}

qzcDxsCamera* qzcDxsScene::CameraTwinOf(qzcCamera* camera)
{
    qzcRenderable* twin = camera ? camera->GetRender() : nullptr;
    return twin && qzIsKindOf(twin->Class(), qzDXS_CAMERA_ID) ? static_cast<qzcDxsCamera*>(twin) : nullptr;
}

qzcDxsScene* qzcDxsScene::TwinOf(qzcScene* scene)
{
    qzcRenderable* twin = scene ? scene->GetRender() : nullptr;
    return twin && qzIsKindOf(twin->Class(), qzDXS_SCENE_ID) ? static_cast<qzcDxsScene*>(twin) : nullptr;
}

void qzcDxsScene::Synchronize(void* owner)
{
    auto* scene = static_cast<qzcScene*>(owner);
    if (!scene) {
        qzLogError("qzcDxsScene::Synchronize -> no user data\n");
        return;
    }
    qzcDxsSector::Synchronize(owner);
    qzcBaseTexture* target = scene->GetRenderTarget();
    m_target = target && qzIsKindOf(target->Class(), kRenderTextureClass) ? static_cast<qzcTextureRender*>(target)
                                                                             : nullptr;
    m_background = FrameOf(scene->GetBackground());
    if (m_background)
        m_background->Synchronize();
    const qzsColor8 background = scene->GetBackgroundColor();
    m_backgroundColor = D3DCOLOR(background.b) | D3DCOLOR(background.g) << 8 | D3DCOLOR(background.r) << 16 |
                        D3DCOLOR(background.a) << 24;

    std::vector<qzcCamera*> cameras;
    for (int32_t i = 0; i < scene->GetCameraCount(); ++i)
        if (qzcCamera* camera = scene->GetCamera(i)) {
            camera->qzcBaseNode::Synchronize();
            cameras.push_back(camera);
        }
    Mirror(m_cameras, cameras);

    // The layer's frame order; frames it finds equal keep the scene's.
    std::vector<qzcFrame*> frames;
    for (int32_t i = 0; i < scene->GetFrameCount(); ++i)
        if (qzcFrame* frame = FrameOf(scene->GetFrame(i))) {
            frame->Synchronize();
            frames.push_back(frame);
        }
    std::stable_sort(frames.begin(), frames.end(),
                     [](const qzcFrame* a, const qzcFrame* b) { return qzDxCompareFrames(a, b) < 0; });
    Mirror(m_frames, frames);

    std::vector<qzcScene*> scenes;
    for (int32_t i = 0; i < scene->GetSceneCount(); ++i)
        if (qzcScene* sub = scene->GetScene(i)) {
            sub->qzcBaseNode::Synchronize();
            scenes.push_back(sub);
        }
    Mirror(m_scenes, scenes);
}

void qzcDxsScene::SelectTarget()
{
    if (qzcDxsGfx* gfx = qzGetDxsGfx())
        gfx->SetRenderTarget(m_target);
}

void qzcDxsScene::BeginTarget()
{
    IDirect3DDevice9* device = qzGetDxsGfx()->GetDevice();
    SelectTarget();
    device->SetRenderState(D3DRS_COLORWRITEENABLE, GetColorWriteMask());
    if (const DWORD clear = ClearFlags(m_flags))
        device->Clear(0, nullptr, clear, m_backgroundColor, 1.0f, 0);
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
    for (int32_t i = 0; i < m_cameras.size(); ++i) {
        qzcCamera* camera = m_cameras[i];
        qzcDxsCamera* twin = CameraTwinOf(camera);
        qzsFrustum frustum{};
        if (twin && twin->Begin(camera, m_backgroundColor, &frustum) == 0) {
            device->BeginScene();
            gfx->PushCamera(camera);
            RenderThroughCamera(frustum);
            gfx->PopCamera();
            device->EndScene();
        }
        SelectTarget();
    }
    RenderScenes();
}

void qzcDxsScene::RenderScenes()
{
    for (int32_t i = 0; i < m_scenes.size(); ++i)
        if (qzcScene* scene = m_scenes[i])
            if (qzcRenderable* twin = scene->GetRender())
                twin->Render(static_cast<qzcBaseNode*>(scene));
}

void qzcDxsScene::DrawBackground()
{
    if (!m_background)
        return;
    IDirect3DDevice9* device = qzGetDxsGfx()->GetDevice();
    qzDxsBeginFrames(device);
    m_background->Render();
    qzDxsEndFrames(device);
}

void qzcDxsScene::DrawForeground()
{
    if (m_frames.size() == 0)
        return;
    IDirect3DDevice9* device = qzGetDxsGfx()->GetDevice();
    qzDxsBeginFrames(device);
    for (int32_t i = 0; i < m_frames.size(); ++i)
        if (qzcFrame* frame = m_frames[i])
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
