// The fixed-function renderer's object background, scene background and
// scene frame twins (see dxns_frame_3d.h).
#include "renderers/fixed/dxns_frame_3d.h"

#include "renderers/d3d9/dx_frame_object.h"
#include "renderers/d3d9/dx_frame_scene.h"
#include "renderers/fixed/dxns_camera.h"
#include "renderers/fixed/dxns_gfx.h"
#include "renderers/fixed/dxns_ids.h"
#include "renderers/fixed/dxns_object.h"
#include "renderers/fixed/dxns_scene.h"

// Draws 3D content in the middle of 2D frame drawing. The Render methods first look up the device
// and the twins they need and return before changing any device state if one is missing; then they
// draw through a sector or scene twin and end by setting the foreground frame states again. Both
// backgrounds depend on the device's current camera, while the scene frame uses the cameras of its
// own scene. For the two scene kinds, Synchronize has to hand the scene graph over before Render
// draws it.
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
    // Forgetting comes first, so the sector holds one object at most, and a null object just
    // empties it.
    void HoldOnly(qzcObject* object)
    {
        ForgetObjects();
        if (object) {
            m_objects.add(object);
            CarryToQueueing(object);
        }
    }
};

} // namespace

// ------------------------------------------------------------ object background

qzcDxnsFrameBackgroundObject::qzcDxnsFrameBackgroundObject() : m_sector(new FrameSector()) {}

qzcDxnsFrameBackgroundObject::~qzcDxnsFrameBackgroundObject() { m_sector = nullptr; }

void qzcDxnsFrameBackgroundObject::Render(void* owner)
{
    auto* frame = static_cast<qzcFrameBackgroundObject*>(owner);
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    qzcObject* object = frame ? frame->GetObject() : nullptr;
    qzcDxnsObject* twin = qzDxnsObjectOf(object);
    if (!twin || !gfx || !gfx->GetDevice() || !m_sector)
        return;
    qzcCamera* camera = gfx->GetCamera();
    // The camera is dereferenced further down without a test of its own, so a device with no
    // current camera has to leave here through a null twin.
    qzcDxnsCamera* cameraTwin = qzcDxnsScene::CameraTwinOf(camera);
    if (!cameraTwin)
        return;
    // The cast holds because the constructor is the one place that stores a sector in m_sector,
    // and it stores a FrameSector.
    static_cast<FrameSector*>(m_sector.get())->HoldOnly(object);

    // Around the eye, scaled to the far clip: placed on the twin, never on
    // the engine object, which the engine thread may be changing now.
    const float scale = ScaleFor(camera->GetClipFar());
    // Uniform scale on the diagonal and the eye in the fourth row, with no rotation: the object
    // follows the camera's position but keeps its own orientation as the camera turns.
    qzsMatrix3x4 transform = qzMatrix3x4Identity();
    transform.m[0][0] = transform.m[1][1] = transform.m[2][2] = scale;
    const qzsPoint3f eye = cameraTwin->GetPosition();
    transform.m[3][0] = eye.x;
    transform.m[3][1] = eye.y;
    transform.m[3][2] = eye.z;
    // The sphere must match the scaled placement. With scale 100, eye (5, 0, 0), local centre (0,
    // 1, 0) and radius 2 it becomes centre (5, 100, 0) and radius 200. Without a mesh it stays a
    // point at the eye.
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
    // Emptied again after drawing, so the private sector does not keep the object from one frame
    // to the next.
    static_cast<FrameSector*>(m_sector.get())->HoldOnly(nullptr);
    qzDxnsSetForegroundFrameStates(gfx->GetDevice());
}

// ------------------------------------------------------------ scene frames

void qzcDxnsFrameScene::Synchronize(void* owner)
{
    qzcDxFrame::Synchronize(owner);
    const auto* frame = static_cast<const qzcFrameScene*>(owner);
    qzDxSynchronizeFrameScene(frame ? frame->GetScene() : nullptr);
}

void qzcDxnsFrameScene::Render(void* owner)
{
    auto* frame = static_cast<qzcFrameScene*>(owner);
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    IDirect3DDevice9* device = gfx ? gfx->GetDevice() : nullptr;
    const qzsAABB& b = m_bounds;
    // Bounds are fractions of the screen, and a rectangle that merely touches an edge, such as x0
    // = 1, draws nothing. NaN bounds also fail, because the test is a negated conjunction.
    if (!frame || !device || !(b.x0 < 1.0f && b.y0 < 1.0f && b.x1 > 0.0f && b.y1 > 0.0f))
        return;
    qzcScene* scene = frame->GetScene();
    qzcDxnsScene* sceneTwin = qzcDxnsScene::TwinOf(scene);
    if (!sceneTwin)
        return;
    // No return lies between here and BeginScene at the end, which keeps the two calls paired. A
    // new early exit belongs above this line.
    device->EndScene();

    // What the drawing changes, saved; the frame's rectangle measured
    // inside the viewport the frame draws in.
    qzcDxFrameSceneDrawing drawing(gfx, sceneTwin->FlagsForDrawing(), sceneTwin->GetCameras(), qzDXNS_CAMERA_ID, b);
    // The viewport current for the frame serves as the main one while the nested scene draws. This
    // has to follow the construction of drawing, which saves the earlier values.
    gfx->SetMainViewport(gfx->GetViewport());

    // 3D content needs depth testing and depth writes to sort itself.
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    sceneTwin->Render(static_cast<qzcBaseNode*>(scene));
    qzDxnsSetForegroundFrameStates(device);

    drawing.Restore();
    device->BeginScene();
}

void qzcDxnsFrameBackgroundScene::Synchronize(void* owner)
{
    qzcDxFrame::Synchronize(owner);
    const auto* frame = static_cast<const qzcFrameBackgroundScene*>(owner);
    qzDxSynchronizeFrameScene(frame ? frame->GetScene() : nullptr);
}

void qzcDxnsFrameBackgroundScene::Render(void* owner)
{
    auto* frame = static_cast<qzcFrameBackgroundScene*>(owner);
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    IDirect3DDevice9* device = gfx ? gfx->GetDevice() : nullptr;
    qzcScene* scene = frame ? frame->GetScene() : nullptr;
    qzcDxnsScene* sceneTwin = qzcDxnsScene::TwinOf(scene);
    qzcCamera* camera = gfx ? gfx->GetCamera() : nullptr;
    qzcDxnsCamera* cameraTwin = qzcDxnsScene::CameraTwinOf(camera);
    // The frame needs no test here: a null frame gives a null scene.
    if (!device || !sceneTwin || !cameraTwin)
        return;

    // The camera's rotation only: the background turns with it but never
    // moves.
    const qzsMatrix3x4 rotation = qzDxRotationOf(cameraTwin->GetWorld());
    qzsFrustum frustum{};
    // Built from the same rotation as the view matrix, so culling agrees with what is seen; the
    // full camera matrix would cull as if the background were viewed from the camera's place in
    // the world.
    cameraTwin->BuildFrustum(camera, &frustum, rotation);
    qzDxSetTransform(device, D3DTS_VIEW, qzDxViewOf(rotation));
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);

    SceneRenderThroughCamera(sceneTwin, frustum);
    // The real scene is drawn in front of all of it.
    device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    // The real camera's view goes back, since later drawing would otherwise still use the
    // rotation-only one.
    qzDxSetTransform(device, D3DTS_VIEW, cameraTwin->GetView());
    qzDxnsSetForegroundFrameStates(device);
}
