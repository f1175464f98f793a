// 2D frames drawn by the fixed-function scene twin as a game draws them:
// a picture and a line of text in a real font (DejaVu Sans) among a
// scene's foreground frames, over the scene's clear, through its camera.
#include "tests/renderers/d3d9/frame_pixels.h"
#include "tests/renderers/fixed/scene_fixture.h"

namespace {

using namespace scene_test;

constexpr D3DCOLOR kBackground = 0xFF0000FFu;
// Drawn (bit 0), writing every colour channel (bits 5-8), clearing colour.
constexpr uint32_t kClearing = 0x1E1 | qzcDxnsScene::kClearColor;

class FrameSceneTest : public SceneTest {};

TEST_F(FrameSceneTest, PictureAndTextFramesDrawAmongTheScenesForegroundFrames)
{
    qzcScene* scene = NewScene(kClearing, kBackground);
    NewCamera(scene, qzsRect(0.0f, 0.0f, 1.0f, 1.0f));

    ASSERT_TRUE(frame_pixels::AddPictureAndText(scene, [this](auto* object) { return Hold(object); }));

    Draw(scene);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    const frame_pixels::PictureAndText seen =
        frame_pixels::ReadPictureAndText(pixels, kWidth, kHeight, kBackground);
    EXPECT_EQ(seen.wrong, 0);
    EXPECT_GT(seen.inked, 20);
}

} // namespace
