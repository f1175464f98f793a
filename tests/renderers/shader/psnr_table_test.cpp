// Every scene the picture tests build from engine objects alone (the
// reference scene, the Torvalo map under either camera, the posed
// character, the scenes where the renderers once disagreed) drawn by both
// renderers in one process, and the peak signal-to-noise ratio of the two
// pictures printed as a row of a table ("psnr | scene | dB"). Where the
// two must agree the ratio stays above a floor, edges of geometry (where
// each rasteriser decides) and the text's antialiasing included; under a
// Torvalo camera the fixed-function renderer bends the map onto the
// planet and this one draws it flat, so that row has no floor. With
// ZANT_WRITE_PICTURES naming a folder, both pictures of each scene are
// written there as PNG files (NAME_fixed.png, NAME_shader.png) to be looked
// at.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "tests/renderers/d3d9/agreement_scenes.h"
#include "tests/renderers/d3d9/posed_character.h"
#include "tests/renderers/d3d9/reference_scene.h"
#include "tests/renderers/d3d9/torvalo_map.h"
#include "tests/renderers/fixed/png_picture.h"
#include "tests/renderers/shader/fixed_comparison.h"
#include "tests/renderers/shader/scene_fixture.h"

namespace {

struct SharedScene {
    const char* name;
    fixed_comparison::Build build;
    double floor;  // dB; 0: the renderers differ on purpose
};

template <class Scene>
fixed_comparison::Build Agreement(Scene scene)
{
    return [scene](const fixed_comparison::Hold& hold) {
        std::vector<agreement_scenes::Expected> expected;
        agreement_scenes::Scenes scenes(hold);
        return (scenes.*scene)(&expected);
    };
}

const SharedScene kScenes[] = {
    {"reference", [](const fixed_comparison::Hold& hold) { return reference_scene::Builder(hold).Build(); }, 30.0},
    {"torvalo_ordinary_camera",
     [](const fixed_comparison::Hold& hold) { return torvalo_map::Builder(hold).Build(false); }, 30.0},
    {"torvalo_camera", [](const fixed_comparison::Hold& hold) { return torvalo_map::Builder(hold).Build(true); },
     0.0},
    {"posed_character", [](const fixed_comparison::Hold& hold) { return posed_character::Builder(hold).Build(); },
     30.0},
    {"spot_wider_hotspot", Agreement(&agreement_scenes::Scenes::SpotWiderHotspot), 30.0},
    {"two_textures", Agreement(&agreement_scenes::Scenes::TwoTextures), 30.0},
    {"tangent_stream_texture", Agreement(&agreement_scenes::Scenes::TangentStreamTexture), 30.0},
};

class PsnrTableTest : public FixedComparisonTest, public testing::WithParamInterface<SharedScene> {};

} // namespace

TEST_P(PsnrTableTest, BothRenderersDrawTheScene)
{
    constexpr int kW = reference_scene::kW, kH = reference_scene::kH;
    const SharedScene& shared = GetParam();
    const std::vector<uint32_t> fixed = fixed_comparison::DrawWithFixedRenderer(Settings(kW, kH), shared.build);
    ASSERT_EQ(fixed.size(), size_t(kW) * kH);
    ASSERT_NE(Start(kW, kH), nullptr);
    const std::vector<uint32_t> shader = fixed_comparison::DrawWithRunningRenderer(shared.build(Holder()), &scene);
    ASSERT_EQ(shader.size(), fixed.size());
    if (const char* folder = std::getenv("ZANT_WRITE_PICTURES")) {
        const std::string stem = std::string(folder) + "/" + shared.name;
        EXPECT_TRUE(png_picture::Write(stem + "_fixed.png", kW, kH, fixed));
        EXPECT_TRUE(png_picture::Write(stem + "_shader.png", kW, kH, shader));
    }
    const double psnr = fixed_comparison::Psnr(shader, fixed);
    std::printf("psnr | %s | %.2f\n", shared.name, psnr);
    RecordProperty("psnr", testing::PrintToString(psnr));
    if (shared.floor > 0.0) {
        EXPECT_GE(psnr, shared.floor);
    }
}

INSTANTIATE_TEST_SUITE_P(SharedScenes, PsnrTableTest, testing::ValuesIn(kScenes),
                         [](const testing::TestParamInfo<SharedScene>& info) { return std::string(info.param.name); });
