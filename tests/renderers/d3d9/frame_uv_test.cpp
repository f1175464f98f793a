// UV frame twins of the layer: a mesh's texture layout drawn inside the
// frame's rectangle as its alignment places it, checked by pixels worked
// out here (the rectangle in pixels of the 800 x 600 viewport, the frame's
// colour, a texture laid over the layout), the states it leaves, a device
// reset, and a mesh of another kind refused once with its error line.
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "tests/renderers/d3d9/frame_fixture.h"

namespace {

constexpr uint32_t kFrameUVClass = 48;
constexpr uint32_t kMeshExClass = 20;
constexpr uint32_t kMeshStreamClass = 49;

struct UV {
    float u, v;
};
// Two triangles covering (0, 0) - (1, 1).
const std::vector<UV> kQuad = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};

// Pixels inside [x0, x1) x [y0, y1) that are not `inside` and pixels
// outside it that are not `outside`; the pixels along the rectangle's
// edges are not looked at (sampling of an edge is the rasteriser's).
int CountWrong(const std::vector<uint32_t>& pixels, int w, int h, int x0, int y0, int x1, int y1, uint32_t inside,
               uint32_t outside)
{
    int wrong = 0;
    for (int y = 0; y < h; y += 3)
        for (int x = 0; x < w; x += 3) {
            const bool nearEdge = ((x == x0 - 1 || x == x0 || x == x1 - 1 || x == x1) && y >= y0 - 1 && y <= y1) ||
                                  ((y == y0 - 1 || y == y0 || y == y1 - 1 || y == y1) && x >= x0 - 1 && x <= x1);
            if (nearEdge)
                continue;
            const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
            wrong += pixels[size_t(y) * size_t(w) + size_t(x)] != (in ? inside : outside);
        }
    return wrong;
}

class FrameUVTest : public FrameTest {
protected:
    qzcMeshEx* NewMesh(const std::vector<UV>& coordinates, int32_t channel = 0)
    {
        auto* mesh = New<qzcMeshEx>(kMeshExClass);
        mesh->AllocVertices(int32_t(coordinates.size()));
        mesh->AllocChannels(channel + 1);
        for (int32_t c = 0; c <= channel; ++c) {
            mesh->AllocTexCoord(c);
            for (size_t i = 0; i < coordinates.size(); ++i)
                mesh->GetTexCoord(c, int32_t(i)) =
                    c == channel ? qzsPoint4f(coordinates[i].u, coordinates[i].v, 0.0f, 0.0f) : qzsPoint4f(9, 9, 0, 0);
        }
        return mesh;
    }
    qzcFrameUV* NewUV(const qzsRect& bounds, uint32_t flags, qzcBaseMesh* mesh, int32_t channel = 0)
    {
        auto* frame = NewFrame<qzcFrameUV>(kFrameUVClass, bounds, flags);
        frame->SetMesh(mesh, channel);
        return frame;
    }
    std::vector<uint32_t> DrawFrame(qzcFrame* frame)
    {
        BeginFrame();
        Draw(frame);
        return EndFrame();
    }
};

TEST_F(FrameUVTest, LayoutFillsTheFramesRectangleAsItsAlignmentPlacesIt)
{
    qzcMeshEx* mesh = NewMesh(kQuad);
    const struct {
        qzsRect bounds;
        uint32_t align;
        int x0, y0, x1, y1;
    } cases[] = {
        // Left and top: (0, 0) on the first corner: the top-left quarter.
        {{0.0f, 0.0f, 0.5f, 0.5f}, qzFRAME_ALIGN_TOP, 0, 0, 400, 300},
        // Right and bottom: the layout ends at the first corner.
        {{0.75f, 0.25f, 1.0f, 0.5f}, qzFRAME_ALIGN_RIGHT | qzFRAME_ALIGN_BOTTOM, 400, 0, 600, 150},
        // Centred both ways about the first corner.
        {{0.5f, 0.5f, 0.75f, 0.75f}, qzFRAME_ALIGN_CENTER_X | qzFRAME_ALIGN_Y, 300, 225, 500, 375},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.align);
        qzcFrameUV* frame = NewUV(c.bounds, c.align, mesh);
        frame->SetColor(qzsColor32(0.2f, 0.6f, 1.0f, 1.0f));
        ASSERT_EQ(frame->InitGfxRT(1, nullptr), qzOK);
        const std::vector<uint32_t> pixels = DrawFrame(frame);
        ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight);
        // The frame's colour: 0.2, 0.6, 1.0 of 255.
        EXPECT_EQ(CountWrong(pixels, kWidth, kHeight, c.x0, c.y0, c.x1, c.y1, 0xFF3399FFu, kCleared), 0);
    }
}

TEST_F(FrameUVTest, TextureCoordinatesAreLaidDownWithVDownwards)
{
    // One triangle (0, 0), (1, 0), (0, 1): the upper-left half of the
    // frame's rectangle.
    qzcFrameUV* frame = NewUV(qzsRect(0.0f, 0.0f, 0.5f, 0.5f), qzFRAME_ALIGN_TOP, NewMesh({{0, 0}, {1, 0}, {0, 1}}));
    ASSERT_EQ(frame->InitGfxRT(1, nullptr), qzOK);
    const std::vector<uint32_t> pixels = DrawFrame(frame);
    EXPECT_EQ(At(pixels, 20, 20), 0xFFFFFFFFu);
    EXPECT_EQ(At(pixels, 350, 20), 0xFFFFFFFFu);
    EXPECT_EQ(At(pixels, 20, 250), 0xFFFFFFFFu);
    EXPECT_EQ(At(pixels, 380, 280), kCleared);
    EXPECT_EQ(At(pixels, 600, 20), kCleared);
}

TEST_F(FrameUVTest, ChosenChannelIsTheOneDrawn)
{
    // Channel 0 holds coordinates far outside; channel 1 the quad.
    qzcFrameUV* frame = NewUV(qzsRect(0.0f, 0.0f, 0.5f, 0.5f), qzFRAME_ALIGN_TOP, NewMesh(kQuad, 1), 1);
    ASSERT_EQ(frame->InitGfxRT(1, nullptr), qzOK);
    EXPECT_EQ(CountWrong(DrawFrame(frame), kWidth, kHeight, 0, 0, 400, 300, 0xFFFFFFFFu, kCleared), 0);
}

TEST_F(FrameUVTest, TextureIsLaidOverTheLayout)
{
    const std::vector<uint32_t> texels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
    qzcFrameUV* frame = NewUV(qzsRect(0.25f, 0.25f, 0.75f, 0.75f), qzFRAME_ALIGN_TOP, NewMesh(kQuad));
    frame->SetTexture(NewTexture(2, 2, texels));
    ASSERT_EQ(frame->InitGfxRT(1, nullptr), qzOK);
    const std::vector<uint32_t> pixels = DrawFrame(frame);
    // The frame covers 200..600 x 150..450; each texel a quarter of it.
    int wrong = 0;
    for (int y = 152; y < 448; y += 7)
        for (int x = 202; x < 598; x += 7)
            if (std::abs(x - 400) > 2 && std::abs(y - 300) > 2)
                wrong += At(pixels, x, y) != texels[size_t(y >= 300) * 2 + size_t(x >= 400)];
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(At(pixels, 300, 200), texels[0]);
    EXPECT_EQ(At(pixels, 500, 200), texels[1]);
    EXPECT_EQ(At(pixels, 300, 400), texels[2]);
    EXPECT_EQ(At(pixels, 500, 400), texels[3]);
    EXPECT_EQ(At(pixels, 100, 100), kCleared);
    // The states are back: texture coordinates from the vertices, no
    // texture transform, lighting off, the frame vertex format.
    DWORD flags = 1, index = 1, lighting = 1, fvf = 0;
    d3d->GetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, &flags);
    d3d->GetTextureStageState(0, D3DTSS_TEXCOORDINDEX, &index);
    d3d->GetRenderState(D3DRS_LIGHTING, &lighting);
    d3d->GetFVF(&fvf);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(lighting, DWORD(FALSE));
    EXPECT_EQ(fvf, qzDX_FRAME_FVF);
}

TEST_F(FrameUVTest, LayoutSurvivesADeviceReset)
{
    qzcFrameUV* frame = NewUV(qzsRect(0.0f, 0.0f, 0.5f, 0.5f), qzFRAME_ALIGN_TOP, NewMesh(kQuad));
    ASSERT_EQ(frame->InitGfxRT(1, nullptr), qzOK);
    const std::vector<uint32_t> before = DrawFrame(frame);
    gfx->RequestDataReset();
    ASSERT_EQ(gfx->CheckDatas(), qzNO_RENDERER);
    EXPECT_EQ(DrawFrame(frame), before);
    EXPECT_EQ(CountWrong(before, kWidth, kHeight, 0, 0, 400, 300, 0xFFFFFFFFu, kCleared), 0);
}

TEST_F(FrameUVTest, AMeshOfAnotherKindIsRefusedOnceAndNothingIsDrawn)
{
    auto* stream = New<qzcBaseMesh>(kMeshStreamClass);
    qzcFrameUV* frame = NewUV(qzsRect(0.0f, 0.0f, 1.0f, 1.0f), qzFRAME_ALIGN_TOP, stream);
    EXPECT_EQ(frame->InitGfxRT(1, nullptr), qzFAIL);
    EXPECT_EQ(log.Count(LogLine::Error, "Error: qzcTestFrameUV::InitGfx -> invalid mesh type\n"), 1);
    const std::vector<uint32_t> pixels = DrawFrame(frame);
    EXPECT_EQ(CountWrong(pixels, kWidth, kHeight, 0, 0, 0, 0, kCleared, kCleared), 0);
    EXPECT_EQ(log.Count(LogLine::Error, "Error: qzcTestFrameUV::InitGfx -> invalid mesh type\n"), 1);
}

} // namespace
