// Camera twins: projections and views checked against GLM, viewports
// clamped to the target with the projection narrowed to the visible part
// (checked on pixels drawn through the camera), clears by the camera's
// flags, and the debug frame narrowing the culling volume only.
#include <cmath>
#include <cstring>
#include <vector>

#define GLM_FORCE_DEPTH_ZERO_TO_ONE
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "renderers/fixed/dxns_camera.h"
#include "renderers/fixed/dxns_ids.h"
#include "tests/renderers/fixed/fixed_fixture.h"

namespace {

glm::mat4 Glm(const qzsMatrix4x4& m) { return glm::make_mat4(&m.m[0][0]); }

glm::mat4 Glm(const D3DMATRIX& m) { return glm::make_mat4(&m.m[0][0]); }

void ExpectMatrixNear(const glm::mat4& actual, const glm::mat4& expected, float tolerance)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(actual[i][j], expected[i][j], tolerance * std::fmax(1.0f, std::fabs(expected[i][j])))
                << "element " << i << "," << j;
}

// Left-handed off-centre perspective with depth 0..1, for a device that
// multiplies row vectors: the right-handed GLM volume with z mirrored.
glm::mat4 PerspectiveOffCentre(double l, double r, double b, double t, double n, double f)
{
    return glm::frustumRH_ZO(float(l), float(r), float(b), float(t), float(n), float(f)) *
           glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f));
}

class CameraTest : public StartedFixedTest {
protected:
    qzcCamera* MakeCamera(uint32_t classId = qzCLASS_Camera)
    {
        auto* camera = New<qzcCamera>(classId);
        return camera;
    }
    static qzcDxnsCamera* TwinOf(qzcCamera* camera)
    {
        qzcRenderable* twin = camera->GetRender();
        return twin && qzIsKindOf(twin->Class(), qzDXNS_CAMERA_ID) ? static_cast<qzcDxnsCamera*>(twin) : nullptr;
    }
    // The camera's twin after a synchronisation, set up on the back buffer.
    long SetUp(qzcCamera* camera, qzsFrustum* frustum, D3DCOLOR clear = 0)
    {
        camera->Synchronize();
        gfx->SetRenderTarget(nullptr);
        return TwinOf(camera)->Setup(camera, clear, frustum);
    }
    D3DVIEWPORT9 DeviceViewport()
    {
        D3DVIEWPORT9 viewport{};
        device->GetViewport(&viewport);
        return viewport;
    }
    glm::mat4 DeviceTransform(D3DTRANSFORMSTATETYPE state)
    {
        D3DMATRIX m{};
        device->GetTransform(state, &m);
        return Glm(m);
    }
};

TEST_F(CameraTest, EngineCamerasGetTheirTwins)
{
    qzcCamera* camera = MakeCamera();
    qzcCamera* ortho = MakeCamera(qzCLASS_CameraOrtho);
    ASSERT_NE(camera->GetRender(), nullptr);
    ASSERT_NE(ortho->GetRender(), nullptr);
    EXPECT_EQ(camera->GetRender()->Class()->id, qzDXNS_CAMERA_ID);
    EXPECT_EQ(ortho->GetRender()->Class()->id, qzDXNS_CAMERA_ORTHO_ID);
}

struct PerspectiveCase {
    float fov, aspect, nearZ, farZ;
    qzsRect viewport;
};

TEST_F(CameraTest, PerspectiveProjectionShowsTheVisiblePartOfTheViewport)
{
    const PerspectiveCase cases[] = {
        {0.7853982f, 1.3333334f, 10.0f, 100000.0f, {0.0f, 0.0f, 1.0f, 1.0f}},
        {1.5707964f, 2.0f, 1.0f, 500.0f, {-0.5f, 0.0f, 1.0f, 1.0f}},
        {1.2f, 1.0f, 2.0f, 300.0f, {0.25f, -0.5f, 1.5f, 0.75f}},
        {1.0f, 1.5f, 0.5f, 50.0f, {0.0f, 0.5f, 1.0f, 1.0f}},
    };
    for (const PerspectiveCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "fov " << c.fov << " viewport " << c.viewport.x0 << "," << c.viewport.y0
                                        << "," << c.viewport.x1 << "," << c.viewport.y1);
        qzcCamera* camera = MakeCamera();
        camera->SetFov(c.fov);
        camera->SetAspectRatio(c.aspect);
        camera->SetClipNear(c.nearZ);
        camera->SetClipFar(c.farZ);
        camera->SetViewport(c.viewport);
        ASSERT_EQ(SetUp(camera, nullptr), 0);

        // Independently: the view spans x/z in [-t, t] and y/z in [-t/a, t/a]
        // over the whole viewport (y downwards on the target); the part
        // inside the target keeps its share of that span.
        const double t = std::tan(double(c.fov) / 2.0);
        const double tv = t / double(c.aspect);
        const qzsRect& v = c.viewport;
        auto along = [](double clipped, double start, double end) { return (clipped - start) / (end - start); };
        const double cl = std::fmax(v.x0, 0.0), cr = std::fmin(v.x1, 1.0);
        const double ct = std::fmax(v.y0, 0.0), cb = std::fmin(v.y1, 1.0);
        const double n = c.nearZ;
        const double left = n * (-t + 2.0 * t * along(cl, v.x0, v.x1));
        const double right = n * (-t + 2.0 * t * along(cr, v.x0, v.x1));
        const double top = n * (tv - 2.0 * tv * along(ct, v.y0, v.y1));
        const double bottom = n * (tv - 2.0 * tv * along(cb, v.y0, v.y1));
        const glm::mat4 expected = PerspectiveOffCentre(left, right, bottom, top, n, c.farZ);
        ExpectMatrixNear(DeviceTransform(D3DTS_PROJECTION), expected, 1e-4f);
        ExpectMatrixNear(Glm(TwinOf(camera)->GetProjection()), expected, 1e-4f);
        if (v.x0 == 0.0f && v.y0 == 0.0f && v.x1 == 1.0f && v.y1 == 1.0f) {
            // The whole viewport is the centred projection of GLM.
            const float fovY = float(2.0 * std::atan(tv));
            ExpectMatrixNear(DeviceTransform(D3DTS_PROJECTION),
                             glm::perspectiveLH_ZO(fovY, c.aspect, c.nearZ, c.farZ), 1e-4f);
        }
        // The device viewport is the camera's clamped to the target.
        const D3DVIEWPORT9 port = DeviceViewport();
        EXPECT_EQ(port.X, DWORD(std::trunc(cl * kWidth)));
        EXPECT_EQ(port.Y, DWORD(std::trunc(ct * kHeight)));
        EXPECT_EQ(port.X + port.Width, DWORD(std::trunc(cr * kWidth)));
        EXPECT_EQ(port.Y + port.Height, DWORD(std::trunc(cb * kHeight)));
    }
}

TEST_F(CameraTest, OrthographicProjectionShowsTheVisiblePartOfTheViewport)
{
    const PerspectiveCase cases[] = {
        {100.0f, 1.3333334f, 1.0f, 1000.0f, {0.0f, 0.0f, 1.0f, 1.0f}},
        {64.0f, 2.0f, 5.0f, 200.0f, {-0.5f, 0.0f, 1.0f, 1.0f}},
        {30.0f, 1.0f, 0.0f, 10.0f, {0.0f, -1.0f, 1.0f, 1.0f}},
    };
    for (const PerspectiveCase& c : cases) {
        qzcCamera* camera = MakeCamera(qzCLASS_CameraOrtho);
        static_cast<qzcCameraOrtho*>(camera)->SetWidth(c.fov);
        camera->SetAspectRatio(c.aspect);
        camera->SetClipNear(c.nearZ);
        camera->SetClipFar(c.farZ);
        camera->SetViewport(c.viewport);
        ASSERT_EQ(SetUp(camera, nullptr), 0);
        const double g = c.fov / 2.0, gy = g / c.aspect;
        const qzsRect& v = c.viewport;
        auto along = [](double clipped, double start, double end) { return (clipped - start) / (end - start); };
        const double left = -g + 2.0 * g * along(std::fmax(v.x0, 0.0), v.x0, v.x1);
        const double right = -g + 2.0 * g * along(std::fmin(v.x1, 1.0), v.x0, v.x1);
        const double top = gy - 2.0 * gy * along(std::fmax(v.y0, 0.0), v.y0, v.y1);
        const double bottom = gy - 2.0 * gy * along(std::fmin(v.y1, 1.0), v.y0, v.y1);
        const glm::mat4 expected =
            glm::orthoLH_ZO(float(left), float(right), float(bottom), float(top), c.nearZ, c.farZ);
        ExpectMatrixNear(DeviceTransform(D3DTS_PROJECTION), expected, 1e-5f);
    }
}

TEST_F(CameraTest, ViewIsTheInverseWorldWithTheThirdColumnNegated)
{
    qzcCamera* camera = MakeCamera();
    // A camera turned 30 degrees about y and 20 about x, placed at (5, -3, 12).
    const glm::mat4 rotation = glm::rotate(glm::rotate(glm::mat4(1.0f), 0.5235988f, glm::vec3(0, 1, 0)), 0.3490659f,
                                           glm::vec3(1, 0, 0));
    qzsMatrix3x4 world = qzMatrix3x4Identity();
    // Rows are the images of the axes (row vectors), i.e. GLM's columns.
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            world.m[r][k] = rotation[r][k];
    world.m[3][0] = 5.0f;
    world.m[3][1] = -3.0f;
    world.m[3][2] = 12.0f;
    world.m[3][3] = 1.0f;
    camera->SetNodeTM(world);
    ASSERT_EQ(SetUp(camera, nullptr), 0);

    glm::mat4 widened = glm::make_mat4(&world.m[0][0]);
    for (int r = 0; r < 3; ++r)
        widened[r][3] = 0.0f;
    widened[3][3] = 1.0f;
    glm::mat4 expected = glm::inverse(widened);
    for (int r = 0; r < 4; ++r)
        expected[r][2] = -expected[r][2];
    ExpectMatrixNear(DeviceTransform(D3DTS_VIEW), expected, 1e-5f);
    // A point ahead of the camera (along -k) is at positive depth.
    const glm::vec4 ahead = glm::vec4(5.0f, -3.0f, 12.0f, 1.0f) - 10.0f * glm::vec4(widened[2][0], widened[2][1],
                                                                                      widened[2][2], 0.0f);
    const glm::vec4 seen = DeviceTransform(D3DTS_VIEW) * ahead;
    EXPECT_NEAR(seen.x, 0.0f, 1e-4f);
    EXPECT_NEAR(seen.y, 0.0f, 1e-4f);
    EXPECT_NEAR(seen.z, 10.0f, 1e-4f);
}

TEST_F(CameraTest, EmptyViewportIsNotDrawnAndNotCleared)
{
    qzcCamera* camera = MakeCamera();
    camera->SetFlags(qzFlags(camera->GetFlags().word() | qzcDxnsCamera::kClearColor));
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    const qzsRect empties[] = {{0.5f, 0.0f, 0.5f, 1.0f}, {1.0f, 0.0f, 2.0f, 1.0f}, {0.0f, -1.0f, 1.0f, 0.0f}};
    for (const qzsRect& empty : empties) {
        camera->SetViewport(empty);
        EXPECT_NE(SetUp(camera, nullptr, 0xFFFF0000u), 0);
    }
    for (uint32_t pixel : ReadBackBuffer())
        ASSERT_EQ(pixel, 0xFF0000FFu);
}

TEST_F(CameraTest, CameraClearsItsViewportByItsFlags)
{
    qzcCamera* camera = MakeCamera();
    camera->SetViewport(qzsRect(0.5f, 0.25f, 1.0f, 0.75f));
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(SetUp(camera, nullptr, 0xFF00FF00u), 0);
    for (uint32_t pixel : ReadBackBuffer())
        ASSERT_EQ(pixel, 0xFF000000u) << "no clear flag: nothing cleared";
    camera->SetFlags(qzFlags(camera->GetFlags().word() | qzcDxnsCamera::kClearColor));
    ASSERT_EQ(SetUp(camera, nullptr, 0xFF00FF00u), 0);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool inside = x >= 32 && y >= 12 && y < 36;
            ASSERT_EQ(pixels[size_t(y) * kWidth + size_t(x)], inside ? 0xFF00FF00u : 0xFF000000u) << x << "," << y;
        }
}

// Viewport (-0.5, 0, 1, 1) on a 64 x 48 target: the camera's view is 96 x 48
// pixels of which the right 64 are shown. With aspect 2 (96 / 48) and a
// field of view of 90 degrees a point at (x, y, -z) lands at pixel
// (16 + 48 x / z, 24 - 48 y / z): a square stays square. Pixel centres are
// at whole coordinates; the squares' edges fall half-way between them.
TEST_F(CameraTest, ViewportLeftOfTheTargetShowsTheRightTwoThirdsUndistorted)
{
    qzcCamera* camera = MakeCamera();
    camera->SetFov(1.5707964f);
    camera->SetAspectRatio(2.0f);
    camera->SetClipNear(1.0f);
    camera->SetClipFar(100.0f);
    camera->SetViewport(qzsRect(-0.5f, 0.0f, 1.0f, 1.0f));
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(SetUp(camera, nullptr), 0);

    struct Vertex {
        float x, y, z;
        D3DCOLOR color;
    };
    // The square x in [h, h + 2.5], y in [h, h + 2.5] at depth 10 with h
    // half a pixel (10 / 96), and one left of the view centre at x in
    // [-7.5, -5]: pixels 16.5-28.5 and -20 to -8 across.
    auto square = [](float x0, float y0, float side, D3DCOLOR color, Vertex* out) {
        const Vertex a{x0, y0, -10.0f, color}, b{x0 + side, y0, -10.0f, color};
        const Vertex c{x0 + side, y0 + side, -10.0f, color}, d{x0, y0 + side, -10.0f, color};
        const Vertex list[6] = {a, b, c, a, c, d};
        std::memcpy(out, list, sizeof(list));
    };
    Vertex vertices[12];
    const float h = 10.0f / 96.0f;
    square(h, h, 2.5f, 0xFFFFFFFFu, vertices);
    square(-7.5f, -5.0f, 2.5f, 0xFFFF0000u, vertices + 6);
    D3DMATRIX identity{};
    identity.m[0][0] = identity.m[1][1] = identity.m[2][2] = identity.m[3][3] = 1.0f;
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device->BeginScene();
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 4, vertices, sizeof(Vertex));
    device->EndScene();

    const std::vector<uint32_t> pixels = ReadBackBuffer();
    // White: columns 17..28, rows 12..23 (y from h to h + 2.5 is rows 23.5
    // up to 11.5). Red: x from -7.5 to -5 is columns -20..-8, off the target.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool white = x >= 17 && x <= 28 && y >= 12 && y <= 23;
            ASSERT_EQ(pixels[size_t(y) * kWidth + size_t(x)], white ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
        }
}

TEST_F(CameraTest, DebugFrameNarrowsTheCullingVolumeButNotTheProjection)
{
    qzcCamera* camera = MakeCamera();
    camera->SetFov(1.5707964f);
    camera->SetAspectRatio(1.0f);
    camera->SetClipNear(1.0f);
    camera->SetClipFar(1000.0f);
    // A sphere 30 degrees right of the view axis: inside a 90-degree view,
    // outside a 45-degree one (its half-angle 22.5 degrees).
    const qzsSphere aside{qzsPoint3f(float(100.0 * std::sin(0.5235988)), 0.0f, float(-100.0 * std::cos(0.5235988))),
                          1.0f};
    qzsFrustum normal{};
    ASSERT_EQ(SetUp(camera, &normal), 0);
    const glm::mat4 projection = DeviceTransform(D3DTS_PROJECTION);
    EXPECT_EQ(normal.isVisible(aside), 1);

    gfx->EnableDebugFrame(1);
    ASSERT_EQ(gfx->IsDebugFrameOn(), 1);
    qzsFrustum debug{};
    ASSERT_EQ(SetUp(camera, &debug), 0);
    EXPECT_EQ(debug.isVisible(aside), 0);
    const qzsSphere ahead{qzsPoint3f(0.0f, 0.0f, -100.0f), 1.0f};
    EXPECT_EQ(debug.isVisible(ahead), 1);
    ExpectMatrixNear(DeviceTransform(D3DTS_PROJECTION), projection, 0.0f);

    // Orthographic: half the width. A sphere at x = 30 in a 100-wide view.
    qzcCamera* ortho = MakeCamera(qzCLASS_CameraOrtho);
    static_cast<qzcCameraOrtho*>(ortho)->SetWidth(100.0f);
    ortho->SetAspectRatio(1.0f);
    const qzsSphere right{qzsPoint3f(30.0f, 0.0f, -100.0f), 1.0f};
    ASSERT_EQ(SetUp(ortho, &debug), 0);
    EXPECT_EQ(debug.isVisible(right), 0);
    gfx->EnableDebugFrame(0);
    ASSERT_EQ(SetUp(ortho, &normal), 0);
    EXPECT_EQ(normal.isVisible(right), 1);
}

TEST_F(CameraTest, SynchronizeCopiesWorldFlagsAndRenderTarget)
{
    qzcCamera* camera = MakeCamera();
    qzsMatrix3x4 world = qzMatrix3x4Identity();
    world.m[0][0] = world.m[1][1] = world.m[2][2] = 1.0f;
    world.m[3][0] = 1.0f;
    world.m[3][1] = 2.0f;
    world.m[3][2] = 3.0f;
    camera->SetNodeTM(world);
    camera->SetFlags(qzFlags(0x15));
    auto* target = New<qzcBaseTexture>(46);
    camera->SetRenderTarget(target);
    camera->Synchronize();
    qzcDxnsCamera* twin = TwinOf(camera);
    EXPECT_EQ(twin->GetFlags(), 0x15u);
    EXPECT_EQ(twin->GetPosition().x, 1.0f);
    EXPECT_EQ(twin->GetPosition().y, 2.0f);
    EXPECT_EQ(twin->GetPosition().z, 3.0f);
    EXPECT_EQ(twin->GetWorld().m[3][3], 1.0f);
    EXPECT_EQ(twin->GetWorld().m[0][3], 0.0f);
    EXPECT_EQ(twin->GetRenderTarget(), target);
    camera->SetRenderTarget(nullptr);
    camera->Synchronize();
    EXPECT_EQ(twin->GetRenderTarget(), nullptr);
}

} // namespace
