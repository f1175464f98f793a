// The posed character (tests/renderers/d3d9/posed_character.h) drawn by
// the shader renderer, skinned on the graphics card, against the same
// scene drawn by the fixed-function renderer, skinned on the processor:
// equal within 4 of 255 per channel away from the edges of geometry, and
// at the middle of every cell of the arm and palm, placed here, both
// pictures show the skin; the arm, turned only in the picture's plane,
// shows the lit colour the rules give.
#include <cmath>

#include "tests/renderers/d3d9/posed_character.h"
#include "tests/renderers/shader/fixed_comparison.h"

namespace {
// The posed character's names read unqualified here only: the namespace of this
// file keeps them from the sources compiled after it in one batch.
namespace shader_posed_character_test {

using namespace posed_character;
using fixed_comparison::Near;

using ShaderPosedCharacterTest = FixedComparisonTest;

// The middle of a cell of placed vertices, as a picture pixel.
std::array<int, 2> CellPixel(const std::vector<Vertex>& vertices, std::initializer_list<int> corners, int bones,
                             const std::vector<qzsMatrix3x4>& placements)
{
    std::array<double, 3> sum{0, 0, 0};
    for (int corner : corners) {
        const std::array<double, 3> p = Placed(vertices[size_t(corner)], bones, placements);
        for (int k = 0; k < 3; ++k)
            sum[size_t(k)] += p[size_t(k)] / double(corners.size());
    }
    return {int(std::floor(Column(sum[0], sum[2]))), int(std::floor(Row(sum[1], sum[2])))};
}

TEST_F(ShaderPosedCharacterTest, EqualsTheProcessorSkinnedPicture)
{
    const std::vector<uint32_t> fixed = fixed_comparison::DrawWithFixedRenderer(
        Settings(kW, kH), [](const fixed_comparison::Hold& hold) { return Builder(hold).Build(); });
    ASSERT_EQ(fixed.size(), size_t(kW) * kH);
    ASSERT_NE(Start(kW, kH), nullptr);
    const std::vector<uint32_t> shader = fixed_comparison::DrawWithRunningRenderer(Builder(Holder()).Build(), &scene);
    ASSERT_EQ(shader.size(), fixed.size());
    const int compared = fixed_comparison::ExpectEqualAwayFromEdges(shader, fixed, kW, kH, 4);
    EXPECT_GT(compared, kW * kH / 2);

    const double n = std::sqrt(0.3 * 0.3 + 0.2 * 0.2 + 1.0);
    const D3DCOLOR armLit = reference_scene::Rgb(0.15 + 0.9 / n, 0.15 + 0.6 / n, 0.15 + 0.3 / n);
    const std::vector<Vertex> arm = ArmVertices();
    for (int c = 0; c < 14; ++c) {
        SCOPED_TRACE(c);
        const auto at = CellPixel(arm, {2 * c, 2 * c + 1, 2 * c + 2, 2 * c + 3}, 2, ArmBones());
        const uint32_t s = fixed_comparison::At(shader, kW, at[0], at[1]), f = fixed_comparison::At(fixed, kW, at[0], at[1]);
        EXPECT_TRUE(Near(s, armLit, 3)) << std::hex << s;
        EXPECT_TRUE(Near(f, armLit, 3)) << std::hex << f;
    }
    const std::vector<Vertex> palm = PalmVertices();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            SCOPED_TRACE(testing::Message() << "palm " << r << "," << c);
            const int k = r * 4 + c;
            const auto at = CellPixel(palm, {k, k + 1, k + 4, k + 5}, 4, PalmBones());
            EXPECT_FALSE(Near(fixed_comparison::At(shader, kW, at[0], at[1]), reference_scene::kBackground, 3));
            EXPECT_FALSE(Near(fixed_comparison::At(fixed, kW, at[0], at[1]), reference_scene::kBackground, 3));
        }
}

} // namespace shader_posed_character_test
} // namespace
