// The scene twin's loop over its cameras, read from the calls it makes on
// the device: the scene's own clear only by its flags, a BeginScene /
// EndScene pair and the camera stack only for a camera that begins, the
// scene's target and full viewport selected again after every camera,
// sub-scenes after all cameras with their own clears; and the pixels
// those calls leave. A Torvalo scene draws all its cameras inside one
// BeginScene / EndScene pair and only applies the full viewport again
// between them, unless a camera drew into a texture of its own.
#include "tests/renderers/shader/scene_fixture.h"
#include "tests/renderers/shader/tracing_device.h"

namespace {

// A camera class of the game's own, unknown to the renderer.
class ForeignCamera : public qzcCamera {
    QZ_CLASS(ForeignCamera)
public:
    static constexpr uint32_t kId = 0xFF000931u;

protected:
    ForeignCamera() = default;
};

} // namespace

QZ_DEFINE_CLASS(ForeignCamera, ForeignCamera, ForeignCamera::kId, {9})

namespace {

using namespace scene_twin_test;

constexpr D3DCOLOR kBefore = 0xFF0000FFu;
constexpr D3DCOLOR kGreen = 0xFF00FF00u;
constexpr D3DCOLOR kRed = 0xFFFF0000u;
constexpr uint32_t kRenderTextureClass = 46;

const qzsRect kWhole(0.0f, 0.0f, 1.0f, 1.0f);

class SceneLoopTest : public SceneTwinTest {
protected:
    // The scene drawn with the device's calls written down.
    std::vector<std::string> Trace(qzcScene* scene)
    {
        SyncScene(scene);
        gfx->SetRenderTarget(nullptr);
        TracingDevice trace;
        trace.Install(gfx);
        scene->GetRender()->Render(static_cast<qzcBaseNode*>(scene));
        trace.Remove();
        return trace.calls;
    }
    static std::string Viewport(int x, int y, int w, int h)
    {
        return "viewport " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
               std::to_string(h);
    }
    static std::string Clear(DWORD flags, D3DCOLOR colour)
    {
        char line[64];
        std::snprintf(line, sizeof line, "clear %x %08x", unsigned(flags), unsigned(colour));
        return line;
    }
    std::vector<uint32_t> Pixels() { return ReadColorSurface(device, gfx->GetBackBufferSurface()); }
    const std::string full = Viewport(0, 0, kWidth, kHeight);
};

TEST_F(SceneLoopTest, EngineScenesGetTheSceneTwin)
{
    qzcScene* scene = NewScene(kEnabled, kGreen);
    SyncScene(scene);
    ASSERT_NE(scene->GetRender(), nullptr);
    EXPECT_EQ(scene->GetRender()->Class()->id, qzDXS_SCENE_ID);
    EXPECT_STREQ(scene->GetRender()->Class()->name, "DxsScene");
    EXPECT_TRUE(qzIsKindOf(scene->GetRender()->Class(), qzDXS_SECTOR_ID));
}

TEST_F(SceneLoopTest, FlagsZeroClearNothingAndLeaveThePreviousPixels)
{
    qzcScene* scene = NewScene(kEnabled, kGreen);
    NewSceneCamera(scene, kWhole, 0);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, kBefore, 1.0f, 0);
    const std::vector<std::string> calls = Trace(scene);
    // Target and viewport; the camera's viewport and its scene pair; the
    // target again.
    const std::vector<std::string> expected = {"target back", full, full, "begin", "end", "target back", full};
    EXPECT_EQ(calls, expected);
    for (uint32_t pixel : Pixels())
        ASSERT_EQ(pixel, kBefore);
}

TEST_F(SceneLoopTest, TheScenesClearBitsClearTheWholeTargetWithTheBackgroundColour)
{
    const struct {
        uint32_t flags;
        DWORD clear;
    } cases[] = {
        {qzcDxsScene::kClearColor, D3DCLEAR_TARGET},
        {qzcDxsScene::kClearDepth, D3DCLEAR_ZBUFFER},
        {qzcDxsScene::kClearStencil, D3DCLEAR_STENCIL},
        {qzcDxsScene::kClearBits, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL},
    };
    for (const auto& c : cases) {
        qzcScene* scene = NewScene(kEnabled | c.flags, kGreen);
        NewSceneCamera(scene, qzsRect(0.0f, 0.0f, 0.5f, 1.0f), 0);
        const std::vector<std::string> calls = Trace(scene);
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls[2], Clear(c.clear, kGreen)) << c.flags;
    }
    // The colour clear covers the target, not the camera's half.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, kBefore, 1.0f, 0);
    qzcScene* scene = NewScene(kEnabled | qzcDxsScene::kClearColor, kGreen);
    NewSceneCamera(scene, qzsRect(0.0f, 0.0f, 0.5f, 1.0f), 0);
    DrawScene(scene);
    for (uint32_t pixel : Pixels())
        ASSERT_EQ(pixel, kGreen);
}

TEST_F(SceneLoopTest, ACameraWhoseBeginFailsGetsNoScenePairAndIsNotPushed)
{
    std::vector<std::string> drawn;
    qzcScene* scene = NewScene(kEnabled, kGreen);
    qzcCamera* empty = NewSceneCamera(scene, qzsRect(0.5f, 0.0f, 0.5f, 1.0f), qzcDxsCamera::kClearColor);
    qzcCamera* whole = NewSceneCamera(scene, kWhole, 0);
    RecordingFrame* frame = NewRecordingFrame(scene, &drawn, "hud");
    const std::vector<std::string> calls = Trace(scene);
    // The empty viewport is refused before the device is asked anything.
    const std::vector<std::string> expected = {"target back", full, "target back", full,
                                               full,          "begin", "end", "target back", full};
    EXPECT_EQ(calls, expected);
    ASSERT_EQ(frame->cameras.size(), 1u);
    EXPECT_EQ(frame->cameras[0], whole);
    EXPECT_NE(frame->cameras[0], empty);
    EXPECT_EQ(gfx->GetCamera(), nullptr);
}

TEST_F(SceneLoopTest, ACameraWithoutThisRenderersTwinIsSkipped)
{
    std::vector<std::string> drawn;
    qzcScene* scene = NewScene(kEnabled, kGreen);
    qzcCamera* opened = NewSceneCamera(scene, kWhole, 0);
    RecordingFrame* frame = NewRecordingFrame(scene, &drawn, "hud");
    // A camera of a kind this renderer makes no camera twin for.
    ASSERT_EQ(qzRegisterUserClass(ForeignCamera::StaticClass()), qzOK);
    auto* other = New<qzcCamera>(ForeignCamera::kId);
    ASSERT_NE(other, nullptr);
    other->SetFlags(qzFlags(qzcDxsCamera::kClearColor | 0x1u));
    scene->AddCamera(other);
    ASSERT_EQ(qzcDxsScene::CameraTwinOf(other), nullptr);
    const std::vector<std::string> calls = Trace(scene);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "begin"), 1);
    ASSERT_EQ(frame->cameras.size(), 1u);
    EXPECT_EQ(frame->cameras[0], opened);
    qzUnregisterUserClass(ForeignCamera::StaticClass());
    // The registry's list goes with its last class, as at the engine's end.
    if (qzGetCore().userClasses.size() == 0)
        qzGetCore().userClasses.free();
}

// An ordinary scene gives each camera its own scene pair and selects its
// target again after each; a Torvalo scene draws both cameras inside one
// pair and only applies the full viewport again between them.
TEST_F(SceneLoopTest, TwoCamerasShareTheTargetAndTheSecondStartsWithTheFullViewport)
{
    const std::string clear = Clear(D3DCLEAR_TARGET, kGreen);
    const std::string left = Viewport(0, 0, kWidth / 2, kHeight);
    const std::string right = Viewport(kWidth / 4, kHeight / 2, kWidth * 3 / 4, kHeight / 2);
    const struct {
        uint32_t sceneClass;
        std::vector<std::string> calls;
    } cases[] = {
        {kSceneClass,
         {"target back", full, left, clear, "begin", "end", "target back", full, right, clear, "begin", "end",
          "target back", full}},
        {kTorvaloSceneClass, {"target back", full, "begin", left, clear, full, right, clear, full, "end"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> drawn;
        qzcScene* scene = NewScene(kEnabled, kGreen, c.sceneClass);
        qzcCamera* first = NewSceneCamera(scene, qzsRect(0.0f, 0.0f, 0.5f, 1.0f), qzcDxsCamera::kClearColor);
        qzcCamera* second = NewSceneCamera(scene, qzsRect(0.25f, 0.5f, 1.0f, 1.0f), qzcDxsCamera::kClearColor);
        RecordingFrame* frame = NewRecordingFrame(scene, &drawn, "hud");
        device->Clear(0, nullptr, D3DCLEAR_TARGET, kBefore, 1.0f, 0);
        EXPECT_EQ(Trace(scene), c.calls) << c.sceneClass;
        ASSERT_EQ(frame->cameras.size(), 2u);
        EXPECT_EQ(frame->cameras[0], first);
        EXPECT_EQ(frame->cameras[1], second);
        // Each camera cleared its own viewport of the one target.
        const std::vector<uint32_t> pixels = Pixels();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const bool inside = x < kWidth / 2 || (x >= kWidth / 4 && y >= kHeight / 2);
                ASSERT_EQ(pixels[size_t(y) * kWidth + size_t(x)], inside ? kGreen : kBefore)
                    << c.sceneClass << ": " << x << "," << y;
            }
    }
}

TEST_F(SceneLoopTest, SubScenesDrawAfterAllCamerasWithTheirOwnClears)
{
    std::vector<std::string> drawn;
    qzcScene* scene = NewScene(kEnabled, kGreen);
    NewSceneCamera(scene, qzsRect(0.0f, 0.0f, 0.5f, 1.0f), qzcDxsCamera::kClearColor);
    NewSceneCamera(scene, qzsRect(0.5f, 0.0f, 1.0f, 1.0f), qzcDxsCamera::kClearColor);
    NewRecordingFrame(scene, &drawn, "outer");
    qzcScene* sub = NewScene(kEnabled | qzcDxsScene::kClearColor | qzcDxsScene::kClearDepth, kRed);
    qzcCamera* subCamera = NewSceneCamera(sub, qzsRect(0.0f, 0.0f, 0.25f, 1.0f), 0);
    RecordingFrame* inner = NewRecordingFrame(sub, &drawn, "inner");
    scene->AddScene(sub);
    const std::vector<std::string> calls = Trace(scene);
    // The outer scene's two pairs, then the sub-scene: its target, its own
    // clear of the whole target in its colour, its one camera.
    const std::vector<std::string> tail = {"target back",
                                           full,
                                           Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kRed),
                                           Viewport(0, 0, kWidth / 4, kHeight),
                                           "begin",
                                           "end",
                                           "target back",
                                           full};
    ASSERT_GE(calls.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(calls.end() - std::ptrdiff_t(tail.size()), calls.end()), tail);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "begin"), 3);
    const std::vector<std::string> order = {"outer", "outer", "inner"};
    EXPECT_EQ(drawn, order);
    ASSERT_EQ(inner->cameras.size(), 1u);
    EXPECT_EQ(inner->cameras[0], subCamera);
    for (uint32_t pixel : Pixels())
        ASSERT_EQ(pixel, kRed);
}

// A camera drawing into a texture of its own: the scene's target is
// selected again after it, so the next camera draws into the back buffer
// (not into that texture), still inside the one pair.
TEST_F(SceneLoopTest, TorvaloSceneSelectsItsTargetAgainAfterACameraWithATargetOfItsOwn)
{
    auto* texture = New<qzcTextureRender>(kRenderTextureClass);
    texture->SetWidth(kWidth);
    texture->SetHeight(kHeight);
    ASSERT_EQ(texture->InitGfxRT(0, nullptr), qzOK);
    qzcScene* scene = NewScene(kEnabled, kGreen, kTorvaloSceneClass);
    qzcCamera* into = NewSceneCamera(scene, kWhole, qzcDxsCamera::kClearColor);
    into->SetRenderTarget(texture);
    NewSceneCamera(scene, qzsRect(0.0f, 0.0f, 0.5f, 1.0f), qzcDxsCamera::kClearColor);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, kBefore, 1.0f, 0);
    const std::vector<std::string> calls = Trace(scene);
    const std::string clear = Clear(D3DCLEAR_TARGET, kGreen);
    // Selecting a target resets the viewport to the whole target, then the
    // camera sets its own (the texture is the back buffer's size).
    const std::vector<std::string> expected = {
        "target back", full, "begin", "target other", full, full, clear, "target back", full,
        Viewport(0, 0, kWidth / 2, kHeight), clear, full, "end"};
    EXPECT_EQ(calls, expected);
    const std::vector<uint32_t> pixels = Pixels();
    EXPECT_EQ(pixels[size_t(kHeight / 2) * kWidth + 4], kGreen);
    EXPECT_EQ(pixels[size_t(kHeight / 2) * kWidth + kWidth - 4], kBefore);
}

} // namespace
