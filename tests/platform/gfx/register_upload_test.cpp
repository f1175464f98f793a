// Shader constants as draws see them when only part of the register file
// changes between draws: two vertex programs reading registers far apart
// (one by constant indices, one through an integer register), constants set
// once, then many draws alternating the programs with one register changed
// a draw, some set while the other program is bound. Every constant keeps
// the last value set, whatever program was bound when it was set; so too
// for a program that keeps only its table's registers, packed.
#include <cstring>

#include "platform/gfx/d3dx9.h"
#include "platform/gfx/device.h"
#include "platform/gfx/shader.h"
#include "tests/platform/gfx/device_fixture.h"

using namespace gfx_test;

namespace {

// Both place a quad of the top left cell at their own offset register and
// colour it from registers of the other end of the file.
const char* const kNearSource = R"(
#pragma register gOffset c2
#pragma register gColor c200
void VS() {
    o_POSITION = vec4(in_POSITION0.xy + vc[2].xy, 0.5, 1.0);
    v_COLOR0 = vc[200];
}
)";

const char* const kFarSource = R"(
#pragma register gOffset c3
#pragma register gColors c100 2
#pragma register gFilter c240
#pragma register gWhich i0
void VS() {
    o_POSITION = vec4(in_POSITION0.xy + vc[3].xy, 0.5, 1.0);
    v_COLOR0 = vc[vi[0].x] * vc[240];
}
)";

const char* const kScaledColorPixelSource = R"(
#pragma register gScale c200
void PS() { oC0 = v_COLOR0 * pc[200]; }
)";

struct Vertex {
    float x, y, z;
};

constexpr int kColumns = 4, kRows = 4;

struct UploadColor {
    float r, g, b, a;
};

UploadColor operator*(const UploadColor& x, const UploadColor& y) { return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }

class RegisterUploadTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        nearShader = VertexShader(kNearSource);
        farShader = VertexShader(kFarSource);
        ID3DXBuffer* code = Compile(kScaledColorPixelSource, "ps_2_0");
        ASSERT_NE(code, nullptr);
        ASSERT_EQ(device->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &pixelShader), D3D_OK);
        code->Release();
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetFVF(D3DFVF_XYZ);
    }

    void TearDown() override
    {
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        for (IDirect3DVertexShader9* shader : {nearShader, farShader})
            if (shader)
                shader->Release();
        if (pixelShader)
            pixelShader->Release();
        DeviceTest::TearDown();
    }

    static ID3DXBuffer* Compile(const char* source, const char* profile)
    {
        ID3DXBuffer* code = nullptr;
        ID3DXBuffer* errors = nullptr;
        const char* entry = profile[0] == 'v' ? "VS" : "PS";
        D3DXCompileShader(source, UINT(std::strlen(source)), nullptr, nullptr, entry, profile, 0, &code, &errors,
                          nullptr);
        if (errors)
            errors->Release();
        return code;
    }

    IDirect3DVertexShader9* VertexShader(const char* source)
    {
        ID3DXBuffer* code = Compile(source, "vs_2_0");
        IDirect3DVertexShader9* shader = nullptr;
        if (code) {
            EXPECT_EQ(device->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()), &shader), D3D_OK);
            code->Release();
        }
        EXPECT_NE(shader, nullptr);
        return shader;
    }

    void SetVertex(UINT reg, const UploadColor& value) { device->SetVertexShaderConstantF(reg, &value.r, 1); }
    void SetPixel(UINT reg, const UploadColor& value) { device->SetPixelShaderConstantF(reg, &value.r, 1); }
    void SetWhich(int reg)
    {
        const int value[4] = {reg, 0, 0, 0};
        device->SetVertexShaderConstantI(0, value, 1);
    }

    // The top left cell's quad, moved by the program's offset register.
    void DrawCell()
    {
        const float w = 2.0f / kColumns, h = 2.0f / kRows;
        const Vertex quad[4] = {{-1, 1, 0.5f}, {-1 + w, 1, 0.5f}, {-1, 1 - h, 0.5f}, {-1 + w, 1 - h, 0.5f}};
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
    }

    // A scene begun on a cleared target with the far program reading c100
    // and the pixel program scaling by white.
    void BeginFarScene()
    {
        const UploadColor white{1.0f, 1.0f, 1.0f, 1.0f};
        SetPixel(200, white);
        SetWhich(100);
        device->SetPixelShader(pixelShader);
        device->SetVertexShader(farShader);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        device->BeginScene();
    }

    // The colour at the centre of a cell of the picture.
    static void ExpectCell(const Picture& picture, int cell, const UploadColor& c)
    {
        const UINT x = UINT(cell % kColumns) * kWidth / kColumns + kWidth / kColumns / 2;
        const UINT y = UINT(cell / kColumns) * kHeight / kRows + kHeight / kRows / 2;
        const uint32_t want = ToColor(c.r, c.g, c.b, c.a);
        EXPECT_TRUE(Near(picture.At(x, y), want, 1)) << "cell " << cell << ": " << Hex(picture.At(x, y))
                                                     << " instead of " << Hex(want);
    }

    static UploadColor Offset(int cell)
    {
        return {float(cell % kColumns) * 2.0f / kColumns, -float(cell / kColumns) * 2.0f / kRows, 0.0f, 0.0f};
    }

    IDirect3DVertexShader9* nearShader = nullptr;
    IDirect3DVertexShader9* farShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
};

TEST_F(RegisterUploadTest, AlternatingProgramsSeeEveryConstantsLastValue)
{
    ASSERT_TRUE(nearShader && farShader && pixelShader);
    const UploadColor red{1.0f, 0.5f, 0.25f, 1.0f}, green{0.25f, 1.0f, 0.5f, 1.0f};
    const UploadColor yellow{1.0f, 1.0f, 0.0f, 1.0f}, cyan{0.0f, 1.0f, 1.0f, 1.0f};
    const UploadColor filter{0.5f, 1.0f, 1.0f, 1.0f}, white{1.0f, 1.0f, 1.0f, 1.0f}, half{0.5f, 0.5f, 0.5f, 1.0f};
    // Set once, before any program is bound.
    UploadColor nearColor = red, scale = white;
    int which = 100;
    SetVertex(200, nearColor);
    SetVertex(100, yellow);
    SetVertex(101, cyan);
    SetVertex(240, filter);
    SetPixel(200, scale);
    SetWhich(which);
    device->SetPixelShader(pixelShader);

    UploadColor expected[kColumns * kRows];
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    device->BeginScene();
    for (int cell = 0; cell < kColumns * kRows; ++cell) {
        const bool near = cell % 2 == 0;
        // Constants the drawn program reads but does not change, set while
        // the other program is bound.
        if (cell == 5)
            SetVertex(200, nearColor = green);
        if (cell == 8)
            SetWhich(which = 101);
        if (cell == 11)
            SetPixel(200, scale = half);
        device->SetVertexShader(near ? nearShader : farShader);
        SetVertex(near ? 2 : 3, Offset(cell));
        DrawCell();
        expected[cell] = (near ? nearColor : (which == 100 ? yellow : cyan) * filter) * scale;
    }
    device->EndScene();

    const Picture picture = Read();
    for (int cell = 0; cell < kColumns * kRows; ++cell) {
        const UINT x = UINT(cell % kColumns) * kWidth / kColumns + kWidth / kColumns / 2;
        const UINT y = UINT(cell / kColumns) * kHeight / kRows + kHeight / kRows / 2;
        const UploadColor& c = expected[cell];
        const uint32_t want = ToColor(c.r, c.g, c.b, c.a);
        EXPECT_TRUE(Near(picture.At(x, y), want, 1)) << "cell " << cell << ": " << Hex(picture.At(x, y)) << " instead of "
                                                     << Hex(want);
    }
}

// A program made after the one drawn last went (GL may give it the same
// name) gets every register, set before it existed.
TEST_F(RegisterUploadTest, AProgramMadeAfterAnotherWentGetsEveryRegister)
{
    ASSERT_TRUE(nearShader && farShader && pixelShader);
    const UploadColor blue{0.25f, 0.5f, 1.0f, 1.0f}, white{1.0f, 1.0f, 1.0f, 1.0f};
    SetPixel(200, white);
    device->SetPixelShader(pixelShader);
    for (int round = 0; round < 3; ++round) {
        // Drawn once, then the program goes with the shader.
        const UploadColor color{float(round) / 4.0f, 0.5f, 0.75f, 1.0f};
        SetVertex(200, color);
        device->SetVertexShader(nearShader);
        SetVertex(2, Offset(0));
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        device->BeginScene();
        DrawCell();
        device->EndScene();
        EXPECT_TRUE(Near(Read().At(kWidth / kColumns / 2, kHeight / kRows / 2), ToColor(color.r, color.g, color.b, 1.0), 1));
        device->SetVertexShader(nullptr);
        nearShader->Release();
        nearShader = nullptr;
        // Set while no program reads it; the new program draws without
        // any register set after it was made.
        SetVertex(200, blue);
        SetVertex(2, Offset(5));
        nearShader = VertexShader(kNearSource);
        ASSERT_NE(nearShader, nullptr);
        device->SetVertexShader(nearShader);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        device->BeginScene();
        DrawCell();
        device->EndScene();
        const UINT x = kWidth / kColumns + kWidth / kColumns / 2, y = kHeight / kRows + kHeight / kRows / 2;
        const Picture picture = Read();
        EXPECT_TRUE(Near(picture.At(x, y), ToColor(blue.r, blue.g, blue.b, 1.0), 1)) << Hex(picture.At(x, y));
    }
}

// A register past c7 set while a fixed-function draw is made (no program
// reads registers then) reaches the next draw of a program; c2, set in
// the same draw, too.
TEST_F(RegisterUploadTest, ARegisterSetAroundAFixedFunctionDrawReachesTheNextProgram)
{
    ASSERT_TRUE(nearShader && pixelShader);
    const UploadColor red{1.0f, 0.5f, 0.25f, 1.0f}, blue{0.25f, 0.5f, 1.0f, 1.0f}, white{1.0f, 1.0f, 1.0f, 1.0f};
    SetPixel(200, white);
    device->SetPixelShader(pixelShader);
    device->SetVertexShader(nearShader);
    SetVertex(200, red);
    SetVertex(2, Offset(0));
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    device->BeginScene();
    DrawCell();
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    SetVertex(200, blue);
    DrawCell();
    device->SetPixelShader(pixelShader);
    device->SetVertexShader(nearShader);
    SetVertex(2, Offset(5));
    DrawCell();
    device->EndScene();
    ExpectCell(Read(), 5, blue);
}

}  // namespace

namespace {

// Registers far apart changed together between two draws of one program
// (its offset c3, its colour c100 through i0, its filter c240) all reach
// the second draw, and the unchanged one between them (c101) keeps its
// value.
TEST_F(RegisterUploadTest, RegistersChangedFarApartInOneDrawAllArrive)
{
    ASSERT_TRUE(farShader && pixelShader);
    const UploadColor white{1.0f, 1.0f, 1.0f, 1.0f};
    BeginFarScene();
    UploadColor expected[3];
    for (int draw = 0; draw < 3; ++draw) {
        const UploadColor color{0.25f * float(draw + 1), 1.0f - 0.25f * float(draw), 0.5f, 1.0f};
        const UploadColor filter{1.0f, 0.5f + 0.25f * float(draw), 1.0f - 0.5f * float(draw % 2), 1.0f};
        SetVertex(3, Offset(draw * 5));
        SetVertex(100, color);
        SetVertex(240, filter);
        if (draw == 0)
            SetVertex(101, white);
        DrawCell();
        expected[draw] = color * filter;
    }
    // The last draw reads c101, set at the first draw only.
    SetWhich(101);
    SetVertex(3, Offset(15));
    SetVertex(240, white);
    DrawCell();
    device->EndScene();

    const Picture picture = Read();
    const int cells[4] = {0, 5, 10, 15};
    for (int draw = 0; draw < 4; ++draw)
        ExpectCell(picture, cells[draw], draw < 3 ? expected[draw] : white);
}

// A range set again with its first registers as they were and only its
// last changed reaches the draw: a set is filtered only when every one of
// its registers holds its value already.
TEST_F(RegisterUploadTest, ARangeSetAgainWithOnlyItsLastRegisterChangedArrives)
{
    ASSERT_TRUE(farShader && pixelShader);
    const UploadColor white{1.0f, 1.0f, 1.0f, 1.0f};
    const UploadColor first{0.25f, 0.5f, 0.75f, 1.0f};
    const UploadColor seconds[2] = {{1.0f, 0.0f, 0.5f, 1.0f}, {0.0f, 0.75f, 0.25f, 1.0f}};
    BeginFarScene();
    SetWhich(101);
    SetVertex(240, white);
    for (int draw = 0; draw < 2; ++draw) {
        const UploadColor range[2] = {first, seconds[draw]};
        device->SetVertexShaderConstantF(100, &range[0].r, 2);
        SetVertex(3, Offset(draw * 5));
        DrawCell();
    }
    device->EndScene();
    const Picture picture = Read();
    ExpectCell(picture, 0, seconds[0]);
    ExpectCell(picture, 5, seconds[1]);
}

// A state block holding registers in runs apart (vertex c3, c100-c101 and
// c240, pixel c200) gives every one of them back to the device when
// applied, and the draws after it see them.
TEST_F(RegisterUploadTest, AStateBlockGivesBackRegistersInRunsApart)
{
    ASSERT_TRUE(farShader && pixelShader);
    const UploadColor orange{1.0f, 0.5f, 0.0f, 1.0f}, grey{0.5f, 0.5f, 0.5f, 1.0f}, filter{0.5f, 1.0f, 0.5f, 1.0f};
    const UploadColor half{1.0f, 0.5f, 1.0f, 1.0f}, white{1.0f, 1.0f, 1.0f, 1.0f};
    ASSERT_EQ(device->BeginStateBlock(), D3D_OK);
    SetVertex(3, Offset(6));
    SetVertex(100, orange);
    SetVertex(101, grey);
    SetVertex(240, filter);
    SetPixel(200, half);
    IDirect3DStateBlock9* block = nullptr;
    ASSERT_EQ(device->EndStateBlock(&block), D3D_OK);
    ASSERT_NE(block, nullptr);
    // Other values in every register the block holds, drawn with once.
    SetVertex(3, Offset(0));
    for (UINT reg : {100u, 101u, 240u})
        SetVertex(reg, white);
    BeginFarScene();
    DrawCell();
    EXPECT_EQ(block->Apply(), D3D_OK);
    DrawCell();
    SetWhich(101);
    SetVertex(3, Offset(9));
    DrawCell();
    device->EndScene();
    block->Release();

    float read[4] = {};
    device->GetVertexShaderConstantF(101, read, 1);
    EXPECT_EQ(read[0], grey.r);
    device->GetPixelShaderConstantF(200, read, 1);
    EXPECT_EQ(read[1], half.g);
    const Picture picture = Read();
    const struct {
        int cell;
        UploadColor color;
    } cases[3] = {{0, white}, {6, orange * filter * half}, {9, grey * filter * half}};
    for (const auto& c : cases)
        ExpectCell(picture, c.cell, c.color);
}

}  // namespace

namespace {

// A vertex shader that says it reads only the float registers its table
// names (c2, c100-c103, c200-c201): c2 and c201 by constant index, c100 on
// in a loop of i0.x turns, and c200 or c201 through i0.y.
gfx::ShaderSource PackedSource()
{
    gfx::ShaderSource source;
    source.version = 0xFFFE0300u;
    source.entry = "VS";
    source.text = R"(void VS() {
    o_POSITION = vec4(in_POSITION0.xy + vc[2].xy, 0.5, 1.0);
    vec4 sum = vec4(0.0);
    for (int k = 0; k < vi[0].x; ++k)
        sum += vc[100 + k];
    v_COLOR0 = sum * vc[vi[0].y] + vc[201];
}
)";
    source.constants = {{"gOffset", gfx::RegisterSet::Float, 2, 1},
                        {"gColors", gfx::RegisterSet::Float, 100, 4},
                        {"gFilter", gfx::RegisterSet::Float, 200, 2},
                        {"gCounts", gfx::RegisterSet::Int, 0, 1}};
    source.readsTableFloatsOnly = true;
    return source;
}

// One without the mark, reading registers its table does not name: c150,
// and the one i0.z says.
gfx::ShaderSource UnmarkedSource()
{
    gfx::ShaderSource source;
    source.version = 0xFFFE0300u;
    source.entry = "VS";
    source.text = R"(void VS() {
    o_POSITION = vec4(in_POSITION0.xy + vc[2].xy, 0.5, 1.0);
    v_COLOR0 = vc[150] * vc[vi[0].z];
}
)";
    source.constants = {{"gOffset", gfx::RegisterSet::Float, 2, 1}};
    return source;
}

UploadColor operator+(const UploadColor& x, const UploadColor& y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }

// A packed program and an unpacked one drawn in turns, registers of both
// tables and outside them changed before and between draws, some while the
// other program is bound, some by a state block: each draw shows the last
// value of every register it reads.
TEST_F(RegisterUploadTest, APackedProgramReadsItsTablesRegistersAsTheyWereLastSet)
{
    ASSERT_TRUE(pixelShader);
    IDirect3DVertexShader9* packed = nullptr;
    IDirect3DVertexShader9* unmarked = nullptr;
    ASSERT_EQ(device->CreateVertexShader(gfx::EncodeShaderFunction(PackedSource()).data(), &packed), D3D_OK);
    ASSERT_EQ(device->CreateVertexShader(gfx::EncodeShaderFunction(UnmarkedSource()).data(), &unmarked), D3D_OK);

    // The registers as the test sets them; what each draw should show is
    // worked out from these.
    UploadColor registers[256] = {};
    int counts[4] = {2, 200, 150, 0};
    auto set = [&](UINT reg, const UploadColor& value) {
        registers[reg] = value;
        SetVertex(reg, value);
    };
    auto setCounts = [&](int turns, int which, int unmarkedReads) {
        counts[0] = turns;
        counts[1] = which;
        counts[2] = unmarkedReads;
        device->SetVertexShaderConstantI(0, counts, 1);
    };
    auto color = [](float r, float g, float b) { return UploadColor{r, g, b, 1.0f}; };
    const UploadColor white = color(1, 1, 1);

    // A state block setting a register of the packed table and one outside.
    ASSERT_EQ(device->BeginStateBlock(), D3D_OK);
    SetVertex(102, color(0.0625f, 0.25f, 0.125f));
    SetVertex(150, color(0.75f, 0.5f, 1.0f));
    IDirect3DStateBlock9* block = nullptr;
    ASSERT_EQ(device->EndStateBlock(&block), D3D_OK);

    // Set before any draw; a fresh alpha of 0.25 in c100-c103 adds up to 1
    // over four turns.
    set(100, {0.125f, 0.0625f, 0.1875f, 0.25f});
    set(101, {0.25f, 0.125f, 0.0625f, 0.25f});
    set(102, {0.0625f, 0.1875f, 0.125f, 0.25f});
    set(103, {0.1875f, 0.25f, 0.0625f, 0.25f});
    set(200, white);
    set(201, color(0.125f, 0.0f, 0.25f));
    set(150, color(0.5f, 1.0f, 0.5f));
    set(99, color(1, 0, 0));
    set(104, color(1, 0, 0));
    SetPixel(200, white);
    device->SetVertexShaderConstantI(0, counts, 1);
    device->SetPixelShader(pixelShader);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    device->BeginScene();

    UploadColor expected[kColumns * kRows];
    for (int cell = 0; cell < kColumns * kRows; ++cell) {
        // Changes made while the previous cell's program is bound.
        switch (cell) {
        case 2: set(101, color(0.0f, 0.25f, 0.25f)); break;
        case 3: // Outside the packed table: that draw does not change.
            set(0, color(0.5f, 0.5f, 0.5f));
            set(104, color(0.0f, 1.0f, 0.0f));
            set(150, color(0.25f, 0.25f, 1.0f));
            set(255, color(1, 1, 1));
            break;
        case 4: setCounts(4, 200, 150); break;
        case 5: set(200, color(0.5f, 1.0f, 0.75f)); break;
        case 6: set(103, color(0.0f, 0.0f, 0.25f)); break;  // while the unmarked program is bound
        case 7: setCounts(4, 201, 103); break;
        case 9: set(201, color(0.25f, 0.125f, 0.0f)); break;
        case 10:
            EXPECT_EQ(block->Apply(), D3D_OK);
            registers[102] = color(0.0625f, 0.25f, 0.125f);
            registers[150] = color(0.75f, 0.5f, 1.0f);
            break;
        case 12: setCounts(1, 200, 201); break;
        case 14: set(100, color(0.5f, 0.25f, 0.125f)); break;
        default: break;
        }
        const bool unmarkedDraw = cell == 5 || cell == 8 || cell == 11 || cell == 13;
        device->SetVertexShader(unmarkedDraw ? unmarked : packed);
        SetVertex(2, Offset(cell));
        DrawCell();
        if (unmarkedDraw) {
            expected[cell] = registers[150] * registers[counts[2]];
        } else {
            UploadColor sum{0, 0, 0, 0};
            for (int k = 0; k < counts[0]; ++k)
                sum = sum + registers[100 + k];
            expected[cell] = sum * registers[counts[1]] + registers[201];
        }
    }
    device->EndScene();
    device->SetVertexShader(nullptr);
    block->Release();
    packed->Release();
    unmarked->Release();

    float read[4] = {};
    device->GetVertexShaderConstantF(104, read, 1);
    EXPECT_EQ(read[1], 1.0f);
    const Picture picture = Read();
    for (int cell = 0; cell < kColumns * kRows; ++cell)
        ExpectCell(picture, cell, expected[cell]);
}

}  // namespace
