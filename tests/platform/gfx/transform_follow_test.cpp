// The fixed-function transforms follow every draw: they reach the program
// drawn with even when it was last used under other transforms (programs
// switched by a state between the draws), after a Reset, and when a state
// block or an equal matrix set again is all that happened. View and
// projection are the identity, so a quad's place on the target is its
// world translation; the expected pixels are those places' colours.
#include "tests/platform/gfx/device_fixture.h"

using namespace gfx_test;

namespace {

struct ColoredVertex {
    float x, y, z;
    D3DCOLOR color;
};
constexpr DWORD kColoredFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;

constexpr D3DCOLOR kBlack = 0xFF000000u;
constexpr D3DCOLOR kRed = 0xFFFF0000u;
constexpr D3DCOLOR kGreen = 0xFF00FF00u;
constexpr D3DCOLOR kBlue = 0xFF0000FFu;

D3DMATRIX Translation(float x, float y)
{
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    m._41 = x;
    m._42 = y;
    return m;
}

// Where a quad lands: centred on the target, or moved half the target to
// the upper left or the lower right.
enum class Place { Centre, UpperLeft, LowerRight };

class TransformFollowTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        PrepareScene();
    }

    void PrepareScene()
    {
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_AMBIENT, 0);
        const D3DMATRIX identity = Translation(0.0f, 0.0f);
        device->SetTransform(D3DTS_VIEW, &identity);
        device->SetTransform(D3DTS_PROJECTION, &identity);
        device->SetTexture(0, nullptr);
        device->SetFVF(kColoredFVF);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
    }

    // The quad of side 0.5 (in clip units) around the origin, before its
    // world transform.
    void DrawQuad(D3DCOLOR color)
    {
        const ColoredVertex quad[4] = {{-0.25f, 0.25f, 0.5f, color},
                                       {0.25f, 0.25f, 0.5f, color},
                                       {-0.25f, -0.25f, 0.5f, color},
                                       {0.25f, -0.25f, 0.5f, color}};
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ColoredVertex)), D3D_OK);
    }

    // Unlit: the vertex colour.
    void DrawUnlit(D3DCOLOR color)
    {
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        DrawQuad(color);
    }

    // Lit by no light: the material's emissive colour (another program).
    void DrawLit(D3DCOLOR emissive)
    {
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->SetRenderState(D3DRS_COLORVERTEX, FALSE);
        D3DMATERIAL9 material{};
        material.Emissive = D3DCOLORVALUE{((emissive >> 16) & 0xFF) / 255.0f, ((emissive >> 8) & 0xFF) / 255.0f,
                                          (emissive & 0xFF) / 255.0f, 1.0f};
        material.Diffuse = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 1.0f};
        device->SetMaterial(&material);
        DrawQuad(kBlack);
    }

    static D3DMATRIX At(Place place)
    {
        return place == Place::Centre ? Translation(0.0f, 0.0f)
               : place == Place::UpperLeft ? Translation(-0.5f, 0.5f)
                                           : Translation(0.5f, -0.5f);
    }

    void SetWorld(Place place)
    {
        const D3DMATRIX world = At(place);
        device->SetTransform(D3DTS_WORLD, &world);
    }

    // The pixel in the middle of a place: a quarter of the target in from
    // the corner, or the centre (rows top first, clip y up).
    static uint32_t Middle(const Picture& picture, Place place)
    {
        const UINT x = place == Place::Centre ? kWidth / 2 : place == Place::UpperLeft ? kWidth / 4 : kWidth * 3 / 4;
        const UINT y = place == Place::Centre ? kHeight / 2 : place == Place::UpperLeft ? kHeight / 4 : kHeight * 3 / 4;
        return picture.At(x, y);
    }

    void ExpectColors(const Picture& picture, D3DCOLOR centre, D3DCOLOR upperLeft, D3DCOLOR lowerRight)
    {
        EXPECT_TRUE(Near(Middle(picture, Place::Centre), centre, 1)) << Hex(Middle(picture, Place::Centre));
        EXPECT_TRUE(Near(Middle(picture, Place::UpperLeft), upperLeft, 1)) << Hex(Middle(picture, Place::UpperLeft));
        EXPECT_TRUE(Near(Middle(picture, Place::LowerRight), lowerRight, 1))
            << Hex(Middle(picture, Place::LowerRight));
    }
};

// Program A draws under one world, program B under another; back to A
// without a new world, A draws under B's.
TEST_F(TransformFollowTest, ProgramDrawnAgainTakesTheTransformsSetSince)
{
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    SetWorld(Place::UpperLeft);
    DrawUnlit(kRed);
    SetWorld(Place::LowerRight);
    DrawLit(kBlue);
    DrawUnlit(kGreen);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    ExpectColors(Read(), kBlack, kRed, kGreen);
}

// The same with the world set between the program switches: each draw
// lands where the world last set says.
TEST_F(TransformFollowTest, EveryDrawLandsWhereItsWorldSays)
{
    const struct {
        Place place;
        bool lit;
        D3DCOLOR color;
    } draws[] = {{Place::UpperLeft, true, kBlue},  {Place::LowerRight, false, kRed},
                 {Place::Centre, true, kGreen},    {Place::UpperLeft, false, kGreen},
                 {Place::LowerRight, true, kRed}};
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    for (const auto& draw : draws) {
        SetWorld(draw.place);
        if (draw.lit)
            DrawLit(draw.color);
        else
            DrawUnlit(draw.color);
    }
    ASSERT_EQ(device->EndScene(), D3D_OK);
    ExpectColors(Read(), kGreen, kGreen, kRed);
}

// A matrix set again to the value it holds changes nothing; a state block
// applied sets the world it recorded.
TEST_F(TransformFollowTest, StateBlockWorldIsDrawnWith)
{
    IDirect3DStateBlock9* block = nullptr;
    ASSERT_EQ(device->BeginStateBlock(), D3D_OK);
    SetWorld(Place::LowerRight);
    ASSERT_EQ(device->EndStateBlock(&block), D3D_OK);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    SetWorld(Place::UpperLeft);
    DrawUnlit(kRed);
    SetWorld(Place::UpperLeft);
    DrawUnlit(kRed);
    ASSERT_EQ(block->Apply(), D3D_OK);
    DrawUnlit(kGreen);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    block->Release();
    ExpectColors(Read(), kBlack, kRed, kGreen);
}

// After a Reset the world is the identity again, whatever the programs
// held before.
TEST_F(TransformFollowTest, ResetBringsTheIdentityWorldBack)
{
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    SetWorld(Place::UpperLeft);
    DrawUnlit(kRed);
    DrawLit(kBlue);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    D3DPRESENT_PARAMETERS again = parameters;
    ASSERT_EQ(device->Reset(&again), D3D_OK);
    PrepareScene();
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    DrawUnlit(kGreen);
    DrawLit(kBlue);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    ExpectColors(Read(), kBlue, kBlack, kBlack);
}

// The world set before a Reset and set again after it is drawn with: the
// Reset took the device back to the identity in between.
TEST_F(TransformFollowTest, WorldSetAgainAfterResetIsDrawnWith)
{
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    SetWorld(Place::LowerRight);
    DrawUnlit(kRed);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    D3DPRESENT_PARAMETERS again = parameters;
    ASSERT_EQ(device->Reset(&again), D3D_OK);
    PrepareScene();
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    SetWorld(Place::LowerRight);
    DrawUnlit(kGreen);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    ExpectColors(Read(), kBlack, kBlack, kGreen);
}

// A state block captured under one world and applied under another sets
// the captured one, also when the device's world was set back to it
// between.
TEST_F(TransformFollowTest, CapturedWorldAppliedIsDrawnWith)
{
    SetWorld(Place::UpperLeft);
    IDirect3DStateBlock9* block = nullptr;
    ASSERT_EQ(device->CreateStateBlock(D3DSBT_ALL, &block), D3D_OK);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    SetWorld(Place::LowerRight);
    DrawUnlit(kRed);
    ASSERT_EQ(block->Apply(), D3D_OK);
    DrawUnlit(kGreen);
    SetWorld(Place::LowerRight);
    ASSERT_EQ(block->Apply(), D3D_OK);
    SetWorld(Place::UpperLeft);
    DrawUnlit(kBlue);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    block->Release();
    ExpectColors(Read(), kBlack, kBlue, kRed);
}

} // namespace
