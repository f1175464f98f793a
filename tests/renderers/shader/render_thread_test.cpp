// The shader renderer's twins with the render thread on: frames handed
// over through the device (the engine thread synchronises, the render
// thread draws) while, between frames, the engine thread adds (opening
// them through the device's opening lock), moves and removes objects and
// lights of the scene, as a running level does, and switches lights'
// visibility, shadows, colours and ranges while a frame is drawn. Each
// frame's statistics count the objects the scene held at its hand-over.
// The 3D frames too: a sky object, a scene frame and a background scene
// drawn there while the engine thread moves their cameras and objects.
// Run under ThreadSanitizer by tools/run-tests --sanitize.
#include <cmath>
#include <deque>

#include "renderers/shader/dxs_scene.h"
#include "tests/renderers/shader/scene_fixture.h"

namespace {

using namespace scene_twin_test;

constexpr int kFrames = 40;
constexpr uint32_t kFrameSceneClass = 69;
constexpr uint32_t kFrameBackgroundObjectClass = 70;
constexpr uint32_t kFrameBackgroundSceneClass = 83;

class ShaderRenderThreadTest : public SceneTwinTest {
protected:
    void SetUp() override
    {
        startFlags = qzGFX_MULTITHREADED;
        SceneTwinTest::SetUp();
    }
    // Where the k-th object stands: all of them well inside the camera's
    // view.
    static qzsMatrix3x4 Spot(int k) { return At(float(k % 7) - 3.0f, float(k % 5) - 2.0f, 0.0f); }
    // Made below the scene and opened as the engine thread opens renderer
    // data while a frame may be drawn: through the device's opening lock.
    qzcObject* AddObject(qzcScene* scene, qzcMeshStream* mesh, qzcMaterial* material, int k)
    {
        qzcObject* object = NewSceneObject(scene, mesh, material, Spot(k));
        EXPECT_EQ(gfx->Open(object, 0, nullptr), qzOK);
        return object;
    }
    qzcLight* AddLight(qzcScene* scene, uint32_t kind, qzsPoint3f at)
    {
        auto* light = New<qzcLight>(kind);
        light->SetXformTM(At(at.x, at.y, at.z));  // shining down -z
        light->EnableVisibility(1);
        light->SetColor(qzsColor32(0.9f, 0.7f, 0.5f));
        light->Link(scene);
        EXPECT_EQ(gfx->Open(light, 0, nullptr), qzOK);
        return light;
    }
};

TEST_F(ShaderRenderThreadTest, ObjectsAndLightsChangeBetweenFramesDrawnOnTheRenderThread)
{
    ASSERT_EQ(gfx->IsThreaded(), 1);
    qzcScene* scene = NewScene(kEnabled | qzcDxsScene::kClearColor | qzcDxsScene::kClearDepth, 0xFF000000u);
    scene->SetAmbient(qzsColor32(0.5f, 0.5f, 0.5f));
    NewSceneCamera(scene, qzsRect(0.0f, 0.0f, 1.0f, 1.0f), 0, qzsPoint3f(0.0f, 0.0f, 40.0f));
    qzcMaterial* lit = NewMaterial();
    lit->SetDiffuse(qzsColor32(0.6f, 0.8f, 0.4f, 1.0f));
    qzcMaterial* glow = Glowing(0.3f, 0.6f, 0.9f);
    qzcMeshStream* mesh = NewMesh({{1.0f}});
    std::deque<qzcObject*> objects;
    std::deque<qzcLight*> lights;
    objects.push_back(NewSceneObject(scene, mesh, lit, Spot(0)));
    ASSERT_EQ(gfx->Open(scene, 1, nullptr), qzOK);
    lights.push_back(AddLight(scene, sector_scene::kOmni, qzsPoint3f(0.0f, 0.0f, 5.0f)));

    qzsGfxStat stat{};
    std::vector<uint32_t> held;  // objects the scene held at each hand-over
    for (int frame = 0; frame < kFrames; ++frame) {
        // Added: an object each frame, a light every third.
        objects.push_back(AddObject(scene, mesh, frame % 2 ? lit : glow, frame + 1));
        if (frame % 3 == 0)
            lights.push_back(AddLight(scene, frame % 2 ? sector_scene::kSpot : sector_scene::kOmni,
                                      qzsPoint3f(float(frame % 4), 1.0f, 6.0f)));
        // Moved: the oldest object and light.
        objects.front()->SetXformTM(At(std::sin(float(frame)), std::cos(float(frame)), 0.0f));
        lights.front()->SetXformTM(At(0.0f, float(frame % 3), 5.0f + float(frame % 2)));
        // Removed: an object every other frame, a light every fifth.
        if (frame % 2 == 1 && objects.size() > 1) {
            objects[1]->Unlink();
            objects.erase(objects.begin() + 1);
        }
        if (frame % 5 == 4 && lights.size() > 1) {
            lights[1]->Unlink();
            lights.erase(lights.begin() + 1);
        }
        scene->Update(1);
        ASSERT_EQ(gfx->Render(scene, &stat), qzOK);
        // Switched while the frame just handed over is drawn, as a script
        // switches them: the newest light's visibility and shadows, the
        // colours of the newest and the oldest, the oldest's (an omni
        // light's) range and near clip.
        lights.back()->EnableVisibility(frame % 4 != 1);
        lights.back()->EnableCastShadows(frame % 3 == 0);
        lights.back()->SetColor(qzsColor32(0.2f * float(frame % 5), 0.5f, 0.7f));
        lights.front()->SetColor(qzsColor32(0.9f, 0.1f * float(frame % 7), 0.5f));
        auto* oldest = static_cast<qzcLightOmni*>(lights.front());
        oldest->EnableAttenuation(1);
        oldest->SetAttenuation(qzsRange(1.0f, 20.0f + float(frame % 4)));
        oldest->SetClipNear(0.5f + 0.1f * float(frame % 3));
        held.push_back(uint32_t(objects.size()));
        // The previous frame's record: every object it held was drawn.
        if (frame > 0) {
            EXPECT_EQ(stat.objects, held[size_t(frame) - 1]) << frame;
        }
    }
    ASSERT_EQ(gfx->Render(scene, &stat), qzOK);
    EXPECT_EQ(stat.objects, held.back());
    gfx->WaitWhileRendering();
    gfx->Close(scene, 1, nullptr);
}

// A shadow-casting omni light over a receiving floor and casters moving
// between frames: every frame drawn on the render thread renders the light's cube and its receivers (the
// statistics count one shadowed light a frame), the casters' twins read
// while the engine thread moves them for the next frame.
TEST_F(ShaderRenderThreadTest, ShadowMapsDrawnOnTheRenderThreadWhileCastersMove)
{
    ASSERT_EQ(gfx->IsThreaded(), 1);
    qzcScene* scene = NewScene(kEnabled | qzcDxsScene::kClearColor | qzcDxsScene::kClearDepth, 0xFF000000u);
    NewSceneCamera(scene, qzsRect(0.0f, 0.0f, 1.0f, 1.0f), 0, qzsPoint3f(0.0f, 0.0f, 40.0f));
    qzcMaterial* lit = NewMaterial();
    qzcObject* floor = NewSceneObject(scene, NewMesh({{20.0f}}), lit, At(0.0f, 0.0f, 0.0f));
    floor->SetFlags(qzFlags(0x1u | qzNODE_RECEIVE_SHADOWS));
    std::vector<qzcObject*> casters;
    for (int k = 0; k < 4; ++k) {
        casters.push_back(NewSceneObject(scene, NewMesh({{1.0f}}), lit, Spot(k)));
        casters.back()->SetFlags(qzFlags(0x1u | qzNODE_CAST_SHADOWS | qzNODE_RECEIVE_SHADOWS));
    }
    auto* light = New<qzcLightOmni>(sector_scene::kOmni);
    light->SetXformTM(At(0.0f, 0.0f, 12.0f));
    light->EnableVisibility(1);
    light->EnableCastShadows(1);
    light->SetClipNear(0.5f);
    light->SetColor(qzsColor32(0.9f, 0.7f, 0.5f));
    light->Link(scene);
    ASSERT_EQ(gfx->Open(scene, 1, nullptr), qzOK);

    qzsGfxStat stat{};
    for (int frame = 0; frame < kFrames; ++frame) {
        for (size_t k = 0; k < casters.size(); ++k)
            casters[k]->SetXformTM(At(std::sin(float(frame + int(k))) * 4.0f, std::cos(float(frame)) * 4.0f, 4.0f));
        scene->Update(1);
        ASSERT_EQ(gfx->Render(scene, &stat), qzOK);
        if (frame > 0) {
            EXPECT_EQ(stat.unused, 1u) << frame;
        }
    }
    // The casting light asked for the maps at its first hand-over.
    EXPECT_EQ(gfx->HasShadowMaps(), 1);
    gfx->WaitWhileRendering();
    gfx->Close(scene, 1, nullptr);
}

// The main scene: a magenta sky (the face z = -1 of a unit cube, drawn
// around the eye) and a green square 20 ahead of the camera; in its right
// quarter a scene frame whose scene shows only its background scene's red
// wall. The engine thread moves both cameras, the square with its camera
// and the wall a little between frames; the last picture shows each.
TEST_F(ShaderRenderThreadTest, SkyObjectSceneFrameAndBackgroundSceneDrawnOnTheRenderThread)
{
    ASSERT_EQ(gfx->IsThreaded(), 1);
    const uint32_t clearing = kEnabled | qzcDxsScene::kClearColor | qzcDxsScene::kClearDepth;
    const qzsRect whole(0.0f, 0.0f, 1.0f, 1.0f);
    qzcScene* scene = NewScene(clearing, 0xFF000000u);
    qzcCamera* camera = NewSceneCamera(scene, whole, 0, qzsPoint3f(0.0f, 0.0f, 0.0f));
    auto* sky = New<qzcObject>(sector_scene::kObjectClass);
    sky->SetMesh(NewMesh({{1.0f, qzSTREAM_NORMAL_T2, -1.0f}}));
    sky->GetMaterials().add(Glowing(1.0f, 0.0f, 1.0f));
    sky->EnableVisibility(1);
    auto* skyFrame = New<qzcFrameBackgroundObject>(kFrameBackgroundObjectClass);
    skyFrame->SetObject(sky);
    skyFrame->SetBounds(qzsAABB(qzsPoint3f(0.0f, 0.0f, 0.0f), qzsPoint3f(1.0f, 1.0f, 0.0f)));
    scene->SetBackground(skyFrame);
    qzcObject* ahead = NewSceneObject(scene, NewMesh({{5.0f}}), Glowing(0.0f, 1.0f, 0.0f), At(0.0f, 0.0f, -20.0f));

    qzcScene* inner = NewScene(clearing, 0xFF000000u);
    qzcCamera* innerCamera = NewSceneCamera(inner, whole, 0, qzsPoint3f(0.0f, 0.0f, 0.0f));
    qzcScene* backdrop = NewScene(kEnabled, 0);
    qzcObject* wall = NewSceneObject(backdrop, NewMesh({{100.0f}}), Glowing(1.0f, 0.0f, 0.0f), At(0.0f, 0.0f, -10.0f));
    auto* backdropFrame = New<qzcFrameBackgroundScene>(kFrameBackgroundSceneClass);
    backdropFrame->SetScene(backdrop);
    backdropFrame->SetBounds(qzsAABB(qzsPoint3f(0.0f, 0.0f, 0.0f), qzsPoint3f(1.0f, 1.0f, 0.0f)));
    inner->SetBackground(backdropFrame);
    auto* frame = New<qzcFrameScene>(kFrameSceneClass);
    frame->SetScene(inner);
    frame->SetBounds(qzsAABB(qzsPoint3f(0.75f, 0.0f, 1.0f), qzsPoint3f(1.0f, 1.0f, 1.0f)));
    scene->AddFrame(frame);
    ASSERT_EQ(gfx->Open(scene, 1, nullptr), qzOK);
    ASSERT_EQ(gfx->Open(frame, 1, nullptr), qzOK);

    qzsGfxStat stat{};
    for (int frameIndex = 0; frameIndex <= kFrames; ++frameIndex) {
        // Back where they started for the last frame.
        const float t = frameIndex == kFrames ? 0.0f : float(frameIndex + 1);
        const qzsPoint3f eye(50.0f * std::sin(t), 50.0f * std::cos(t) - 50.0f, 3.0f * t);
        camera->SetNodeTM(At(eye.x, eye.y, eye.z));
        ahead->SetXformTM(At(eye.x, eye.y, eye.z - 20.0f));
        innerCamera->SetNodeTM(At(-eye.x, 2.0f * eye.y, -eye.z));
        wall->SetXformTM(At(float(frameIndex % 3) - 1.0f, 0.0f, -10.0f));
        inner->Update(1);
        backdrop->Update(1);
        scene->Update(1);
        ASSERT_EQ(gfx->Render(scene, &stat), qzOK) << frameIndex;
    }
    gfx->WaitWhileRendering();
    qztPtr<qzcBitmap> picture(gfx->ScreenShot(nullptr));
    ASSERT_NE(picture.get(), nullptr);
    auto pixel = [&](int x, int y) {
        const uint8_t* p = picture->GetBits(0) + size_t(y) * size_t(picture->GetPitch(0)) + size_t(x) * 4;
        return 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    };
    EXPECT_EQ(pixel(2, kHeight / 2), 0xFFFF00FFu);           // the sky
    EXPECT_EQ(pixel(kWidth / 2 - 4, kHeight / 2), 0xFF00FF00u);  // the square
    EXPECT_EQ(pixel(kWidth - 3, kHeight / 2), 0xFFFF0000u);  // the wall, in the frame
    EXPECT_EQ(pixel(kWidth - 3, 2), 0xFFFF0000u);
    gfx->Close(frame, 1, nullptr);
    gfx->Close(scene, 1, nullptr);
}

} // namespace
