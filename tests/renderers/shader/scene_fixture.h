// Whole engine scenes drawn by the shader renderer's scene twin as the
// device's frame draws them (opened once, updated, synchronised, then the
// twin's Render), with cameras placed in viewports of the scene's target
// and foreground frames that note when they are drawn.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "renderers/shader/dxs_scene.h"
#include "renderers/shader/dxs_skin.h"
#include "tests/renderers/d3d9/recording_frame.h"
#include "tests/renderers/d3d9/scene_drawing.h"
#include "tests/renderers/shader/sector_fixture.h"

namespace scene_twin_test {

constexpr uint32_t kSceneClass = 8;
constexpr uint32_t kTorvaloSceneClass = 1024;
constexpr uint32_t kSkinClass = 30;
constexpr uint32_t kNodeClass = 6;
// Drawn (bit 0), writing every colour channel (bits 5-8).
constexpr uint32_t kEnabled = 0x1E1;

using twin_frames::RecordingFrame;

} // namespace scene_twin_test

class SceneTwinTest : public SectorSceneTest {
protected:
    // A visible skin of the mesh below the sector with that many bone
    // nodes, each placed as given (identity past the list).
    qzcSkin* NewBoneSkin(qzcSector* sector, qzcBaseMesh* mesh, int32_t bones,
                         const std::vector<qzsMatrix3x4>& placements, const std::vector<qzcMaterial*>& materials)
    {
        auto* skin = New<qzcSkin>(scene_twin_test::kSkinClass);
        for (int32_t b = 0; b < bones; ++b) {
            auto* bone = New<qzcNode>(scene_twin_test::kNodeClass);
            bone->SetNodeTM(size_t(b) < placements.size() ? placements[size_t(b)] : qzsMatrix3x4(1.0f));
            skin->AddBone(bone);
        }
        skin->SetMesh(mesh);
        for (qzcMaterial* material : materials)
            skin->GetMaterials().add(material);
        skin->EnableVisibility(1);
        skin->Link(sector);
        skin->Update(1);
        EXPECT_EQ(skin->InitGfxRT(0, nullptr), qzOK);
        return skin;
    }
    qzcScene* NewScene(uint32_t flags, D3DCOLOR background, uint32_t classId = scene_twin_test::kSceneClass)
    {
        auto* scene = New<qzcScene>(classId);
        scene->SetFlags(qzFlags(flags));
        scene->SetBackgroundColor(qzsColor8(uint32_t(background)));
        scene->EnableVisibility(1);
        return scene;
    }
    // A camera of the scene at the position looking along -z, in that
    // viewport of the scene's target.
    qzcCamera* NewSceneCamera(qzcScene* scene, const qzsRect& viewport, uint32_t flags = 0,
                              qzsPoint3f at = qzsPoint3f(0.0f, 0.0f, 10.0f))
    {
        qzcCamera* camera = NewCamera(at.x, at.y, at.z, flags);
        camera->SetViewport(viewport);
        scene->AddCamera(camera);
        return camera;
    }
    scene_twin_test::RecordingFrame* NewRecordingFrame(qzcScene* scene, std::vector<std::string>* drawn,
                                                       const std::string& name)
    {
        auto* frame = Hold(new scene_twin_test::RecordingFrame(drawn, name));
        frame->SetBounds(qzsAABB(qzsPoint3f(0.0f, 0.0f, 1.0f), qzsPoint3f(1.0f, 1.0f, 1.0f)));
        scene->AddFrame(frame);
        return frame;
    }
    // A glowing (unlit) material: its diffuse colour as it is.
    qzcMaterial* Glowing(float r, float g, float b)
    {
        qzcMaterial* material = NewMaterial(sector_scene::kADST1, qzMATERIAL_UNLIT);
        material->SetDiffuse(qzsColor32(r, g, b, 1.0f));
        return material;
    }
    // An object below the parent, left for the scene to open.
    qzcObject* NewSceneObject(qzcNode* parent, qzcMeshStream* mesh, qzcMaterial* material, qzsMatrix3x4 world)
    {
        auto* object = New<qzcObject>(sector_scene::kObjectClass);
        object->SetMesh(mesh);
        object->GetMaterials().add(material);
        object->EnableVisibility(1);
        object->SetXformTM(world);
        if (parent)
            object->Link(parent);
        return object;
    }
    static qzcDxsScene* SceneTwin(qzcScene* scene) { return qzcDxsScene::TwinOf(scene); }
    // The scene's renderer data opened, transforms brought up to date, the
    // twins synchronised (the engine thread's part).
    void SyncScene(qzcScene* scene) { scene_drawing::SyncScene(opened, scene); }
    // Then the frame drawn by the scene's twin (the drawing thread's part).
    void DrawScene(qzcScene* scene)
    {
        SyncScene(scene);
        gfx->SetRenderTarget(nullptr);
        scene_drawing::RenderScene(scene);
    }
    void TearDown() override
    {
        scene_drawing::ReleaseScenes(opened);
        SectorSceneTest::TearDown();
    }

    std::set<qzcScene*> opened;
};
