// State blocks: recording sets nothing on the device; applying sets what
// was recorded; capturing takes the device's values of the recorded
// states only; blocks hold what they record.
#include <cstring>

#include "tests/platform/gfx/device_fixture.h"

using namespace gfx_test;

namespace {

// Adds the two helpers the tests share: a draw whose single pixel shows which states are in force,
// and a buffer for pretransformed vertices.
class StateBlockTest : public DeviceTest {
protected:
    // Returns the pixel at (10, 10) after a grey quad over opaque black. Grey means stage 0 used
    // the diffuse colour, the texture factor's colour means it selected the factor, and black
    // means the quad did not reach the pixel.
    uint32_t DrawAndRead()
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        DrawFullQuad(0xFF808080);
        device->EndScene();
        return Read().At(10, 10);
    }
    // A managed vertex buffer of that many screen vertices, or null.
    IDirect3DVertexBuffer9* ScreenBuffer(UINT count)
    {
        // The pointer starts as null and the result of the call is not looked at, so a failed
        // creation reaches the caller as null. The caller owns the reference it gets and must
        // release it.
        IDirect3DVertexBuffer9* vertices = nullptr;
        device->CreateVertexBuffer(count * sizeof(ScreenVertex), D3DUSAGE_WRITEONLY, kScreenFVF, D3DPOOL_MANAGED,
                                   &vertices, nullptr);
        return vertices;
    }
};

TEST_F(StateBlockTest, RecordingChangesNothingAndApplyingSetsTheRecordedStates)
{
    // Done before the recording opens, so that these states go to the device and not into the
    // block.
    Use2DStates();
    ASSERT_EQ(device->BeginStateBlock(), D3D_OK);
    // The three recorded states work together: the stage selects its first argument, that argument
    // is the texture factor, and the factor is red. Applied as a set they turn the grey quad red.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFF0000);
    IDirect3DStateBlock9* block = nullptr;
    ASSERT_EQ(device->EndStateBlock(&block), D3D_OK);
    DWORD value = 0;
    device->GetRenderState(D3DRS_TEXTUREFACTOR, &value);
    EXPECT_EQ(value, 0xFFFFFFFFu) << "recording set the state on the device";
    // Stage 0 still modulates the (absent, white) texture with diffuse.
    EXPECT_EQ(Hex(DrawAndRead()), "FF808080");
    ASSERT_EQ(block->Apply(), D3D_OK);
    // The quad's diffuse colour is still grey. The red can only come from the factor, so the
    // colour operation, its argument and the factor must all have been applied.
    EXPECT_EQ(Hex(DrawAndRead()), "FFFF0000");
    block->Release();
}

TEST_F(StateBlockTest, CaptureTakesTheRecordedStatesOnly)
{
    Use2DStates();
    device->BeginStateBlock();
    // The only state recorded. The red is a placeholder that Capture replaces; what matters is
    // that the block now lists the texture factor.
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFF0000);
    IDirect3DStateBlock9* block = nullptr;
    device->EndStateBlock(&block);
    // Set after the recording closed, so these two go to the device and stay in force for the
    // final draw without being part of the block.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF00FF00);
    // This mask is on the device when Capture runs. If the block took more than its recorded
    // states, the Apply below would bring the mask back and the last check of it would fail.
    device->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_ALPHA);
    ASSERT_EQ(block->Capture(), D3D_OK);
    // Both states are moved off the captured values, so the check can tell which of them Apply
    // sets back: the factor has to return to green and the mask has to stay 0xF.
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF0000FF);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    block->Apply();
    DWORD factor = 0, mask = 0;
    device->GetRenderState(D3DRS_TEXTUREFACTOR, &factor);
    device->GetRenderState(D3DRS_COLORWRITEENABLE, &mask);
    EXPECT_EQ(factor, 0xFF00FF00u);
    EXPECT_EQ(mask, 0xFu) << "a state the block did not record changed";
    EXPECT_EQ(Hex(DrawAndRead()), "FF00FF00");
    block->Release();
}

// A block records buffers, declaration and index buffer with their
// offsets and strides, and holds them: released by the caller, they still
// draw when the block is applied.
TEST_F(StateBlockTest, ABlockHoldsTheBuffersItRecords)
{
    // Room for eight: four fillers and the four corners of the quad.
    IDirect3DVertexBuffer9* vertices = ScreenBuffer(8);
    ASSERT_NE(vertices, nullptr);
    ScreenVertex* data = nullptr;
    vertices->Lock(0, 0, reinterpret_cast<void**>(&data), 0);
    // Four unused vertices, then the quad: the stream offset skips them.
    for (int i = 0; i < 4; ++i)
        data[i] = ScreenVertex{0, 0, 0, 1, 0, 0, 0};
    // Positions are in pixels with w = 1, already transformed. Running from -0.5 to 63.5 and 47.5
    // covers the 64 by 48 target exactly under the Direct3D 9 rule that pixel centres lie at whole
    // coordinates.
    data[4] = ScreenVertex{-0.5f, -0.5f, 0.5f, 1, 0xFF2040C0, 0, 0};
    data[5] = ScreenVertex{63.5f, -0.5f, 0.5f, 1, 0xFF2040C0, 1, 0};
    data[6] = ScreenVertex{-0.5f, 47.5f, 0.5f, 1, 0xFF2040C0, 0, 1};
    data[7] = ScreenVertex{63.5f, 47.5f, 0.5f, 1, 0xFF2040C0, 1, 1};
    vertices->Unlock();
    IDirect3DIndexBuffer9* indices = nullptr;
    // Twelve bytes hold six 16-bit indices, enough for two triangles.
    ASSERT_EQ(device->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr),
              D3D_OK);
    WORD* index = nullptr;
    indices->Lock(0, 0, reinterpret_cast<void**>(&index), 0);
    // The triangles share the edge from 1 to 2 and both turn clockwise on the screen, so one
    // culling mode treats them alike.
    const WORD quad[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(index, quad, sizeof(quad));
    indices->Unlock();
    Use2DStates();
    device->BeginStateBlock();
    device->SetFVF(kScreenFVF);
    // The offset is in bytes. With it index 0 reaches data[4]; if the block lost it, the indices
    // would pick the four fillers, which all lie at one point and draw nothing.
    device->SetStreamSource(0, vertices, 4 * sizeof(ScreenVertex), sizeof(ScreenVertex));
    device->SetIndices(indices);
    IDirect3DStateBlock9* block = nullptr;
    device->EndStateBlock(&block);
    // The caller's count falls to zero although the block still uses the buffer. What the block
    // holds is therefore not part of the count Release returns, and the draw below proves that the
    // buffer outlives it.
    EXPECT_EQ(vertices->Release(), 0u);
    EXPECT_EQ(indices->Release(), 0u);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // Nothing was bound on the device itself, since the three set calls went into the recording.
    // The draw works only if Apply binds format, stream and indices.
    block->Apply();
    device->BeginScene();
    ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    device->EndScene();
    EXPECT_EQ(Hex(Read().At(30, 20)), "FF2040C0");
    // The applied block left the buffers bound. They are unbound before the block goes, so its
    // Release can drop the last hold on them.
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    block->Release();
}

TEST_F(StateBlockTest, AFullBlockRestoresEveryState)
{
    IDirect3DStateBlock9* block = nullptr;
    // A block created this way holds the device's values at this moment, with no recording around
    // it. It has to come before the changes below, as those are what Apply must undo.
    ASSERT_EQ(device->CreateStateBlock(D3DSBT_ALL, &block), D3D_OK);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // Stage 3 rather than 0, so that a block covering only the first sampler would fail.
    device->SetSamplerState(3, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    D3DMATRIX scaled = {{{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}}};
    device->SetTransform(D3DTS_WORLD, &scaled);
    block->Apply();
    // The starting values differ from the expected FALSE and WRAP, so a getter that wrote nothing
    // could not pass by accident.
    DWORD blend = 1, address = 0;
    device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    device->GetSamplerState(3, D3DSAMP_ADDRESSU, &address);
    D3DMATRIX world;
    device->GetTransform(D3DTS_WORLD, &world);
    EXPECT_EQ(blend, DWORD(FALSE));
    EXPECT_EQ(address, DWORD(D3DTADDRESS_WRAP));
    // The scale put 2 here; 1 shows that the world transform in force when the block was created
    // is back.
    EXPECT_EQ(world._11, 1.0f);
    block->Release();
}

TEST_F(StateBlockTest, OneRecordingAtATime)
{
    ASSERT_EQ(device->BeginStateBlock(), D3D_OK);
    // The refused call must leave the open recording alone, as the EndStateBlock after it still
    // has to succeed.
    EXPECT_EQ(device->BeginStateBlock(), D3DERR_INVALIDCALL);
    IDirect3DStateBlock9* block = nullptr;
    ASSERT_EQ(device->EndStateBlock(&block), D3D_OK);
    // No recording is open any more. The block released below is the one the first EndStateBlock
    // returned.
    EXPECT_EQ(device->EndStateBlock(&block), D3DERR_INVALIDCALL);
    block->Release();
}

TEST_F(StateBlockTest, ConstantRegistersAreRecordedAppliedAndCapturedByRange)
{
    const float zeros[8] = {};
    const float floats[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const int ints[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const BOOL bools[2] = {TRUE, TRUE};
    ASSERT_EQ(device->BeginStateBlock(), D3D_OK);
    // Each call writes a range of registers: c10 gets 1 to 4 and c11 gets 5 to 8. The calls below
    // cover the integer and boolean files, then the same three files of the pixel shader, with
    // other registers so that a mix-up between files shows.
    device->SetVertexShaderConstantF(10, floats, 2);
    device->SetVertexShaderConstantI(3, ints, 1);
    device->SetVertexShaderConstantB(5, bools, 2);
    device->SetPixelShaderConstantF(7, floats + 4, 1);
    device->SetPixelShaderConstantI(0, ints + 4, 1);
    // Register 15 is the last boolean register of Direct3D 9, which puts the end of the range
    // under test.
    device->SetPixelShaderConstantB(15, bools, 1);
    IDirect3DStateBlock9* block = nullptr;
    ASSERT_EQ(device->EndStateBlock(&block), D3D_OK);

    // Recording left the device's registers at zero.
    float readFloats[8];
    int readInts[4];
    BOOL readBools[2];
    device->GetVertexShaderConstantF(10, readFloats, 2);
    // Zeros are what the registers held before the recording, so any of the values 1 to 8 here
    // would mean that a set call went through to the device.
    EXPECT_EQ(std::memcmp(readFloats, zeros, sizeof(readFloats)), 0);
    device->GetPixelShaderConstantB(15, readBools, 1);
    EXPECT_EQ(readBools[0], FALSE);

    // A register beside the recorded ones keeps the device's value.
    device->SetVertexShaderConstantF(12, floats + 4, 1);
    ASSERT_EQ(block->Apply(), D3D_OK);
    device->GetVertexShaderConstantF(10, readFloats, 2);
    EXPECT_EQ(std::memcmp(readFloats, floats, sizeof(readFloats)), 0);
    device->GetVertexShaderConstantF(12, readFloats, 1);
    EXPECT_EQ(std::memcmp(readFloats, floats + 4, 4 * sizeof(float)), 0);
    device->GetVertexShaderConstantI(3, readInts, 1);
    EXPECT_EQ(std::memcmp(readInts, ints, sizeof(readInts)), 0);
    device->GetVertexShaderConstantB(5, readBools, 2);
    EXPECT_EQ(readBools[0], TRUE);
    EXPECT_EQ(readBools[1], TRUE);
    device->GetPixelShaderConstantF(7, readFloats, 1);
    EXPECT_EQ(std::memcmp(readFloats, floats + 4, 4 * sizeof(float)), 0);
    device->GetPixelShaderConstantI(0, readInts, 1);
    EXPECT_EQ(std::memcmp(readInts, ints + 4, sizeof(readInts)), 0);
    device->GetPixelShaderConstantB(15, readBools, 1);
    EXPECT_EQ(readBools[0], TRUE);

    // Capture takes the device's values of the recorded registers only.
    device->SetVertexShaderConstantF(10, zeros, 2);
    ASSERT_EQ(block->Capture(), D3D_OK);
    // The device gets the recorded numbers back, so the zeros read after Apply can come only from
    // what Capture took, not from the values of the recording.
    device->SetVertexShaderConstantF(10, floats, 2);
    block->Apply();
    device->GetVertexShaderConstantF(10, readFloats, 2);
    EXPECT_EQ(std::memcmp(readFloats, zeros, sizeof(readFloats)), 0);
    block->Release();
}

// A block applied while another records goes into the recording: the
// device keeps its values, and the recorded block sets them later. Every
// kind of state a draw item's block holds is checked.
TEST_F(StateBlockTest, ApplyingWhileRecordingRecordsTheAppliedStates)
{
    IDirect3DVertexBuffer9* vertices = ScreenBuffer(4);
    ASSERT_NE(vertices, nullptr);
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr),
              D3D_OK);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    const float floats[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The inner block gets one state of each kind, with values that differ from those on the
    // device. Otherwise the check before the outer Apply could not tell recording from setting.
    ASSERT_EQ(device->BeginStateBlock(), D3D_OK);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetTexture(2, texture);
    device->SetFVF(kScreenFVF);
    device->SetStreamSource(0, vertices, 0, sizeof(ScreenVertex));
    device->SetIndices(indices);
    // c11 begins with 5, and so does the pixel shader's c3 below. That lets one expected number,
    // 5.0, serve both register files.
    device->SetVertexShaderConstantF(10, floats, 2);
    device->SetPixelShaderConstantF(3, floats + 4, 1);
    IDirect3DStateBlock9* inner = nullptr;
    ASSERT_EQ(device->EndStateBlock(&inner), D3D_OK);

    ASSERT_EQ(device->BeginStateBlock(), D3D_OK);
    // Nothing but this Apply goes into the second recording, so whatever the outer block sets
    // later came through it.
    ASSERT_EQ(inner->Apply(), D3D_OK);
    IDirect3DStateBlock9* outer = nullptr;
    ASSERT_EQ(device->EndStateBlock(&outer), D3D_OK);
    // The inner block goes before the outer one is applied. The outer block must therefore keep
    // its own copy of the values and its own hold on the buffers and the texture.
    inner->Release();

    // The device's states of the kinds recorded, against those expected.
    auto expectStates = [&](DWORD cull, IDirect3DBaseTexture9* texture, DWORD fvf, IDirect3DVertexBuffer9* stream,
                            IDirect3DIndexBuffer9* index, float firstRegister) {
        DWORD value = 0;
        device->GetRenderState(D3DRS_CULLMODE, &value);
        EXPECT_EQ(value, cull);
        IDirect3DBaseTexture9* bound = nullptr;
        // The getters for texture, stream and indices return an added reference. Each is released
        // after its check, or the objects would outlive the releases at the end of the test.
        device->GetTexture(2, &bound);
        EXPECT_EQ(bound, texture);
        if (bound)
            bound->Release();
        device->GetFVF(&value);
        EXPECT_EQ(value, fvf);
        IDirect3DVertexBuffer9* source = nullptr;
        UINT offset = 1, stride = 0;
        device->GetStreamSource(0, &source, &offset, &stride);
        EXPECT_EQ(source, stream);
        // With no stream set the stride is expected to be 0, so an unset stream must not report an
        // old stride.
        EXPECT_EQ(stride, stream ? sizeof(ScreenVertex) : 0u);
        if (source)
            source->Release();
        IDirect3DIndexBuffer9* indexBound = nullptr;
        device->GetIndices(&indexBound);
        EXPECT_EQ(indexBound, index);
        if (indexBound)
            indexBound->Release();
        float registers[4] = {};
        // Reads c11, the second register of the recorded range, so a block that kept only the
        // first register of a range is caught.
        device->GetVertexShaderConstantF(11, registers, 1);
        EXPECT_EQ(registers[0], firstRegister);
        device->GetPixelShaderConstantF(3, registers, 1);
        EXPECT_EQ(registers[0], firstRegister);
    };
    // The device holds its defaults still; the recording holds the states.
    expectStates(D3DCULL_CCW, nullptr, 0, nullptr, nullptr, 0.0f);
    ASSERT_EQ(outer->Apply(), D3D_OK);
    expectStates(D3DCULL_NONE, texture, kScreenFVF, vertices, indices, 5.0f);

    // The outer Apply left these bound. Unbinding them first and then releasing the block leaves
    // the references of this test as the last ones to go.
    device->SetTexture(2, nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    outer->Release();
    texture->Release();
    indices->Release();
    vertices->Release();
}

// The texture a stage holds, set again while a block records, goes into
// the block: applied after the stage took another, it sets the first one
// back.
TEST_F(StateBlockTest, TheStagesOwnTextureSetWhileRecordingIsRecorded)
{
    IDirect3DTexture9* textures[2] = {};
    for (IDirect3DTexture9*& texture : textures)
        ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    // Binds the first texture before the recording, so that the call inside it repeats a value the
    // device already has.
    ASSERT_EQ(device->SetTexture(1, textures[0]), D3D_OK);
    ASSERT_EQ(device->BeginStateBlock(), D3D_OK);
    // A shortcut that drops a set call when the value is unchanged must not act while a block
    // records. If it did, the block would be empty and the Apply below would leave textures[1]
    // bound.
    EXPECT_EQ(device->SetTexture(1, textures[0]), D3D_OK);
    IDirect3DStateBlock9* block = nullptr;
    ASSERT_EQ(device->EndStateBlock(&block), D3D_OK);
    ASSERT_EQ(device->SetTexture(1, textures[1]), D3D_OK);
    // Outside a recording the repeated set may change nothing, but it must still report success.
    EXPECT_EQ(device->SetTexture(1, textures[1]), D3D_OK);
    ASSERT_EQ(block->Apply(), D3D_OK);
    IDirect3DBaseTexture9* bound = nullptr;
    ASSERT_EQ(device->GetTexture(1, &bound), D3D_OK);
    EXPECT_EQ(bound, textures[0]);
    if (bound)
        bound->Release();
    device->SetTexture(1, nullptr);
    block->Release();
    for (IDirect3DTexture9* texture : textures)
        texture->Release();
}

// A block applied, captured again and applied again sets the captured
// values, not those it held at its first Apply.
TEST_F(StateBlockTest, ABlockAppliedThenCapturedAppliesTheCapturedValues)
{
    IDirect3DVertexBuffer9* buffers[2] = {ScreenBuffer(4), ScreenBuffer(4)};
    ASSERT_NE(buffers[0], nullptr);
    ASSERT_NE(buffers[1], nullptr);
    device->BeginStateBlock();
    // Four kinds of state, one each: render state, texture stage state, sampler state and stream.
    // Stages 1 and 2 are used so that an index that got lost would show.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    device->SetSamplerState(2, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
    device->SetStreamSource(0, buffers[0], 0, sizeof(ScreenVertex));
    IDirect3DStateBlock9* block = nullptr;
    ASSERT_EQ(device->EndStateBlock(&block), D3D_OK);
    // The first Apply is part of the test: from here on the block has been applied once, and
    // anything it remembers from that must not survive the Capture.
    ASSERT_EQ(block->Apply(), D3D_OK);

    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SUBTRACT);
    device->SetSamplerState(2, D3DSAMP_ADDRESSU, D3DTADDRESS_BORDER);
    // The offset changes along with the buffer, from 0 to 16, so the check at the end can see
    // whether Capture took the offset too.
    device->SetStreamSource(0, buffers[1], 16, sizeof(ScreenVertex));
    ASSERT_EQ(block->Capture(), D3D_OK);
    // A third set of values, different from the captured ones in every state. Without it the
    // device would already hold what Apply should set and the checks would prove nothing.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetSamplerState(2, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetStreamSource(0, buffers[0], 0, sizeof(ScreenVertex));
    ASSERT_EQ(block->Apply(), D3D_OK);

    DWORD cull = 0, colorOp = 0, address = 0;
    device->GetRenderState(D3DRS_CULLMODE, &cull);
    // The recorded value was NONE, the captured one CW and the last one set CCW, so a failure here
    // also tells which step went wrong.
    EXPECT_EQ(cull, DWORD(D3DCULL_CW));
    device->GetTextureStageState(1, D3DTSS_COLOROP, &colorOp);
    EXPECT_EQ(colorOp, DWORD(D3DTOP_SUBTRACT));
    device->GetSamplerState(2, D3DSAMP_ADDRESSU, &address);
    EXPECT_EQ(address, DWORD(D3DTADDRESS_BORDER));
    IDirect3DVertexBuffer9* stream = nullptr;
    UINT offset = 0, stride = 0;
    device->GetStreamSource(0, &stream, &offset, &stride);
    EXPECT_EQ(stream, buffers[1]);
    EXPECT_EQ(offset, 16u);
    if (stream)
        stream->Release();
    device->SetStreamSource(0, nullptr, 0, 0);
    block->Release();
    for (IDirect3DVertexBuffer9* buffer : buffers)
        buffer->Release();
}

// A block applied again with nothing it holds changed since is skipped by
// the device; a change of any of its states in between, however made,
// must make the next Apply set them again. The block holds the texture
// factor (stage 0 selects it: the quad takes the factor's colour, red),
// the vertex format and stream 0 (a quad over the whole target).
class BlockAppliedAgainTest : public StateBlockTest {
protected:
    // Serves both as the factor the block records and as the pixel the tests expect, which works
    // because stage 0 passes the factor on unchanged.
    static constexpr D3DCOLOR kRed = 0xFFFF0000;
    static constexpr D3DCOLOR kGreen = 0xFF00FF00;

    void SetUp() override
    {
        StateBlockTest::SetUp();
        quad = ScreenBuffer(4);
        empty = ScreenBuffer(4);
        ASSERT_NE(quad, nullptr);
        ASSERT_NE(empty, nullptr);
        ScreenVertex* data = nullptr;
        quad->Lock(0, 0, reinterpret_cast<void**>(&data), 0);
        // The far edges lie half a pixel before the target's width and height; together with the
        // -0.5 of the near ones they cover every pixel.
        const float right = float(kWidth) - 0.5f, bottom = float(kHeight) - 0.5f;
        data[0] = ScreenVertex{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0};
        data[1] = ScreenVertex{right, -0.5f, 0.5f, 1, 0xFFFFFFFF, 1, 0};
        data[2] = ScreenVertex{-0.5f, bottom, 0.5f, 1, 0xFFFFFFFF, 0, 1};
        data[3] = ScreenVertex{right, bottom, 0.5f, 1, 0xFFFFFFFF, 1, 1};
        quad->Unlock();
        // Four vertices at one point: a stream that draws nothing.
        empty->Lock(0, 0, reinterpret_cast<void**>(&data), 0);
        for (int i = 0; i < 4; ++i)
            data[i] = ScreenVertex{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0};
        empty->Unlock();
        Use2DStates();
        // Selecting the factor is set on the device before the recordings open, so it belongs to
        // neither block and stays in force through every Apply.
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
        device->BeginStateBlock();
        device->SetRenderState(D3DRS_TEXTUREFACTOR, kRed);
        device->SetFVF(kScreenFVF);
        device->SetStreamSource(0, quad, 0, sizeof(ScreenVertex));
        ASSERT_EQ(device->EndStateBlock(&block), D3D_OK);
        // The second block shares only the texture factor with the first. Applying it changes that
        // one state and leaves format and stream alone.
        device->BeginStateBlock();
        device->SetRenderState(D3DRS_TEXTUREFACTOR, kGreen);
        ASSERT_EQ(device->EndStateBlock(&green), D3D_OK);
    }

    void TearDown() override
    {
        // The stream is unbound first, because a test may leave the quad or the empty buffer
        // bound. The null checks cover a SetUp that stopped at a failed assertion before all four
        // objects existed.
        device->SetStreamSource(0, nullptr, 0, 0);
        for (IUnknown* object : {static_cast<IUnknown*>(block), static_cast<IUnknown*>(green),
                                 static_cast<IUnknown*>(quad), static_cast<IUnknown*>(empty)})
            if (object)
                object->Release();
        StateBlockTest::TearDown();
    }

    // The target cleared to black, then the quad of stream 0 drawn.
    uint32_t DrawStreamAndRead()
    {
        // Draws from whatever stream 0 holds and binds nothing itself. Red means the block's
        // states are in force, green a factor that was not set again, and black a stream that was
        // not.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        device->EndScene();
        return Read().At(10, 10);
    }

    // The ways a state the block holds changes behind its back.
    enum Change { kSetCall, kAnotherBlock, kAnotherStream, kDrawFromMemory };
    // Changes one state the block holds, each time by another route. A new route by which the
    // device's states can change belongs here and in the list of the test below.
    void Make(Change change)
    {
        switch (change) {
        case kSetCall: device->SetRenderState(D3DRS_TEXTUREFACTOR, kGreen); break;
        // The same change of the factor as above, but made through a block, so tracking that
        // watches only the direct set calls would miss it.
        case kAnotherBlock: green->Apply(); break;
        // Leaves the factor red and swaps the stream. If the next Apply were skipped, the empty
        // buffer would be drawn and the pixel would stay black.
        case kAnotherStream: device->SetStreamSource(0, empty, 0, sizeof(ScreenVertex)); break;
        case kDrawFromMemory:
            // A draw from the caller's memory unsets stream 0.
            device->BeginScene();
            DrawFullQuad(0xFFFFFFFF);
            device->EndScene();
            break;
        }
    }

    IDirect3DVertexBuffer9* quad = nullptr;
    IDirect3DVertexBuffer9* empty = nullptr;
    IDirect3DStateBlock9* block = nullptr;
    IDirect3DStateBlock9* green = nullptr;
};

TEST_F(BlockAppliedAgainTest, SetsItsStatesAgainAfterAnyChangeOfThem)
{
    // Each round ends with the block applied, so the first Apply of the next round finds its
    // states already set. That Apply may be skipped, and the red pixel must come out all the same.
    for (Change change : {kSetCall, kAnotherBlock, kAnotherStream, kDrawFromMemory}) {
        SCOPED_TRACE(int(change));
        ASSERT_EQ(block->Apply(), D3D_OK);
        EXPECT_EQ(Hex(DrawStreamAndRead()), Hex(kRed));
        Make(change);
        // No Apply may be skipped here: Make changed a state since the last one, and the draw
        // shows whether it was set back.
        ASSERT_EQ(block->Apply(), D3D_OK);
        EXPECT_EQ(Hex(DrawStreamAndRead()), Hex(kRed));
    }
}

// Applied again while another block records, the block goes into the
// recording, though the device has its values already.
TEST_F(BlockAppliedAgainTest, GoesIntoARecording)
{
    // Brings the device to the block's values, which is the condition for skipping the next Apply.
    ASSERT_EQ(block->Apply(), D3D_OK);
    ASSERT_EQ(device->BeginStateBlock(), D3D_OK);
    ASSERT_EQ(block->Apply(), D3D_OK);
    IDirect3DStateBlock9* recorded = nullptr;
    ASSERT_EQ(device->EndStateBlock(&recorded), D3D_OK);
    // Factor and stream are both moved away from the block's values. If the Apply inside the
    // recording had been skipped, the recorded block would be empty and the pixel would not turn
    // red.
    device->SetRenderState(D3DRS_TEXTUREFACTOR, kGreen);
    device->SetStreamSource(0, empty, 0, sizeof(ScreenVertex));
    ASSERT_EQ(recorded->Apply(), D3D_OK);
    EXPECT_EQ(Hex(DrawStreamAndRead()), Hex(kRed));
    recorded->Release();
}

// The same for the shader registers a block holds, vertex or pixel: set
// between two Applies, they take the block's values again; registers it
// does not hold keep theirs.
TEST_F(StateBlockTest, ABlockAppliedAgainSetsItsRegistersAfterASet)
{
    const float held[4] = {1, 2, 3, 4};
    const float other[4] = {5, 6, 7, 8};
    for (bool pixel : {false, true}) {
        SCOPED_TRACE(pixel ? "pixel" : "vertex");
        // Writes one register of the file under test, so the same steps run first for the vertex
        // and then for the pixel registers.
        auto set = [&](UINT start, const float* data) {
            if (pixel)
                device->SetPixelShaderConstantF(start, data, 1);
            else
                device->SetVertexShaderConstantF(start, data, 1);
        };
        device->BeginStateBlock();
        set(20, held);
        IDirect3DStateBlock9* block = nullptr;
        ASSERT_EQ(device->EndStateBlock(&block), D3D_OK);
        // Sets c20 to the held values. The two sets that follow put 5 to 8 into c20, which the
        // block holds, and into c21, which it does not.
        ASSERT_EQ(block->Apply(), D3D_OK);
        set(20, other);
        set(21, other);
        ASSERT_EQ(block->Apply(), D3D_OK);
        float read[8] = {};
        // Reads c20 and c21 in one call: the first four floats have to be the block's 1 to 4
        // again, the next four the 5 to 8 set from outside.
        if (pixel)
            device->GetPixelShaderConstantF(20, read, 2);
        else
            device->GetVertexShaderConstantF(20, read, 2);
        EXPECT_EQ(std::memcmp(read, held, sizeof(held)), 0);
        EXPECT_EQ(std::memcmp(read + 4, other, sizeof(other)), 0);
        block->Release();
    }
}

} // namespace
