// The scene twin: clears by the scene's and the cameras' flags, every
// camera in its own viewport of the scene's target, foreground frames in
// depth order on each camera, the camera stack while a camera draws,
// sub-scenes after the cameras, and objects seen through cameras whose
// viewports reach outside the target.
#include "tests/renderers/fixed/scene_fixture.h"

namespace {

using namespace scene_test;

constexpr D3DCOLOR kBefore = 0xFF0000FFu;
constexpr D3DCOLOR kBackground = 0xFF00FF00u;
// Drawn (bit 0), writing every colour channel (bits 5-8).
constexpr uint32_t kEnabled = 0x1E1;

TEST_F(SceneTest, EngineScenesGetTheSceneTwin)
{
    qzcScene* scene = NewScene(kEnabled, kBackground);
    ASSERT_NE(scene->GetRender(), nullptr);
    EXPECT_EQ(scene->GetRender()->Class()->id, qzDXNS_SCENE_ID);
    EXPECT_TRUE(qzIsKindOf(scene->GetRender()->Class(), qzDXNS_SECTOR_ID));
}

TEST_F(SceneTest, WithoutSceneClearBitsOnlyTheCamerasClear)
{
    qzcScene* scene = NewScene(kEnabled, kBackground);
    NewCamera(scene, qzsRect(0.0f, 0.0f, 0.5f, 1.0f), qzcDxnsScene::kClearColor);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, kBefore, 1.0f, 0);
    Draw(scene);
    std::vector<uint32_t> pixels = ReadBackBuffer();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(pixels[size_t(y) * kWidth + size_t(x)], x < kWidth / 2 ? kBackground : kBefore) << x << "," << y;

    // The scene's own colour clear covers the whole target.
    scene->SetFlags(qzFlags(kEnabled | qzcDxnsScene::kClearColor));
    scene->GetCamera(0)->SetFlags(qzFlags(0));
    device->Clear(0, nullptr, D3DCLEAR_TARGET, kBefore, 1.0f, 0);
    Draw(scene);
    for (uint32_t pixel : ReadBackBuffer())
        ASSERT_EQ(pixel, kBackground);
}

TEST_F(SceneTest, ColourWriteMaskFollowsFlagBitsFiveToEight)
{
    qzcScene* scene = NewScene(0x1 | 0x20 | 0x80, kBackground);
    NewCamera(scene, qzsRect(0.0f, 0.0f, 1.0f, 1.0f));
    Draw(scene);
    DWORD mask = 0;
    device->GetRenderState(D3DRS_COLORWRITEENABLE, &mask);
    EXPECT_EQ(mask, DWORD(D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_BLUE));
    scene->SetFlags(qzFlags(0x1 | 0x1E0));
    Draw(scene);
    device->GetRenderState(D3DRS_COLORWRITEENABLE, &mask);
    EXPECT_EQ(mask, DWORD(0xF));
}

TEST_F(SceneTest, ForegroundFramesDrawInDepthOrderOnEveryCamera)
{
    qzcScene* scene = NewScene(kEnabled, kBackground);
    qzcCamera* left = NewCamera(scene, qzsRect(0.0f, 0.0f, 0.5f, 1.0f));
    qzcCamera* right = NewCamera(scene, qzsRect(0.5f, 0.0f, 1.0f, 1.0f));
    std::vector<std::string> drawn;
    RecordingFrame* three = NewFrame(scene, &drawn, "3", 3.0f);
    NewFrame(scene, &drawn, "1", 1.0f);
    NewFrame(scene, &drawn, "2", 2.0f);
    Draw(scene);
    EXPECT_EQ(drawn, (std::vector<std::string>{"1", "2", "3", "1", "2", "3"}));
    // Each camera is on top of the stack while its frames draw, and the
    // stack is empty again after the frame.
    EXPECT_EQ(three->cameras, (std::vector<qzcCamera*>{left, right}));
    EXPECT_EQ(gfx->GetCamera(), nullptr);

    // A change of depth is seen at the next synchronisation.
    three->SetBounds(qzsAABB(qzsPoint3f(0.0f, 0.0f, 0.5f), qzsPoint3f(1.0f, 1.0f, 0.5f)));
    drawn.clear();
    scene->RemoveCamera(right);
    Draw(scene);
    EXPECT_EQ(drawn, (std::vector<std::string>{"3", "1", "2"}));
}

TEST_F(SceneTest, CameraWithAnEmptyViewportIsSkipped)
{
    qzcScene* scene = NewScene(kEnabled, kBackground);
    NewCamera(scene, qzsRect(1.0f, 0.0f, 1.5f, 1.0f), qzcDxnsScene::kClearColor);
    std::vector<std::string> drawn;
    NewFrame(scene, &drawn, "frame", 1.0f);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, kBefore, 1.0f, 0);
    Draw(scene);
    EXPECT_TRUE(drawn.empty());
    for (uint32_t pixel : ReadBackBuffer())
        ASSERT_EQ(pixel, kBefore);
    // The scene's target is selected again: the whole back buffer.
    const D3DVIEWPORT9 port = DeviceViewport();
    EXPECT_EQ(port.X, 0u);
    EXPECT_EQ(port.Width, DWORD(kWidth));
    EXPECT_EQ(port.Height, DWORD(kHeight));
}

TEST_F(SceneTest, SubScenesDrawAfterEveryCamera)
{
    qzcScene* scene = NewScene(kEnabled, kBackground);
    NewCamera(scene, qzsRect(0.0f, 0.0f, 1.0f, 1.0f));
    NewCamera(scene, qzsRect(0.0f, 0.0f, 1.0f, 1.0f));
    qzcScene* sub = NewScene(kEnabled, kBackground);
    qzcCamera* subCamera = NewCamera(sub, qzsRect(0.0f, 0.0f, 1.0f, 1.0f));
    ASSERT_GE(scene->AddScene(sub), 0);
    std::vector<std::string> drawn;
    NewFrame(scene, &drawn, "top", 1.0f);
    RecordingFrame* inner = NewFrame(sub, &drawn, "sub", 1.0f);
    Draw(scene);
    EXPECT_EQ(drawn, (std::vector<std::string>{"top", "top", "sub"}));
    EXPECT_EQ(inner->cameras, (std::vector<qzcCamera*>{subCamera}));
}

// Two cameras into the one back buffer, each in its own half: the left
// one above a red quad at the origin, the right one above a green quad
// 1000 further along x. Each camera has a field of view of 90 degrees and
// the aspect of its half (32 / 48), and stands 50 above its quad (20 x 20):
// the quad spans x / z and y / z of +-0.2 (worked out in pixels below).
TEST_F(SceneTest, TwoCamerasDrawIntoTheirOwnViewportsOfOneTarget)
{
    constexpr D3DCOLOR kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kClear = 0xFF000000u;
    qzcScene* scene = NewScene(kEnabled | qzcDxnsScene::kClearColor | qzcDxnsScene::kClearDepth, kClear);
    NewObject(scene, NewQuadMesh(-10, -10, 10, 10), NewUnlitMaterial(1, 0, 0));
    NewObject(scene, NewQuadMesh(990, -10, 1010, 10), NewUnlitMaterial(0, 1, 0));
    const float aspect = 32.0f / 48.0f;
    qzcCamera* left = NewCamera(scene, qzsRect(0.0f, 0.0f, 0.5f, 1.0f));
    qzcCamera* right = NewCamera(scene, qzsRect(0.5f, 0.0f, 1.0f, 1.0f));
    for (qzcCamera* camera : {left, right}) {
        camera->SetFov(1.5707964f);
        camera->SetAspectRatio(aspect);
        camera->SetClipNear(1.0f);
    }
    Place(left, qzsPoint3f(0, 0, 50));
    Place(right, qzsPoint3f(1000, 0, 50));
    Draw(scene);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    // In each half (origin column 0 or 32), with pixel centres on whole
    // coordinates: x / z in [-0.2, 0.2] is columns 16 + 16 * [-0.2, 0.2];
    // y / z in [-0.2, 0.2] is rows 24 - 24 * aspect * [-0.2, 0.2].
    const double x0 = 16.0 - 3.2, x1 = 16.0 + 3.2;
    const double y0 = 24.0 - 24.0 * aspect * 0.2, y1 = 24.0 + 24.0 * aspect * 0.2;
    int judged = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int local = x % 32;
            const bool near = std::fabs(local - x0) < 1.0 || std::fabs(local - x1) < 1.0 ||
                              std::fabs(y - y0) < 1.0 || std::fabs(y - y1) < 1.0;
            if (near)
                continue;
            const bool inside = local > x0 && local < x1 && y > y0 && y < y1;
            const D3DCOLOR expected = inside ? (x < 32 ? kRed : kGreen) : kClear;
            ++judged;
            ASSERT_TRUE(Near(pixels[size_t(y) * kWidth + size_t(x)], expected))
                << x << "," << y << ": " << std::hex << pixels[size_t(y) * kWidth + size_t(x)];
        }
    EXPECT_GT(judged, kWidth * kHeight * 3 / 4);
    // The scene's target is selected again after the cameras.
    const D3DVIEWPORT9 port = DeviceViewport();
    EXPECT_EQ(port.X, 0u);
    EXPECT_EQ(port.Width, DWORD(kWidth));
}

// A camera whose viewport starts half a target left of it: its view is 96 x
// 48 pixels of which the right 64 are shown, undistorted (aspect 2, a
// field of view of 90 degrees). From 10 above, a point (x, y, 0) lands at
// pixel (16 + 4.8 x, 24 - 4.8 y): the square [h, h + 2.5]^2 with h half a
// pixel (10 / 96) covers columns 17-28 and rows 12-23; a square left of
// the view's centre at x in [-7.5, -5] is off the target.
TEST_F(SceneTest, ViewportLeftOfTheTargetShowsTheRightTwoThirdsUndistorted)
{
    constexpr D3DCOLOR kWhite = 0xFFFFFFFFu, kClear = 0xFF000000u;
    qzcScene* scene = NewScene(kEnabled | qzcDxnsScene::kClearColor | qzcDxnsScene::kClearDepth, kClear);
    const float h = 10.0f / 96.0f;
    NewObject(scene, NewQuadMesh(h, h, h + 2.5f, h + 2.5f), NewUnlitMaterial(1, 1, 1));
    NewObject(scene, NewQuadMesh(-7.5f, h, -5.0f, h + 2.5f), NewUnlitMaterial(1, 0, 0));
    qzcCamera* camera = NewCamera(scene, qzsRect(-0.5f, 0.0f, 1.0f, 1.0f));
    camera->SetFov(1.5707964f);
    camera->SetAspectRatio(2.0f);
    camera->SetClipNear(1.0f);
    camera->SetClipFar(100.0f);
    Place(camera, qzsPoint3f(0, 0, 10));
    Draw(scene);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool white = x >= 17 && x <= 28 && y >= 12 && y <= 23;
            ASSERT_TRUE(Near(pixels[size_t(y) * kWidth + size_t(x)], white ? kWhite : kClear))
                << x << "," << y << ": " << std::hex << pixels[size_t(y) * kWidth + size_t(x)];
        }
}

// A scene with a render target draws into it: its clear fills the texture
// (read back as a picture of the texture's size), the back buffer is left
// alone, and the target stays selected after every camera.
TEST_F(SceneTest, SceneDrawsIntoItsRenderTarget)
{
    auto* target = New<qzcTextureRender>(46);
    target->SetWidth(32);
    target->SetHeight(16);
    qzcScene* scene = NewScene(kEnabled | qzcDxnsScene::kClearColor, kBackground);
    scene->SetRenderTarget(target);
    NewCamera(scene, qzsRect(0.0f, 0.0f, 1.0f, 1.0f));
    device->Clear(0, nullptr, D3DCLEAR_TARGET, kBefore, 1.0f, 0);
    Draw(scene);
    EXPECT_EQ(gfx->GetRenderTarget(), target);
    const D3DVIEWPORT9 port = DeviceViewport();
    EXPECT_EQ(port.Width, 32u);
    EXPECT_EQ(port.Height, 16u);
    gfx->SetRenderTarget(nullptr);
    for (uint32_t pixel : ReadBackBuffer())
        ASSERT_EQ(pixel, kBefore);
    qztPtr<qzcBitmap> picture(gfx->ScreenShot(target));
    ASSERT_NE(picture.get(), nullptr);
    ASSERT_EQ(picture->GetWidth(), 32);
    ASSERT_EQ(picture->GetHeight(), 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            const uint8_t* p = picture->GetBits(0) + size_t(y) * size_t(picture->GetPitch(0)) + size_t(x) * 4;
            ASSERT_EQ(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24, kBackground)
                << x << "," << y;
        }
}

} // namespace
