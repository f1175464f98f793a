// The fixed-function scene twin: the scene's lists, its clears and the
// drawing through each camera (see dxns_scene.h).
#include "renderers/fixed/dxns_scene.h"

#include <algorithm>
#include <vector>

#include "renderers/d3d9/dx_frame.h"
#include "renderers/d3d9/dx_frame_picture.h"
#include "renderers/fixed/dxns_camera.h"
#include "renderers/fixed/dxns_gfx.h"
#include "renderers/fixed/dxns_ids.h"
#include "renderers/fixed/dxns_lines.h"

QZ_DEFINE_CLASS(qzcDxnsScene, DxnsScene, 0x200000D, {0x200000C})

namespace {

constexpr uint32_t kFrameClass = 10;
constexpr uint32_t kRenderTextureClass = 46;

qzcFrame* FrameOf(qzcReference* object)
{
    return object && qzIsKindOf(object->Class(), kFrameClass) ? static_cast<qzcFrame*>(object) : nullptr;
}

// Makes the list hold exactly these entries, in this order.
template <class T>
void Replace(qztPtrArray<T>& list, const std::vector<T*>& entries)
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

} // namespace

void qzDxnsSetForegroundFrameStates(IDirect3DDevice9* device)
{
    qzDxSetFrameState(device);
    device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    for (DWORD light = 0; light < 8; ++light)
        device->LightEnable(light, FALSE);
}

namespace {

// Depth test and write on, sampler 0 wrapping again.
void EndFrameStates(IDirect3DDevice9* device)
{
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
}

} // namespace

qzcDxnsScene::~qzcDxnsScene()
{
    m_background = nullptr;
    m_target = nullptr;
    m_cameras.clear();
    m_frames.clear();
    m_scenes.clear();
}

void qzcDxnsScene::Synchronize(void* owner)
{
    auto* scene = static_cast<qzcScene*>(owner);
    if (!scene)
        return;
    qzcDxnsSector::Synchronize(owner);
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
            cameras.push_back(camera);
            camera->qzcBaseNode::Synchronize();
        }
    Replace(m_cameras, cameras);

    // Foreground frames in ascending depth; frames of equal depth keep the
    // scene's order.
    std::vector<qzcFrame*> frames;
    for (int32_t i = 0; i < scene->GetFrameCount(); ++i)
        if (qzcFrame* frame = FrameOf(scene->GetFrame(i))) {
            frame->Synchronize();
            frames.push_back(frame);
        }
    std::stable_sort(frames.begin(), frames.end(),
                     [](const qzcFrame* a, const qzcFrame* b) { return qzDxCompareFrames(a, b) < 0; });
    Replace(m_frames, frames);

    std::vector<qzcScene*> scenes;
    for (int32_t i = 0; i < scene->GetSceneCount(); ++i)
        if (qzcScene* sub = scene->GetScene(i)) {
            sub->qzcBaseNode::Synchronize();
            scenes.push_back(sub);
        }
    Replace(m_scenes, scenes);
}

qzcDxnsCamera* qzcDxnsScene::CameraTwinOf(qzcCamera* camera)
{
    qzcRenderable* twin = camera ? camera->GetRender() : nullptr;
    return twin && qzIsKindOf(twin->Class(), qzDXNS_CAMERA_ID) ? static_cast<qzcDxnsCamera*>(twin) : nullptr;
}

void qzcDxnsScene::SelectTarget()
{
    if (qzcDxnsGfx* gfx = qzGetDxnsGfx())
        gfx->SetRenderTarget(m_target);
}

void qzcDxnsScene::BeginTarget()
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    IDirect3DDevice9* device = gfx->GetDevice();
    SelectTarget();
    device->SetRenderState(D3DRS_COLORWRITEENABLE, GetColorWriteMask());
    const DWORD clear = qzDxnsClearFlags(m_flags);
    if (clear)
        device->Clear(0, nullptr, clear, m_backgroundColor, 1.0f, 0);
    device->SetRenderState(D3DRS_AMBIENT, GetAmbientColor());
}

void qzcDxnsScene::Render(void*)
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    if (!gfx || !gfx->GetDevice())
        return;
    IDirect3DDevice9* device = gfx->GetDevice();
    BeginTarget();
    for (int32_t i = 0; i < m_cameras.size(); ++i) {
        qzcCamera* camera = m_cameras[i];
        qzcDxnsCamera* twin = CameraTwinOf(camera);
        qzsFrustum frustum{};
        if (twin && twin->Setup(camera, m_backgroundColor, &frustum) == 0) {
            device->BeginScene();
            gfx->PushCamera(camera);
            SceneRenderThroughCamera(this, frustum);
            gfx->PopCamera();
            device->EndScene();
        }
        SelectTarget();
    }
    RenderScenes();
}

void qzcDxnsScene::RenderScenes()
{
    for (int32_t i = 0; i < m_scenes.size(); ++i)
        if (qzcScene* scene = m_scenes[i])
            if (qzcRenderable* twin = scene->GetRender())
                twin->Render(static_cast<qzcBaseNode*>(scene));
}

void qzcDxnsScene::DrawBackground()
{
    IDirect3DDevice9* device = qzGetDxnsGfx()->GetDevice();
    if (!m_background)
        return;
    qzDxSetFrameState(device);
    m_background->Render();
    EndFrameStates(device);
}

void qzcDxnsScene::DrawForeground()
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    IDirect3DDevice9* device = gfx->GetDevice();
    qzDxnsSetForegroundFrameStates(device);
    for (int32_t i = 0; i < m_frames.size(); ++i)
        if (qzcFrame* frame = m_frames[i])
            frame->Render();
    gfx->CheckDebugFrameKey();
    EndFrameStates(device);
}

void SceneRenderThroughCamera(qzcDxnsScene* scene, const qzsFrustum& frustum)
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    if (!scene || !gfx || !gfx->GetDevice())
        return;
    IDirect3DDevice9* device = gfx->GetDevice();
    device->SetRenderState(D3DRS_COLORWRITEENABLE, scene->GetColorWriteMask());
    scene->DrawBackground();
    if (gfx->GetSettings().flags & qzGFX_ANTIALIAS)
        device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, TRUE);
    scene->RenderSector(frustum);
    qzDxnsFlushLines(static_cast<qzcScene*>(scene->GetOwner()));
    scene->DrawForeground();
}
