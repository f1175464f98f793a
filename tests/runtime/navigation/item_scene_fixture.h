// Level items drawn by the fixed-function renderer: a scene with one
// camera of 90 degrees placed by the test, drawn headless; the level item
// classes are released after each test.
#pragma once

#include "renderers/fixed/dxns_scene.h"
#include "runtime/navigation/level_item_classes.h"
#include "tests/runtime/level/objects/fixed_draw_fixture.h"

constexpr uint32_t kItemSceneClear = 0xFF000000u;

class ItemSceneTest : public FixedDrawObjectsTest {
protected:
    static constexpr uint32_t kSceneClass = 8, kCameraClass = 9;
    // Drawn (its cameras, objects and frames), clearing colour and depth.
    static constexpr uint32_t kSceneFlags = 0x1E1 | qzcDxnsScene::kClearColor | qzcDxnsScene::kClearDepth;

    void TearDown() override
    {
        if (scene) {
            scene->ReleaseGfxRT(1, nullptr);
            scene = nullptr;
        }
        FixedDrawObjectsTest::TearDown();
        ReleaseLevelItemClasses();
    }
    // The scene and its camera, placed by `world`, seeing from 1 to `far`.
    void MakeScene(const qzsMatrix3x4& world, float far)
    {
        scene = static_cast<qzcScene*>(qzCreate(kSceneClass));
        scene->SetFlags(qzFlags(kSceneFlags));
        scene->SetBackgroundColor(qzsColor8(kItemSceneClear));
        qztPtr<qzcCamera> camera(static_cast<qzcCamera*>(qzCreate(kCameraClass)));
        camera->SetViewport(qzsRect(0.0f, 0.0f, 1.0f, 1.0f));
        camera->SetFov(1.5707964f);
        camera->SetAspectRatio(float(kWidth) / float(kHeight));
        camera->SetClipNear(1.0f);
        camera->SetClipFar(far);
        camera->SetNodeTM(world);
        scene->AddCamera(camera.get());
        ASSERT_EQ(scene->InitGfxRT(1, nullptr), qzOK);
    }

    qztPtr<qzcScene> scene;
};
