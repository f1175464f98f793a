// The shader renderer's 2D frame twins, drawn by the layer's frame code
// under this renderer's classes: a picture whose texture was never loaded
// is a white rectangle tinted by the frame colour (sized by the white
// texture when the frame takes its size from its texture), a UV frame
// draws lit in the frame's colour with lighting off again afterwards, the
// log lines name this renderer's classes, and a picture and a line of text
// draw among a scene's foreground frames through its camera. Expected
// pixels come from the frame rules: bounds as fractions of the viewport,
// colours as bytes of the frame colour.
#include <cstdlib>
#include <string>
#include <vector>

#include "renderers/d3d9/dx_texture.h"
#include "renderers/shader/dxs_frame.h"
#include "tests/renderers/shader/scene_fixture.h"

namespace {

using namespace scene_twin_test;

constexpr uint32_t kPictureClass = 27;
constexpr uint32_t kTextClass = 36;
constexpr uint32_t kUVClass = 48;
constexpr uint32_t kTextureClass = 18;
constexpr uint32_t kBitmapClass = 17;
constexpr uint32_t kMeshStreamClass = 49;
constexpr uint32_t kMeshExClass = 20;
constexpr D3DCOLOR kCleared = 0xFF000000;

class ShaderFrameTest : public SceneTwinTest {
protected:
    template <class T>
    T* NewFrame(uint32_t classId, const qzsRect& bounds, uint32_t flags, float depth = 0.0f)
    {
        T* frame = New<T>(classId);
        frame->SetBounds(qzsAABB(qzsPoint3f(bounds.x0, bounds.y0, depth), qzsPoint3f(bounds.x1, bounds.y1, depth)));
        frame->SetFlags(qzFlags(flags | qzFRAME_CHANGED));
        return frame;
    }
    // One frame of the 2D layer: cleared (colour only), the 2D state, the
    // whole back buffer as the viewport, the frame copied and drawn.
    std::vector<uint32_t> DrawFrame(qzcFrame* frame)
    {
        gfx->SetRenderTarget(nullptr);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, kCleared, 1.0f, 0);
        device->BeginScene();
        qzDxsBeginFrames(device);
        gfx->ApplyViewport(qzsRect(0.0f, 0.0f, float(kWidth), float(kHeight)));
        frame->Synchronize();
        frame->Render();
        device->EndScene();
        return ReadColorSurface(device, gfx->GetBackBufferSurface());
    }
    static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) { return pixels[size_t(y) * kWidth + size_t(x)]; }
    // Pixels of [x0, x1) x [y0, y1) that are not `inside` plus the others
    // that are not cleared; with a margin, pixels that near the
    // rectangle's edges are not looked at (transformed geometry puts its
    // edges on pixel centres, where the rasteriser decides).
    static int CountWrong(const std::vector<uint32_t>& pixels, int x0, int y0, int x1, int y1, uint32_t inside,
                          int margin = 0)
    {
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
                const bool nearX = std::abs(x - x0) <= margin || std::abs(x - x1) <= margin;
                const bool nearY = std::abs(y - y0) <= margin || std::abs(y - y1) <= margin;
                if (margin && ((nearX && y >= y0 - margin && y <= y1 + margin) ||
                               (nearY && x >= x0 - margin && x <= x1 + margin)))
                    continue;
                wrong += (At(pixels, x, y) & 0xFFFFFF) != ((in ? inside : kCleared) & 0xFFFFFF);
            }
        return wrong;
    }
};

TEST_F(ShaderFrameTest, PictureNeverLoadedIsAWhiteRectangleTintedByTheFrameColour)
{
    // A texture without a bitmap cannot be uploaded.
    auto* texture = New<qzcTexture>(kTextureClass);
    texture->SetName("never loaded");
    auto* frame = NewFrame<qzcFramePicture>(kPictureClass, qzsRect(0.25f, 0.25f, 0.75f, 0.75f), 0);
    ASSERT_EQ(frame->GetRender()->Class()->id, qzDXS_FRAME_PICTURE_ID);
    frame->SetTexture(texture);
    frame->SetScale(qzsPoint2f(1.0f, 1.0f));
    frame->SetCrop(qzsRect(0.0f, 0.0f, 1.0f, 1.0f));
    frame->InitGfxRT(1, nullptr);
    frame->SetColor(qzsColor32(0.0f, 1.0f, 128.0f / 255.0f + 1e-4f, 1.0f));
    // 64 x 48: 16..48 x 12..36.
    EXPECT_EQ(CountWrong(DrawFrame(frame), 16, 12, 48, 36, 0xFF00FF80u), 0);

    // Taking its size from the texture, it takes the white texture's (as
    // the device holds it), scaled 10 x 6 from the anchor (left, top).
    IDirect3DBaseTexture9* white = static_cast<qzcDxTexture*>(gfx->GetWhiteTexture()->GetRender())->GetTexture();
    ASSERT_NE(white, nullptr);
    ASSERT_EQ(white->GetType(), D3DRTYPE_TEXTURE);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(static_cast<IDirect3DTexture9*>(white)->GetLevelDesc(0, &desc), D3D_OK);
    const int w = int(desc.Width) * 10, h = int(desc.Height) * 6;
    frame->SetFlags(qzFlags(qzFRAME_CLIP | qzFRAME_ALIGN_TOP | qzFRAME_CHANGED));
    frame->SetScale(qzsPoint2f(10.0f, 6.0f));
    EXPECT_EQ(CountWrong(DrawFrame(frame), 16, 12, 16 + w, 12 + h, 0xFF00FF80u), 0);
}

TEST_F(ShaderFrameTest, UVFrameDrawsLitInTheFrameColourAndLeavesLightingOff)
{
    auto* mesh = New<qzcMeshEx>(kMeshExClass);
    mesh->AllocVertices(6);
    mesh->AllocChannels(1);
    mesh->AllocTexCoord(0);
    const float uv[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 6; ++i)
        mesh->GetTexCoord(0, i) = qzsPoint4f(uv[i][0], uv[i][1], 0.0f, 0.0f);
    auto* frame = NewFrame<qzcFrameUV>(kUVClass, qzsRect(0.0f, 0.0f, 0.5f, 0.5f), qzFRAME_ALIGN_TOP);
    ASSERT_EQ(frame->GetRender()->Class()->id, qzDXS_FRAME_UV_ID);
    frame->SetMesh(mesh, 0);
    frame->SetColor(qzsColor32(0.2f, 0.6f, 1.0f, 1.0f));
    ASSERT_EQ(frame->InitGfxRT(1, nullptr), qzOK);
    const std::vector<uint32_t> pixels = DrawFrame(frame);
    // The top-left quarter, 0..32 x 0..24, in 0.2, 0.6, 1.0 of 255.
    EXPECT_EQ(CountWrong(pixels, 0, 0, 32, 24, 0xFF3399FFu, 1), 0);
    DWORD lighting = 1;
    device->GetRenderState(D3DRS_LIGHTING, &lighting);
    EXPECT_EQ(lighting, DWORD(FALSE));
}

TEST_F(ShaderFrameTest, LogLinesNameThisRenderersClasses)
{
    auto* frame = NewFrame<qzcFrameUV>(kUVClass, qzsRect(0.0f, 0.0f, 1.0f, 1.0f), 0);
    frame->SetMesh(New<qzcBaseMesh>(kMeshStreamClass), 0);
    log.Clear();
    EXPECT_EQ(frame->InitGfxRT(1, nullptr), qzFAIL);
    EXPECT_EQ(log.Count(LogLine::Error, "Error: qzcDxsFrameUV::InitGfx -> invalid mesh type\n"), 1);
    EXPECT_EQ(CountWrong(DrawFrame(frame), 0, 0, 0, 0, kCleared), 0);
    auto* text = NewFrame<qzcFrameText>(kTextClass, qzsRect(0.0f, 0.0f, 1.0f, 1.0f), 0);
    EXPECT_STREQ(text->GetRender()->Class()->name, "DxsFrameText");
}

TEST_F(ShaderFrameTest, PictureAndTextDrawAmongTheScenesForegroundFrames)
{
    constexpr D3DCOLOR kBackground = 0xFF0000FFu;
    qzcScene* scene = NewScene(kEnabled | qzcDxsScene::kClearColor, kBackground);
    NewSceneCamera(scene, qzsRect(0.0f, 0.0f, 1.0f, 1.0f));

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
    auto* picture = NewFrame<qzcFramePicture>(kPictureClass, qzsRect(0.25f, 0.0f, 0.75f, 0.25f), 0, 1.0f);
    picture->SetTexture(texture);
    picture->SetScale(qzsPoint2f(1.0f, 1.0f));
    picture->SetCrop(qzsRect(0.0f, 0.0f, 1.0f, 1.0f));
    scene->AddFrame(picture);

    qzsCreateFontParam param;
    param.faceName = "DejaVu Sans";
    param.size = 16;
    qzcTextureFont* font = Hold(qzCreateFont(param, 1));
    ASSERT_NE(font, nullptr);
    auto* text = NewFrame<qzcFrameText>(kTextClass, qzsRect(0.0f, 0.5f, 1.0f, 1.0f), qzFRAME_TRANSPARENT, 2.0f);
    text->SetTexture(font);
    qztArray<uint16_t> line;
    for (const char c : std::string("Hi"))
        line.add(uint16_t(c));
    ASSERT_EQ(text->AddText(line, qzsPoint2f(0.125f, 0.5f), 1.0f, qzsColor8(255, 255, 255, 255), 0), 0);
    scene->AddFrame(text);

    DrawScene(scene);
    const std::vector<uint32_t> pixels = ReadColorSurface(device, gfx->GetBackBufferSurface());
    int wrong = 0, inked = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t p = At(pixels, x, y);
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
