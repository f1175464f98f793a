// A reference scene drawn through the scene twin headless: an unlit
// textured quad, a lit quad under a directional light and the scene's
// ambient, an alpha-blended textured quad in front of both and a line over
// everything. Colours at chosen points are worked out here (Direct3D's
// lighting and blending rules); the whole picture is compared with a
// reference picture checked once by eye, with hardware lighting and with
// the vertices lit on the processor.
#include <cstdlib>

#include "tests/renderers/fixed/light_frame.h"
#include "tests/renderers/fixed/png_picture.h"
#include "tests/renderers/fixed/scene_fixture.h"

namespace scene_test {
namespace {

constexpr uint32_t kEnabled = 0x1E1;  // drawn, colour writes on
constexpr uint32_t kADST1 = 50;
constexpr D3DCOLOR kBackground = 0xFF203040u;
constexpr double kEye = 50.0;

// The pixel column and row of a point of the scene (the camera at height 50
// looking down -z, a field of view of 90 degrees, square pixels).
double Column(double x, double z) { return 32.0 + 32.0 * x / (kEye - z); }
double Row(double y, double z) { return 24.0 - 32.0 * y / (kEye - z); }

class ReferenceSceneTest : public SceneTest {
protected:
    // A 2 x 2 texture of one colour (textures are shared by name).
    qzcTexture* NewTexture(uint32_t color, const char* name)
    {
        auto* bitmap = static_cast<qzcBitmap*>(qzCreate(17));
        bitmap->SetWidth(2);
        bitmap->SetHeight(2);
        bitmap->SetMipmapCount(1);
        bitmap->SetFormat(qzFMT_A8R8G8B8);
        const uint32_t pixels[4] = {color, color, color, color};
        bitmap->SetBits(reinterpret_cast<const uint8_t*>(pixels), sizeof(pixels));
        auto* texture = New<qzcTexture>(18);
        texture->SetBitmap(bitmap);
        texture->SetName(name);
        return texture;
    }
    qzcMaterial* NewMaterial(qzsColor32 diffuse, uint32_t flags)
    {
        auto* material = New<qzcMaterial>(kADST1);
        material->SetDiffuse(diffuse);
        material->SetAmbient(qzsColor32(1.0f, 1.0f, 1.0f));
        material->SetFlags(qzFlags(flags));
        return material;
    }
    qzcScene* Build()
    {
        qzcScene* scene = NewScene(kEnabled | qzcDxnsScene::kClearColor | qzcDxnsScene::kClearDepth, kBackground);
        scene->SetAmbient(qzsColor32(0.1f, 0.1f, 0.1f));
        qzcMaterial* textured = NewMaterial(qzsColor32(1.0f, 1.0f, 1.0f), qzMATERIAL_UNLIT);
        textured->SetTexture(NewTexture(0xFF80C0FFu, "blue"), 0);
        NewObject(scene, NewQuadMesh(-45, 0, -5, 30), textured);
        NewObject(scene, NewQuadMesh(5, 0, 45, 30), NewMaterial(qzsColor32(0.8f, 0.6f, 0.4f), 0));
        // Half transparent by its diffuse alpha, red by its texture (an
        // unlit material's own colour is not used under CPU lighting).
        qzcMaterial* blended =
            NewMaterial(qzsColor32(1.0f, 1.0f, 1.0f, 0.5f), qzMATERIAL_UNLIT | qzMATERIAL_TRANSPARENT);
        blended->SetTexture(NewTexture(0xFFFF0000u, "red"), 0);
        NewObject(scene, NewQuadMesh(-20, -25, 20, 15, 1.0f), blended);
        auto* light = New<qzcLight>(32);
        light->SetXformTM(LightFrame(qzsPoint3f(0.0f, 0.0f, 1.0f), qzsPoint3f(0.0f, 0.0f, 0.0f)));
        light->SetFlags(qzFlags(0x1u));
        light->SetColor(qzsColor32(1.0f, 1.0f, 1.0f));
        light->Link(scene);
        auto* lines = New<qzcLines>(38);
        lines->EnableVisibility(1);
        lines->Link(scene);
        lines->AddLine(qzsPoint3f(-40, -30, 0), qzsPoint3f(40, -30, 0), qzsColor8(255, 255, 255));
        qzcCamera* camera = NewCamera(scene, qzsRect(0.0f, 0.0f, 1.0f, 1.0f));
        camera->SetFov(1.5707964f);
        camera->SetAspectRatio(float(kWidth) / float(kHeight));
        camera->SetClipNear(1.0f);
        Place(camera, qzsPoint3f(0.0f, 0.0f, float(kEye)));
        return scene;
    }
};

D3DCOLOR Rgb(double r, double g, double b)
{
    return 0xFF000000u | uint32_t(Channel(r)) << 16 | uint32_t(Channel(g)) << 8 | uint32_t(Channel(b));
}
// Source alpha over destination: a x source + (1 - a) x destination.
D3DCOLOR Over(double r, double g, double b, double a, D3DCOLOR under)
{
    auto channel = [](D3DCOLOR c, int shift) { return ((c >> shift) & 0xFF) / 255.0; };
    return Rgb(a * r + (1 - a) * channel(under, 16), a * g + (1 - a) * channel(under, 8),
               a * b + (1 - a) * channel(under, 0));
}

// The reference picture as stored (opaque, 64 x 48); false when it cannot
// be read.
bool ReadReference(std::vector<uint32_t>* stored)
{
    int width = 0, height = 0;
    return png_picture::Read(std::string(FIXED_TEST_DATA) + "/reference_scene.png", &width, &height, stored) &&
           width == 64 && height == 48;
}

int CountDiffering(const std::vector<uint32_t>& stored, const std::vector<uint32_t>& pixels)
{
    int differing = 0;
    for (size_t i = 0; i < stored.size(); ++i)
        differing += !Near(stored[i], pixels[i] | 0xFF000000u, 8);
    return differing;
}

TEST_F(ReferenceSceneTest, LitTexturedBlendedObjectsAndALineMatchTheirColoursAndTheReference)
{
    qzcScene* scene = Build();
    Draw(scene);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    auto at = [&](double x, double y, double z) {
        return pixels[size_t(std::lround(Row(y, z) - 0.5)) * kWidth + size_t(std::lround(Column(x, z) - 0.5))];
    };
    // Unlit textured: white diffuse x the texture's colour.
    const D3DCOLOR textured = Rgb(128 / 255.0, 192 / 255.0, 1.0);
    // Lit: material ambient 1 x scene ambient 0.1 + diffuse x N.L (1).
    const D3DCOLOR lit = Rgb(0.1 + 0.8, 0.1 + 0.6, 0.1 + 0.4);
    struct Spot {
        double x, y, z;
        D3DCOLOR expected;
    };
    const Spot spots[] = {
        {-35, 25, 0, textured},
        {35, 25, 0, lit},
        {-15, 5, 1, Over(1, 0, 0, 0.5, textured)},   // the blended quad over each
        {15, 5, 1, Over(1, 0, 0, 0.5, lit)},
        {0, -20, 1, Over(1, 0, 0, 0.5, kBackground)},
        {40, -20, 0, kBackground},
        {-30, -30, 0, 0xFFFFFFFFu},                  // the line
    };
    // Colour channels only: blending also blends the target's alpha, which
    // the screen does not show.
    for (const Spot& spot : spots)
        EXPECT_TRUE(Near(at(spot.x, spot.y, spot.z) | 0xFF000000u, spot.expected, 3))
            << spot.x << "," << spot.y << ": " << std::hex << at(spot.x, spot.y, spot.z) << " not "
            << spot.expected;

    // The reference picture, checked once by eye; a few pixels may differ
    // on edges between rasterisers.
    if (const char* out = std::getenv("ZANT_WRITE_PICTURES"))
        png_picture::Write(std::string(out) + "/reference_scene.png", kWidth, kHeight, pixels);
    std::vector<uint32_t> stored;
    ASSERT_TRUE(ReadReference(&stored));
    EXPECT_LE(CountDiffering(stored, pixels), kWidth * kHeight / 100);
}

// The same scene with the vertices lit on the processor.
class ReferenceSceneCpuLitTest : public ReferenceSceneTest {
protected:
    uint32_t StartFlags() const override { return qzGFX_SOFTWARE_LIGHTING; }
};

TEST_F(ReferenceSceneCpuLitTest, MatchesTheHardwareLitReference)
{
    ASSERT_TRUE(gfx->IsCpuLighting());
    qzcScene* scene = Build();
    Draw(scene);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    if (const char* out = std::getenv("ZANT_WRITE_PICTURES"))
        png_picture::Write(std::string(out) + "/reference_scene_cpu.png", kWidth, kHeight, pixels);
    std::vector<uint32_t> stored;
    ASSERT_TRUE(ReadReference(&stored));
    EXPECT_LE(CountDiffering(stored, pixels), kWidth * kHeight / 100);
}

} // namespace
} // namespace scene_test
