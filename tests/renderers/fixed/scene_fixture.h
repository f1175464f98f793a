// A started fixed-function renderer with helpers to build small engine
// scenes (cameras, unlit quads of one colour, foreground frames that record
// when they are drawn) and to draw them through the scene twin as the
// device's frame does.
#pragma once

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "renderers/fixed/dxns_ids.h"
#include "renderers/fixed/dxns_scene.h"
#include "tests/renderers/d3d9/recording_frame.h"
#include "tests/renderers/d3d9/scene_drawing.h"
#include "tests/renderers/d3d9/reference_scene.h"
#include "tests/renderers/fixed/fixed_fixture.h"

namespace scene_test {

using twin_frames::RecordingFrame;

inline uint8_t Channel(double value)
{
    return uint8_t(std::lround(std::fmin(std::fmax(value, 0.0), 1.0) * 255.0));
}

inline bool Near(D3DCOLOR a, D3DCOLOR b, int tolerance = 2)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

class SceneTest : public StartedFixedTest {
protected:
    qzcScene* NewScene(uint32_t flags, D3DCOLOR background, uint32_t classId = qzCLASS_Scene)
    {
        auto* scene = New<qzcScene>(classId);
        scene->SetFlags(qzFlags(flags));
        scene->SetBackgroundColor(qzsColor8(uint32_t(background)));
        return scene;
    }
    qzcCamera* NewCamera(qzcScene* scene, const qzsRect& viewport, uint32_t flags = 0,
                         uint32_t classId = qzCLASS_Camera)
    {
        auto* camera = New<qzcCamera>(classId);
        camera->SetViewport(viewport);
        camera->SetFlags(qzFlags(flags));
        scene->AddCamera(camera);
        return camera;
    }
    RecordingFrame* NewFrame(qzcScene* scene, std::vector<std::string>* drawn, const std::string& name, float depth)
    {
        auto* frame = Hold(new RecordingFrame(drawn, name, true));
        frame->SetBounds(qzsAABB(qzsPoint3f(0.0f, 0.0f, depth), qzsPoint3f(1.0f, 1.0f, depth)));
        scene->AddFrame(frame);
        return frame;
    }
    // A camera placed by a world matrix with axes x, y, z and that origin.
    static void Place(qzcCamera* camera, const qzsPoint3f& origin)
    {
        qzsMatrix3x4 world = qzMatrix3x4Identity();
        world.m[3][0] = origin.x;
        world.m[3][1] = origin.y;
        world.m[3][2] = origin.z;
        camera->SetNodeTM(world);
    }
    // An unlit standard material of one colour (no texture: the device's
    // white texture).
    qzcMaterial* NewUnlitMaterial(float r, float g, float b)
    {
        auto* material = New<qzcMaterial>(qzCLASS_MaterialStandard);
        material->SetDiffuse(qzsColor32(r, g, b));
        material->SetAmbient(qzsColor32(r, g, b));
        material->SetFlags(qzFlags(qzMATERIAL_UNLIT));
        return material;
    }
    // A flat quad x0..x1 by y0..y1 at height z (two triangles facing +z,
    // one submesh on layout row 0), in a stream mesh.
    qzcMeshStream* NewQuadMesh(float x0, float y0, float x1, float y1, float z = 0.0f)
    {
        return reference_scene::FillQuadMesh(New<qzcMeshStream>(qzCLASS_MeshStream), x0, y0, x1, y1, z);
    }
    // An enabled object of the mesh and material linked under the parent.
    qzcObject* NewObject(qzcNode* parent, qzcBaseMesh* mesh, qzcMaterial* material)
    {
        auto* object = New<qzcObject>(qzCLASS_Object);
        object->SetMesh(mesh);
        object->GetMaterials().add(material);
        object->EnableVisibility(1);
        object->Link(parent);
        return object;
    }
    // The scene's renderer data opened, transforms brought up to date, the
    // twins synchronised, then the frame drawn by the scene's twin.
    void Draw(qzcScene* scene)
    {
        scene_drawing::SyncScene(opened, scene);
        if (HasFatalFailure())
            return;
        gfx->SetRenderTarget(nullptr);
        scene_drawing::RenderScene(scene);
    }
    void TearDown() override
    {
        scene_drawing::ReleaseScenes(opened);
        StartedFixedTest::TearDown();
    }
    D3DVIEWPORT9 DeviceViewport()
    {
        D3DVIEWPORT9 viewport{};
        device->GetViewport(&viewport);
        return viewport;
    }

    std::set<qzcScene*> opened;
};

} // namespace scene_test
