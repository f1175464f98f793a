// The shader renderer's twins with the render thread on: frames handed
// over through the device (the engine thread synchronises, the render
// thread draws) while, between frames, the engine thread adds, moves and
// removes objects and lights of the scene, as a running level does. Each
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
    lights.push_back(NewLight(sector_scene::kOmni, nullptr, qzsPoint3f(0.0f, 0.0f, 5.0f), qzsPoint3f(0, 0, -1)));
    lights.back()->Link(scene);
    ASSERT_EQ(scene->InitGfxRT(1, nullptr), qzOK);

    qzsGfxStat stat{};
    std::vector<uint32_t> held;  // objects the scene held at each hand-over
    for (int frame = 0; frame < kFrames; ++frame) {
        // Added: an object each frame, a light every third.
        objects.push_back(NewObject(mesh, {frame % 2 ? lit : glow}, scene, Spot(frame + 1)));
        if (frame % 3 == 0)
            lights.push_back(NewLight(frame % 2 ? sector_scene::kSpot : sector_scene::kOmni, scene,
                                      qzsPoint3f(float(frame % 4), 1.0f, 6.0f), qzsPoint3f(0, 0, -1)));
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
    scene->ReleaseGfxRT(1, nullptr);
    opened.clear();
}

} // namespace
