// The shader renderer's twins with the render thread on: frames handed
// over through the device (the engine thread synchronises, the render
// thread draws) while, between frames, the engine thread adds (opening
// them through the device's opening lock), moves and removes objects and
// lights of the scene, as a running level does. Each
// frame's statistics count the objects the scene held at its hand-over.
// Run under ThreadSanitizer by tools/run-tests --sanitize.
#include <cmath>
#include <deque>

#include "tests/renderers/shader/scene_fixture.h"

namespace {

using namespace scene_twin_test;
using sector_scene::At;

constexpr int kFrames = 40;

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

} // namespace
