// The shader renderer's object background, scene background and scene
// frame twins (see dxs_frame_3d.h).
#include "renderers/shader/dxs_frame_3d.h"

#include "renderers/d3d9/dx_frame_object.h"
#include "renderers/d3d9/dx_frame_scene.h"
#include "renderers/d3d9/dx_sdk.h"
#include "renderers/shader/dxs_camera.h"
#include "renderers/shader/dxs_gfx.h"
#include "renderers/shader/dxs_ids.h"
#include "renderers/shader/dxs_object.h"
#include "renderers/shader/dxs_scene.h"

// Draws 3D content in the middle of the 2D frames, with the frames' device state put back by
// qzDxsBeginFrames at the end of each drawing. The object background places its object's twin
// around the eye and draws it through a private sector. The two scene frames hand a whole scene to
// its twin, one inside a screen rectangle and one with a rotation-only camera. They share one
// Synchronize, which runs before Render and brings the scene's twins up to date.
QZ_DEFINE_CLASS(qzcDxsFrameBackgroundObject, DxsFrameBackgroundObject, qzDXS_FRAME_BACKGROUND_OBJECT_ID,
                {qzDX_FRAME_ID})
QZ_DEFINE_CLASS(qzcDxsFrameBackgroundScene, DxsFrameBackgroundScene, qzDXS_FRAME_BACKGROUND_SCENE_ID, {qzDX_FRAME_ID})
QZ_DEFINE_CLASS(qzcDxsFrameScene, DxsFrameScene, qzDXS_FRAME_SCENE_ID, {qzDX_FRAME_ID})

namespace {

// The private sector of an object background: a sector twin that always
// draws and holds the frame's object alone while it draws.
class FrameSector : public qzcDxsSector {
public:
    FrameSector() { m_flags |= 0x1; }
    void HoldOnly(qzcObject* object)
    {
        m_objects.clear();
        if (object)
            m_objects.add(object);
    }
};

// Callers test only the returned twin and then use *camera, so a twin must never be returned for a
// null camera.
qzcDxsCamera* CurrentCameraTwin(qzcCamera** camera)
{
    qzcDxsGfx* gfx = qzGetDxsGfx();
    *camera = gfx ? gfx->GetCamera() : nullptr;
    return qzcDxsScene::CameraTwinOf(*camera);
}

} // namespace

// ------------------------------------------------------------ object background

qzcDxsFrameBackgroundObject::qzcDxsFrameBackgroundObject() : m_sector(new FrameSector()) {}

qzcDxsFrameBackgroundObject::~qzcDxsFrameBackgroundObject() { m_sector = nullptr; }

void qzcDxsFrameBackgroundObject::Render(void* owner)
{
    auto* frame = static_cast<qzcFrameBackgroundObject*>(owner);
    qzcDxsGfx* gfx = qzGetDxsGfx();
    qzcObject* object = frame ? frame->GetObject() : nullptr;
    qzcDxsObject* twin = qzDxsObjectOf(object);
    qzcCamera* camera = nullptr;
    qzcDxsCamera* cameraTwin = CurrentCameraTwin(&camera);
    if (!twin || !cameraTwin || !gfx || !gfx->GetDevice() || !m_sector)
        return;

    // Around the eye, scaled to the far clip.
    const float scale = ScaleFor(camera->GetClipFar());
    // The matrix holds a uniform scale and the eye's position but no rotation, so the object
    // follows the camera without turning with it, and its own engine transform plays no part.
    const qzsMatrix4x4& eyeWorld = cameraTwin->GetWorld();
    qzsMatrix3x4 world(1.0f);
    world.m[0][0] = world.m[1][1] = world.m[2][2] = scale;
    world.m[3][0] = eyeWorld.m[3][0];
    world.m[3][1] = eyeWorld.m[3][1];
    world.m[3][2] = eyeWorld.m[3][2];
    qzsSphere sphere{qzsPoint3f(world.m[3][0], world.m[3][1], world.m[3][2]), 0.0f};
    // The mesh's sphere goes through the same scale and move as the matrix. With the eye at (10,
    // 0, 0), scale 500 and a local sphere at (0, 1, 0) of radius 2, it becomes centre (10, 500, 0)
    // and radius 1000. Without a mesh it stays a point at the eye.
    if (const qzcBaseMesh* mesh = object->GetMesh()) {
        const qzsSphere& local = mesh->GetBoundingSphere();
        sphere.center = qzsPoint3f(sphere.center.x + scale * local.center.x, sphere.center.y + scale * local.center.y,
                                   sphere.center.z + scale * local.center.z);
        sphere.radius = scale * local.radius;
    }
    // The placement lives on the twin, so it must be done before RenderSector draws that twin.
    twin->PlaceForDrawing(world, sphere);

    // Six zero planes: nothing is culled.
    auto* sector = static_cast<FrameSector*>(m_sector.get());
    sector->HoldOnly(object);
    const qzsFrustum everything{};
    sector->RenderSector(everything);
    // The list is emptied at once, so the sector keeps no object pointer from one frame to the
    // next.
    sector->HoldOnly(nullptr);
    qzDxsBeginFrames(gfx->GetDevice());
}

// ------------------------------------------------------------ scene frames

void qzcDxsFrameScene::Synchronize(void* owner)
{
    qzcDxFrame::Synchronize(owner);
    // qzcDxsFrameBackgroundScene inherits this method, so the owner can be either scene kind.
    // Class 83 tells them apart, because each engine class needs its own cast.
    const auto* frame = static_cast<const qzcFrame*>(owner);
    if (!frame)
        return;
    // Both scene kinds hold their scene the same way.
    qzcScene* scene = qzIsKindOf(frame->Class(), 83u) ? static_cast<const qzcFrameBackgroundScene*>(frame)->GetScene()
                                                      : static_cast<const qzcFrameScene*>(frame)->GetScene();
    qzDxSynchronizeFrameScene(scene);
}

void qzcDxsFrameScene::Render(void* owner)
{
    auto* frame = static_cast<qzcFrameScene*>(owner);
    qzcDxsGfx* gfx = qzGetDxsGfx();
    IDirect3DDevice9* device = gfx ? gfx->GetDevice() : nullptr;
    // The bounds are in screen units from 0 to 1. A frame from -0.5 to 0.5 is drawn, while one
    // that starts at exactly 1.0 is skipped. As the whole test is negated, a NaN bound is skipped
    // too.
    const qzsAABB& b = m_bounds;
    if (!frame || !device || !(b.x0 < 1.0f && b.y0 < 1.0f && b.x1 > 0.0f && b.y1 > 0.0f))
        return;
    qzcScene* scene = frame->GetScene();
    // Every early return comes before EndScene, so the caller's device scene is still open after
    // it.
    qzcDxsScene* sceneTwin = qzcDxsScene::TwinOf(scene);
    if (!sceneTwin)
        return;
    // The scene opens a device scene per camera; the layer refuses one
    // inside another.
    device->EndScene();

    // What the drawing changes, saved.
    qzcDxFrameSceneDrawing drawing(gfx, sceneTwin->FlagsForDrawing(), sceneTwin->GetCameras(), qzDXS_CAMERA_ID, b);

    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    // Render takes a void*, so the pointer is first turned into the base node type: a cast back
    // from void* is valid only to the type it was made from.
    sceneTwin->Render(static_cast<qzcBaseNode*>(scene));
    qzDxsBeginFrames(device);
    // No light left on by the scene may shine on a later frame that draws lit, as the UV frame
    // does.
    for (DWORD light = 0; light < 8; ++light)
        device->LightEnable(light, FALSE);

    drawing.Restore();
    device->BeginScene();
}

void qzcDxsFrameBackgroundScene::Render(void* owner)
{
    auto* frame = static_cast<qzcFrameBackgroundScene*>(owner);
    qzcDxsGfx* gfx = qzGetDxsGfx();
    IDirect3DDevice9* device = gfx ? gfx->GetDevice() : nullptr;
    qzcDxsScene* sceneTwin = qzcDxsScene::TwinOf(frame ? frame->GetScene() : nullptr);
    qzcCamera* camera = nullptr;
    qzcDxsCamera* cameraTwin = CurrentCameraTwin(&camera);
    if (!device || !sceneTwin || !cameraTwin)
        return;

    // The camera's rotation only: the background turns with it but never
    // moves.
    const qzsMatrix3x4 rotation = qzDxRotationOf(cameraTwin->GetWorld());
    // The frustum is built from the same rotation as the matrix below, so culling and drawing both
    // see the scene from the origin. With the camera's real position, the wrong objects would be
    // culled.
    qzsFrustum frustum{};
    cameraTwin->BuildFrustum(camera, &frustum, rotation);
    // Vectors are rows here, so the view comes before the projection. The transpose puts one
    // column in each of c0 to c3, and a shader then gets each output coordinate as one dot
    // product.
    qzsMatrix4x4 viewProjection = qzDxViewOf(rotation) * cameraTwin->GetProjection();
    viewProjection.transpose();
    device->SetVertexShaderConstantF(0, &viewProjection.m[0][0], 4);
    const float origin[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // The eye in c4 must agree with the view above, which has no translation.
    device->SetVertexShaderConstantF(4, origin, 1);
    qzDxsEndFrames(device);

    sceneTwin->RenderThroughCamera(frustum);
    // The real scene is drawn in front of all of it.
    device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    // c0 to c4 still hold the background's values. Without this call, what follows would be drawn
    // as if the camera stood at the origin.
    cameraTwin->ApplyConstants();
    qzDxsBeginFrames(device);
}
