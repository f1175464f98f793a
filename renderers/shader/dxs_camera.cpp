// The shader renderer's camera twins (see dxs_camera.h).
#include "renderers/shader/dxs_camera.h"

#include <algorithm>
#include <cmath>

#include "renderers/d3d9/dx_gfx.h"
#include "renderers/shader/dxs_ids.h"

// Turns an engine camera into the device state and shader constants of a view. Begin runs the
// whole sequence for both classes, and the orthographic one replaces only the projection and the
// culling volume. Synchronize has to come first, since Begin works from the copied node, while
// field of view, aspect and clip distances are read from the engine camera during Begin itself.
QZ_DEFINE_CLASS(qzcDxsCamera, DxsCamera, qzDXS_CAMERA_ID, {0x1})
QZ_DEFINE_CLASS(qzcDxsCameraOrtho, DxsCameraOrtho, qzDXS_CAMERA_ORTHO_ID, {qzDXS_CAMERA_ID})

namespace {

qzsMatrix4x4 Identity()
{
    qzsMatrix4x4 m;
    m.setIdentity();
    return m;
}

} // namespace

// Null also when the camera's twin is of another class, as the cast is made only after the class
// check.
qzcDxsCamera* qzDxsCurrentCamera()
{
    qzcGfx* gfx = qzGetGfxHandle();
    qzcCamera* camera = gfx ? gfx->GetCamera() : nullptr;
    qzcRenderable* twin = camera ? camera->GetRender() : nullptr;
    return twin && qzIsKindOf(twin->Class(), qzDXS_CAMERA_ID) ? static_cast<qzcDxsCamera*>(twin) : nullptr;
}

qzcDxsCamera::qzcDxsCamera()
{
    m_view = Identity();
    m_world = Identity();
}

void qzcDxsCamera::Synchronize(void* owner)
{
    auto* camera = static_cast<qzcCamera*>(owner);
    if (!camera) {
        qzLogError("qzcDxsCamera::Synchronize -> no user data\n");
        return;
    }
    CopyNode(camera);
}

long qzcDxsCamera::Begin(qzcCamera* camera, D3DCOLOR clearColor, qzsFrustum* frustum)
{
    qzcDxGfx* gfx = qzGetDxGfx();
    if (!camera) {
        qzLogError("qzcDxsCamera::Begin -> no user data\n");
        return -1;
    }
    if (!gfx || !gfx->GetDevice())
        return -1;
    IDirect3DDevice9* device = gfx->GetDevice();
    // The target goes before the viewport because Direct3D 9 resets the viewport to the whole
    // surface when the render target changes.
    if (m_target)
        gfx->SetRenderTarget(static_cast<qzcTextureRender*>(m_target.get()));

    const qzsRect main = gfx->GetMainViewport();
    const float w = main.x1 - main.x0, h = main.y1 - main.y0;
    const qzsRect& port = m_viewport;
    // The copy is in fractions of the main viewport: with a main width of 800 from 0, edges 0.5
    // and 1 give pixels 400 to 800.
    const qzsRect pixels(main.x0 + w * port.x0, main.y0 + h * port.y0, main.x0 + w * port.x1, main.y0 + h * port.y1);
    if (gfx->ApplyViewport(pixels) != 0)
        return -1;

    const DWORD clear = qzDxClearFlags(m_flags);
    // With no rectangles given, Clear fills the current viewport only, so it must follow
    // ApplyViewport.
    if (clear)
        device->Clear(0, nullptr, clear, clearColor, 1.0f, 0);

    // Edges beyond the target are pulled in: a viewport from -0.25 to 0.5 is visible from 0 to
    // 0.5.
    const qzsRect visible(std::max(port.x0, 0.0f), std::max(port.y0, 0.0f), std::min(port.x1, 1.0f),
                          std::min(port.y1, 1.0f));
    BuildProjection(camera, visible);
    // The culling volume and the view are built from this one matrix, so that culling and drawing
    // agree.
    const qzsMatrix3x4 world = WorldMatrix();
    if (frustum)
        BuildFrustum(camera, frustum, world);
    BuildView(world);
    ApplyConstants();
    return 0;
}

void qzcDxsCamera::ApplyConstants()
{
    qzcDxGfx* gfx = qzGetDxGfx();
    // Vectors are rows here, hence view before projection. After the transpose each register holds
    // one column of the product, ready for a dot product with the position.
    m_viewProjection = m_view * m_projection;
    m_viewProjection.transpose();
    if (!gfx || !gfx->GetDevice())
        return;
    gfx->GetDevice()->SetVertexShaderConstantF(0, &m_viewProjection.m[0][0], 4);
    const float eye[4] = {m_world.m[3][0], m_world.m[3][1], m_world.m[3][2], 1.0f};
    gfx->GetDevice()->SetVertexShaderConstantF(4, eye, 1);
}

void qzcDxsCamera::BuildProjection(const qzcCamera* camera, const qzsRect& visible)
{
    const qzsRect& port = m_viewport;
    const float nearZ = camera->GetClipNear();
    // The field of view is horizontal: at 90 degrees, near distance 1 and aspect 2, the near
    // rectangle reaches 1 to each side and 0.5 up and down.
    const float t = std::tan(camera->GetFov() / 2.0f);
    const float aspect = camera->GetAspectRatio();
    const qzsRect rectangle(qzDxViewportEdge(visible.x0, port.x0, port.x1) * nearZ * t,
                            qzDxViewportEdge(visible.y0, port.y0, port.y1) * nearZ * t / aspect,
                            qzDxViewportEdge(visible.x1, port.x0, port.x1) * nearZ * t,
                            qzDxViewportEdge(visible.y1, port.y0, port.y1) * nearZ * t / aspect);
    m_projection.setPerspectiveViewport(nearZ, camera->GetClipFar(), rectangle);
}

// The full field of view is used even when the viewport is clipped, so culling may keep objects
// outside the visible part but drops none inside it.
void qzcDxsCamera::BuildFrustum(const qzcCamera* camera, qzsFrustum* frustum, const qzsMatrix3x4& world)
{
    frustum->create(camera->GetFov(), camera->GetAspectRatio(), camera->GetClipNear(), camera->GetClipFar(), world);
}

void qzcDxsCameraOrtho::BuildProjection(const qzcCamera* camera, const qzsRect& visible)
{
    const qzsRect& port = m_viewport;
    // The field of view is a width in world units here, not an angle: 20 with aspect 2 gives
    // halves of 10 and 5, whatever the near distance.
    const float halfWidth = camera->GetFov() / 2.0f;
    const float halfHeight = halfWidth / camera->GetAspectRatio();
    const qzsRect rectangle(qzDxViewportEdge(visible.x0, port.x0, port.x1) * halfWidth,
                            qzDxViewportEdge(visible.y0, port.y0, port.y1) * halfHeight,
                            qzDxViewportEdge(visible.x1, port.x0, port.x1) * halfWidth,
                            qzDxViewportEdge(visible.y1, port.y0, port.y1) * halfHeight);
    m_projection.setOrthogonalViewport(camera->GetClipNear(), camera->GetClipFar(), rectangle);
}

void qzcDxsCameraOrtho::BuildFrustum(const qzcCamera* camera, qzsFrustum* frustum, const qzsMatrix3x4& world)
{
    frustum->createOrtho(camera->GetFov(), camera->GetAspectRatio(), camera->GetClipNear(), camera->GetClipFar(),
                         world);
}
