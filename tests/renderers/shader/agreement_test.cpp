// The scenes where the two renderers once disagreed
// (tests/renderers/d3d9/agreement_scenes.h), drawn by the fixed-function
// renderer and by this one in the same process: in each picture every
// chosen point shows the colour the rules give it (within 2 of 255 per
// channel), and the two pictures agree away from the edges of geometry.
#include <functional>
#include <vector>

#include "tests/renderers/d3d9/agreement_scenes.h"
#include "tests/renderers/shader/fixed_comparison.h"
#include "tests/renderers/shader/scene_fixture.h"

namespace {

using agreement_scenes::Expected;
using agreement_scenes::kH;
using agreement_scenes::kW;
using Scene = qzcScene* (agreement_scenes::Scenes::*)(std::vector<Expected>*);

class AgreementTest : public FixedComparisonTest {
protected:
    // The scene drawn by both renderers, each picture judged at the
    // expected points, then the two compared.
    void DrawAndJudge(Scene build)
    {
        std::vector<Expected> expected;
        const std::vector<uint32_t> fixed = fixed_comparison::DrawWithFixedRenderer(
            Settings(kW, kH), [&](const fixed_comparison::Hold& hold) {
                agreement_scenes::Scenes scenes(hold);
                return (scenes.*build)(&expected);
            });
        ASSERT_EQ(fixed.size(), size_t(kW) * kH);
        ASSERT_NE(Start(kW, kH), nullptr);
        agreement_scenes::Scenes scenes(Holder());
        const std::vector<uint32_t> shader = fixed_comparison::DrawWithRunningRenderer((scenes.*build)(&expected), &scene);
        ASSERT_EQ(shader.size(), fixed.size());
        for (const auto& [name, pixels] : {std::make_pair("fixed-function", &fixed), std::make_pair("shader", &shader)})
            for (const Expected& point : expected) {
                const uint32_t got = fixed_comparison::At(*pixels, kW, point.Column(), point.Row());
                EXPECT_TRUE(fixed_comparison::Near(got, point.colour, 2))
                    << name << ", " << point.what << ": " << std::hex << got << " not " << point.colour;
            }
        fixed_comparison::ExpectEqualAwayFromEdges(shader, fixed, kW, kH, 3);
    }
};

} // namespace

TEST_F(AgreementTest, ASpotWhoseHotspotIsWiderThanItsFalloffLightsOnlyInsideItsFalloff)
{
    DrawAndJudge(&agreement_scenes::Scenes::SpotWiderHotspot);
}

TEST_F(AgreementTest, TwoTextureMaterialsShowTheSecondOverTheFirstByItsAlpha)
{
    DrawAndJudge(&agreement_scenes::Scenes::TwoTextures);
}

TEST_F(AgreementTest, ATextureOnATangentStreamIsSampledAtItsOwnPair)
{
    DrawAndJudge(&agreement_scenes::Scenes::TangentStreamTexture);
}
