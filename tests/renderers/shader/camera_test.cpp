// Camera twins: what lands in the view-projection and eye registers (world
// points pushed through them by hand), a viewport running off screen
// narrowing the projection, empty viewports changing nothing, clears by
// the camera's flags, and ApplyConstants restoring what Begin loaded.
#include <cmath>

#include "renderers/shader/dxs_camera.h"
#include "renderers/shader/dxs_ids.h"
#include "tests/renderers/shader/shader_fixture.h"

namespace {

// Engine class ids handed to New. The orthographic test checks that 67 really got the twin named
// DxsCameraOrtho before it relies on the numbers.
constexpr uint32_t kCameraClass = 9;
constexpr uint32_t kCameraOrthoClass = 67;

// A point after the division by w: x and y run from -1 to 1 across the viewport, y upwards, and z
// from 0 at the near plane to 1 at the far one.
struct Ndc {
    float x, y, z;
};

// Drives a camera through its twin and reads the outcome back from the device. Registers and
// Project see whatever was last written to c0-c4, so call Begin before asking them about a camera.
class CameraTwinTest : public StartedShaderTest {
protected:
    // The clip planes at 1 and 100 are what the depth checks below rest on. The field of view is
    // not set here; a test that measures x or y has to set it itself.
    qzcCamera* MakeCamera(uint32_t classId, const qzsRect& viewport, float x = 0, float y = 0, float z = 0)
    {
        auto* camera = New<qzcCamera>(classId);
        camera->SetAspectRatio(float(kWidth) / float(kHeight));
        camera->SetClipNear(1.0f);
        camera->SetClipFar(100.0f);
        camera->SetViewport(viewport);
        Place(camera, x, y, z);
        return camera;
    }
    // Row 3 of the matrix holds the translation. The rotation stays identity, so the camera looks
    // along -z and the expected points can be worked out by hand.
    static void Place(qzcCamera* camera, float x, float y, float z)
    {
        qzsMatrix3x4 world;
        world.setIdentity();
        world.m[3][0] = x;
        world.m[3][1] = y;
        world.m[3][2] = z;
        camera->SetNodeTM(world);
    }
    // Accepts classes derived from the camera twin as well, which lets the orthographic camera
    // through. Begin calls through the result directly, so its camera must have such a twin.
    static qzcDxsCamera* TwinOf(qzcCamera* camera)
    {
        qzcRenderable* twin = camera->GetRender();
        return twin && qzIsKindOf(twin->Class(), qzDXS_CAMERA_ID) ? static_cast<qzcDxsCamera*>(twin) : nullptr;
    }
    // Synchronize goes first, so that the twin works from the camera's present settings. The
    // result is the twin's own answer: 0 when the view was loaded, -1 when the viewport is empty.
    long Begin(qzcCamera* camera, D3DCOLOR clear = 0)
    {
        camera->Synchronize();
        gfx->SetRenderTarget(nullptr);
        qzsFrustum frustum;
        return TwinOf(camera)->Begin(camera, clear, &frustum);
    }
    // Five registers of four floats: 0-15 are c0-c3, the view-projection, and 16-18 are the eye in
    // c4. The array starts zeroed, so a failed read gives zeros rather than stray values.
    std::array<float, 20> Registers()
    {
        std::array<float, 20> values{};
        device->GetVertexShaderConstantF(0, values.data(), 5);
        return values;
    }
    // A world point through c0-c3 as the shaders push it: clip_i = (p, 1)
    // · c_i, then divided by w.
    Ndc Project(float x, float y, float z)
    {
        const std::array<float, 20> c = Registers();
        float clip[4];
        for (int i = 0; i < 4; ++i)
            clip[i] = x * c[size_t(i * 4)] + y * c[size_t(i * 4 + 1)] + z * c[size_t(i * 4 + 2)] + c[size_t(i * 4 + 3)];
        // clip[3] comes from c3 and is the w of the point. Under a perspective camera it is 0 for
        // a point in the camera's own plane, so the points pushed through here must lie in front
        // of it.
        return {clip[0] / clip[3], clip[1] / clip[3], clip[2] / clip[3]};
    }
    // Reads one pixel as 0xRRGGBB through a system-memory copy of the back buffer. A failure gives
    // 0, a colour none of the tests expects, so it cannot pass for a good picture.
    uint32_t BackBufferPixel()
    {
        uint32_t pixel = 0;
        IDirect3DSurface9* copy = nullptr;
        if (FAILED(device->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                                       nullptr)))
            return pixel;
        D3DLOCKED_RECT locked{};
        if (SUCCEEDED(device->GetRenderTargetData(gfx->GetBackBufferSurface(), copy)) &&
            SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            // Pitch counts bytes and may exceed the width of a row, hence the division by 4 for
            // 32-bit pixels: with a pitch of 256, row 10 starts at index 640.
            pixel = static_cast<const uint32_t*>(locked.pBits)[size_t(kHeight / 2) * size_t(locked.Pitch) / 4 +
                                                                size_t(kWidth / 4)];
            copy->UnlockRect();
        }
        copy->Release();
        return pixel & 0xFFFFFF;
    }
};

TEST_F(CameraTwinTest, AViewportOffScreenShowsThePicturesVisiblePart)
{
    // The field of view is horizontal and in radians: at distance d the picture reaches d * t to
    // either side and d * t / aspect up and down. With fov 1, t is about 0.546, so at distance 10
    // the right edge is at x = 5.46.
    const float fov = 1.0f, aspect = float(kWidth) / float(kHeight), t = std::tan(fov / 2.0f);
    // One screen wide but shifted left by half a screen, so the picture's centre falls on screen x
    // = 0 and what remains visible is 0 to 0.5.
    qzcCamera* camera = MakeCamera(kCameraClass, qzsRect(-0.5f, 0.0f, 0.5f, 1.0f));
    camera->SetFov(fov);
    ASSERT_EQ(Begin(camera), 0);
    D3DVIEWPORT9 viewport{};
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport.X, 0u);
    EXPECT_EQ(viewport.Width, DWORD(kWidth / 2));
    EXPECT_EQ(viewport.Height, DWORD(kHeight));
    // The camera looks along -z. Straight ahead is the picture's centre,
    // now the left edge of the screen's left half; the picture's right
    // edge is that half's right edge; the height is whole.
    const struct {
        float x, y, z;
        Ndc expected;
    } points[] = {
        {0, 0, -10, {-1, 0, 0}},
        {10 * t, 0, -10, {1, 0, 0}},
        {5 * t, 10 * t / aspect, -10, {0, 1, 0}},
        {0, -20 * t / aspect, -20, {-1, -1, 0}},
    };
    // The third point, 5t at distance 10, is halfway from the picture's centre to its right edge,
    // so it lands in the middle of the visible half, x = 0. The z of the expected values is not
    // compared; depth is checked on its own below.
    for (const auto& point : points) {
        const Ndc ndc = Project(point.x, point.y, point.z);
        EXPECT_NEAR(ndc.x, point.expected.x, 1e-4f) << point.x << " " << point.y << " " << point.z;
        EXPECT_NEAR(ndc.y, point.expected.y, 1e-4f) << point.x << " " << point.y << " " << point.z;
    }
    // Depth 0 at the near plane, 1 at the far one.
    EXPECT_NEAR(Project(0, 0, -1).z, 0.0f, 1e-5f);
    EXPECT_NEAR(Project(0, 0, -100).z, 1.0f, 1e-5f);
}

TEST_F(CameraTwinTest, AnEmptyViewportAnswersMinusOneAndChangesNothing)
{
    // The first rectangle has no width, the second has a size but starts beyond the screen's right
    // edge, so nothing is left of it after clipping.
    const qzsRect empty[] = {qzsRect(0.2f, 0.2f, 0.2f, 0.8f), qzsRect(1.2f, 0.0f, 1.5f, 1.0f)};
    for (const qzsRect& viewport : empty) {
        qzcCamera* camera = MakeCamera(kCameraClass, viewport);
        // Both clears are asked for, so a Begin that cleared before it looked at the viewport
        // would turn the red pixel green.
        camera->SetFlags(qzFlags(qzcDxsCamera::kClearColor | qzcDxsCamera::kClearDepth));
        gfx->SetRenderTarget(nullptr);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000, 1.0f, 0);
        // A sentinel in all twenty floats shows a write to any of the five registers, the eye
        // included.
        const float sentinel[20] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
        device->SetVertexShaderConstantF(0, sentinel, 5);
        EXPECT_EQ(Begin(camera, 0x00FF00), -1);
        EXPECT_EQ(BackBufferPixel(), 0xFF0000u);
        for (float value : Registers())
            EXPECT_EQ(value, 7.0f);
    }
}

TEST_F(CameraTwinTest, TheFlagsSayWhatIsCleared)
{
    // Green means that Begin cleared the colour, red that it kept what was there. The middle row
    // shows that clearing depth alone leaves the picture standing.
    const struct {
        uint32_t flags;
        uint32_t pixel;
    } rows[] = {
        {qzcDxsCamera::kClearColor | qzcDxsCamera::kClearDepth, 0x00FF00},
        {qzcDxsCamera::kClearDepth, 0xFF0000},
        {0, 0xFF0000},
    };
    for (const auto& row : rows) {
        qzcCamera* camera = MakeCamera(kCameraClass, qzsRect(0, 0, 1, 1));
        camera->SetFlags(qzFlags(row.flags));
        gfx->SetRenderTarget(nullptr);
        // Painted red again for each row, or the green left by the first one would spoil the next.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000, 1.0f, 0);
        ASSERT_EQ(Begin(camera, 0x00FF00), 0);
        EXPECT_EQ(BackBufferPixel(), row.pixel) << row.flags;
    }
}

TEST_F(CameraTwinTest, ApplyConstantsRestoresWhatBeginLoaded)
{
    qzcCamera* camera = MakeCamera(kCameraClass, qzsRect(0, 0, 1, 1), 1.0f, 2.0f, 3.0f);
    ASSERT_EQ(Begin(camera), 0);
    const std::array<float, 20> loaded = Registers();
    EXPECT_EQ(loaded[16], 1.0f);
    EXPECT_EQ(loaded[17], 2.0f);
    EXPECT_EQ(loaded[18], 3.0f);
    // Zeros over all five registers, so ApplyConstants has to write the whole block back. The
    // comparison is exact, as the same floats are expected and not newly computed ones.
    const float other[20] = {};
    device->SetVertexShaderConstantF(0, other, 5);
    TwinOf(camera)->ApplyConstants();
    EXPECT_EQ(Registers(), loaded);
    // Moved, the camera loads its new eye the same frame.
    Place(camera, -4.0f, 5.0f, 6.0f);
    // No frame passes between the two calls, so a twin that kept its eye for the length of a frame
    // would still give 1, 2, 3 here.
    ASSERT_EQ(Begin(camera), 0);
    const std::array<float, 20> moved = Registers();
    EXPECT_EQ(moved[16], -4.0f);
    EXPECT_EQ(moved[17], 5.0f);
    EXPECT_EQ(moved[18], 6.0f);
}

// The orthographic camera loads view × projection and this frame's eye,
// as the perspective one does.
TEST_F(CameraTwinTest, TheOrthographicCameraLoadsViewProjectionAndItsEye)
{
    // For this camera SetFov takes the width of the view in world units: 20 puts the side edges 10
    // away from the eye, and the bottom edge 10 / aspect below it.
    const float width = 20.0f, aspect = float(kWidth) / float(kHeight);
    qzcCamera* camera = MakeCamera(kCameraOrthoClass, qzsRect(0, 0, 1, 1), 1.0f, 2.0f, 3.0f);
    camera->SetFov(width);
    ASSERT_STREQ(camera->GetRender()->Class()->name, "DxsCameraOrtho");
    ASSERT_EQ(Begin(camera), 0);
    const std::array<float, 20> c = Registers();
    EXPECT_EQ(c[16], 1.0f);
    EXPECT_EQ(c[17], 2.0f);
    EXPECT_EQ(c[18], 3.0f);
    const struct {
        float x, y, z;
        Ndc expected;
    } points[] = {
        {1, 2, -7, {0, 0, 0}},
        {1 + width / 2, 2, -7, {1, 0, 0}},
        {1, 2 - width / 2 / aspect, -17, {0, -1, 0}},
    };
    // The centre point lies 10 in front of the camera and the bottom one 20, yet the same half
    // height fits: distance does not scale an orthographic picture.
    for (const auto& point : points) {
        const Ndc ndc = Project(point.x, point.y, point.z);
        EXPECT_NEAR(ndc.x, point.expected.x, 1e-4f);
        EXPECT_NEAR(ndc.y, point.expected.y, 1e-4f);
    }
    // The eye is at z = 3 looking along -z, so the near plane is at 2 and the far one at -97.
    EXPECT_NEAR(Project(1, 2, 3 - 1).z, 0.0f, 1e-5f);
    EXPECT_NEAR(Project(1, 2, 3 - 100).z, 1.0f, 1e-5f);
}

} // namespace
