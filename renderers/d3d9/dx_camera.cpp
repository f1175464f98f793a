// The camera twin base both renderers share (see dx_camera.h).
#include "renderers/d3d9/dx_camera.h"

#include <cstring>

qzcDxCamera::~qzcDxCamera() { m_target = nullptr; }

void qzcDxCamera::CopyNode(qzcCamera* camera)
{
    // The copy takes all 16 floats, so the node's matrix must be at least as large as m_world. The
    // fourth column is then overwritten, which keeps the copy affine whatever the node held there.
    std::memcpy(&m_world, &camera->GetNodeTM(), sizeof(m_world));
    m_world.m[0][3] = m_world.m[1][3] = m_world.m[2][3] = 0.0f;
    m_world.m[3][3] = 1.0f;
    m_flags = camera->GetFlags().word();
    m_viewport = camera->GetViewport();
    qzcBaseTexture* target = camera->GetRenderTarget();
    // A target that is not a render texture is dropped, so such a camera counts as having none.
    m_target = target && qzIsKindOf(target->Class(), qzCLASS_TextureRender) ? target : nullptr;
}

qzsMatrix3x4 qzcDxCamera::WorldMatrix() const
{
    qzsMatrix3x4 world;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            world.m[row][column] = m_world.m[row][column];
    return world;
}

qzsMatrix4x4 qzDxViewOf(const qzsMatrix3x4& world)
{
    qzsMatrix4x4 view;
    view.set(world.getInverse());
    // Rows hold the axes and the position, so column 2 alone yields view z: a point at -5 comes
    // out at 5, with x and y unchanged.
    for (int row = 0; row < 4; ++row)
        view.m[row][2] = -view.m[row][2];
    return view;
}

qzsMatrix3x4 qzDxRotationOf(const qzsMatrix4x4& world)
{
    // Rows 0 to 2 keep their scale, if they hold one.
    qzsMatrix3x4 rotation;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            rotation.m[row][column] = row == 3 ? (column == 3 ? 1.0f : 0.0f) : world.m[row][column];
    return rotation;
}

DWORD qzDxClearFlags(uint32_t nodeFlags)
{
    DWORD clear = 0;
    if (nodeFlags & qzcDxCamera::kClearColor)
        clear |= D3DCLEAR_TARGET;
    if (nodeFlags & qzcDxCamera::kClearDepth)
        clear |= D3DCLEAR_ZBUFFER;
    if (nodeFlags & qzcDxCamera::kClearStencil)
        clear |= D3DCLEAR_STENCIL;
    return clear;
}

float qzDxViewportEdge(float clipped, float start, float end)
{
    // With a start of 0 and an end of 640, an edge at 160 gives -0.5. The two ends must differ,
    // since their distance is the divisor.
    return 2.0f * (clipped - start) / (end - start) - 1.0f;
}

void qzDxSetTransform(IDirect3DDevice9* device, D3DTRANSFORMSTATETYPE state, const qzsMatrix4x4& matrix)
{
    D3DMATRIX copy;
    static_assert(sizeof(copy) == sizeof(matrix.m), "matrices are 16 floats");
    std::memcpy(&copy, matrix.m, sizeof(copy));
    device->SetTransform(state, &copy);
}
