// The reference scene (tests/renderers/d3d9/reference_scene.h) drawn
// through the fixed-function scene twin headless at 160 x 120: an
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
#include "tests/renderers/d3d9/reference_scene.h"
#include "tests/renderers/d3d9/text_coverage.h"
#include "tests/renderers/fixed/png_picture.h"
#include "tests/renderers/fixed/scene_fixture.h"

namespace scene_test {
namespace {

using namespace reference_scene;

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

    std::vector<uint32_t> DrawScene()
    {
        qzcScene* scene = builder.Build();
        font = builder.font;
        text = builder.text;
        Draw(scene);
        return ReadBackBuffer(kW, kH);
    }

    Builder builder{[this](qzcReference* object) { Hold(object); }};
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
    const D3DCOLOR textured = Textured();
    const D3DCOLOR lit = Lit();
    const D3DCOLOR skinLit = SkinLit();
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
