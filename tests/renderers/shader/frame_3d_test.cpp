// The shader renderer's frames that draw 3D content: a scene frame ends
// the device scene before its scene draws and begins it again after, draws
// nothing when its bounds start at the screen's right edge, clears only
// inside its rectangle and puts back every value it changed (later frames
// still draw); a scene background turns with the camera but does not move
// with it, and the real scene draws in front of it; an object background
// follows the eye, scaled to the far clip, is never culled nor cut by the
// far plane, and its engine object is never written while it draws.
#include <cmath>

#include "renderers/shader/dxs_camera.h"
#include "renderers/shader/dxs_frame_3d.h"
#include "tests/renderers/shader/scene_fixture.h"
#include "tests/renderers/shader/tracing_device.h"

namespace {

using namespace scene_twin_test;

constexpr uint32_t kFrameSceneClass = 69;
constexpr uint32_t kFrameBackgroundObjectClass = 70;
constexpr uint32_t kFrameBackgroundSceneClass = 83;
constexpr D3DCOLOR kOuter = 0xFF0000FFu;
constexpr D3DCOLOR kInner = 0xFF00FF00u;
constexpr uint32_t kClearing = kEnabled | qzcDxsScene::kClearColor | qzcDxsScene::kClearDepth;

inline bool Near(uint32_t a, uint32_t b, int tolerance = 2)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

class Frame3dTest : public SceneTwinTest {
protected:
    // A scene drawn by one camera over the whole target, clearing colour
    // and depth by the scene's flags, its camera at the origin.
    qzcScene* NewClearingScene(D3DCOLOR background, qzcCamera** camera)
    {
        qzcScene* scene = NewScene(kClearing, background);
        *camera = NewSceneCamera(scene, qzsRect(0.0f, 0.0f, 1.0f, 1.0f), 0, qzsPoint3f(0.0f, 0.0f, 0.0f));
        return scene;
    }
    std::vector<uint32_t> Pixels() { return ReadColorSurface(device, gfx->GetBackBufferSurface()); }
    uint32_t Pixel(const std::vector<uint32_t>& pixels, int x, int y) { return pixels[size_t(y) * kWidth + size_t(x)]; }
};

TEST_F(Frame3dTest, SceneFrameRestartsTheDeviceSceneClearsOnlyItsRectangleAndPutsEverythingBack)
{
    qzcCamera* outerCamera = nullptr;
    qzcScene* outer = NewClearingScene(kOuter, &outerCamera);
    qzcCamera* innerCamera = nullptr;
    qzcScene* inner = NewClearingScene(kInner, &innerCamera);
    auto* frame = New<qzcFrameScene>(kFrameSceneClass);
    frame->SetScene(inner);
    frame->SetBounds(qzsAABB(qzsPoint3f(0.5f, 0.0f, 1.0f), qzsPoint3f(1.0f, 1.0f, 1.0f)));
    outer->AddFrame(frame);
    std::vector<std::string> drawn;
    RecordingFrame* after = NewRecordingFrame(outer, &drawn, "after");
    after->SetBounds(qzsAABB(qzsPoint3f(0.0f, 0.0f, 2.0f), qzsPoint3f(1.0f, 1.0f, 2.0f)));
    ASSERT_EQ(frame->InitGfxRT(1, nullptr), qzOK);

    SyncScene(outer);
    gfx->SetRenderTarget(nullptr);
    TracingDevice trace;
    trace.Install(gfx);
    outer->GetRender()->Render(static_cast<qzcBaseNode*>(outer));
    trace.Remove();
    // Outer camera: its pair opened; the frame ends it, the inner scene
    // draws its own pair, the frame begins the outer one again, which the
    // outer camera then ends.
    std::vector<std::string> pairs;
    for (const std::string& call : trace.calls)
        if (call == "begin" || call == "end")
            pairs.push_back(call);
    const std::vector<std::string> expected = {"begin", "end", "begin", "end", "begin", "end"};
    EXPECT_EQ(pairs, expected);

    std::vector<uint32_t> pixels = Pixels();
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            wrong += Pixel(pixels, x, y) != (x < kWidth / 2 ? kOuter : kInner);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(drawn, std::vector<std::string>{"after"});
    // The inner scene's flags, its camera's flags and viewport as they were.
    EXPECT_EQ(SceneTwin(inner)->GetFlags() & qzcDxsScene::kClearBits,
              qzcDxsScene::kClearColor | qzcDxsScene::kClearDepth);
    auto* innerTwin = qzcDxsScene::CameraTwinOf(innerCamera);
    EXPECT_EQ(innerTwin->GetFlags() & qzcDxsScene::kClearBits, 0u);
    EXPECT_EQ(innerTwin->ViewportForDrawing().x0, 0.0f);
    EXPECT_EQ(innerTwin->ViewportForDrawing().x1, 1.0f);
    EXPECT_EQ(innerCamera->GetViewport().x0, 0.0f);

    // From 0.9 past the right edge: the right tenth (the device viewport
    // from pixel trunc(0.9 x 64) = 57, clamped to the target).
    frame->SetBounds(qzsAABB(qzsPoint3f(0.9f, 0.0f, 1.0f), qzsPoint3f(1.5f, 1.0f, 1.0f)));
    DrawScene(outer);
    pixels = Pixels();
    wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            wrong += Pixel(pixels, x, y) != (x < 57 ? kOuter : kInner);
    EXPECT_EQ(wrong, 0);

    // Starting at the right edge: nothing at all, not even the scene pair.
    frame->SetBounds(qzsAABB(qzsPoint3f(1.0f, 0.0f, 1.0f), qzsPoint3f(1.5f, 1.0f, 1.0f)));
    SyncScene(outer);
    gfx->SetRenderTarget(nullptr);
    TracingDevice edge;
    edge.Install(gfx);
    outer->GetRender()->Render(static_cast<qzcBaseNode*>(outer));
    edge.Remove();
    EXPECT_EQ(std::count(edge.calls.begin(), edge.calls.end(), "begin"), 1);
    for (uint32_t pixel : Pixels())
        ASSERT_EQ(pixel, kOuter);
    EXPECT_EQ(drawn.size(), 3u);
}

TEST_F(Frame3dTest, SceneBackgroundTurnsWithTheCameraButDoesNotMove)
{
    qzcCamera* camera = nullptr;
    qzcScene* scene = NewClearingScene(kOuter, &camera);
    // The background: a red square ten units ahead of the origin, facing it.
    qzcScene* background = NewScene(kEnabled, 0);
    NewSceneObject(background, NewMesh({{8.0f}}), Glowing(1.0f, 0.0f, 0.0f), At(0.0f, 0.0f, -10.0f));
    auto* frame = New<qzcFrameBackgroundScene>(kFrameBackgroundSceneClass);
    frame->SetScene(background);
    frame->SetBounds(qzsAABB(qzsPoint3f(0.0f, 0.0f, 0.0f), qzsPoint3f(1.0f, 1.0f, 0.0f)));
    scene->SetBackground(frame);
    ASSERT_EQ(frame->GetRender()->Class()->id, qzDXS_FRAME_BACKGROUND_SCENE_ID);
    // In the real scene a small green square far behind the background's
    // distance: drawn in front of it all the same.
    NewSceneObject(scene, NewMesh({{5.0f}}), Glowing(0.0f, 1.0f, 0.0f), At(0.0f, 0.0f, -50.0f));

    const int cx = kWidth / 2, cy = kHeight / 2;
    DrawScene(scene);
    std::vector<uint32_t> pixels = Pixels();
    EXPECT_TRUE(Near(Pixel(pixels, cx, cy), 0xFF00FF00u)) << std::hex << Pixel(pixels, cx, cy);
    EXPECT_TRUE(Near(Pixel(pixels, cx - 8, cy), 0xFFFF0000u)) << std::hex << Pixel(pixels, cx - 8, cy);
    // The camera moved far to the side: the background stays ahead, the
    // green square is left behind.
    camera->SetNodeTM(At(300.0f, 40.0f, 0.0f));
    DrawScene(scene);
    pixels = Pixels();
    EXPECT_TRUE(Near(Pixel(pixels, cx - 8, cy), 0xFFFF0000u));
    EXPECT_TRUE(Near(Pixel(pixels, cx, cy), 0xFFFF0000u));
    // Turned half a turn about y: the background is behind the camera.
    qzsMatrix3x4 turned = At(300.0f, 40.0f, 0.0f);
    turned.m[0][0] = -1.0f;
    turned.m[2][2] = -1.0f;
    camera->SetNodeTM(turned);
    DrawScene(scene);
    pixels = Pixels();
    EXPECT_EQ(Pixel(pixels, cx - 8, cy), kOuter);
}

TEST_F(Frame3dTest, ObjectBackgroundFollowsTheEyeScaledToTheFarClipNeverCulledNorWritten)
{
    // A unit cube's corner reaches the far clip.
    EXPECT_NEAR(double(qzcDxsFrameBackgroundObject::ScaleFor(100.0f)) * std::sqrt(3.0), 100.0, 1e-4);

    qzcCamera* camera = nullptr;
    qzcScene* scene = NewClearingScene(0xFF000000u, &camera);
    // The face z = -1 of a unit cube around its origin, magenta.
    auto* sky = New<qzcObject>(sector_scene::kObjectClass);
    sky->SetMesh(NewMesh({{1.0f, qzSTREAM_NORMAL_T2, -1.0f}}));
    sky->GetMaterials().add(Glowing(1.0f, 0.0f, 1.0f));
    sky->EnableVisibility(1);
    auto* frame = New<qzcFrameBackgroundObject>(kFrameBackgroundObjectClass);
    frame->SetObject(sky);
    frame->SetBounds(qzsAABB(qzsPoint3f(0.0f, 0.0f, 0.0f), qzsPoint3f(1.0f, 1.0f, 0.0f)));
    scene->SetBackground(frame);
    ASSERT_EQ(frame->GetRender()->Class()->id, qzDXS_FRAME_BACKGROUND_OBJECT_ID);
    const qzsMatrix3x4 placed = sky->GetXformTM();

    // Wherever the camera is, far from the cube's own place, the face fills
    // the view ahead (at 57.7 of a far clip of 100: not cut by it).
    for (const qzsPoint3f& at : {qzsPoint3f(0.0f, 0.0f, 0.0f), qzsPoint3f(5000.0f, -300.0f, 20.0f),
                                 qzsPoint3f(-1e4f, 0.0f, 1e4f)}) {
        camera->SetNodeTM(At(at.x, at.y, at.z));
        DrawScene(scene);
        const std::vector<uint32_t> pixels = Pixels();
        for (const auto& p : {std::array<int, 2>{kWidth / 2, kHeight / 2}, std::array<int, 2>{1, 1},
                              std::array<int, 2>{kWidth - 2, kHeight - 2}})
            EXPECT_TRUE(Near(Pixel(pixels, p[0], p[1]), 0xFFFF00FFu))
                << at.x << " " << p[0] << "," << p[1] << " " << std::hex << Pixel(pixels, p[0], p[1]);
    }
    // The engine object kept its own transform: only its twin was placed.
    const qzsMatrix3x4 now = sky->GetXformTM();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(now.m[r][c], placed.m[r][c]);
}

} // namespace
