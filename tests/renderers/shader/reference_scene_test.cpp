// The reference scene (tests/renderers/d3d9/reference_scene.h) drawn by the
// shader renderer's scene twin headless at 160 x 120: its colours at
// chosen points against the lighting and blending rules worked out here,
// and the whole picture against the same scene drawn by the fixed-function
// renderer in the same process, equal within 3 of 255 per channel wherever
// the two give the same colour: everywhere but on the edges of geometry
// (where each rasteriser decides), the skin moved by its bone included.
#include <cmath>
#include <functional>

#include "tests/renderers/d3d9/reference_scene.h"
#include "tests/renderers/shader/fixed_comparison.h"
#include "tests/renderers/shader/scene_fixture.h"

namespace {
// The reference scene's names read unqualified here only: the namespace of this
// file keeps them from the sources compiled after it in one batch.
namespace shader_reference_scene_test {

using namespace reference_scene;
using fixed_comparison::Near;

uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) { return fixed_comparison::At(pixels, kW, x, y); }

// The reference scene drawn through the running renderer's scene twin;
// the objects made are handed to hold.
std::vector<uint32_t> DrawReference(const fixed_comparison::Hold& hold, qzcScene** drawn = nullptr)
{
    Builder builder(hold);
    return fixed_comparison::DrawWithRunningRenderer(builder.Build(), drawn);
}

using ShaderReferenceSceneTest = FixedComparisonTest;

TEST_F(ShaderReferenceSceneTest, ColoursAtChosenPointsFollowTheRules)
{
    ASSERT_NE(Start(kW, kH), nullptr);
    const std::vector<uint32_t> pixels = DrawReference(Holder(), &scene);
    ASSERT_EQ(pixels.size(), size_t(kW) * kH);
    auto at = [&](double x, double y, double z) {
        return At(pixels, int(std::floor(Column(x, z))), int(std::floor(Row(y, z))));
    };
    struct Spot {
        double x, y, z;
        D3DCOLOR expected;
    };
    const Spot spots[] = {
        {-35, 30, 0, Textured()},
        {35, 30, 0, Lit()},
        {-15, 15, 1, Over(1, 0, 0, 0.5, Textured())},  // the blended quad over each
        {15, 15, 1, Over(1, 0, 0, 0.5, Lit())},
        {0, -2, 1, Over(1, 0, 0, 0.5, kBackground)},
        {45, -5, 0, kBackground},
        {-30, -34, 0, 0xFFFFFFFFu},  // the line
    };
    for (const Spot& spot : spots)
        EXPECT_TRUE(Near(at(spot.x, spot.y, spot.z), spot.expected, 3))
            << spot.x << "," << spot.y << ": " << std::hex << at(spot.x, spot.y, spot.z) << " not " << spot.expected;
    // The picture's four texels, each over a quarter of its bounds.
    const int x0 = int(kPicture[0] * kW), y0 = int(kPicture[1] * kH);
    const int x1 = int(kPicture[2] * kW), y1 = int(kPicture[3] * kH);
    EXPECT_EQ(At(pixels, x0 + 1, y0 + 1), kChecker[0]);
    EXPECT_EQ(At(pixels, x1 - 2, y0 + 1), kChecker[1]);
    EXPECT_EQ(At(pixels, x0 + 1, y1 - 2), kChecker[1]);
    EXPECT_EQ(At(pixels, x1 - 2, y1 - 2), kChecker[0]);
}

TEST_F(ShaderReferenceSceneTest, EqualsTheFixedFunctionPictureWhereBothGiveTheSameColour)
{
    // The fixed-function renderer first, started and released here.
    const std::vector<uint32_t> fixed = fixed_comparison::DrawWithFixedRenderer(
        Settings(kW, kH), [](const fixed_comparison::Hold& hold) { return Builder(hold).Build(); });
    ASSERT_EQ(fixed.size(), size_t(kW) * kH);
    ASSERT_NE(Start(kW, kH), nullptr);
    const std::vector<uint32_t> shader = DrawReference(Holder(), &scene);
    ASSERT_EQ(shader.size(), fixed.size());

    const int compared = fixed_comparison::ExpectEqualAwayFromEdges(shader, fixed, kW, kH, 3);
    // The skin, moved by its bone and lit, is inside the comparison: its
    // middle shows the lit colour the rules give in both pictures.
    const int skinX = int(std::floor(Column((kSkin[0] + kSkin[2]) / 2 + kBoneMove[0], 0)));
    const int skinY = int(std::floor(Row((kSkin[1] + kSkin[3]) / 2 + kBoneMove[1], 0)));
    EXPECT_TRUE(Near(At(shader, skinX, skinY), SkinLit(), 3)) << std::hex << At(shader, skinX, skinY);
    EXPECT_TRUE(Near(At(fixed, skinX, skinY), SkinLit(), 3)) << std::hex << At(fixed, skinX, skinY);
    // Most of the picture is compared: the quads, the picture, the text's
    // inside, the background.
    EXPECT_GT(compared, kW * kH * 3 / 4);
}

} // namespace shader_reference_scene_test
} // namespace
