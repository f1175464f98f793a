// The Torvalo map (tests/renderers/d3d9/torvalo_map.h) drawn by the shader
// renderer's Torvalo scene twin headless at 160 x 120. Its tiles are
// ordinary nodes reached through the sector walk, and a Torvalo camera is
// an ordinary camera here: under either camera the map lies flat, every
// pixel judged against the ray traced to the ground plane here; under an
// ordinary camera the picture equals the fixed-function renderer's of the
// same scene in the same process within 3 of 255 per channel away from
// the edges of the tiles.
#include "tests/renderers/shader/scene_fixture.h"
#include "tests/renderers/d3d9/torvalo_map.h"
#include "tests/renderers/shader/fixed_comparison.h"

namespace {

using namespace torvalo_map;

class ShaderTorvaloMapTest : public FixedComparisonTest {
protected:
    // The map drawn by the shader renderer (started here).
    std::vector<uint32_t> DrawMap(bool torvaloCamera)
    {
        EXPECT_NE(Start(kW, kH), nullptr);
        Builder builder(Holder());
        return fixed_comparison::DrawWithRunningRenderer(builder.Build(torvaloCamera), &scene);
    }
    // Every pixel against the flat traced picture; returns how many pixels
    // were judged where the bent picture differs.
    int ExpectFlat(const std::vector<uint32_t>& pixels)
    {
        int judged = 0, wrong = 0, sky = 0, ground = 0, unbent = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                D3DCOLOR expected = 0;
                if (!Expected(x, y, false, &expected))
                    continue;
                ++judged;
                (expected == kSky ? sky : ground) += 1;
                unbent += Traced(x + 0.5, y + 0.5, true) != expected;
                const uint32_t got = fixed_comparison::At(pixels, kW, x, y);
                if (!fixed_comparison::Near(got, expected, 2) && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got << " not " << expected;
            }
        EXPECT_EQ(wrong, 0);
        // Most of the picture is judged: the sky beyond the map's far edge
        // and the ground before it.
        EXPECT_GT(judged, kW * kH * 8 / 10);
        EXPECT_GT(sky, 2000);
        EXPECT_GT(ground, 6000);
        return unbent;
    }
};

TEST_F(ShaderTorvaloMapTest, UnderAnOrdinaryCameraTheMapLiesFlatAsTheFixedFunctionRendererDrawsIt)
{
    const std::vector<uint32_t> fixed = fixed_comparison::DrawWithFixedRenderer(
        Settings(kW, kH), [](const fixed_comparison::Hold& hold) { return Builder(hold).Build(false); });
    ASSERT_EQ(fixed.size(), size_t(kW) * kH);
    const std::vector<uint32_t> shader = DrawMap(false);
    ASSERT_EQ(shader.size(), fixed.size());
    ExpectFlat(shader);
    const int compared = fixed_comparison::ExpectEqualAwayFromEdges(shader, fixed, kW, kH, 3);
    EXPECT_GT(compared, kW * kH * 8 / 10);
}

// The fixed-function renderer bends the map onto the planet under this
// camera; this renderer draws it as an ordinary camera sees it.
TEST_F(ShaderTorvaloMapTest, UnderATorvaloCameraTheMapStaysFlat)
{
    const std::vector<uint32_t> pixels = DrawMap(true);
    ASSERT_EQ(pixels.size(), size_t(kW) * kH);
    // Where the bent picture would show another colour, enough pixels are
    // judged to tell the two apart.
    EXPECT_GT(ExpectFlat(pixels), 500);
}

} // namespace
