// The fixed-function frames that draw 3D content: a scene frame ends and
// restarts the device scene around its own drawing, clears only inside its
// rectangle and puts back every value it changed (later frames still draw);
// a scene background turns with the camera but does not move with it, and
// the real scene draws in front of it; an object background follows the
// eye, scaled to the far clip, is never culled, and only its twin is
// placed (the engine object is never written while it draws).
#include <cmath>

#include "renderers/fixed/dxns_camera.h"
#include "renderers/fixed/dxns_frame_3d.h"
#include "tests/renderers/fixed/scene_fixture.h"

namespace {

using namespace scene_test;

constexpr D3DCOLOR kOuter = 0xFF0000FFu;
constexpr D3DCOLOR kInner = 0xFF00FF00u;
// Drawn (bit 0), writing every colour channel (bits 5-8).
constexpr uint32_t kEnabled = 0x1E1;

class Frame3dTest : public SceneTest {
protected:
    // A scene drawn by one camera over the whole target, clearing colour
    // and depth (by the scene's flags), its camera at the origin.
    qzcScene* NewClearingScene(D3DCOLOR background, qzcCamera** camera)
    {
        qzcScene* scene = NewScene(kEnabled | qzcDxnsScene::kClearColor | qzcDxnsScene::kClearDepth, background);
        *camera = NewCamera(scene, qzsRect(0.0f, 0.0f, 1.0f, 1.0f));
        (*camera)->SetClipNear(1.0f);
        (*camera)->SetClipFar(100.0f);
        Place(*camera, qzsPoint3f(0.0f, 0.0f, 0.0f));
        return scene;
    }
    // The camera at the origin turned half a turn about y (looking along +z).
    static void TurnAround(qzcCamera* camera, const qzsPoint3f& origin)
    {
        qzsMatrix3x4 world = qzMatrix3x4Identity();
        world.m[0][0] = -1.0f;
        world.m[2][2] = -1.0f;
        world.m[3][0] = origin.x;
        world.m[3][1] = origin.y;
        world.m[3][2] = origin.z;
        camera->SetNodeTM(world);
    }
};

TEST_F(Frame3dTest, SceneFrameRestartsTheSceneClearsOnlyItsRectangleAndLaterFramesStillDraw)
{
    qzcCamera* outerCamera = nullptr;
    qzcScene* outer = NewClearingScene(kOuter, &outerCamera);
    qzcCamera* innerCamera = nullptr;
    qzcScene* inner = NewClearingScene(kInner, &innerCamera);
    // The scene frame first, then a frame that notes whether it draws
    // inside a device scene.
    auto* frame = New<qzcFrameScene>(qzCLASS_FrameScene);
    frame->SetScene(inner);
    frame->SetBounds(qzsAABB(qzsPoint3f(0.5f, 0.0f, 1.0f), qzsPoint3f(1.0f, 1.0f, 1.0f)));
    ASSERT_NE(frame->GetRender(), nullptr);
    EXPECT_EQ(frame->GetRender()->Class()->id, 0x2000030u);
    outer->AddFrame(frame);
    std::vector<std::string> drawn;
    RecordingFrame* after = NewFrame(outer, &drawn, "after", 2.0f);
    ASSERT_EQ(frame->InitGfxRT(1, nullptr), qzOK);
    Draw(outer);

    const std::vector<uint32_t> pixels = ReadBackBuffer();
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            wrong += pixels[size_t(y) * kWidth + size_t(x)] != (x < kWidth / 2 ? kOuter : kInner);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(drawn, std::vector<std::string>{"after"});
    EXPECT_EQ(after->inScene, std::vector<bool>{true});
    // The inner scene's flags and its camera as they were.
    auto* innerTwin = static_cast<qzcDxnsScene*>(inner->GetRender());
    EXPECT_EQ(innerTwin->GetFlags() & 0x1C, qzcDxnsScene::kClearColor | qzcDxnsScene::kClearDepth);
    EXPECT_EQ(static_cast<qzcDxnsCamera*>(innerCamera->GetRender())->GetFlags() & 0x1C, 0u);
    EXPECT_EQ(innerCamera->GetViewport().x0, 0.0f);
    EXPECT_EQ(innerCamera->GetViewport().x1, 1.0f);

    // Reaching past the right edge from 0.9: the right tenth (the device
    // viewport from pixel 57 = trunc(0.9 x 64), clamped to the target).
    frame->SetBounds(qzsAABB(qzsPoint3f(0.9f, 0.0f, 1.0f), qzsPoint3f(1.5f, 1.0f, 1.0f)));
    Draw(outer);
    const std::vector<uint32_t> tenth = ReadBackBuffer();
    wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            wrong += tenth[size_t(y) * kWidth + size_t(x)] != (x < 57 ? kOuter : kInner);
    EXPECT_EQ(wrong, 0);

    // A frame starting at the right edge draws nothing.
    frame->SetBounds(qzsAABB(qzsPoint3f(1.0f, 0.0f, 1.0f), qzsPoint3f(1.5f, 1.0f, 1.0f)));
    Draw(outer);
    for (uint32_t pixel : ReadBackBuffer())
        ASSERT_EQ(pixel, kOuter);
    EXPECT_EQ(drawn.size(), 3u);
}

TEST_F(Frame3dTest, SceneBackgroundTurnsWithTheCameraButDoesNotMove)
{
    qzcCamera* camera = nullptr;
    qzcScene* scene = NewClearingScene(kOuter, &camera);
    // The background: a red quad ten units ahead of the origin, facing it.
    qzcScene* background = NewScene(kEnabled, 0);
    NewObject(background, NewQuadMesh(-8.0f, -8.0f, 8.0f, 8.0f, -10.0f), NewUnlitMaterial(1.0f, 0.0f, 0.0f));
    auto* frame = New<qzcFrameBackgroundScene>(qzCLASS_FrameBackgroundScene);
    frame->SetScene(background);
    frame->SetBounds(qzsAABB(qzsPoint3f(0.0f, 0.0f, 0.0f), qzsPoint3f(1.0f, 1.0f, 0.0f)));
    scene->SetBackground(frame);
    // In the real scene a small green quad far behind the background's
    // distance: drawn in front of it all the same.
    NewObject(scene, NewQuadMesh(-5.0f, -5.0f, 5.0f, 5.0f, -50.0f), NewUnlitMaterial(0.0f, 1.0f, 0.0f));

    const int cx = kWidth / 2, cy = kHeight / 2;
    Place(camera, qzsPoint3f(0.0f, 0.0f, 0.0f));
    Draw(scene);
    std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_TRUE(Near(pixels[size_t(cy) * kWidth + size_t(cx)], 0xFF00FF00u));
    EXPECT_TRUE(Near(pixels[size_t(cy) * kWidth + size_t(cx - 8)], 0xFFFF0000u));
    // The camera moved far to the side: the background stays ahead.
    Place(camera, qzsPoint3f(300.0f, 40.0f, 0.0f));
    Draw(scene);
    pixels = ReadBackBuffer();
    EXPECT_TRUE(Near(pixels[size_t(cy) * kWidth + size_t(cx - 8)], 0xFFFF0000u));
    EXPECT_TRUE(Near(pixels[size_t(cy) * kWidth + size_t(cx)], 0xFFFF0000u));  // the green quad is left behind
    // Turned half a turn: the background is behind the camera.
    TurnAround(camera, qzsPoint3f(300.0f, 40.0f, 0.0f));
    Draw(scene);
    pixels = ReadBackBuffer();
    EXPECT_TRUE(Near(pixels[size_t(cy) * kWidth + size_t(cx - 8)], kOuter));
}

TEST_F(Frame3dTest, ObjectBackgroundFollowsTheEyeScaledToTheFarClipAndIsNeverCulled)
{
    // A unit cube's corner reaches the far clip.
    EXPECT_NEAR(double(qzcDxnsFrameBackgroundObject::ScaleFor(100.0f)) * std::sqrt(3.0), 100.0, 1e-4);

    qzcCamera* camera = nullptr;
    qzcScene* scene = NewClearingScene(kOuter, &camera);
    // The face z = -1 of a unit cube around its origin, magenta.
    auto* sky = New<qzcObject>(qzCLASS_Object);
    sky->SetMesh(NewQuadMesh(-1.0f, -1.0f, 1.0f, 1.0f, -1.0f));
    sky->GetMaterials().add(NewUnlitMaterial(1.0f, 0.0f, 1.0f));
    sky->EnableVisibility(1);
    auto* frame = New<qzcFrameBackgroundObject>(qzCLASS_FrameBackgroundObject);
    frame->SetObject(sky);
    frame->SetBounds(qzsAABB(qzsPoint3f(0.0f, 0.0f, 0.0f), qzsPoint3f(1.0f, 1.0f, 0.0f)));
    scene->SetBackground(frame);
    scene->SetBackgroundColor(qzsColor8(uint32_t(0xFF000000u)));
    ASSERT_EQ(frame->GetRender()->Class()->id, 0x200002Eu);
    const qzsMatrix3x4 placed = sky->GetXformTM();
    // Far away from the cube's own place, the face still fills the middle
    // (at distance 57.7 of a far clip of 100: not cut by the far plane).
    Place(camera, qzsPoint3f(5000.0f, -300.0f, 20.0f));
    Draw(scene);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_TRUE(Near(pixels[size_t(kHeight / 2) * kWidth + size_t(kWidth / 2)], 0xFFFF00FFu));
    EXPECT_TRUE(Near(pixels[size_t(kHeight / 4) * kWidth + size_t(kWidth / 4)], 0xFFFF00FFu));
    // Only the twin was placed: the engine object kept its transform.
    const qzsMatrix3x4 now = sky->GetXformTM();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(now.m[r][c], placed.m[r][c]);
}

} // namespace
