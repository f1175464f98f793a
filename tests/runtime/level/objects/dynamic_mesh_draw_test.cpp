// A "DynamicMesh" whose script fill writes one triangle, drawn headless by
// the fixed-function renderer: the fill runs when the renderer draws the
// object, and the pixels match the triangle's coverage worked out here
// from its corners on screen (pixels near an edge are not compared).
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/renderers/fixed/item_drawing.h"
#include "tests/renderers/fixed/scene_fixture.h"
#include "tests/runtime/level/objects/fixed_draw_fixture.h"

namespace {

constexpr D3DCOLOR kClear = 0xFF102030u;
constexpr uint32_t kObjectClass = 12;
constexpr uint32_t kADST1 = 50;

// Corners x, y (depth 0.5), counter-clockwise on screen: front-facing.
const std::array<float, 6> kCorners = {0.05f, 0.1f, 0.95f, 0.25f, 0.4f, 0.9f};

D3DCOLOR Color(double r, double g, double b)
{
    using scene_test::Channel;
    return 0xFF000000u | uint32_t(Channel(r)) << 16 | uint32_t(Channel(g)) << 8 | Channel(b);
}

// The script: a mesh of 3 vertices and 3 indices whose fill writes the
// corners above (normals +z) and indices 0 1 2, drawing one face.
std::string TriangleScript()
{
    std::ostringstream vertices;
    for (int c = 0; c < 3; ++c)
        vertices << " ( using Point3 [" << kCorners[c * 2] << " " << kCorners[c * 2 + 1]
                 << " 0.5] ) ( using Point2 [0 0] ) ( using Point3 [0 0 1] )";
    return "to test it [ return true ]\n"
           "to three [ return 3 ]\n"
           "to fill it [\n"
           "  set m using DynamicMesh it\n"
           "  set v new Vector\n"
           "  v._Transform [" +
           vertices.str() +
           " ]\n"
           "  m._SetVertices v\n"
           "  set i new Vector\n"
           "  i._Transform [ 0 1 2 ]\n"
           "  m._SetIndices i\n"
           "  _Print \"filled\"\n"
           "]\n"
           "set dm using DynamicMesh [ @fill @three @three @test ]\n"
           "dm._SetDrawInterval 0 1\n";
}

class DynamicMeshDrawTest : public FixedDrawObjectsTest {
protected:
    // One device frame drawing the object's items; the pixels.
    std::vector<uint32_t> DrawFrame(qzcObject* object)
    {
        BeginIdentityFrame(device, 0xFFFFFFFFu, kClear);
        DrawObjectItems(object);
        device->EndScene();
        std::vector<uint32_t> pixels = ReadBackPixels(kWidth, kHeight);
        qzGetDxnsGfx()->Render(nullptr, nullptr);  // the next device frame
        return pixels;
    }
};

TEST_F(DynamicMeshDrawTest, ScriptFilledTriangleDrawsItsCoverage)
{
    ASSERT_EQ(RunObjects(TriangleScript()), "");
    const size_t m = HoldGlobal("dm");
    qzcMeshDynamic* mesh = At<DYNAMIC_MESH>(m).Mesh();
    ASSERT_NE(mesh->GetRender(), nullptr);

    qztPtr<qzcMaterial> material(static_cast<qzcMaterial*>(qzCreate(kADST1)));
    material->SetDiffuse(qzsColor32(0.25f, 0.5f, 1.0f));
    material->SetFlags(qzFlags(qzMATERIAL_UNLIT));
    qztPtr<qzcObject> object(static_cast<qzcObject*>(qzCreate(kObjectClass)));
    object->SetName("drawn");
    object->SetMesh(mesh);
    object->GetMaterials().add(material.get());
    object->EnableVisibility(1);
    ASSERT_EQ(object->InitGfxRT(0, nullptr), qzOK);

    const Point corners[3] = {Screen(kCorners[0], kCorners[1], kWidth, kHeight),
                              Screen(kCorners[2], kCorners[3], kWidth, kHeight),
                              Screen(kCorners[4], kCorners[5], kWidth, kHeight)};
    // Unlit: the diffuse colour under a white ambient, times the white
    // texture.
    const D3DCOLOR color = Color(0.25, 0.5, 1.0);
    for (int frame = 1; frame <= 2; ++frame) {
        const std::vector<uint32_t> pixels = DrawFrame(object.get());
        int inside = 0, outside = 0, wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int coverage = Coverage(corners, x, y);
                if (coverage == 0)
                    continue;
                const D3DCOLOR expected = coverage > 0 ? color : kClear;
                (coverage > 0 ? inside : outside)++;
                const D3DCOLOR got = pixels[size_t(y) * kWidth + size_t(x)];
                if (!scene_test::Near(got, expected) && wrong++ < 3)
                    ADD_FAILURE() << "frame " << frame << " (" << x << "," << y << "): " << std::hex << got
                                  << " not " << expected;
            }
        EXPECT_GT(inside, 100) << frame;
        EXPECT_GT(outside, 2000) << frame;
        EXPECT_EQ(wrong, 0) << frame;
    }
    // One fill a device frame, each by the script.
    EXPECT_EQ(Printed(), "filled\nfilled\n");
    EXPECT_EQ(At<DYNAMIC_MESH>(m).oldObject, object.get());
    EXPECT_EQ(mesh->GetUserData(), &At<DYNAMIC_MESH>(m));
}

} // namespace
