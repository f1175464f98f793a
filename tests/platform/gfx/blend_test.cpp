// Blending and the alpha test: each blend factor pair and operation the
// renderers set, against the blend equation evaluated in the test; the
// alpha test's comparisons against the 8-bit alpha of each pixel.
#include "tests/platform/gfx/device_fixture.h"

using namespace gfx_test;

namespace {

// Draws a full quad over a cleared target with blending, the alpha test or the colour write mask
// set, then reads a pixel back and compares it with a value worked out on the CPU. Blend cases
// scale both colours to 0..1, take one weight per channel from Factor, join the weighted halves
// with Combine and pack the result again. Alpha cases use Compare on whole numbers instead,
// because the cut must fall on an exact pixel. States are set before each draw and the clear comes
// first, so what is read back comes from that draw alone.
struct Factors {
    double r, g, b, a;
};

// A blend factor from its definition.
Factors Factor(DWORD blend, const double s[4], const double d[4])
{
    // Both arrays are in the order red, green, blue, alpha, so index 3 is alpha. The colour
    // factors weigh the alpha channel by alpha itself, while the alpha factors spread one value
    // over all four channels.
    switch (blend) {
    case D3DBLEND_ZERO: return {0, 0, 0, 0};
    case D3DBLEND_ONE: return {1, 1, 1, 1};
    case D3DBLEND_SRCCOLOR: return {s[0], s[1], s[2], s[3]};
    case D3DBLEND_INVSRCCOLOR: return {1 - s[0], 1 - s[1], 1 - s[2], 1 - s[3]};
    case D3DBLEND_SRCALPHA: return {s[3], s[3], s[3], s[3]};
    case D3DBLEND_INVSRCALPHA: return {1 - s[3], 1 - s[3], 1 - s[3], 1 - s[3]};
    case D3DBLEND_DESTALPHA: return {d[3], d[3], d[3], d[3]};
    case D3DBLEND_INVDESTALPHA: return {1 - d[3], 1 - d[3], 1 - d[3], 1 - d[3]};
    case D3DBLEND_DESTCOLOR: return {d[0], d[1], d[2], d[3]};
    case D3DBLEND_INVDESTCOLOR: return {1 - d[0], 1 - d[1], 1 - d[2], 1 - d[3]};
    // A factor not listed above weighs as one, so a new case with such a factor needs its own line
    // here.
    default: return {1, 1, 1, 1};
    }
}

// The result is not clamped: one plus one on alphas 160 and 128 gives 288 / 255, and a subtraction
// can go below zero. Minimum and maximum are not handled and would be added; their test spells out
// its expected colours instead.
double Combine(DWORD op, double source, double dest)
{
    switch (op) {
    case D3DBLENDOP_SUBTRACT: return source - dest;
    case D3DBLENDOP_REVSUBTRACT: return dest - source;
    default: return source + dest;
    }
}

struct BlendCase {
    DWORD source, dest, op;
};

// Printed into the test name, which then stays the same from build to build.
void PrintTo(const BlendCase& c, std::ostream* os)
{
    *os << "source" << c.source << "_dest" << c.dest << "_op" << c.op;
}

class BlendTest : public DeviceTest, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(BlendTest, TheTargetTakesTheBlendEquation)
{
    const BlendCase& c = GetParam();
    // Colours are packed alpha, red, green, blue. The source is larger in alpha and red and
    // smaller in green and blue, so each subtraction has channels on both sides of zero.
    const uint32_t destination = 0x80406080, source = 0xA0C02010;
    device->Clear(0, nullptr, D3DCLEAR_TARGET, destination, 1.0f, 0);
    Use2DStates();
    // Selecting the second argument for colour and alpha passes the quad's own colour to the
    // blender with no texture involved.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, c.source);
    device->SetRenderState(D3DRS_DESTBLEND, c.dest);
    device->SetRenderState(D3DRS_BLENDOP, c.op);
    device->BeginScene();
    DrawFullQuad(source);
    device->EndScene();
    // Channel takes the bit position of a channel: 16 for red, 8 for green, 0 for blue, 24 for
    // alpha.
    const double s[4] = {Channel(source, 16) / 255.0, Channel(source, 8) / 255.0, Channel(source, 0) / 255.0,
                         Channel(source, 24) / 255.0};
    const double d[4] = {Channel(destination, 16) / 255.0, Channel(destination, 8) / 255.0,
                         Channel(destination, 0) / 255.0, Channel(destination, 24) / 255.0};
    const Factors fs = Factor(c.source, s, d), fd = Factor(c.dest, s, d);
    // For source alpha with inverse source alpha, red is 192 * 160 / 255 + 64 * 95 / 255, about
    // 144, and alpha is 160 * 160 / 255 + 128 * 95 / 255, about 148.
    const uint32_t want = ToColor(Combine(c.op, s[0] * fs.r, d[0] * fd.r), Combine(c.op, s[1] * fs.g, d[1] * fd.g),
                                  Combine(c.op, s[2] * fs.b, d[2] * fd.b), Combine(c.op, s[3] * fs.a, d[3] * fd.a));
    const uint32_t got = Read().At(10, 10);
    // A difference of 1 is allowed because the renderer may round differently from the doubles
    // used here.
    EXPECT_TRUE(Near(got, want, 1)) << Hex(got) << " for " << Hex(want);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, BlendTest,
    ::testing::Values(BlendCase{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD},
                      BlendCase{D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD},
                      BlendCase{D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD},
                      BlendCase{D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR, D3DBLENDOP_ADD},
                      BlendCase{D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, D3DBLENDOP_ADD},
                      BlendCase{D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD},
                      BlendCase{D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD},
                      BlendCase{D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_SUBTRACT},
                      BlendCase{D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT}));

TEST_F(DeviceTest, MinAndMaxIgnoreTheFactors)
{
    for (DWORD op : {DWORD(D3DBLENDOP_MIN), DWORD(D3DBLENDOP_MAX)}) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80406080, 1.0f, 0);
        Use2DStates();
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        // Both factors are zero on purpose: if they were applied, both sides would be zero and so
        // would the result.
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
        device->SetRenderState(D3DRS_BLENDOP, op);
        device->BeginScene();
        DrawFullQuad(0xA0C02010);
        device->EndScene();
        // Each channel is picked separately: the minimum takes alpha 80 and red 40 from the target
        // but green 20 and blue 10 from the quad, and the maximum takes the other four.
        EXPECT_EQ(Hex(Read().At(5, 5)), op == D3DBLENDOP_MIN ? "80402010" : "A0C06080");
    }
}

// The alpha test compares the 8-bit alpha of a pixel with the reference:
// a horizontal alpha ramp (0 at pixel 0 to 252 at pixel 63, steps of 4)
// is cut where the comparison fails.
struct AlphaCase {
    DWORD function;
    DWORD reference;
};

// Printed into the test name, which then stays the same from build to build.
void PrintTo(const AlphaCase& c, std::ostream* os)
{
    *os << "function" << c.function << "_reference" << c.reference;
}

class AlphaTestTest : public DeviceTest, public ::testing::WithParamInterface<AlphaCase> {};

// The pixel's alpha stands on the left and the reference on the right, so "less" passes pixels
// below the reference. The default covers D3DCMP_ALWAYS.
bool Compare(DWORD function, int a, int r)
{
    switch (function) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return a < r;
    case D3DCMP_EQUAL: return a == r;
    case D3DCMP_LESSEQUAL: return a <= r;
    case D3DCMP_GREATER: return a > r;
    case D3DCMP_NOTEQUAL: return a != r;
    case D3DCMP_GREATEREQUAL: return a >= r;
    default: return true;
    }
}

TEST_P(AlphaTestTest, PixelsFailingTheComparisonAreNotWritten)
{
    const AlphaCase& c = GetParam();
    constexpr UINT kSide = 64;
    std::vector<uint32_t> ramp(kSide);
    // The colour is white at every alpha, so a written pixel differs from the opaque black clear
    // even where its alpha is 0.
    for (UINT x = 0; x < kSide; ++x)
        ramp[x] = (x * 4) << 24 | 0x00FFFFFF;
    IDirect3DTexture9* texture = MakeTexture(kSide, 1, ramp);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    Use2DStates();
    device->SetTexture(0, texture);
    // The first argument is the texture here, so the alpha tested is the ramp's and not the quad's
    // constant 0xFF.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, c.reference);
    device->SetRenderState(D3DRS_ALPHAFUNC, c.function);
    device->BeginScene();
    DrawFullQuad(0xFFFFFFFF);
    device->EndScene();
    const Picture picture = Read();
    // Pixel x is expected to show texel x, which is why its alpha can be computed as x * 4.
    for (UINT x = 0; x < kSide; ++x) {
        const bool written = picture.At(x, 20) != 0xFF000000u;
        EXPECT_EQ(written, Compare(c.function, int(x * 4), int(c.reference))) << "pixel " << x;
    }
    // Unbound first, so the device no longer refers to the texture when it is released.
    device->SetTexture(0, nullptr);
    texture->Release();
}

// References 128 and 127 cut at the same place for "at least": pixel 31 holds 124 and fails, pixel
// 32 holds 128 and passes. "Greater than 128" moves the cut to pixel 33, and "equal to 100" keeps
// pixel 25 alone.
INSTANTIATE_TEST_SUITE_P(Functions, AlphaTestTest,
                         ::testing::Values(AlphaCase{D3DCMP_GREATEREQUAL, 128}, AlphaCase{D3DCMP_GREATEREQUAL, 127},
                                           AlphaCase{D3DCMP_GREATEREQUAL, 0}, AlphaCase{D3DCMP_GREATER, 128},
                                           AlphaCase{D3DCMP_LESS, 64}, AlphaCase{D3DCMP_EQUAL, 100},
                                           AlphaCase{D3DCMP_NOTEQUAL, 100}, AlphaCase{D3DCMP_NEVER, 0},
                                           AlphaCase{D3DCMP_ALWAYS, 255}));

// The test goes on and off between draws, and a function that always
// passes tests nothing.
TEST_F(DeviceTest, TheAlphaTestFollowsItsStatesFromDrawToDraw)
{
    Use2DStates();
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    // The reference stays at 0x80 for all the draws; the loop changes only the switch and the
    // function.
    device->SetRenderState(D3DRS_ALPHAREF, 0x80);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    // The order matters: the third row repeats the first after the test was off, so a state not
    // applied again would show. The last row turns the test off under D3DCMP_NEVER, which must
    // then reject nothing.
    const struct {
        BOOL enabled;
        DWORD function;
        bool written;
    } draws[] = {
        {TRUE, D3DCMP_GREATEREQUAL, false}, {FALSE, D3DCMP_GREATEREQUAL, true}, {TRUE, D3DCMP_GREATEREQUAL, false},
        {TRUE, D3DCMP_ALWAYS, true},        {TRUE, D3DCMP_NEVER, false},        {FALSE, D3DCMP_NEVER, true},
    };
    for (const auto& draw : draws) {
        // Cleared for each draw, or a pixel written by an earlier row would count as written
        // again.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, draw.enabled);
        device->SetRenderState(D3DRS_ALPHAFUNC, draw.function);
        device->BeginScene();
        DrawFullQuad(0x40FFFFFF);  // alpha 0x40 fails "at least 0x80"
        device->EndScene();
        EXPECT_EQ(Read().At(5, 5) != 0xFF000000u, draw.written)
            << "test " << draw.enabled << " function " << draw.function;
    }
}

TEST_F(DeviceTest, TheColourWriteMaskKeepsTheMaskedChannels)
{
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x11223344, 1.0f, 0);
    Use2DStates();
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    // Only red and blue may change, so BB and DD come from the quad while alpha 11 and green 33
    // stay from the clear made before the mask was set.
    device->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_BLUE);
    device->BeginScene();
    DrawFullQuad(0xAABBCCDD);
    device->EndScene();
    EXPECT_EQ(Hex(Read().At(1, 1)), "11BB33DD");
}

} // namespace
