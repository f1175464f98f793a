// Vertex declarations: what each flexible vertex format the renderers use
// stands for, as a table; what a declaration refuses; how declarations and
// formats replace each other on the device.
#include "tests/platform/gfx/device_fixture.h"

using namespace gfx_test;

namespace {

struct FVFCase {
    DWORD fvf;
    std::vector<D3DVERTEXELEMENT9> elements;  // D3DDECL_END not listed
};

bool Same(const D3DVERTEXELEMENT9& a, const D3DVERTEXELEMENT9& b)
{
    return a.Stream == b.Stream && a.Offset == b.Offset && a.Type == b.Type && a.Method == b.Method &&
           a.Usage == b.Usage && a.UsageIndex == b.UsageIndex;
}

std::vector<FVFCase> FVFCases()
{
    return {
        {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1,
         {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITIONT, 0},
          {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
          {0, 20, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0}}},
        {D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1,
         {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
          {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
          {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0}}},
        {D3DFVF_XYZ | D3DFVF_DIFFUSE,
         {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
          {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0}}},
        {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1,
         {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
          {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
          {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0}}},
        {D3DFVF_XYZ | D3DFVF_NORMAL,
         {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
          {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0}}},
        {D3DFVF_XYZ, {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}}},
        {D3DFVF_XYZRHW, {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITIONT, 0}}},
        {D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(1),
         {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
          {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
          {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 1},
          {0, 20, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
          {0, 28, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TEXCOORD, 1}}},
        {D3DFVF_XYZB2 | D3DFVF_LASTBETA_UBYTE4,
         {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
          {0, 12, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_BLENDWEIGHT, 0},
          {0, 16, D3DDECLTYPE_UBYTE4, 0, D3DDECLUSAGE_BLENDINDICES, 0}}},
    };
}

class FVFTest : public DeviceTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(FVFTest, AFormatStandsForItsElements)
{
    const FVFCase c = FVFCases()[GetParam()];
    ASSERT_EQ(device->SetFVF(c.fvf), D3D_OK);
    DWORD fvf = 0;
    device->GetFVF(&fvf);
    EXPECT_EQ(fvf, c.fvf);
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(device->GetVertexDeclaration(&declaration), D3D_OK);
    ASSERT_NE(declaration, nullptr);
    UINT count = 0;
    declaration->GetDeclaration(nullptr, &count);
    ASSERT_EQ(count, c.elements.size() + 1);
    std::vector<D3DVERTEXELEMENT9> elements(count);
    declaration->GetDeclaration(elements.data(), &count);
    for (size_t i = 0; i < c.elements.size(); ++i)
        EXPECT_TRUE(Same(elements[i], c.elements[i])) << "element " << i;
    EXPECT_EQ(elements.back().Stream, 0xFF);
    declaration->Release();
}

INSTANTIATE_TEST_SUITE_P(Formats, FVFTest, ::testing::Range<size_t>(0, FVFCases().size()));

TEST_F(DeviceTest, ADeclarationRefusesElementsThatAreNotValid)
{
    const D3DVERTEXELEMENT9 badStream[] = {{16, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    const D3DVERTEXELEMENT9 badType[] = {{0, 0, D3DDECLTYPE_UNUSED, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    EXPECT_EQ(device->CreateVertexDeclaration(badStream, &declaration), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateVertexDeclaration(badType, &declaration), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetFVF(0xE), D3D_OK);
    EXPECT_EQ(device->SetFVF(D3DFVF_XYZ | 0x900), D3DERR_INVALIDCALL) << "nine texture coordinate sets";
}

TEST_F(DeviceTest, ADeclarationAndAFormatReplaceEachOther)
{
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          {1, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
                                          {2, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    device->SetFVF(D3DFVF_XYZ);
    device->SetVertexDeclaration(declaration);
    DWORD fvf = 1;
    device->GetFVF(&fvf);
    EXPECT_EQ(fvf, 0u);
    IDirect3DVertexDeclaration9* current = nullptr;
    device->GetVertexDeclaration(&current);
    EXPECT_EQ(current, declaration);
    current->Release();
    EXPECT_EQ(declaration->Release(), 0u);
}

// A D3DCOLOR element reaches the programs as bytes 2, 1, 0, 3 of the word:
// the colour 0xAARRGGBB gives red, green, blue, alpha. A declaration of
// three streams feeds one quad.
TEST_F(DeviceTest, ColourElementsDeliverTheirBytesAsRedGreenBlueAlpha)
{
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITIONT, 0},
                                          {1, 4, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    const float positions[4][4] = {{-0.5f, -0.5f, 0.5f, 1}, {63.5f, -0.5f, 0.5f, 1}, {-0.5f, 47.5f, 0.5f, 1},
                                   {63.5f, 47.5f, 0.5f, 1}};
    // Each colour follows four bytes of padding.
    const uint32_t colors[8] = {0, 0x80C04020, 0, 0x80C04020, 0, 0x80C04020, 0, 0x80C04020};
    IDirect3DVertexBuffer9* positionBuffer = nullptr;
    IDirect3DVertexBuffer9* colorBuffer = nullptr;
    device->CreateVertexBuffer(sizeof(positions), 0, 0, D3DPOOL_MANAGED, &positionBuffer, nullptr);
    device->CreateVertexBuffer(sizeof(colors), 0, 0, D3DPOOL_MANAGED, &colorBuffer, nullptr);
    void* data = nullptr;
    positionBuffer->Lock(0, 0, &data, 0);
    std::memcpy(data, positions, sizeof(positions));
    positionBuffer->Unlock();
    colorBuffer->Lock(0, 0, &data, 0);
    std::memcpy(data, colors, sizeof(colors));
    colorBuffer->Unlock();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    Use2DStates();
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device->SetVertexDeclaration(declaration);
    device->SetStreamSource(0, positionBuffer, 0, 16);
    device->SetStreamSource(1, colorBuffer, 0, 8);
    device->BeginScene();
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    device->EndScene();
    EXPECT_EQ(Hex(Read().At(30, 30)), "80C04020");
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetStreamSource(1, nullptr, 0, 0);
    device->SetVertexDeclaration(nullptr);
    positionBuffer->Release();
    colorBuffer->Release();
    declaration->Release();
}

} // namespace
