// The shader renderer's camera twins (see dxs_camera.h).
#include "renderers/shader/dxs_camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "renderers/d3d9/dx_gfx.h"
#include "renderers/shader/dxs_ids.h"

QZ_DEFINE_CLASS(qzcDxsCamera, DxsCamera, qzDXS_CAMERA_ID, {0x1})
QZ_DEFINE_CLASS(qzcDxsCameraOrtho, DxsCameraOrtho, qzDXS_CAMERA_ORTHO_ID, {qzDXS_CAMERA_ID})

namespace {

// Where a clipped edge falls across the camera's whole viewport, from -1
// (its start) to 1 (its end).
float Edge(float clipped, float start, float end) { return 2.0f * (clipped - start) / (end - start) - 1.0f; }

qzsMatrix4x4 Identity()
{
    qzsMatrix4x4 m;
    m.setIdentity();
    return m;
}

} // namespace

qzcDxsCamera* qzDxsCurrentCamera()
{
    qzcGfx* gfx = qzGetGfxHandle();
    qzcCamera* camera = gfx ? gfx->GetCamera() : nullptr;
    qzcRenderable* twin = camera ? camera->GetRender() : nullptr;
    return twin && qzIsKindOf(twin->Class(), qzDXS_CAMERA_ID) ? static_cast<qzcDxsCamera*>(twin) : nullptr;
}

qzcDxsCamera::qzcDxsCamera() : m_view(Identity()), m_world(Identity()) {}

qzcDxsCamera::~qzcDxsCamera() { m_target = nullptr; }

void qzcDxsCamera::Synchronize(void* owner)
{
    auto* camera = static_cast<qzcCamera*>(owner);
    if (!camera) {
        qzLogError("qzcDxsCamera::Synchronize -> no user data\n");
        return;
    }
    std::memcpy(&m_world, &camera->GetNodeTM(), sizeof(m_world));
    m_world.m[0][3] = m_world.m[1][3] = m_world.m[2][3] = 0.0f;
    m_world.m[3][3] = 1.0f;
    m_flags = camera->GetFlags().word();
    m_viewport = camera->GetViewport();
    qzcBaseTexture* target = camera->GetRenderTarget();
    m_target = target && qzIsKindOf(target->Class(), qzCLASS_TextureRender) ? target : nullptr;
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
    if (m_target)
        gfx->SetRenderTarget(static_cast<qzcTextureRender*>(m_target.get()));

    const qzsRect main = gfx->GetMainViewport();
    const float w = main.x1 - main.x0, h = main.y1 - main.y0;
    const qzsRect& port = m_viewport;
    const qzsRect pixels(main.x0 + w * port.x0, main.y0 + h * port.y0, main.x0 + w * port.x1, main.y0 + h * port.y1);
    if (gfx->ApplyViewport(pixels) != 0)
        return -1;

    DWORD clear = 0;
    if (m_flags & kClearColor)
        clear |= D3DCLEAR_TARGET;
    if (m_flags & kClearDepth)
        clear |= D3DCLEAR_ZBUFFER;
    if (m_flags & kClearStencil)
        clear |= D3DCLEAR_STENCIL;
    if (clear)
        device->Clear(0, nullptr, clear, clearColor, 1.0f, 0);

    const qzsRect visible(std::max(port.x0, 0.0f), std::max(port.y0, 0.0f), std::min(port.x1, 1.0f),
                          std::min(port.y1, 1.0f));
    BuildProjection(camera, visible);
    qzsMatrix3x4 world;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            world.m[row][column] = m_world.m[row][column];
    if (frustum)
        BuildFrustum(camera, frustum, world);
    m_view.set(world.getInverse());
    for (int row = 0; row < 4; ++row)
        m_view.m[row][2] = -m_view.m[row][2];
    ApplyConstants();
    return 0;
}

void qzcDxsCamera::ApplyConstants()
{
    qzcDxGfx* gfx = qzGetDxGfx();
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
    const float t = std::tan(camera->GetFov() / 2.0f);
    const float aspect = camera->GetAspectRatio();
    const qzsRect rectangle(Edge(visible.x0, port.x0, port.x1) * nearZ * t,
                            Edge(visible.y0, port.y0, port.y1) * nearZ * t / aspect,
                            Edge(visible.x1, port.x0, port.x1) * nearZ * t,
                            Edge(visible.y1, port.y0, port.y1) * nearZ * t / aspect);
    m_projection.setPerspectiveViewport(nearZ, camera->GetClipFar(), rectangle);
}

void qzcDxsCamera::BuildFrustum(const qzcCamera* camera, qzsFrustum* frustum, const qzsMatrix3x4& world)
{
    frustum->create(camera->GetFov(), camera->GetAspectRatio(), camera->GetClipNear(), camera->GetClipFar(), world);
}

void qzcDxsCameraOrtho::BuildProjection(const qzcCamera* camera, const qzsRect& visible)
{
    const qzsRect& port = m_viewport;
    const float halfWidth = camera->GetFov() / 2.0f;
    const float halfHeight = halfWidth / camera->GetAspectRatio();
    const qzsRect rectangle(Edge(visible.x0, port.x0, port.x1) * halfWidth,
                            Edge(visible.y0, port.y0, port.y1) * halfHeight,
                            Edge(visible.x1, port.x0, port.x1) * halfWidth,
                            Edge(visible.y1, port.y0, port.y1) * halfHeight);
    m_projection.setOrthogonalViewport(camera->GetClipNear(), camera->GetClipFar(), rectangle);
}

void qzcDxsCameraOrtho::BuildFrustum(const qzcCamera* camera, qzsFrustum* frustum, const qzsMatrix3x4& world)
{
    frustum->createOrtho(camera->GetFov(), camera->GetAspectRatio(), camera->GetClipNear(), camera->GetClipFar(),
                         world);
}
