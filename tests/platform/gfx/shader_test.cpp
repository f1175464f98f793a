// Programmable shaders: functions built from source text with their
// constant tables, drawn alone and mixed with the fixed-function halves;
// constants of every register file; compile failures reported; the
// function layout read back; the sphere mesh.
#include "platform/gfx/d3dx9.h"
#include "platform/gfx/device.h"
#include "platform/gfx/programs.h"
#include "tests/platform/gfx/device_fixture.h"

using namespace gfx_test;

namespace {

// Positions in clip space and a colour; the world matrix in c5-c7 as the
// renderers lay it out (three rows of a 4x3 matrix), view-projection in
// c0-c3.
const char* const kVertexSource = R"(
#pragma register gViewProj c0 4
#pragma register gWorld c5 3
#pragma register gTint c10
#pragma register gRepeat i0
void VS() {
    vec4 p = vec4(in_POSITION0.xyz, 1.0);
    vec3 world = vec3(dot(p, vc[5]), dot(p, vc[6]), dot(p, vc[7]));
    o_POSITION = vec4(world, 1.0) * mat4(vc[0], vc[1], vc[2], vc[3]);
    vec4 color = in_COLOR0;
    for (int i = 0; i < vi[0].x; ++i)
        color *= vc[10];
    v_COLOR0 = color;
    v_TEXCOORD0 = in_TEXCOORD0;
}
)";

const char* const kPixelSource = R"(
#pragma register gScale c2
#pragma register gUseTexture b1
uniform sampler2D s0;
void PS() {
    oC0 = v_COLOR0 * pc[2];
    if (pb[1].x != 0)
        oC0 *= texture(s0, v_TEXCOORD0.xy);
}
)";

// The field order must match kColorFVF: position in 12 bytes, a 4-byte diffuse colour, then one
// pair of texture coordinates. The draws pass sizeof(ColorVertex) as the stride, so an added field
// shifts every vertex after the first unless the format changes with it.
struct ColorVertex {
    float x, y, z;
    D3DCOLOR color;
    float u, v;
};
constexpr DWORD kColorFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Builds one vertex and one pixel shader from the sources above for each test and loads neutral
// constants, so a test sets only the registers it is about. The shaders are created but left
// unbound: each test picks its own pair, with null selecting the fixed-function half.
class ShaderTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        ID3DXBuffer* code = nullptr;
        ID3DXBuffer* errors = nullptr;
        // The compile yields both the function and its constant table. The errors buffer is read
        // only if the assertion fails, which puts the compiler's text in the test log.
        ASSERT_EQ(D3DXCompileShader(kVertexSource, UINT(std::strlen(kVertexSource)), nullptr, nullptr, "VS", "vs_2_0",
                                    0, &code, &errors, &vertexConstants),
                  D3D_OK)
            << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        // The shader takes the compiled function as a DWORD stream. The buffer goes right after
        // creation, so the same pointer can receive the pixel function below.
        ASSERT_EQ(device->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()), &vertexShader), D3D_OK);
        code->Release();
        ASSERT_EQ(D3DXCompileShader(kPixelSource, UINT(std::strlen(kPixelSource)), nullptr, nullptr, "PS", "ps_2_0", 0,
                                    &code, &errors, &pixelConstants),
                  D3D_OK)
            << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        ASSERT_EQ(device->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &pixelShader), D3D_OK);
        code->Release();
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        device->SetVertexShaderConstantF(0, identity, 4);
        // Only the first three rows are loaded: c5 is (1,0,0,0), c6 (0,1,0,0) and c7 (0,0,1,0).
        // The three dot products in VS then return x, y and z unchanged.
        device->SetVertexShaderConstantF(5, identity, 3);
        const float one[4] = {1, 1, 1, 1};
        // The tint counts only when the loop of i0 runs. The fixture leaves i0 unset, so a test
        // that wants c10 to show must also set the repeat count.
        device->SetVertexShaderConstantF(10, one, 1);
        device->SetPixelShaderConstantF(2, one, 1);
        // DrawQuad clears the colour target and no depth buffer, so the depth test has to be off
        // for its quads to be drawn whatever the depth holds.
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetFVF(kColorFVF);
    }

    void TearDown() override
    {
        // The shaders and the texture are unbound before the releases, so the device no longer
        // refers to them when the last references go. The base TearDown comes last because these
        // calls still need the device.
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        device->SetTexture(0, nullptr);
        vertexShader->Release();
        pixelShader->Release();
        vertexConstants->Release();
        pixelConstants->Release();
        DeviceTest::TearDown();
    }

    void DrawQuad(D3DCOLOR color)
    {
        // The corners span clip space from -1 to 1, which fills the target while the matrices are
        // identity. Texture v runs downwards, so v = 0 sits at y = 1.
        const ColorVertex quad[4] = {{-1, 1, 0.5f, color, 0, 0},
                                     {1, 1, 0.5f, color, 1, 0},
                                     {-1, -1, 0.5f, color, 0, 1},
                                     {1, -1, 0.5f, color, 1, 1}};
        // The clear colour is zero in alpha too, so a pixel the quad misses or the alpha test
        // rejects reads back as 00000000 and can't be taken for a black one.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        device->BeginScene();
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ColorVertex)), D3D_OK);
        device->EndScene();
    }

    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    ID3DXConstantTable* vertexConstants = nullptr;
    ID3DXConstantTable* pixelConstants = nullptr;
};

TEST_F(ShaderTest, BothShadersDrawWithTheirConstants)
{
    device->SetVertexShader(vertexShader);
    device->SetPixelShader(pixelShader);
    const float scale[4] = {0.5f, 1.0f, 1.0f, 1.0f};
    // Only red is scaled: 0x80 * 0.5 gives 0x40, while 0xC0 and 0xFF pass at 1.0. A pixel shader
    // that ignored c2 would leave red at 0x80.
    device->SetPixelShaderConstantF(2, scale, 1);
    DrawQuad(0xFF80C0FF);
    EXPECT_TRUE(Near(Read().At(20, 20), 0xFF40C0FF, 1)) << Hex(Read().At(20, 20));
}

// A version 2 vertex shader's colour is clamped to 0..1 before it reaches
// the pixel shader: doubled past 1, then halved there, every channel ends
// at one half.
TEST_F(ShaderTest, AVersionTwoVertexShadersColourIsClampedBeforeThePixelShader)
{
    device->SetVertexShader(vertexShader);
    device->SetPixelShader(pixelShader);
    const float twice[4] = {2.0f, 2.0f, 2.0f, 1.0f};
    device->SetVertexShaderConstantF(10, twice, 1);
    const int once[4] = {1, 0, 0, 0};
    // One pass of the loop doubles the colour: 0x80 becomes about 1.004, 0xC0 about 1.506 and 0xFF
    // 2.0. Clamped to 1 and halved, each gives 0x80. Without the clamp, green and blue would come
    // back as 0xC0 and 0xFF, so those two channels carry the test.
    device->SetVertexShaderConstantI(0, once, 1);
    const float half[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    device->SetPixelShaderConstantF(2, half, 1);
    DrawQuad(0xFF80C0FF);
    EXPECT_TRUE(Near(Read().At(20, 20), 0xFF808080, 1)) << Hex(Read().At(20, 20));
}

// Shader objects of the same text share one compiled stage; it goes with
// the last of them.
TEST_F(ShaderTest, IdenticalStagesCompileOnce)
{
    UINT size = 0;
    // The first call, with no buffer, only asks for the size. It is in bytes, hence the division
    // by 4 for the DWORD vector.
    ASSERT_EQ(vertexShader->GetFunction(nullptr, &size), D3D_OK);
    std::vector<DWORD> function(size / 4);
    ASSERT_EQ(vertexShader->GetFunction(function.data(), &size), D3D_OK);
    IDirect3DVertexShader9* twin = nullptr;
    ASSERT_EQ(device->CreateVertexShader(function.data(), &twin), D3D_OK);
    // A reference, not a copy: the counts below are read from the live cache after each step.
    const gfx::ProgramCache& programs = *static_cast<gfx::Device*>(device)->Programs();
    device->SetPixelShader(pixelShader);
    device->SetVertexShader(vertexShader);
    DrawQuad(0xFF80C0FF);
    // Counted after a draw with both shaders, so stages built as late as that draw are already
    // included and any growth below comes from the twin.
    const size_t stages = programs.sharedStages.size();
    device->SetVertexShader(twin);
    DrawQuad(0xFF80C0FF);
    EXPECT_EQ(programs.sharedStages.size(), stages);
    EXPECT_TRUE(Near(Read().At(20, 20), 0xFF80C0FF, 1)) << Hex(Read().At(20, 20));
    // The twin is unbound first, so that its Release is not held back by the device's binding.
    device->SetVertexShader(nullptr);
    twin->Release();
    // The count must not fall here, since the first shader still uses the stage it shared with the
    // twin.
    EXPECT_EQ(programs.sharedStages.size(), stages);
    // The first still draws after its twin went.
    device->SetVertexShader(vertexShader);
    DrawQuad(0xFF80C0FF);
    EXPECT_TRUE(Near(Read().At(20, 20), 0xFF80C0FF, 1)) << Hex(Read().At(20, 20));
}

// The constant table writes registers by name: SetInt a loop count, a
// vector, a matrix (transposed into its registers), a bool.
TEST_F(ShaderTest, TheConstantTableWritesRegistersByName)
{
    device->SetVertexShader(vertexShader);
    device->SetPixelShader(pixelShader);
    const float tint[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    ASSERT_EQ(vertexConstants->SetVector(device, "gTint", tint), D3D_OK);
    ASSERT_EQ(vertexConstants->SetInt(device, "gRepeat", 2), D3D_OK);
    int loop[4] = {};
    device->GetVertexShaderConstantI(0, loop, 1);
    // The count lands in the first component and a 1 in the third, the places of the iteration
    // count and the step in a Direct3D loop register.
    EXPECT_EQ(loop[0], 2);
    EXPECT_EQ(loop[2], 1);
    DrawQuad(0xFFFFFFFF);
    // Two passes multiply red and green by 0.5 * 0.5, so 0xFF becomes 0x40. Blue is multiplied by
    // 1 and stays 0xFF.
    EXPECT_TRUE(Near(Read().At(20, 20), 0xFF4040FF, 1)) << Hex(Read().At(20, 20));
    // A translation of the view-projection: the quad moves right by half
    // the target.
    D3DMATRIX move = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1}}};
    // The translation sits in the fourth row of the matrix, but VS takes x as the dot product with
    // c0. Transposing makes c0 (1,0,0,1), so x becomes x + 1. Copied untransposed, the 1 would
    // land in c3 and alter w instead.
    ASSERT_EQ(vertexConstants->SetMatrix(device, "gViewProj", &move), D3D_OK);
    ASSERT_EQ(vertexConstants->SetInt(device, "gRepeat", 0), D3D_OK);
    DrawQuad(0xFFFFFFFF);
    // The quad now runs from clip x 0 to 2, so it covers the right half of the 64 pixels: column
    // 20 keeps the clear colour and column 40 is white.
    EXPECT_EQ(Hex(Read().At(20, 20)), "00000000");
    EXPECT_EQ(Hex(Read().At(40, 20)), "FFFFFFFF");
    D3DXCONSTANT_DESC desc;
    // The count goes in as the room in desc, here one description.
    UINT count = 1;
    ASSERT_EQ(pixelConstants->GetConstantDesc(pixelConstants->GetConstantByName(nullptr, "gUseTexture"), &desc, &count),
              D3D_OK);
    EXPECT_EQ(desc.RegisterSet, D3DXRS_BOOL);
    EXPECT_EQ(desc.RegisterIndex, 1u);
    EXPECT_EQ(pixelConstants->GetConstantByName(nullptr, "gMissing"), nullptr);
}

TEST_F(ShaderTest, APixelShaderSamplesItsTextureAndTheAlphaTestApplies)
{
    IDirect3DTexture9* texture = MakeTexture(2, 1, {0x40FF0000, 0xC000FF00});
    device->SetTexture(0, texture);
    device->SetVertexShader(vertexShader);
    device->SetPixelShader(pixelShader);
    // Without this b1 stays false and PS returns the plain colour, whatever texture is bound.
    pixelConstants->SetBool(device, "gUseTexture", TRUE);
    DrawQuad(0xFFFFFFFF);
    // Column 10 has u near 0.16 and column 50 near 0.79, so they fall in the left and the right
    // texel. Colour and scale are both one, which lets the texel through exactly, alpha included.
    EXPECT_EQ(Hex(Read().At(10, 10)), "40FF0000");
    EXPECT_EQ(Hex(Read().At(50, 10)), "C000FF00");
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, 0x80);
    // The test works on the alpha the pixel shader wrote: 0x40 is below 0x80 and the pixel keeps
    // the clear colour, 0xC0 passes.
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    DrawQuad(0xFFFFFFFF);
    EXPECT_EQ(Hex(Read().At(10, 10)), "00000000");
    EXPECT_EQ(Hex(Read().At(50, 10)), "C000FF00");
    device->SetTexture(0, nullptr);
    texture->Release();
}

// Either half may be the fixed-function one: a vertex shader with the
// stages (texture, or white without one, times diffuse), and the fixed
// transform with a pixel shader.
TEST_F(ShaderTest, ShadersMixWithTheFixedFunctionHalves)
{
    device->SetVertexShader(vertexShader);
    device->SetPixelShader(nullptr);
    DrawQuad(0xFF336699);
    // No texture is bound, so the stage multiplies white by the diffuse colour and the value must
    // come back exactly.
    EXPECT_EQ(Hex(Read().At(20, 20)), "FF336699");
    device->SetVertexShader(nullptr);
    device->SetPixelShader(pixelShader);
    // With lighting on, the fixed transform would compute a colour from lights and material
    // instead of passing on the vertex colour.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    const float half[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    device->SetPixelShaderConstantF(2, half, 1);
    DrawQuad(0xFF80C0FF);
    EXPECT_TRUE(Near(Read().At(20, 20), 0xFF406080, 1)) << Hex(Read().At(20, 20));
}

// The shader path keeps the pixel-centre rule: a quad whose corners sit
// half a pixel before its pixels covers them exactly.
TEST_F(ShaderTest, ShadedGeometryLandsOnTheSamePixelsAsFixedFunction)
{
    // DrawQuad would not do here: a quad over the whole target can hide a shift of one pixel. This
    // one has edges inside the target.
    device->SetVertexShader(vertexShader);
    device->SetPixelShader(pixelShader);
    // Pixels 8..15 across: x from (8 - 0.5) to (16 - 0.5) of 64.
    const float x0 = (7.5f / 64) * 2 - 1, x1 = (15.5f / 64) * 2 - 1;
    // Rows 4 to 7 of 48, from 3.5 to 7.5. The value is taken from 1 because clip space points up
    // while rows count down.
    const float y0 = 1 - (3.5f / 48) * 2, y1 = 1 - (7.5f / 48) * 2;
    const ColorVertex quad[4] = {{x0, y0, 0.5f, 0xFFFFFFFF, 0, 0},
                                 {x1, y0, 0.5f, 0xFFFFFFFF, 1, 0},
                                 {x0, y1, 0.5f, 0xFFFFFFFF, 0, 1},
                                 {x1, y1, 0.5f, 0xFFFFFFFF, 1, 1}};
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    device->BeginScene();
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ColorVertex));
    device->EndScene();
    const Picture picture = Read();
    // The scan reaches two pixels past each edge, so a shift in any direction shows both as a
    // missing row or column and as an extra one.
    for (UINT y = 2; y < 10; ++y)
        for (UINT x = 6; x < 18; ++x) {
            const bool inside = x >= 8 && x < 16 && y >= 4 && y < 8;
            EXPECT_EQ(picture.At(x, y), inside ? 0xFFFFFFFFu : 0u) << x << "," << y;
        }
}

TEST(ShaderCompile, FailuresComeBackWithTheirText)
{
    // No fixture here: this test makes no device, and the three failures have to be found from the
    // arguments and the source text.
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    const char* noEntry = "void Other() { }";
    EXPECT_EQ(D3DXCompileShader(noEntry, UINT(std::strlen(noEntry)), nullptr, nullptr, "VS", "vs_2_0", 0, &code,
                                &errors, nullptr),
              E_FAIL);
    ASSERT_NE(errors, nullptr);
    EXPECT_NE(std::string(static_cast<const char*>(errors->GetBufferPointer())).find("entry point VS"),
              std::string::npos);
    errors->Release();
    // The entry point exists this time, so the unknown profile is what has to fail.
    const char* source = "void VS() { }";
    EXPECT_EQ(D3DXCompileShader(source, UINT(std::strlen(source)), nullptr, nullptr, "VS", "xs_9_9", 0, &code,
                                &errors, nullptr),
              E_FAIL);
    errors->Release();
    const char* badPragma = "#pragma register gBroken q3\nvoid VS() { }";
    EXPECT_EQ(D3DXCompileShader(badPragma, UINT(std::strlen(badPragma)), nullptr, nullptr, "VS", "vs_2_0", 0, &code,
                                &errors, nullptr),
              E_FAIL);
    errors->Release();
}

// With a device's context current on the thread, the compiler's own
// diagnostics come back.
TEST_F(ShaderTest, GLCompileErrorsAreReturnedWhenAContextIsAtHand)
{
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    // The entry point is present and the profile valid, so only compiling the body can find the
    // undeclared name.
    const char* broken = "void VS() { o_POSITION = undefined_thing; }";
    EXPECT_EQ(D3DXCompileShader(broken, UINT(std::strlen(broken)), nullptr, nullptr, "VS", "vs_3_0", 0, &code, &errors,
                                nullptr),
              E_FAIL);
    ASSERT_NE(errors, nullptr);
    // Only the identifier is looked for, because the wording of a GL compiler's message differs
    // between drivers.
    EXPECT_NE(std::string(static_cast<const char*>(errors->GetBufferPointer())).find("undefined_thing"),
              std::string::npos);
    errors->Release();
}

TEST_F(ShaderTest, TheFunctionComesBackAndItsTableIsReadFromIt)
{
    UINT size = 0;
    ASSERT_EQ(vertexShader->GetFunction(nullptr, &size), D3D_OK);
    std::vector<DWORD> function(size / 4);
    ASSERT_EQ(vertexShader->GetFunction(function.data(), &size), D3D_OK);
    // The function is laid out like Direct3D bytecode: a version token in front and the end token
    // 0x0000FFFF as its last DWORD.
    EXPECT_EQ(function.front(), D3DVS_VERSION(2, 0));
    EXPECT_EQ(function.back(), 0x0000FFFFu);
    ID3DXConstantTable* table = nullptr;
    ASSERT_EQ(D3DXGetShaderConstantTable(function.data(), &table), D3D_OK);
    D3DXCONSTANT_DESC desc;
    UINT count = 1;
    ASSERT_EQ(table->GetConstantDesc("gWorld", &desc, &count), D3D_OK);
    EXPECT_EQ(desc.RegisterIndex, 5u);
    EXPECT_EQ(desc.RegisterCount, 3u);
    table->Release();
    // A pixel function is no vertex shader.
    IDirect3DVertexShader9* wrong = nullptr;
    // size still holds the vertex function's length and is overwritten here before the second
    // vector is made.
    pixelShader->GetFunction(nullptr, &size);
    std::vector<DWORD> pixelFunction(size / 4);
    pixelShader->GetFunction(pixelFunction.data(), &size);
    EXPECT_EQ(device->CreateVertexShader(pixelFunction.data(), &wrong), D3DERR_INVALIDCALL);
}

TEST_F(DeviceTest, ASphereMeshHasItsSlicesAndStacks)
{
    ID3DXMesh* sphere = nullptr;
    ASSERT_EQ(D3DXCreateSphere(device, 1.0f, 20, 10, &sphere, nullptr), D3D_OK);
    // Ten stacks have 9 rings between them, each of 20 vertices, plus one vertex per pole: 182.
    EXPECT_EQ(sphere->GetNumVertices(), 20u * 9 + 2);
    // Each pole has a fan of 20 triangles and the 8 bands between the rings have 40 each: 40 + 320
    // = 360, the same as 2 * 20 * 9.
    EXPECT_EQ(sphere->GetNumFaces(), 2u * 20 * 9);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->BeginScene();
    EXPECT_EQ(sphere->DrawSubset(0), D3D_OK);
    device->EndScene();
    // Zero shows that creating and drawing the mesh left no further reference on it.
    EXPECT_EQ(sphere->Release(), 0u);
}

} // namespace
