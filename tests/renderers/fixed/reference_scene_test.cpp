// A reference scene drawn through the scene twin headless at 160 x 120: an
// unlit textured quad, a lit quad under a directional light and the scene's
// ambient, a lit skin placed by its bone, an alpha-blended textured quad in
// front, a line, and among the scene's foreground frames a picture (a
// two-colour checker stretched over its bounds) and a line of text in a
// real font (DejaVu Sans). Colours at chosen points, the skin's place, the
// picture's rectangle and the text's pixels are worked out here (Direct3D's
// lighting and blending rules, the bone's matrix, the frame's bounds, the
// font's glyph boxes and atlas); the whole picture is compared with a
// reference picture checked once by eye, with hardware lighting and with
// the vertices lit on the processor.
#include <cstdlib>
#include <cstring>
#include <string>

#include "renderers/fixed/dxns_skin.h"
#include "tests/renderers/d3d9/text_coverage.h"
#include "tests/renderers/fixed/light_frame.h"
#include "tests/renderers/fixed/png_picture.h"
#include "tests/renderers/fixed/scene_fixture.h"

namespace scene_test {
namespace {

constexpr uint32_t kEnabled = 0x1E1;  // drawn, colour writes on
constexpr uint32_t kADST1 = 50;
constexpr uint32_t kSkinClass = 30;
constexpr uint32_t kMeshSkinStreamClass = 51;
constexpr uint32_t kNodeClass = 6;
constexpr uint32_t kPictureClass = 27;
constexpr uint32_t kTextClass = 36;
constexpr D3DCOLOR kBackground = 0xFF203040u;
constexpr double kEye = 50.0;
constexpr int kW = 160;
constexpr int kH = 120;

// The skin's mesh stands in the gap between the two top quads; its bone
// moves it to the bottom left.
constexpr double kSkin[4] = {-4, 20, 4, 34};  // x0, y0, x1, y1 at height 0
constexpr double kBoneMove[3] = {-35, -45, 0};
// The picture's bounds (fractions of the screen, whole pixels).
constexpr float kPicture[4] = {0.3125f, 0.625f, 0.4375f, 0.875f};
constexpr D3DCOLOR kChecker[2] = {0xFFFFD040u, 0xFF40E080u};
// The text's bounds and its pen inside them (whole pixels), and its colour.
constexpr float kTextBounds[4] = {0.5f, 0.5f, 1.0f, 1.0f};
constexpr float kPen[2] = {0.0625f, 0.75f};
constexpr uint8_t kInk[3] = {255, 220, 0};

// The pixel column and row of a point of the scene (the camera at height 50
// looking down -z, a field of view of 90 degrees across, square pixels).
double Column(double x, double z) { return kW / 2.0 + kW / 2.0 * x / (kEye - z); }
double Row(double y, double z) { return kH / 2.0 - kW / 2.0 * y / (kEye - z); }

D3DCOLOR Rgb(double r, double g, double b)
{
    return 0xFF000000u | uint32_t(Channel(r)) << 16 | uint32_t(Channel(g)) << 8 | uint32_t(Channel(b));
}
double Part(D3DCOLOR c, int shift) { return ((c >> shift) & 0xFF) / 255.0; }
// Source alpha over destination: a x source + (1 - a) x destination.
D3DCOLOR Over(double r, double g, double b, double a, D3DCOLOR under)
{
    return Rgb(a * r + (1 - a) * Part(under, 16), a * g + (1 - a) * Part(under, 8), a * b + (1 - a) * Part(under, 0));
}

class ReferenceSceneTest : public SceneTest {
protected:
    void SetUp() override
    {
        FixedTest::SetUp();
        gfx = Start(StartFlags(), kW, kH);
        ASSERT_NE(gfx, nullptr);
        device = gfx->GetDevice();
    }
    virtual uint32_t StartFlags() const { return 0; }

    using FixedTest::NewTexture;
    // A texture of one colour.
    qzcTexture* NewTexture(uint32_t color, const char* name)
    {
        const uint32_t pixels[4] = {color, color, color, color};
        return NewTexture(pixels, name);
    }
    qzcMaterial* NewMaterial(qzsColor32 diffuse, uint32_t flags)
    {
        auto* material = New<qzcMaterial>(kADST1);
        material->SetDiffuse(diffuse);
        material->SetAmbient(qzsColor32(1.0f, 1.0f, 1.0f));
        material->SetFlags(qzFlags(flags));
        return material;
    }
    // A skin of one bone whose mesh is the quad, bound where it stands.
    void NewSkin(qzcScene* scene, qzcMaterial* material)
    {
        qzcMeshStream* model = NewQuadMesh(float(kSkin[0]), float(kSkin[1]), float(kSkin[2]), float(kSkin[3]));
        auto* mesh = New<qzcMeshSkinStream>(kMeshSkinStreamClass);
        mesh->AllocVertices(4);
        mesh->AllocIndices(6);
        mesh->AllocNormals(4 * 12);
        mesh->AllocDatas(4 * 8);
        mesh->AllocSubMeshes(1);
        for (int v = 0; v < 4; ++v)
            mesh->GetVertices()[v] = model->GetVertices()[v];
        for (int i = 0; i < 6; ++i)
            mesh->GetIndices()[i] = model->GetIndices()[i];
        std::memcpy(mesh->GetNormals().data(), model->GetNormals().data(), 4 * 12);
        std::memcpy(mesh->GetDatas().data(), model->GetDatas().data(), 4 * 8);
        mesh->GetSubMeshesInfo()[0] = model->GetSubMeshesInfo()[0];
        mesh->SetBoundingSphere(model->GetBoundingSphere());
        mesh->SetBonesPerVertex(1);
        mesh->AllocBones(16);
        std::memset(mesh->GetBones().data(), 0, 16);
        mesh->AllocLocalTMs(1);
        mesh->GetLocalTM(0) = qzsMatrix3x4(1.0f);
        auto* bone = New<qzcNode>(kNodeClass);
        qzsMatrix3x4 moved = qzMatrix3x4Identity();
        for (int k = 0; k < 3; ++k)
            moved.m[3][k] = float(kBoneMove[k]);
        bone->SetNodeTM(moved);
        auto* skin = New<qzcSkin>(kSkinClass);
        skin->SetMesh(mesh);
        skin->GetMaterials().add(material);
        skin->AddBone(bone);
        skin->EnableVisibility(1);
        skin->Link(scene);
    }
    void NewPicture(qzcScene* scene)
    {
        const uint32_t checker[4] = {kChecker[0], kChecker[1], kChecker[1], kChecker[0]};
        auto* picture = New<qzcFramePicture>(kPictureClass);
        picture->SetTexture(NewTexture(checker, "checker"));
        picture->SetScale(qzsPoint2f(1.0f, 1.0f));
        picture->SetCrop(qzsRect(0.0f, 0.0f, 1.0f, 1.0f));
        picture->SetBounds(
            qzsAABB(qzsPoint3f(kPicture[0], kPicture[1], 1.0f), qzsPoint3f(kPicture[2], kPicture[3], 1.0f)));
        picture->SetFlags(qzFlags(qzFRAME_CHANGED));  // opaque, sized by its bounds, not filtered
        scene->AddFrame(picture);
    }
    void NewText(qzcScene* scene)
    {
        qzsCreateFontParam param;
        param.faceName = "DejaVu Sans";
        param.size = 16;
        font = Hold(qzCreateFont(param, 1));
        ASSERT_NE(font, nullptr);
        text = New<qzcFrameText>(kTextClass);
        text->SetTexture(font);
        text->SetBounds(qzsAABB(qzsPoint3f(kTextBounds[0], kTextBounds[1], 2.0f),
                                qzsPoint3f(kTextBounds[2], kTextBounds[3], 2.0f)));
        text->SetFlags(qzFlags(qzFRAME_TRANSPARENT | qzFRAME_CHANGED));
        qztArray<uint16_t> line;
        for (const char c : std::string("Zant"))
            line.add(uint16_t(c));
        ASSERT_EQ(text->AddText(line, qzsPoint2f(kPen[0], kPen[1]), 1.0f,
                                qzsColor8(kInk[0], kInk[1], kInk[2], uint8_t(255)), 0),
                  0);
        scene->AddFrame(text);
    }
    qzcScene* Build()
    {
        qzcScene* scene = NewScene(kEnabled | qzcDxnsScene::kClearColor | qzcDxnsScene::kClearDepth, kBackground);
        scene->SetAmbient(qzsColor32(0.1f, 0.1f, 0.1f));
        qzcMaterial* textured = NewMaterial(qzsColor32(1.0f, 1.0f, 1.0f), qzMATERIAL_UNLIT);
        textured->SetTexture(NewTexture(0xFF80C0FFu, "blue"), 0);
        NewObject(scene, NewQuadMesh(-45, 10, -5, 35), textured);
        NewObject(scene, NewQuadMesh(5, 10, 45, 35), NewMaterial(qzsColor32(0.8f, 0.6f, 0.4f), 0));
        NewSkin(scene, NewMaterial(qzsColor32(0.3f, 0.8f, 0.5f), 0));
        // Half transparent by its diffuse alpha, red by its texture (an
        // unlit material's own colour is not used under CPU lighting).
        qzcMaterial* blended =
            NewMaterial(qzsColor32(1.0f, 1.0f, 1.0f, 0.5f), qzMATERIAL_UNLIT | qzMATERIAL_TRANSPARENT);
        blended->SetTexture(NewTexture(0xFFFF0000u, "red"), 0);
        NewObject(scene, NewQuadMesh(-20, -5, 20, 20, 1.0f), blended);
        auto* light = New<qzcLight>(32);
        light->SetXformTM(LightFrame(qzsPoint3f(0.0f, 0.0f, 1.0f), qzsPoint3f(0.0f, 0.0f, 0.0f)));
        light->SetFlags(qzFlags(0x1u));
        light->SetColor(qzsColor32(1.0f, 1.0f, 1.0f));
        light->Link(scene);
        auto* lines = New<qzcLines>(38);
        lines->EnableVisibility(1);
        lines->Link(scene);
        lines->AddLine(qzsPoint3f(-45, -34, 0), qzsPoint3f(45, -34, 0), qzsColor8(255, 255, 255));
        NewPicture(scene);
        NewText(scene);
        qzcCamera* camera = NewCamera(scene, qzsRect(0.0f, 0.0f, 1.0f, 1.0f));
        camera->SetFov(1.5707964f);
        camera->SetAspectRatio(float(kW) / float(kH));
        camera->SetClipNear(1.0f);
        Place(camera, qzsPoint3f(0.0f, 0.0f, float(kEye)));
        return scene;
    }
    std::vector<uint32_t> DrawScene()
    {
        qzcScene* scene = Build();
        Draw(scene);
        return ReadBackBuffer(kW, kH);
    }

    qzcTextureFont* font = nullptr;
    qzcFrameText* text = nullptr;
};

uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) { return pixels[size_t(y) * kW + size_t(x)] | 0xFF000000u; }

// The reference picture as stored (opaque, 160 x 120); false when it
// cannot be read.
bool ReadReference(std::vector<uint32_t>* stored)
{
    int width = 0, height = 0;
    return png_picture::Read(std::string(FIXED_TEST_DATA) + "/reference_scene.png", &width, &height, stored) &&
           width == kW && height == kH;
}

int CountDiffering(const std::vector<uint32_t>& stored, const std::vector<uint32_t>& pixels)
{
    int differing = 0;
    for (size_t i = 0; i < stored.size(); ++i)
        differing += !Near(stored[i], pixels[i] | 0xFF000000u, 8);
    return differing;
}

void CompareWithReference(const std::vector<uint32_t>& pixels, const char* name)
{
    // Checked once by eye; a few pixels may differ on edges between
    // rasterisers.
    if (const char* out = std::getenv("ZANT_WRITE_PICTURES"))
        png_picture::Write(std::string(out) + "/" + name, kW, kH, pixels);
    std::vector<uint32_t> stored;
    ASSERT_TRUE(ReadReference(&stored));
    EXPECT_LE(CountDiffering(stored, pixels), kW * kH / 100);
}

TEST_F(ReferenceSceneTest, SceneObjectsMatchTheirColoursAndPlaces)
{
    const std::vector<uint32_t> pixels = DrawScene();
    auto at = [&](double x, double y, double z) {
        return At(pixels, int(std::floor(Column(x, z))), int(std::floor(Row(y, z))));
    };
    // Unlit textured: white diffuse x the texture's colour.
    const D3DCOLOR textured = Rgb(128 / 255.0, 192 / 255.0, 1.0);
    // Lit: material ambient 1 x scene ambient 0.1 + diffuse x N.L (1).
    const D3DCOLOR lit = Rgb(0.1 + 0.8, 0.1 + 0.6, 0.1 + 0.4);
    const D3DCOLOR skinLit = Rgb(0.1 + 0.3, 0.1 + 0.8, 0.1 + 0.5);
    // The skin's middle moved by the bone's matrix (a translation row).
    const double mx = (kSkin[0] + kSkin[2]) / 2, my = (kSkin[1] + kSkin[3]) / 2;
    struct Spot {
        double x, y, z;
        D3DCOLOR expected;
    };
    const Spot spots[] = {
        {-35, 30, 0, textured},
        {35, 30, 0, lit},
        {-15, 15, 1, Over(1, 0, 0, 0.5, textured)},  // the blended quad over each
        {15, 15, 1, Over(1, 0, 0, 0.5, lit)},
        {0, -2, 1, Over(1, 0, 0, 0.5, kBackground)},
        {45, -5, 0, kBackground},
        {mx + kBoneMove[0], my + kBoneMove[1], kBoneMove[2], skinLit},  // the skin where its bone put it
        {mx, my, 0, kBackground},                                      // and not where its mesh stands
        {-30, -34, 0, 0xFFFFFFFFu},                                    // the line
    };
    // Colour channels only: blending also blends the target's alpha, which
    // the screen does not show.
    for (const Spot& spot : spots)
        EXPECT_TRUE(Near(at(spot.x, spot.y, spot.z), spot.expected, 3))
            << spot.x << "," << spot.y << ": " << std::hex << at(spot.x, spot.y, spot.z) << " not " << spot.expected;
    // The skin covers its moved quad (its corners inset by a pixel).
    const int left = int(std::ceil(Column(kSkin[0] + kBoneMove[0], 0))) + 1;
    const int right = int(std::floor(Column(kSkin[2] + kBoneMove[0], 0))) - 1;
    const int top = int(std::ceil(Row(kSkin[3] + kBoneMove[1], 0))) + 1;
    const int bottom = int(std::floor(Row(kSkin[1] + kBoneMove[1], 0))) - 1;
    int off = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            off += !Near(At(pixels, x, y), skinLit, 3);
    EXPECT_EQ(off, 0);
    CompareWithReference(pixels, "reference_scene.png");
}

TEST_F(ReferenceSceneTest, PictureFrameFillsItsBoundsWithItsTexture)
{
    const std::vector<uint32_t> pixels = DrawScene();
    const int x0 = int(kPicture[0] * kW), y0 = int(kPicture[1] * kH);
    const int x1 = int(kPicture[2] * kW), y1 = int(kPicture[3] * kH);
    const int midX = (x0 + x1) / 2, midY = (y0 + y1) / 2;
    int wrong = 0;
    for (int y = y0 - 1; y <= y1; ++y)
        for (int x = x0 - 1; x <= x1; ++x) {
            const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
            // Each texel covers a quarter (point sampling); the ring around
            // is the background.
            const D3DCOLOR expected = inside ? kChecker[(x >= midX) != (y >= midY)] : kBackground;
            wrong += At(pixels, x, y) != expected;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(ReferenceSceneTest, TextFrameDrawsItsGlyphsInTheTextColour)
{
    const std::vector<uint32_t> pixels = DrawScene();
    // Expected: the text colour x the atlas alpha over the background,
    // glyph after glyph, from the pen (whole pixels).
    const double pen = kTextBounds[0] * kW + kPen[0] * (kTextBounds[2] - kTextBounds[0]) * kW;
    const double base = kTextBounds[1] * kH + kPen[1] * (kTextBounds[3] - kTextBounds[1]) * kH;
    const TextCoverage cover = CoverText(*font, text->GetTextInfo(0)->string, pen, base, kW, kH);
    ASSERT_LT(cover.left, cover.right);
    // Within the glyph boxes and a ring of two pixels around them: every
    // pixel the background, the text colour or their blend by the atlas.
    const D3DCOLOR ink = 0xFF000000u | uint32_t(kInk[0]) << 16 | uint32_t(kInk[1]) << 8 | kInk[2];
    int wrong = 0, background = 0, solid = 0;
    for (int y = cover.top - 2; y <= cover.bottom + 2; ++y)
        for (int x = cover.left - 2; x <= cover.right + 2; ++x) {
            const double a = cover.At(x, y);
            const D3DCOLOR expected = Over(Part(ink, 16), Part(ink, 8), Part(ink, 0), a, kBackground);
            solid += a == 1.0 && At(pixels, x, y) == ink;
            background += a == 0.0 && At(pixels, x, y) == kBackground;
            wrong += !Near(At(pixels, x, y), expected, 2);
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(solid, 20);       // whole strokes in the text colour
    EXPECT_GT(background, 100); // the box outside the glyphs untouched
}

// The same scene with the vertices lit on the processor.
class ReferenceSceneCpuLitTest : public ReferenceSceneTest {
protected:
    uint32_t StartFlags() const override { return qzGFX_SOFTWARE_LIGHTING; }
};

TEST_F(ReferenceSceneCpuLitTest, MatchesTheHardwareLitReference)
{
    ASSERT_TRUE(gfx->IsCpuLighting());
    CompareWithReference(DrawScene(), "reference_scene_cpu.png");
}

} // namespace
} // namespace scene_test
