// Picture, background and background-with-frames twins of the layer, drawn
// into an 800 x 600 back buffer and checked pixel by pixel against
// rectangles, texels and blends worked out here: bounds in fractions of
// the viewport, pixel-size pictures anchored by their alignment, rotation
// about the frame's centre, point sampling, the depth a depth frame writes
// (probed with quads at known depths), and children written into depth only.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "tests/renderers/d3d9/frame_fixture.h"

namespace {

constexpr D3DCOLOR kProbe = 0xFFFF0000;

// A colour channel as the device gets it from a float: truncated x 255.
uint32_t Byte(float f) { return uint32_t(double(f) * 255.0); }
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// Pixels of the rectangle [x0, x1) x [y0, y1) that are not `inside`, and
// pixels of a one-pixel ring around it that are not `outside`.
int CountWrongRect(const std::vector<uint32_t>& pixels, int w, int h, int x0, int y0, int x1, int y1, uint32_t inside,
                   uint32_t outside)
{
    int wrong = 0;
    for (int y = std::max(0, y0 - 1); y < std::min(h, y1 + 1); ++y)
        for (int x = std::max(0, x0 - 1); x < std::min(w, x1 + 1); ++x) {
            const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
            if ((pixels[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF) != ((in ? inside : outside) & 0xFFFFFF))
                ++wrong;
        }
    return wrong;
}

class FramePictureTest : public FrameTest {
protected:
    qzcFramePicture* NewPicture(const qzsRect& bounds, uint32_t flags, qzcBaseTexture* texture, float z = 0.0f)
    {
        auto* frame = NewFrame<qzcFramePicture>(qzCLASS_FramePicture, bounds, flags, z);
        frame->SetTexture(texture);
        frame->SetScale(qzsPoint2f(1.0f, 1.0f));
        frame->SetCrop(qzsRect(0.0f, 0.0f, 1.0f, 1.0f));
        EXPECT_EQ(frame->InitGfxRT(1, nullptr), qzOK);
        return frame;
    }
    qzcTexture* Solid(uint32_t color) { return NewTexture(4, 4, std::vector<uint32_t>(16, color)); }
    qzcCamera* PushCamera(float nearPlane, float farPlane)
    {
        auto* camera = New<qzcCamera>(qzCLASS_Camera);
        camera->SetClipNear(nearPlane);
        camera->SetClipFar(farPlane);
        gfx->PushCamera(camera);
        return camera;
    }
};

TEST_F(FramePictureTest, BoundsCoverTheirFractionOfTheViewportTintedByTheFrameColour)
{
    qzcFramePicture* frame = NewPicture(qzsRect(0.25f, 0.25f, 0.75f, 0.75f), 0, Solid(0xFFFFFFFF));
    frame->SetColor(qzsColor32(1.0f, 0.5f, 0.25f, 1.0f));
    BeginFrame();
    Draw(frame);
    const std::vector<uint32_t> pixels = EndFrame();
    ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight);
    // 200..600 x 150..450, each vertex half a pixel before: pixels 200..599.
    const uint32_t tinted = Argb(255, 255, Byte(0.5f), Byte(0.25f));
    EXPECT_EQ(CountWrongRect(pixels, kWidth, kHeight, 200, 150, 600, 450, tinted, kCleared), 0);
}

TEST_F(FramePictureTest, ViewportNotAtTheCornerPlacesTheBoundsInsideIt)
{
    qzcFramePicture* frame = NewPicture(qzsRect(0.5f, 0.0f, 1.0f, 0.5f), 0, Solid(0xFF00FF00));
    BeginFrame();
    SetViewport(qzsRect(100.0f, 100.0f, 500.0f, 300.0f));
    Draw(frame);
    const std::vector<uint32_t> pixels = EndFrame();
    // x: 100 + 400 x 0.5 = 300 .. 500; y: 100 .. 100 + 200 x 0.5 = 200.
    EXPECT_EQ(CountWrongRect(pixels, kWidth, kHeight, 300, 100, 500, 200, 0xFF00FF00, kCleared), 0);
}

TEST_F(FramePictureTest, PixelSizePictureTakesItsTextureSizeScaledAndAnchoredByAlignment)
{
    // Every texel its own colour: red = x, green = y.
    std::vector<uint32_t> texels;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            texels.push_back(Argb(255, uint32_t(x * 4), uint32_t(y * 8), 0x80));
    qzcTexture* texture = NewTexture(64, 32, texels);
    const struct {
        uint32_t align;
        int x0, y0;
    } cases[] = {
        {qzFRAME_ALIGN_RIGHT | qzFRAME_ALIGN_BOTTOM, 272, 236},  // the anchor is the bottom-right corner
        {qzFRAME_ALIGN_TOP, 400, 300},                            // left, top: the anchor is the first corner
        {qzFRAME_ALIGN_CENTER_X | qzFRAME_ALIGN_Y, 336, 268},     // centred both ways
        {qzFRAME_ALIGN_CENTER_X, 336, 268},                       // base line: centred vertically too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.align);
        qzcFramePicture* frame = NewPicture(qzsRect(0.5f, 0.5f, 0.9f, 0.9f), qzFRAME_CLIP | c.align, texture);
        frame->SetScale(qzsPoint2f(2.0f, 2.0f));
        BeginFrame();
        Draw(frame);
        const std::vector<uint32_t> pixels = EndFrame();
        int wrong = 0;
        for (int y = c.y0 - 2; y < c.y0 + 66; ++y)
            for (int x = c.x0 - 2; x < c.x0 + 130; ++x) {
                const bool in = x >= c.x0 && x < c.x0 + 128 && y >= c.y0 && y < c.y0 + 64;
                // Point sampling: each texel on 2 x 2 pixels.
                const uint32_t expected = in ? texels[size_t((y - c.y0) / 2) * 64 + size_t((x - c.x0) / 2)] : kCleared;
                wrong += At(pixels, x, y) != expected;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(FramePictureTest, CropAndScaleSelectPartOfTheTexture)
{
    std::vector<uint32_t> texels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            texels.push_back(Argb(255, uint32_t(x * 60), uint32_t(y * 60), 0));
    qzcFramePicture* frame =
        NewPicture(qzsRect(0.0f, 0.0f, 0.0f, 0.0f), qzFRAME_CLIP | qzFRAME_ALIGN_TOP, NewTexture(4, 4, texels));
    frame->SetCrop(qzsRect(0.5f, 0.25f, 1.0f, 0.75f));  // texels 2..3 x 1..2
    frame->SetScale(qzsPoint2f(10.0f, 10.0f));
    BeginFrame();
    Draw(frame);
    const std::vector<uint32_t> pixels = EndFrame();
    int wrong = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            const bool in = x < 20 && y < 20;
            wrong += At(pixels, x, y) != (in ? texels[size_t(1 + y / 10) * 4 + size_t(2 + x / 10)] : kCleared);
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(FramePictureTest, QuarterTurnTurnsThePictureAboutItsMiddle)
{
    // Four texels: red, green / blue, white.
    const std::vector<uint32_t> texels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    qzcFramePicture* frame = NewPicture(qzsRect(0.25f, 0.25f, 0.75f, 0.75f), 0, NewTexture(2, 2, texels));
    const double angle = M_PI / 2.0;
    frame->SetRotation(qzsPoint3f(0.5f, 0.5f, float(angle)));
    BeginFrame();
    Draw(frame);
    const std::vector<uint32_t> pixels = EndFrame();
    // The picture 200..600 x 150..450 turned a quarter about (400, 300)
    // covers 250..550 x 100..500. Each sample point is taken back by the
    // inverse turn to the picture, whose texel it must show.
    int wrong = 0, shown = 0;
    for (int y = 5; y < kHeight; y += 10)
        for (int x = 5; x < kWidth; x += 10) {
            const double dx = x + 0.5 - 400.0, dy = y + 0.5 - 300.0;
            const double px = 400.0 + std::cos(angle) * dx + std::sin(angle) * dy;
            const double py = 300.0 - std::sin(angle) * dx + std::cos(angle) * dy;
            const double u = (px - 200.0) / 400.0, v = (py - 150.0) / 300.0;
            if (std::fabs(u - 0.5) < 0.02 || std::fabs(v - 0.5) < 0.02 || std::fabs(u) < 0.02 ||
                std::fabs(u - 1) < 0.02 || std::fabs(v) < 0.02 || std::fabs(v - 1) < 0.02)
                continue;  // too near a texel edge or the picture's edge
            const bool in = u > 0 && u < 1 && v > 0 && v < 1;
            shown += in;
            const uint32_t expected = in ? texels[size_t(v * 2) * 2 + size_t(u * 2)] : kCleared;
            wrong += At(pixels, x, y) != expected;
        }
    EXPECT_GT(shown, 800);
    EXPECT_EQ(wrong, 0);
    // Spot checks: the top-left texel went to the top right.
    EXPECT_EQ(At(pixels, 500, 150), 0xFFFF0000u);
    EXPECT_EQ(At(pixels, 300, 450), 0xFFFFFFFFu);
    EXPECT_EQ(At(pixels, 220, 300), kCleared);  // in the unturned picture only
    EXPECT_EQ(At(pixels, 450, 120), 0xFFFF0000u);  // in the turned picture only
}

TEST_F(FramePictureTest, WithoutFilteringMagnifiedTexelsKeepHardEdges)
{
    qzcTexture* texture = NewTexture(2, 1, {0xFF000000, 0xFFFFFFFF});
    for (const bool filtering : {false, true}) {
        qzcFramePicture* frame =
            NewPicture(qzsRect(0.0f, 0.0f, 0.5f, 0.1f), filtering ? qzFRAME_FILTERING : 0u, texture);
        BeginFrame();
        Draw(frame);
        const std::vector<uint32_t> pixels = EndFrame();
        int between = 0;
        for (int x = 0; x < 400; ++x) {
            const uint32_t p = At(pixels, x, 30);
            between += p != 0xFF000000u && p != 0xFFFFFFFFu;
            if (!filtering) {
                EXPECT_EQ(p, x < 200 ? 0xFF000000u : 0xFFFFFFFFu) << x;
            }
        }
        if (filtering) {
            EXPECT_GT(between, 100);
        }
        // The device's own filters are back on sampler 0.
        DWORD minFilter = 0, magFilter = 0;
        d3d->GetSamplerState(0, D3DSAMP_MINFILTER, &minFilter);
        d3d->GetSamplerState(0, D3DSAMP_MAGFILTER, &magFilter);
        EXPECT_EQ(minFilter, DWORD(gfx->GetMinFilter()));
        EXPECT_EQ(magFilter, DWORD(gfx->GetMagFilter()));
    }
}

TEST_F(FramePictureTest, TransparentAndAdditiveFramesBlendWithWhatIsThere)
{
    constexpr D3DCOLOR kUnder = 0xFF0040C0;
    const double under[3] = {0x00, 0x40, 0xC0};
    const double source[3] = {255, 128, 0};
    const double alpha = 127.0 / 255.0;  // opacity 0.5 as a byte
    for (const uint32_t flags : {0u, uint32_t(qzFRAME_TRANSPARENT), uint32_t(qzFRAME_TRANSPARENT | qzFRAME_ADDITIVE)}) {
        SCOPED_TRACE(flags);
        qzcFramePicture* frame = NewPicture(qzsRect(0.0f, 0.0f, 1.0f, 1.0f), flags, Solid(0xFFFFFFFF));
        frame->SetColor(qzsColor32(1.0f, 128.0f / 255.0f + 1e-4f, 0.0f, 0.5f));
        BeginFrame(1.0f, kUnder);
        Draw(frame);
        const uint32_t p = At(EndFrame(), 400, 300);
        for (int channel = 0; channel < 3; ++channel) {
            double expected = source[channel];
            if (flags & qzFRAME_ADDITIVE)
                expected = std::min(255.0, source[channel] + under[channel]);
            else if (flags & qzFRAME_TRANSPARENT)
                expected = source[channel] * alpha + under[channel] * (1.0 - alpha);
            EXPECT_NEAR(double((p >> (16 - 8 * channel)) & 0xFF), expected, 1.0) << channel;
        }
    }
}

TEST_F(FramePictureTest, DepthFrameWritesTheProjectedDepthOfItsDistance)
{
    PushCamera(1.0f, 100.0f);
    const struct {
        float distance;
        float hiddenProbe;  // a probe just nearer than the frame's depth stays hidden
        float shownProbe;   // one at or beyond it shows
    } cases[] = {
        {1.0f, 0.001f, 0.0f},            // at the near clip: depth 0
        {100.0f, 0.0f, 0.999f},          // at the far clip: depth 1 (0 is at or before it: shown too)
        {10.0f, 0.915f, 0.905f},         // (100 / 99) x (9 / 10) = 0.90909
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        for (const float probe : {c.hiddenProbe, c.shownProbe}) {
            qzcFramePicture* frame = NewPicture(qzsRect(0.25f, 0.25f, 0.75f, 0.75f), qzDX_FRAME_DEPTH,
                                                Solid(0xFF00FF00), c.distance);
            BeginFrame(0.5f);
            Draw(frame);
            EXPECT_EQ(RenderState(D3DRS_ZENABLE), DWORD(FALSE));
            EXPECT_EQ(RenderState(D3DRS_ZWRITEENABLE), DWORD(FALSE));
            EXPECT_EQ(RenderState(D3DRS_ZFUNC), DWORD(D3DCMP_LESSEQUAL));
            Probe(probe, kProbe);
            const std::vector<uint32_t> pixels = EndFrame();
            // The probe passes where it is at or before the depth there.
            const bool shownInside = probe <= (c.distance == 1.0f ? 0.0f : c.distance == 100.0f ? 1.0f : 0.90909f);
            const bool shownOutside = probe <= 0.5f;
            EXPECT_EQ(At(pixels, 400, 300), shownInside ? kProbe : 0xFF00FF00u) << probe;
            EXPECT_EQ(At(pixels, 100, 100), shownOutside ? kProbe : kCleared) << probe;
        }
    }
}

TEST_F(FramePictureTest, BackgroundLaysItsTextureDepthAfterThePicture)
{
    PushCamera(1.0f, 100.0f);
    auto* background = New<qzcTextureBackground>(qzCLASS_TextureBackground);
    background->SetName("background");
    background->SetBitmap(SolidBitmap(4, 4, 0xFF204060));
    // Left half near (2), right half far (20).
    auto* depth = static_cast<qzcBitmap*>(qzCreate(qzCLASS_Bitmap));
    depth->SetWidth(8);
    depth->SetHeight(6);
    depth->SetMipmapCount(1);
    depth->SetFormat(114);
    std::vector<float> distances;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            distances.push_back(x < 4 ? 2.0f : 20.0f);
    depth->SetBits(reinterpret_cast<const uint8_t*>(distances.data()), int32_t(distances.size() * 4));
    background->SetZBuffer(depth);
    auto* frame = NewFrame<qzcFrameBackground>(qzCLASS_FrameBackground, qzsRect(0.0f, 0.0f, 1.0f, 1.0f), 0);
    frame->SetTexture(background);
    frame->SetScale(qzsPoint2f(1.0f, 1.0f));
    frame->SetCrop(qzsRect(0.0f, 0.0f, 1.0f, 1.0f));
    ASSERT_EQ(frame->InitGfxRT(1, nullptr), qzOK);
    BeginFrame();
    Draw(frame);
    // The frames after it draw in the 2D frame state.
    EXPECT_EQ(RenderState(D3DRS_CULLMODE), DWORD(D3DCULL_NONE));
    EXPECT_EQ(RenderState(D3DRS_ZENABLE), DWORD(FALSE));
    EXPECT_EQ(RenderState(D3DRS_ZWRITEENABLE), DWORD(FALSE));
    // Depth 0.505 on the left, 0.960 on the right (100/99 (1 - 1/d)).
    Probe(0.7f, kProbe);
    const std::vector<uint32_t> pixels = EndFrame();
    EXPECT_EQ(At(pixels, 100, 300), 0xFF204060u);  // the picture, in front of the probe
    EXPECT_EQ(At(pixels, 700, 300), kProbe);
    frame->ReleaseGfxRT(0, nullptr);
    background->ReleaseGfxRT(0, nullptr);
}

TEST_F(FramePictureTest, BackgroundWithFramesWritesChildDepthOnlyWhereAlphaPasses)
{
    PushCamera(1.0f, 100.0f);
    auto* frame = NewFrame<qzcFrameBackgroundFrames>(qzCLASS_FrameBackgroundFrames, qzsRect(0.0f, 0.0f, 1.0f, 1.0f), 0);
    frame->SetTexture(Solid(0xFF102030));
    frame->SetScale(qzsPoint2f(1.0f, 1.0f));
    frame->SetCrop(qzsRect(0.0f, 0.0f, 1.0f, 1.0f));
    // A child at the near clip (depth 0), alpha 126 on its left half and
    // 127 on its right half, red: its colour never shows.
    std::vector<uint32_t> texels = {0x7EFF0000, 0x7FFF0000};
    auto* child =
        NewFrame<qzcFramePicture>(qzCLASS_FramePicture, qzsRect(0.0f, 0.0f, 1.0f, 1.0f), qzDX_FRAME_DEPTH, 1.0f);
    child->SetTexture(NewTexture(2, 1, texels));
    child->SetScale(qzsPoint2f(1.0f, 1.0f));
    child->SetCrop(qzsRect(0.0f, 0.0f, 1.0f, 1.0f));
    ASSERT_EQ(frame->AddFrame(child), 0);
    ASSERT_EQ(frame->InitGfxRT(1, nullptr), qzOK);
    BeginFrame();
    Draw(frame);  // the child's copy is taken by its parent's
    EXPECT_EQ(RenderState(D3DRS_COLORWRITEENABLE), DWORD(0xF));
    EXPECT_EQ(RenderState(D3DRS_ALPHATESTENABLE), DWORD(FALSE));
    Probe(0.5f, kProbe);
    const std::vector<uint32_t> pixels = EndFrame();
    EXPECT_EQ(At(pixels, 100, 300), kProbe);       // depth untouched (1): the probe shows
    EXPECT_EQ(At(pixels, 700, 300), 0xFF102030u);  // depth 0: the parent's picture stays
    int wrong = 0;
    for (int x = 0; x < kWidth; x += 7)
        wrong += At(pixels, x, 200) != (x < 400 ? kProbe : 0xFF102030u);
    EXPECT_EQ(wrong, 0);
}

} // namespace
