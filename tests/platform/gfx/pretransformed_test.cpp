// Pre-transformed vertices land on exact pixels: a quad whose corners sit
// half a pixel before its first pixel covers exactly its pixels, and maps
// each texel of a texture of its size onto one pixel; clockwise triangles
// on the target are the ones D3DCULL_CW removes; depth is z in 0..1.
#include "tests/platform/gfx/device_fixture.h"

using namespace gfx_test;

TEST_F(DeviceTest, AScreenQuadMapsEachTexelOntoOnePixel)
{
    constexpr UINT kSide = 8;
    std::vector<uint32_t> texels(kSide * kSide);
    for (UINT y = 0; y < kSide; ++y)
        for (UINT x = 0; x < kSide; ++x)
            texels[y * kSide + x] = 0xFF000000u | (x * 30) << 16 | (y * 30) << 8 | ((x + y) & 1) * 255;
    IDirect3DTexture9* texture = MakeTexture(kSide, kSide, texels);
    ASSERT_NE(texture, nullptr);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF404040, 1.0f, 0);
    Use2DStates();
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    // Linear filtering too: texel centres fall on pixel centres.
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->BeginScene();
    DrawScreenQuad(20, 10, 20 + kSide, 10 + kSide, 0xFFFFFFFF);
    device->EndScene();
    const Picture picture = Read();
    for (UINT y = 0; y < kSide; ++y)
        for (UINT x = 0; x < kSide; ++x)
            EXPECT_TRUE(Near(picture.At(20 + x, 10 + y), texels[y * kSide + x], 1))
                << x << "," << y << ": " << Hex(picture.At(20 + x, 10 + y)) << " for " << Hex(texels[y * kSide + x]);
    EXPECT_EQ(picture.At(19, 10), 0xFF404040u);
    EXPECT_EQ(picture.At(20 + kSide, 10), 0xFF404040u);
    EXPECT_EQ(picture.At(20, 9), 0xFF404040u);
    EXPECT_EQ(picture.At(20, 10 + kSide), 0xFF404040u);
    device->SetTexture(0, nullptr);
    texture->Release();
}

// A triangle whose corners run clockwise on the target.
struct CullCase {
    DWORD cull;
    bool clockwiseDrawn;
    bool counterClockwiseDrawn;
};

// Printed into the test name, which then stays the same from build to build.
void PrintTo(const CullCase& c, std::ostream* os)
{
    *os << "cull" << c.cull;
}

class CullTest : public DeviceTest, public ::testing::WithParamInterface<CullCase> {};

TEST_P(CullTest, CullModesRemoveTheTrianglesOfTheirWinding)
{
    const CullCase& c = GetParam();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    Use2DStates();
    device->SetRenderState(D3DRS_CULLMODE, c.cull);
    device->SetFVF(kScreenFVF);
    // Left half: clockwise (right, then down-left); right half: the other way.
    const ScreenVertex clockwise[3] = {{2, 2, 0.5f, 1, 0xFFFF0000, 0, 0},
                                       {30, 2, 0.5f, 1, 0xFFFF0000, 0, 0},
                                       {2, 40, 0.5f, 1, 0xFFFF0000, 0, 0}};
    const ScreenVertex counter[3] = {{34, 2, 0.5f, 1, 0xFF00FF00, 0, 0},
                                     {34, 40, 0.5f, 1, 0xFF00FF00, 0, 0},
                                     {62, 2, 0.5f, 1, 0xFF00FF00, 0, 0}};
    device->BeginScene();
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, clockwise, sizeof(ScreenVertex));
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, counter, sizeof(ScreenVertex));
    device->EndScene();
    const Picture picture = Read();
    EXPECT_EQ(picture.At(6, 6) == 0xFFFF0000u, c.clockwiseDrawn);
    EXPECT_EQ(picture.At(38, 6) == 0xFF00FF00u, c.counterClockwiseDrawn);
}

INSTANTIATE_TEST_SUITE_P(Modes, CullTest,
                         ::testing::Values(CullCase{D3DCULL_NONE, true, true}, CullCase{D3DCULL_CW, false, true},
                                           CullCase{D3DCULL_CCW, true, false}));

// Depth of pre-transformed vertices is their z: a quad at 0.25 hides one at
// 0.75 drawn after it, and the depth read back through a second pass with
// ZFUNC EQUAL draws only where z matched.
TEST_F(DeviceTest, PretransformedDepthIsTheVertexZ)
{
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(kWidth, kHeight, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &depth,
                                                nullptr),
              D3D_OK);
    device->SetDepthStencilSurface(depth);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    Use2DStates();
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    device->BeginScene();
    DrawScreenQuad(0, 0, 32, 48, 0xFF0000FF, 0.25f);
    DrawScreenQuad(16, 0, 64, 48, 0xFFFF0000, 0.75f);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_EQUAL);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    DrawScreenQuad(0, 0, 64, 24, 0xFF00FF00, 0.75f);
    device->EndScene();
    const Picture picture = Read();
    EXPECT_EQ(Hex(picture.At(8, 30)), "FF0000FF");
    EXPECT_EQ(Hex(picture.At(20, 30)), "FF0000FF");
    EXPECT_EQ(Hex(picture.At(40, 30)), "FFFF0000");
    EXPECT_EQ(Hex(picture.At(40, 10)), "FF00FF00");
    EXPECT_EQ(Hex(picture.At(20, 10)), "FF0000FF");
    device->SetDepthStencilSurface(nullptr);
    depth->Release();
}
