// The fixed-function renderer's object background, scene background and
// scene frame twins (see dxns_frame_3d.h).
#include "renderers/fixed/dxns_frame_3d.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "renderers/d3d9/dx_frame_object.h"
#include "renderers/fixed/dxns_camera.h"
#include "renderers/fixed/dxns_gfx.h"
#include "renderers/fixed/dxns_ids.h"
#include "renderers/fixed/dxns_object.h"
#include "renderers/fixed/dxns_scene.h"

QZ_DEFINE_CLASS(qzcDxnsFrameBackgroundObject, DxnsFrameBackgroundObject, 0x200002E, {0x200000A})
QZ_DEFINE_CLASS(qzcDxnsFrameBackgroundScene, DxnsFrameBackgroundScene, 0x200002F, {0x200000A})
QZ_DEFINE_CLASS(qzcDxnsFrameScene, DxnsFrameScene, 0x2000030, {0x200000A})

static_assert(qzDXNS_FRAME_BACKGROUND_OBJECT_ID == 0x200002Eu && qzDXNS_FRAME_BACKGROUND_SCENE_ID == 0x200002Fu &&
                  qzDXNS_FRAME_SCENE_ID == 0x2000030u,
              "frame twin ids match the renderer's slots");

namespace {

// The private sector of an object background: a sector twin that always
// draws and holds the frame's object alone.
class FrameSector : public qzcDxnsSector {
public:
    FrameSector() { m_flags |= kEnabled; }
    void HoldOnly(qzcObject* object)
    {
        ForgetObjects();
        if (object) {
            m_objects.add(object);
            CarryToQueueing(object);
        }
    }
};

// The flag copies a scene frame changes for its drawing and puts back: the
// scene twin's and each camera twin's (their clear bits).
struct SceneFlags : qzcDxnsScene {
    static uint32_t& Of(qzcDxnsScene* twin) { return twin->*(&SceneFlags::m_flags); }
};
struct CameraFlags : qzcDxnsCamera {
    static uint32_t& Of(qzcDxnsCamera* twin) { return twin->*(&CameraFlags::m_flags); }
};

constexpr uint32_t kClearBits = qzcDxnsScene::kClearDepth | qzcDxnsScene::kClearStencil | qzcDxnsScene::kClearColor;

qzcDxnsCamera* CameraTwin(qzcCamera* camera)
{
    qzcRenderable* twin = camera ? camera->GetRender() : nullptr;
    return twin && qzIsKindOf(twin->Class(), qzDXNS_CAMERA_ID) ? static_cast<qzcDxnsCamera*>(twin) : nullptr;
}

qzcDxnsScene* SceneTwin(qzcScene* scene)
{
    qzcRenderable* twin = scene ? scene->GetRender() : nullptr;
    return twin && qzIsKindOf(twin->Class(), qzDXNS_SCENE_ID) ? static_cast<qzcDxnsScene*>(twin) : nullptr;
}

void SetTransform(IDirect3DDevice9* device, D3DTRANSFORMSTATETYPE which, const qzsMatrix4x4& matrix)
{
    D3DMATRIX m;
    static_assert(sizeof(m) == sizeof(matrix.m), "matrices are 16 floats");
    std::memcpy(&m, matrix.m, sizeof(m));
    device->SetTransform(which, &m);
}

} // namespace

// ------------------------------------------------------------ object background

qzcDxnsFrameBackgroundObject::qzcDxnsFrameBackgroundObject() : m_sector(new FrameSector()) {}

qzcDxnsFrameBackgroundObject::~qzcDxnsFrameBackgroundObject() { m_sector = nullptr; }

float qzcDxnsFrameBackgroundObject::ScaleFor(float farClip) { return farClip / std::sqrt(3.0f); }

void qzcDxnsFrameBackgroundObject::Synchronize(void* owner)
{
    qzcDxFrame::Synchronize(owner);
    qzDxSynchronizeFrameObject(static_cast<const qzcFrameBackgroundObject*>(owner));
}

void qzcDxnsFrameBackgroundObject::Render(void* owner)
{
    auto* frame = static_cast<qzcFrameBackgroundObject*>(owner);
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    qzcObject* object = frame ? frame->GetObject() : nullptr;
    qzcDxnsObject* twin = qzDxnsObjectOf(object);
    if (!twin || !gfx || !gfx->GetDevice() || !m_sector)
        return;
    qzcCamera* camera = gfx->GetCamera();
    qzcDxnsCamera* cameraTwin = CameraTwin(camera);
    if (!cameraTwin)
        return;
    static_cast<FrameSector*>(m_sector.get())->HoldOnly(object);

    // Around the eye, scaled to the far clip: placed on the twin, never on
    // the engine object, which the engine thread may be changing now.
    const float scale = ScaleFor(camera->GetClipFar());
    qzsMatrix3x4 transform = qzMatrix3x4Identity();
    transform.m[0][0] = transform.m[1][1] = transform.m[2][2] = scale;
    const qzsPoint3f eye = cameraTwin->GetPosition();
    transform.m[3][0] = eye.x;
    transform.m[3][1] = eye.y;
    transform.m[3][2] = eye.z;
    qzsSphere sphere{eye, 0.0f};
    if (const qzcBaseMesh* mesh = object->GetMesh()) {
        const qzsSphere& local = mesh->GetBoundingSphere();
        sphere.center = qzsPoint3f(eye.x + scale * local.center.x, eye.y + scale * local.center.y,
                                   eye.z + scale * local.center.z);
        sphere.radius = scale * local.radius;
    }
    twin->PlaceForDrawing(transform, sphere);

    // Six zero planes: nothing is culled.
    const qzsFrustum everything{};
    m_sector->RenderSector(everything);
    static_cast<FrameSector*>(m_sector.get())->HoldOnly(nullptr);
    qzDxnsSetForegroundFrameStates(gfx->GetDevice());
}

// ------------------------------------------------------------ scene frames

void qzcDxnsFrameScene::Synchronize(void* owner)
{
    qzcDxFrame::Synchronize(owner);
    const auto* frame = static_cast<const qzcFrameScene*>(owner);
    if (qzcScene* scene = frame ? frame->GetScene() : nullptr)
        scene->qzcBaseNode::Synchronize();
}

void qzcDxnsFrameScene::Render(void* owner)
{
    auto* frame = static_cast<qzcFrameScene*>(owner);
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    IDirect3DDevice9* device = gfx ? gfx->GetDevice() : nullptr;
    const qzsAABB& b = m_bounds;
    if (!frame || !device || !(b.x0 < 1.0f && b.y0 < 1.0f && b.x1 > 0.0f && b.y1 > 0.0f))
        return;
    qzcScene* scene = frame->GetScene();
    qzcDxnsScene* sceneTwin = SceneTwin(scene);
    if (!sceneTwin)
        return;
    device->EndScene();

    // What the drawing changes, saved.
    qzcTextureRender* target = gfx->GetRenderTarget();
    const qzsRect mainViewport = gfx->GetMainViewport();
    const qzsRect viewport = gfx->GetViewport();
    gfx->SetMainViewport(viewport);
    uint32_t& sceneFlags = SceneFlags::Of(sceneTwin);
    const uint32_t savedSceneFlags = sceneFlags;
    sceneFlags &= ~kClearBits;
    struct SavedCamera {
        qzcDxnsCamera* twin;
        uint32_t flags;
        qzsRect viewport;
    };
    std::vector<SavedCamera> cameras;
    const qztPtrArray<qzcCamera>& list = sceneTwin->GetCameras();
    for (int32_t i = 0; i < list.size(); ++i) {
        qzcCamera* camera = list[i];
        qzcDxnsCamera* twin = CameraTwin(camera);
        if (!twin)
            continue;
        uint32_t& flags = CameraFlags::Of(twin);
        cameras.push_back({twin, flags, twin->ViewportForDrawing()});
        // Each camera clears what the scene would have, inside its own
        // viewport: the frame's rectangle (on the twin: the engine camera
        // is never written on the drawing thread).
        flags |= savedSceneFlags & kClearBits;
        twin->ViewportForDrawing() = qzsRect(b.x0, b.y0, b.x1, b.y1);
    }

    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    sceneTwin->Render(static_cast<qzcBaseNode*>(scene));
    qzDxnsSetForegroundFrameStates(device);

    // Everything put back; the caller's target again (the scene may have
    // drawn into one of its own).
    gfx->SetRenderTarget(target);
    gfx->SetMainViewport(mainViewport);
    gfx->ApplyViewport(viewport);
    sceneFlags = savedSceneFlags;
    for (const SavedCamera& saved : cameras) {
        CameraFlags::Of(saved.twin) = saved.flags;
        saved.twin->ViewportForDrawing() = saved.viewport;
    }
    device->BeginScene();
}

void qzcDxnsFrameBackgroundScene::Synchronize(void* owner)
{
    qzcDxFrame::Synchronize(owner);
    const auto* frame = static_cast<const qzcFrameBackgroundScene*>(owner);
    if (qzcScene* scene = frame ? frame->GetScene() : nullptr)
        scene->qzcBaseNode::Synchronize();
}

void qzcDxnsFrameBackgroundScene::Render(void* owner)
{
    auto* frame = static_cast<qzcFrameBackgroundScene*>(owner);
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    IDirect3DDevice9* device = gfx ? gfx->GetDevice() : nullptr;
    qzcScene* scene = frame ? frame->GetScene() : nullptr;
    qzcDxnsScene* sceneTwin = SceneTwin(scene);
    qzcCamera* camera = gfx ? gfx->GetCamera() : nullptr;
    qzcDxnsCamera* cameraTwin = CameraTwin(camera);
    if (!device || !sceneTwin || !cameraTwin)
        return;

    // The camera's rotation only: the background turns with it but never
    // moves.
    qzsMatrix3x4 rotation;
    const qzsMatrix4x4& world = cameraTwin->GetWorld();
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            rotation.m[row][column] = row == 3 ? (column == 3 ? 1.0f : 0.0f) : world.m[row][column];
    qzsFrustum frustum{};
    cameraTwin->BuildFrustum(camera, &frustum, rotation);
    qzsMatrix4x4 view;
    view.set(rotation.getInverse());
    for (int row = 0; row < 4; ++row)
        view.m[row][2] = -view.m[row][2];
    SetTransform(device, D3DTS_VIEW, view);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);

    SceneRenderThroughCamera(sceneTwin, frustum);
    // The real scene is drawn in front of all of it.
    device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    SetTransform(device, D3DTS_VIEW, cameraTwin->GetView());
    qzDxnsSetForegroundFrameStates(device);
}
