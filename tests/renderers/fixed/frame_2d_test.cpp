// The fixed-function renderer's 2D frame twins: the engine's frame kinds
// get this renderer's twin classes, and its own choices show in pixels
// worked out here: a picture whose texture was never loaded is a white
// rectangle tinted by the frame colour (sized by the white texture when
// the frame takes its size from its texture), a UV frame draws lit in the
// frame's colour with lighting off again afterwards, and the log lines
// name this renderer's classes.
#include <vector>

#include <gtest/gtest.h>

#include "renderers/d3d9/dx_texture.h"
#include "renderers/fixed/dxns_frame.h"
#include "tests/renderers/d3d9/frame_pixels.h"
#include "tests/renderers/fixed/fixed_fixture.h"

namespace {

constexpr uint32_t kFramePictureTwin = 0x2000029;
constexpr D3DCOLOR kCleared = 0xFF000000;

class FixedFrameTest : public StartedFixedTest {
protected:
    template <class T>
    T* NewFrame(uint32_t classId, const qzsRect& bounds, uint32_t flags)
    {
        return frame_pixels::Place(New<T>(classId), bounds, flags);
    }
    // One frame of the 2D layer: cleared (colour only: these frames draw
    // without depth), the 2D state, the whole back
    // buffer as the viewport, the frame copied and drawn.
    std::vector<uint32_t> DrawFrame(qzcFrame* frame)
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, kCleared, 1.0f, 0);
        device->BeginScene();
        qzDxSetFrameState(device);
        gfx->ApplyViewport(qzsRect(0.0f, 0.0f, float(kWidth), float(kHeight)));
        frame->Synchronize();
        frame->Render();
        device->EndScene();
        return ReadBackBuffer();
    }
    static int CountWrong(const std::vector<uint32_t>& pixels, int x0, int y0, int x1, int y1, uint32_t inside,
                          int margin = 0)
    {
        return frame_pixels::CountWrong(pixels, kWidth, kHeight, x0, y0, x1, y1, inside, kCleared, margin);
    }
};

TEST_F(FixedFrameTest, EngineFramesGetThisRenderersTwins)
{
    const struct {
        uint32_t engineClass, twinClass;
        const char* name;
    } cases[] = {
        {qzCLASS_FramePicture, 0x2000029, "DxnsFramePicture"},
        {qzCLASS_FrameText, 0x200002A, "DxnsFrameText"},
        {qzCLASS_FrameUV, 0x200002B, "DxnsFrameUV"},
        {qzCLASS_FrameBackground, 0x200002C, "DxnsFrameBackground"},
        {qzCLASS_FrameBackgroundFrames, 0x200002D, "DxnsFrameBackgroundFrames"},
    };
    for (const auto& c : cases) {
        auto* frame = New<qzcFrame>(c.engineClass);
        ASSERT_NE(frame->GetRender(), nullptr) << c.name;
        EXPECT_EQ(frame->GetRender()->Class()->id, c.twinClass);
        EXPECT_STREQ(frame->GetRender()->Class()->name, c.name);
        EXPECT_TRUE(qzIsKindOf(frame->GetRender()->Class(), 0x200000A)) << c.name;  // the layer's frame base
        const bool picture = c.engineClass != qzCLASS_FrameText && c.engineClass != qzCLASS_FrameUV;
        EXPECT_EQ(qzIsKindOf(frame->GetRender()->Class(), kFramePictureTwin) != 0, picture) << c.name;
    }
}

TEST_F(FixedFrameTest, PictureNeverLoadedIsAWhiteRectangleTintedByTheFrameColour)
{
    // A texture without a bitmap cannot be uploaded.
    auto* texture = New<qzcTexture>(qzCLASS_Texture);
    texture->SetName("never loaded");
    auto* frame = NewFrame<qzcFramePicture>(qzCLASS_FramePicture, qzsRect(0.25f, 0.25f, 0.75f, 0.75f), 0);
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

TEST_F(FixedFrameTest, UVFrameDrawsLitInTheFrameColourAndLeavesLightingOff)
{
    auto* mesh = New<qzcMeshEx>(qzCLASS_MeshEx);
    mesh->AllocVertices(6);
    mesh->AllocChannels(1);
    mesh->AllocTexCoord(0);
    const float uv[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 6; ++i)
        mesh->GetTexCoord(0, i) = qzsPoint4f(uv[i][0], uv[i][1], 0.0f, 0.0f);
    auto* frame = NewFrame<qzcFrameUV>(qzCLASS_FrameUV, qzsRect(0.0f, 0.0f, 0.5f, 0.5f), qzFRAME_ALIGN_TOP);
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

TEST_F(FixedFrameTest, LogLinesNameThisRenderersClasses)
{
    auto* frame = NewFrame<qzcFrameUV>(qzCLASS_FrameUV, qzsRect(0.0f, 0.0f, 1.0f, 1.0f), 0);
    frame->SetMesh(New<qzcBaseMesh>(qzCLASS_MeshStream), 0);
    log.Clear();
    EXPECT_EQ(frame->InitGfxRT(1, nullptr), qzFAIL);
    EXPECT_EQ(log.Count(LogLine::Error, "Error: qzcDxnsFrameUV::InitGfx -> invalid mesh type\n"), 1);
    EXPECT_EQ(CountWrong(DrawFrame(frame), 0, 0, 0, 0, kCleared), 0);
}

} // namespace
