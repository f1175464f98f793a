// Text frame twins of the layer: the vertices an item's buffer holds,
// worked out here from a small hand-made glyph table (pen start by
// alignment, quads from the glyph corners at the item's scale, texture
// coordinates, colours, clipping), what is rewritten after each kind of
// change, buffers kept and grown, a device reset in the middle of a run,
// and a line of a real font (DejaVu Sans through FreeType) drawn pixel for
// pixel as its atlas says.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/renderers/d3d9/frame_fixture.h"
#include "tests/renderers/d3d9/text_coverage.h"

namespace {

constexpr uint32_t kTextClass = 36;
constexpr uint32_t kFontClass = 35;

// Three glyphs of advances 10, 12 and 8: quads from the pen of
// (left, top) - (right, bottom) and atlas rectangles of a 32 x 32 atlas.
const qzcTextureFont::qzslCharacter kGlyphs[3] = {
    {0.0f, 0.0f, 0.25f, 0.5f, 1.0f, -9.0f, 9.0f, 1.0f, 10},
    {0.25f, 0.0f, 0.5f, 0.5f, 0.0f, -10.0f, 12.0f, 2.0f, 12},
    {0.5f, 0.5f, 0.75f, 1.0f, 2.0f, -6.0f, 7.0f, 0.0f, 8},
};

qztArray<uint16_t> Glyphs(std::initializer_list<uint16_t> indices)
{
    qztArray<uint16_t> text;
    for (uint16_t index : indices)
        text.add(index);
    return text;
}

class FrameTextTest : public FrameTest {
protected:
    // The hand-made font: a white 32 x 32 atlas and the three glyphs.
    qzcTextureFont* NewFont()
    {
        auto* font = New<qzcTextureFont>(kFontClass);
        font->SetName("glyphs");
        font->SetBitmap(SolidBitmap(32, 32, 0xFFFFFFFF));
        for (int32_t i = 0; i < 3; ++i)
            font->SetCharacter(i, kGlyphs[i]);
        font->SetAlignTop(7.0f);
        font->SetAlignBottom(-3.0f);
        font->SetAlignCenter(2.5f);
        return font;
    }
    qzcFrameText* NewText(const qzsRect& bounds, uint32_t flags, qzcBaseTexture* font)
    {
        auto* frame = NewFrame<qzcFrameText>(kTextClass, bounds, flags);
        frame->SetTexture(font);
        EXPECT_EQ(frame->InitGfxRT(1, nullptr), qzOK);
        return frame;
    }
    static qzcDxFrameText* Twin(qzcFrameText* frame) { return static_cast<qzcDxFrameText*>(frame->GetRender()); }
    // The vertices of item i as its buffer holds them.
    static std::vector<qzsDxFrameVertex> Vertices(qzcFrameText* frame, int32_t i)
    {
        std::vector<qzsDxFrameVertex> vertices;
        IDirect3DVertexBuffer9* buffer = Twin(frame)->GetItemBuffer(i);
        void* data = nullptr;
        if (!buffer || FAILED(buffer->Lock(0, 0, &data, D3DLOCK_READONLY)))
            return vertices;
        vertices.resize(size_t(Twin(frame)->GetItemCapacity(i)) * 4);
        std::memcpy(vertices.data(), data, vertices.size() * sizeof(qzsDxFrameVertex));
        buffer->Unlock();
        return vertices;
    }
    // One frame of the text frame: copied and drawn.
    std::vector<uint32_t> DrawFrame(qzcFrame* frame)
    {
        BeginFrame();
        Draw(frame);
        return EndFrame();
    }
    // The quad a glyph gets with its pen at (x, y) and the scale.
    static void ExpectQuad(const qzsDxFrameVertex* quad, const qzcTextureFont::qzslCharacter& glyph, double x, double y,
                           double scale, D3DCOLOR color)
    {
        const double corners[4][2] = {{x + glyph.left * scale, y + glyph.top * scale},
                                      {x + glyph.right * scale, y + glyph.top * scale},
                                      {x + glyph.left * scale, y + glyph.bottom * scale},
                                      {x + glyph.right * scale, y + glyph.bottom * scale}};
        const float uv[4][2] = {{glyph.umin, glyph.vmin}, {glyph.umax, glyph.vmin}, {glyph.umin, glyph.vmax},
                                {glyph.umax, glyph.vmax}};
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(quad[c].x, corners[c][0], 1e-3) << c;
            EXPECT_NEAR(quad[c].y, corners[c][1], 1e-3) << c;
            EXPECT_EQ(quad[c].z, 0.5f);
            EXPECT_EQ(quad[c].rhw, 1.0f);
            EXPECT_EQ(quad[c].color, color);
            EXPECT_EQ(quad[c].u, uv[c][0]);
            EXPECT_EQ(quad[c].v, uv[c][1]);
        }
    }
};

TEST_F(FrameTextTest, AlignmentPlacesThePenFromTheItemsAnchor)
{
    qzcTextureFont* font = NewFont();
    // Anchor: x = 800 (0.25 + 0.5 x 0.5) = 400, y = 600 (0.5 + 0.1 x 0) = 300.
    // Advances 10 + 12 + 8 = 30 at scale 2: 60 pixels.
    const struct {
        uint32_t flags;
        double penX, penY;
    } cases[] = {
        {qzFRAME_ALIGN_CENTER_X, 370.0, 300.0},               // centred: 30 pixels left, base line
        {qzFRAME_ALIGN_RIGHT | qzFRAME_ALIGN_TOP, 340.0, 314.0},   // right: 60 left; top: + 2 x 7
        {qzFRAME_ALIGN_BOTTOM, 400.0, 294.0},                 // left; bottom: + 2 x -3
        {qzFRAME_ALIGN_Y, 400.0, 305.0},                      // left; centre: + 2 x 2.5
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        qzcFrameText* frame = NewText(qzsRect(0.25f, 0.5f, 0.75f, 0.6f), c.flags, font);
        ASSERT_EQ(frame->AddText(Glyphs({0, 1, 2}), qzsPoint2f(0.5f, 0.0f), 2.0f, qzsColor8(255, 255, 255, 255), 1), 0);
        DrawFrame(frame);
        const std::vector<qzsDxFrameVertex> vertices = Vertices(frame, 0);
        ASSERT_EQ(vertices.size(), 12u);
        double pen = c.penX;
        for (int k = 0; k < 3; ++k) {
            ExpectQuad(&vertices[size_t(4 * k)], kGlyphs[k], pen, c.penY, 2.0, 0xFFFFFFFF);
            pen += kGlyphs[k].advance * 2.0;
        }
    }
}

TEST_F(FrameTextTest, ColourIsTheFrameColourTimesTheItemColour)
{
    qzcFrameText* frame = NewText(qzsRect(0.0f, 0.0f, 1.0f, 1.0f), 0, NewFont());
    frame->SetColor(qzsColor32(1.0f, 0.5f, 0.0f, 1.0f));
    frame->AddText(Glyphs({0}), qzsPoint2f(0.1f, 0.1f), 1.0f, qzsColor8(200, 100, 50, 250), 1);
    DrawFrame(frame);
    const std::vector<qzsDxFrameVertex> vertices = Vertices(frame, 0);
    ASSERT_EQ(vertices.size(), 4u);
    // (1 x 200, 0.5 x 100, 0 x 50, 1 x 250).
    for (const qzsDxFrameVertex& vertex : vertices)
        EXPECT_EQ(vertex.color, D3DCOLOR(250u << 24 | 200u << 16 | 50u << 8 | 0u));
}

TEST_F(FrameTextTest, WithThePixelSizeFlagACharacterOutOfTheBoundsByOnePixelIsNotDrawn)
{
    qzcFrameText* frame = NewText(qzsRect(0.5f, 0.25f, 285.0f / 512.0f, 0.75f), qzFRAME_CLIP, NewFont());
    frame->AddText(Glyphs({0, 1, 2}), qzsPoint2f(0.0f, 0.5f), 1.0f, qzsColor8(255, 255, 255, 255), 1);
    BeginFrame();
    // A viewport of 512 x 512: the span is 256 .. 285; the pen steps are
    // 256..266, 266..278 and 278..286, one pixel beyond.
    SetViewport(qzsRect(0.0f, 0.0f, 512.0f, 512.0f));
    Draw(frame);
    const std::vector<uint32_t> pixels = EndFrame();
    const std::vector<qzsDxFrameVertex> vertices = Vertices(frame, 0);
    ASSERT_EQ(vertices.size(), 12u);
    ExpectQuad(&vertices[0], kGlyphs[0], 256.0, 256.0, 1.0, 0xFFFFFFFF);
    ExpectQuad(&vertices[4], kGlyphs[1], 266.0, 256.0, 1.0, 0xFFFFFFFF);
    for (int c = 8; c < 12; ++c) {
        EXPECT_EQ(vertices[size_t(c)].x, 0.0f);
        EXPECT_EQ(vertices[size_t(c)].y, 0.0f);
    }
    // The first two glyphs show, the third does not.
    EXPECT_EQ(At(pixels, 260, 250), 0xFFFFFFFFu);
    EXPECT_EQ(At(pixels, 272, 250), 0xFFFFFFFFu);
    EXPECT_EQ(At(pixels, 283, 252), kCleared);
    // Without the flag the third is drawn.
    frame->SetFlags(qzFlags(qzFRAME_CHANGED));
    BeginFrame();
    SetViewport(qzsRect(0.0f, 0.0f, 512.0f, 512.0f));
    Draw(frame);
    EXPECT_EQ(At(EndFrame(), 283, 252), 0xFFFFFFFFu);
}

TEST_F(FrameTextTest, OnlyWhatChangedIsRewrittenUnlessTheFrameChanged)
{
    qzcFrameText* frame = NewText(qzsRect(0.0f, 0.0f, 1.0f, 1.0f), 0, NewFont());
    frame->AddText(Glyphs({0, 1}), qzsPoint2f(0.25f, 0.5f), 1.0f, qzsColor8(255, 255, 255, 255), 1);
    DrawFrame(frame);
    // Spoil every field of the buffer, then change one thing at a time.
    auto spoil = [&] {
        void* data = nullptr;
        ASSERT_EQ(Twin(frame)->GetItemBuffer(0)->Lock(0, 0, &data, 0), D3D_OK);
        auto* vertices = static_cast<qzsDxFrameVertex*>(data);
        for (int v = 0; v < 8; ++v)
            vertices[v] = qzsDxFrameVertex{-7.0f, -7.0f, -7.0f, -7.0f, 0x12345678u, -7.0f, -7.0f};
        Twin(frame)->GetItemBuffer(0)->Unlock();
    };
    const D3DCOLOR red = 0xFFFF0000;
    spoil();
    frame->SetTextColor(0, qzsColor8(255, 0, 0, 255));
    DrawFrame(frame);
    std::vector<qzsDxFrameVertex> vertices = Vertices(frame, 0);
    for (const qzsDxFrameVertex& vertex : vertices) {
        EXPECT_EQ(vertex.color, red);
        EXPECT_EQ(vertex.x, -7.0f);
        EXPECT_EQ(vertex.u, -7.0f);
    }
    // Nothing changed: nothing is written.
    spoil();
    DrawFrame(frame);
    EXPECT_EQ(Vertices(frame, 0)[0].color, 0x12345678u);
    // The position: places only.
    frame->SetTextPosition(0, qzsPoint2f(0.5f, 0.5f));
    DrawFrame(frame);
    vertices = Vertices(frame, 0);
    EXPECT_EQ(vertices[0].color, 0x12345678u);
    EXPECT_EQ(vertices[0].u, -7.0f);
    EXPECT_NEAR(vertices[0].x, 400.0 + kGlyphs[0].left, 1e-3);
    EXPECT_EQ(vertices[0].z, 0.5f);
    // The frame's opacity: every vertex again.
    spoil();
    frame->SetOpacity(1.0f);
    DrawFrame(frame);
    vertices = Vertices(frame, 0);
    ExpectQuad(&vertices[0], kGlyphs[0], 400.0, 300.0, 1.0, red);
    ExpectQuad(&vertices[4], kGlyphs[1], 400.0 + kGlyphs[0].advance, 300.0, 1.0, red);
    // The text: everything of the item, in a bigger buffer; a shorter text
    // keeps it.
    frame->SetTextString(0, Glyphs({2, 1, 0}), 1);
    DrawFrame(frame);
    EXPECT_EQ(Twin(frame)->GetItemCapacity(0), 3);
    IDirect3DVertexBuffer9* grown = Twin(frame)->GetItemBuffer(0);
    vertices = Vertices(frame, 0);
    ExpectQuad(&vertices[0], kGlyphs[2], 400.0, 300.0, 1.0, red);
    frame->SetTextString(0, Glyphs({1}), 1);
    DrawFrame(frame);
    EXPECT_EQ(Twin(frame)->GetItemBuffer(0), grown);
    EXPECT_EQ(Twin(frame)->GetItemCapacity(0), 3);
    ExpectQuad(Vertices(frame, 0).data(), kGlyphs[1], 400.0, 300.0, 1.0, red);
}

TEST_F(FrameTextTest, IndicesPastTheGlyphTableDrawTheLastGlyph)
{
    qzcFrameText* frame = NewText(qzsRect(0.0f, 0.0f, 1.0f, 1.0f), 0, NewFont());
    frame->AddText(Glyphs({7, 0}), qzsPoint2f(0.0f, 0.5f), 1.0f, qzsColor8(255, 255, 255, 255), 1);
    DrawFrame(frame);
    const std::vector<qzsDxFrameVertex> vertices = Vertices(frame, 0);
    ASSERT_EQ(vertices.size(), 8u);
    ExpectQuad(&vertices[0], kGlyphs[2], 0.0, 300.0, 1.0, 0xFFFFFFFF);
    ExpectQuad(&vertices[4], kGlyphs[0], kGlyphs[2].advance, 300.0, 1.0, 0xFFFFFFFF);
}

TEST_F(FrameTextTest, AfterADeviceResetEveryItemIsDrawnAgain)
{
    qzcFrameText* frame = NewText(qzsRect(0.0f, 0.0f, 1.0f, 1.0f), 0, NewFont());
    frame->AddText(Glyphs({0, 1}), qzsPoint2f(0.25f, 0.5f), 2.0f, qzsColor8(255, 255, 0, 255), 1);
    frame->AddText(Glyphs({2}), qzsPoint2f(0.75f, 0.5f), 2.0f, qzsColor8(0, 255, 255, 255), 1);
    std::vector<uint32_t> before = DrawFrame(frame);
    // Glyph 0 of the first item at pen (200, 300): 202..218 x 282..302.
    EXPECT_EQ(At(before, 210, 290), 0xFFFFFF00u);
    // Glyph 2 of the second at pen (600, 300): 604..614 x 288..300.
    EXPECT_EQ(At(before, 608, 295), 0xFF00FFFFu);
    gfx->RequestDataReset();
    ASSERT_EQ(gfx->CheckDatas(), qzNO_RENDERER);  // reset done
    EXPECT_EQ(Twin(frame)->GetItemBuffer(0), nullptr);
    EXPECT_EQ(Twin(frame)->GetItemBuffer(1), nullptr);
    // No change from the engine side: the next frame draws the same.
    BeginFrame();
    frame->Render();
    const std::vector<uint32_t> after = EndFrame();
    EXPECT_EQ(after, before);
}

TEST_F(FrameTextTest, ARealFontDrawsItsAtlasGlyphForGlyph)
{
    qzsCreateFontParam param;
    param.faceName = "DejaVu Sans";
    param.size = 24;
    qzcTextureFont* font = Hold(qzCreateFont(param, 1));
    ASSERT_NE(font, nullptr);
    // A transparent frame without filtering in a 512 x 512 viewport, its
    // anchor on a whole pixel: pixel centres lie on whole coordinates and
    // the atlas rectangles on texel centres, so each texel lands on one
    // pixel.
    qzcFrameText* frame = NewText(qzsRect(100.0f / 512.0f, 200.0f / 512.0f, 1.0f, 1.0f), qzFRAME_TRANSPARENT, font);
    qztArray<uint16_t> line;
    for (const char c : std::string("Zant, 42!"))
        line.add(uint16_t(c));
    ASSERT_EQ(frame->AddText(line, qzsPoint2f(0.0f, 0.0f), 1.0f, qzsColor8(255, 255, 255, 255), 0), 0);
    BeginFrame();
    SetViewport(qzsRect(0.0f, 0.0f, 512.0f, 512.0f));
    Draw(frame);
    const std::vector<uint32_t> pixels = EndFrame();

    // Expected: white x the atlas alpha over black, glyph by glyph.
    const TextCoverage cover = CoverText(*font, frame->GetTextInfo(0)->string, 100.0, 200.0, kWidth, kHeight);
    int covered = 0;
    for (double a : cover.alpha)
        covered += a > 128 / 255.0;
    EXPECT_GT(covered, 150);  // ink enough for nine characters
    int wrong = 0;
    for (int y = 150; y < 250; ++y)
        for (int x = 90; x < 260; ++x) {
            const uint32_t p = At(pixels, x, y);
            const int e = int(std::lround(cover.At(x, y) * 255.0));
            for (int shift : {0, 8, 16})
                wrong += std::abs(int((p >> shift) & 0xFF) - e) > 1;

        }
    EXPECT_EQ(wrong, 0);
}

} // namespace
