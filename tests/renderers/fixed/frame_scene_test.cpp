// 2D frames drawn by the fixed-function scene twin as a game draws them:
// a picture and a line of text in a real font (DejaVu Sans) among a
// scene's foreground frames, over the scene's clear, through its camera.
#include <string>

#include "tests/renderers/fixed/scene_fixture.h"

namespace {

using namespace scene_test;

constexpr uint32_t kPictureClass = 27;
constexpr uint32_t kTextClass = 36;
constexpr uint32_t kTextureClass = 18;
constexpr uint32_t kBitmapClass = 17;
constexpr D3DCOLOR kBackground = 0xFF0000FFu;
// Drawn (bit 0), writing every colour channel (bits 5-8), clearing colour.
constexpr uint32_t kClearing = 0x1E1 | qzcDxnsScene::kClearColor;

class FrameSceneTest : public SceneTest {};

TEST_F(FrameSceneTest, PictureAndTextFramesDrawAmongTheScenesForegroundFrames)
{
    qzcScene* scene = NewScene(kClearing, kBackground);
    NewCamera(scene, qzsRect(0.0f, 0.0f, 1.0f, 1.0f));

    auto* bitmap = static_cast<qzcBitmap*>(qzCreate(kBitmapClass));
    bitmap->SetWidth(2);
    bitmap->SetHeight(2);
    bitmap->SetMipmapCount(1);
    bitmap->SetFormat(qzFMT_A8R8G8B8);
    const uint32_t red[4] = {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u};
    bitmap->SetBits(reinterpret_cast<const uint8_t*>(red), sizeof(red));
    auto* texture = New<qzcTexture>(kTextureClass);
    texture->SetName("red picture");
    texture->SetBitmap(bitmap);
    auto* picture = New<qzcFramePicture>(kPictureClass);
    picture->SetTexture(texture);
    picture->SetScale(qzsPoint2f(1.0f, 1.0f));
    picture->SetCrop(qzsRect(0.0f, 0.0f, 1.0f, 1.0f));
    picture->SetBounds(qzsAABB(qzsPoint3f(0.25f, 0.0f, 1.0f), qzsPoint3f(0.75f, 0.25f, 1.0f)));
    picture->SetFlags(qzFlags(qzFRAME_CHANGED));  // sized by its bounds
    scene->AddFrame(picture);

    qzsCreateFontParam param;
    param.faceName = "DejaVu Sans";
    param.size = 16;
    qzcTextureFont* font = Hold(qzCreateFont(param, 1));
    ASSERT_NE(font, nullptr);
    auto* text = New<qzcFrameText>(kTextClass);
    text->SetTexture(font);
    text->SetBounds(qzsAABB(qzsPoint3f(0.0f, 0.5f, 2.0f), qzsPoint3f(1.0f, 1.0f, 2.0f)));
    text->SetFlags(qzFlags(qzFRAME_TRANSPARENT | qzFRAME_CHANGED));
    qztArray<uint16_t> line;
    for (const char c : std::string("Hi"))
        line.add(uint16_t(c));
    ASSERT_EQ(text->AddText(line, qzsPoint2f(0.125f, 0.5f), 1.0f, qzsColor8(255, 255, 255, 255), 0), 0);
    scene->AddFrame(text);

    Draw(scene);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    int wrong = 0, inked = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t p = pixels[size_t(y) * kWidth + size_t(x)];
            // The picture: 16..48 x 0..12.
            if (x >= 16 && x < 48 && y < 12) {
                wrong += p != 0xFFFF0000u;
                continue;
            }
            // The text: pen at (8, 36), "Hi" about 16 pixels wide, 12 high.
            const bool textArea = x >= 6 && x < 30 && y >= 22 && y < 40;
            if (textArea)
                inked += (p & 0xFF0000) > 0x800000;  // white over blue shows red
            else
                wrong += p != kBackground;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(inked, 20);
}

} // namespace
