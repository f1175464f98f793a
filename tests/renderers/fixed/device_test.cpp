// The fixed-function device: its class map, the state-record key and
// cache, the declarations of stream layouts, the shared buffers with and
// without CPU lighting, and the debug-frame chord.
#include <SDL.h>

#include <string>

#include "platform/gfx/gfx.h"
#include "platform/keys.h"
#include "renderers/fixed/dxns_ids.h"
#include "tests/renderers/fixed/fixed_fixture.h"
#include "tests/support/sdl_events.h"

namespace {

using FixedDeviceTest = FixedTest;

// Checks the layout of the packed key by working it out a second time with plain multiplications:
// cull in bits 0-1, blending in bit 2, source blend in bits 3-6, destination blend in bits 7-10,
// blend operation in bits 11-13, alpha test in bit 14, its reference in bits 15-22 and depth
// writing in bit 23.
TEST(StateRecord, KeyPacksTheEightStates)
{
    qzsDxnsStateRecord record;
    record.Pack();
    // By the layout below, 0xA00B2A is cull 2 (clockwise), blending off, source alpha over inverse
    // source alpha, add, alpha test off, reference 64 and depth writing on.
    EXPECT_EQ(record.key, 0xA00B2Au);  // the default packs to itself
    struct Row {
        uint32_t cull, blend, source, dest, op, test, ref, zWrite;
    };
    // The first row gives 1 + 4 + 2 * 8 + 2 * 128 + 1 * 2048 = 2325. The second fills the cull,
    // source blend and reference fields to their largest values (3, 15 and 255), so a field one
    // bit too narrow would show.
    const Row rows[] = {
        {D3DCULL_NONE, 1, D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD, 0, 0, 0},
        {D3DCULL_CCW, 0, D3DBLEND_INVBLENDFACTOR, D3DBLEND_ZERO, D3DBLENDOP_MAX, 1, 255, 1},
        {D3DCULL_CW, 1, D3DBLEND_SRCCOLOR, D3DBLEND_DESTALPHA, D3DBLENDOP_REVSUBTRACT, 1, 127, 0},
    };
    for (const Row& row : rows) {
        record.cull = row.cull;
        record.alphaBlend = row.blend;
        record.sourceBlend = row.source;
        record.destBlend = row.dest;
        record.blendOp = row.op;
        record.alphaTest = row.test;
        record.alphaRef = row.ref;
        record.zWrite = row.zWrite;
        record.Pack();
        const uint32_t expected = row.cull + row.blend * 4 + row.source * 8 + row.dest * 128 + row.op * 2048 +
                                  row.test * 16384 + row.ref * 32768 + row.zWrite * 8388608;
        EXPECT_EQ(record.key, expected);
    }
    // A value too wide for its field becomes the default: no two records
    // share a key.
    record.sourceBlend = 17;
    // Packed as they are, these would run into the neighbouring fields: 17 * 8 = 136 sets the
    // lowest destination bit, and 9 * 2048 = 18432 sets the alpha test bit. Pack writes the
    // defaults back into the record itself, not just into the key.
    record.blendOp = 9;
    record.Pack();
    EXPECT_EQ(record.sourceBlend, uint32_t(D3DBLEND_SRCALPHA));
    EXPECT_EQ(record.blendOp, uint32_t(D3DBLENDOP_ADD));
}

// Creates twins by the engine's class id and checks which class answers. Several ids may share a
// twin: 31 and 34 both give DxnsLight, 52 and 61 both DxnsMaterialADSEnv.
TEST_F(FixedDeviceTest, EngineClassesGetTheirTwins)
{
    qzcDxnsGfx* gfx = Start();
    ASSERT_NE(gfx, nullptr);
    EXPECT_EQ(qzGetGfxHandle(), gfx);
    EXPECT_STREQ(gfx->Class()->name, "DxnsGfx");
    EXPECT_TRUE(log.Has(LogLine::Print, "Initializing DirectX Oldschool Renderer\n"));
    // The layer's record now builds the renderer's device.
    EXPECT_EQ(qzcDxGfx::StaticClass()->overrideLink, qzcDxnsGfx::StaticClass());
    // The exact number of classes registered for the renderer's library; it has to change here
    // whenever a class is added or removed.
    EXPECT_EQ(qzGetCore().libraries[qzLIBRARY_RENDERER].size(), 50);

    const struct {
        uint32_t engine;
        const char* twin;
    } built[] = {
        {12, "DxnsObject"},           {18, "DxTexture"},           {21, "DxnsMaterialStandard"},
        {31, "DxnsLight"},            {34, "DxnsLight"},           {49, "DxnsMeshStream"},
        {50, "DxnsMaterialADST1"},    {52, "DxnsMaterialADSEnv"},  {61, "DxnsMaterialADSEnv"},
        {57, "DxnsMaterialADST2"},    {58, "DxnsMaterialADSNT1"},  {60, "DxnsMaterialADST1Lm"},
        {62, "DxnsMaterialADST2Lm"},  {63, "DxnsMaterialADSNT1Lm"}, {74, "DxnsMaterialShader"},
        {75, "DxnsMesh"},             {71, "DxnsPastille"},        {82, "DxnsParticleEmitter"},
    };
    for (const auto& row : built) {
        qzcRenderable* twin = Hold(gfx->Create(row.engine));
        ASSERT_NE(twin, nullptr) << row.engine;
        EXPECT_STREQ(twin->Class()->name, row.twin) << row.engine;
    }
    // The engine's own plain twin for the classes the renderer leaves.
    for (uint32_t engine : {59u, 73u}) {
        qzcRenderable* twin = Hold(gfx->Create(engine));
        ASSERT_NE(twin, nullptr) << engine;
        // The top byte of a class id names its library, so these twins must come from some other
        // library than the renderer's.
        EXPECT_NE(twin->Class()->id >> 24, uint32_t(qzLIBRARY_RENDERER)) << engine;
    }
}

// Tells a skipped state from a sent one by changing the device directly, where the cache cannot
// see it, and then reading back whether the next apply overwrote the change.
TEST_F(FixedDeviceTest, RecordsGoThroughTheCacheOnce)
{
    qzcDxnsGfx* gfx = Start();
    IDirect3DDevice9* device = gfx->GetDevice();
    qzsDxnsStateRecord record;
    record.cull = D3DCULL_NONE;
    record.alphaBlend = 1;
    record.sourceBlend = D3DBLEND_ONE;
    record.alphaRef = 0x80;
    record.Pack();
    gfx->ApplyStateRecord(&record);
    DWORD value = 0;
    device->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, DWORD(D3DCULL_NONE));
    device->GetRenderState(D3DRS_ALPHAREF, &value);
    EXPECT_EQ(value, 0x80u);
    device->GetRenderState(D3DRS_ZWRITEENABLE, &value);
    EXPECT_EQ(value, 1u);

    // The same record again sets nothing: a state changed behind the
    // cache stays as it is.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    gfx->ApplyStateRecord(&record);
    device->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, DWORD(D3DCULL_CCW));
    // Forced, it sets all its states.
    gfx->ForceStateRecord(&record);
    gfx->ApplyStateRecord(&record);
    device->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, DWORD(D3DCULL_NONE));
    // Another record sets only what differs.
    qzsDxnsStateRecord other = record;
    other.zWrite = 0;
    // Assigning a field leaves the key as it was, so a changed copy has to be packed again before
    // it is applied.
    other.Pack();
    // Both records cull D3DCULL_NONE, so applying the second must leave this clockwise value alone
    // while depth writing, the one difference, goes through.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    gfx->ApplyStateRecord(&other);
    device->GetRenderState(D3DRS_ZWRITEENABLE, &value);
    EXPECT_EQ(value, 0u);
    device->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, DWORD(D3DCULL_CW));
}

// The second argument is the stream that carries the processor's lit colours, or -1 for a
// declaration without them.
TEST_F(FixedDeviceTest, DeclarationsFollowTheLayoutRows)
{
    qzcDxnsGfx* gfx = Start();
    for (int32_t row = 0; row < qzSTREAM_TYPE_COUNT; ++row) {
        IDirect3DVertexDeclaration9* plain = gfx->BuildVertexDeclaration(row, -1);
        IDirect3DVertexDeclaration9* coloured = gfx->BuildVertexDeclaration(row, 3);
        ASSERT_NE(plain, nullptr) << row;
        ASSERT_NE(coloured, nullptr) << row;
        EXPECT_NE(plain, coloured) << row;
        // Asking again with the same row and stream returns the same declaration, not a second
        // one.
        EXPECT_EQ(gfx->BuildVertexDeclaration(row, -1), plain) << row;
        D3DVERTEXELEMENT9 elements[16];
        UINT count = 16;
        ASSERT_EQ(coloured->GetDeclaration(elements, &count), D3D_OK);
        // Positions first, the two colours last, then the end.
        EXPECT_EQ(elements[0].Stream, 0);
        EXPECT_EQ(elements[0].Type, D3DDECLTYPE_FLOAT3);
        EXPECT_EQ(elements[0].Usage, D3DDECLUSAGE_POSITION);
        // The count includes the end marker, so the smallest valid result is position, two colours
        // and end. This has to hold before indexing from the back, because count is unsigned and
        // count - 3 would wrap below 3.
        ASSERT_GE(count, 4u);
        const D3DVERTEXELEMENT9& first = elements[count - 3];
        const D3DVERTEXELEMENT9& second = elements[count - 2];
        EXPECT_EQ(first.Stream, 3);
        EXPECT_EQ(first.Offset, 0);
        EXPECT_EQ(first.Type, D3DDECLTYPE_FLOAT4);
        EXPECT_EQ(first.Usage, D3DDECLUSAGE_COLOR);
        EXPECT_EQ(first.UsageIndex, 0);
        // The first colour is four floats, 16 bytes, so the second starts right behind it in the
        // same stream.
        EXPECT_EQ(second.Offset, 16);
        EXPECT_EQ(second.UsageIndex, 1);
        EXPECT_EQ(elements[count - 1].Stream, 0xFF);
    }
    // A row outside the layouts, above or below, gives null.
    EXPECT_EQ(gfx->BuildVertexDeclaration(9, -1), nullptr);
    EXPECT_EQ(gfx->BuildVertexDeclaration(-1, -1), nullptr);
}

TEST_F(FixedDeviceTest, SharedBuffersWithoutCpuLighting)
{
    qzcDxnsGfx* gfx = Start();
    EXPECT_EQ(gfx->IsCpuLighting(), 0);
    EXPECT_EQ(gfx->GetColorBuffer(), nullptr);
    EXPECT_EQ(gfx->GetStat()->geometryBytes, 0u);  // no colour buffer counted
    EXPECT_EQ(gfx->GetColors().size(), 0);
    ASSERT_NE(gfx->GetPastilleBuffer(), nullptr);
    D3DVERTEXBUFFER_DESC desc{};
    gfx->GetPastilleBuffer()->GetDesc(&desc);
    EXPECT_EQ(desc.Size, 0x480000u);
    EXPECT_EQ(desc.Usage, DWORD(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY));
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    ASSERT_NE(gfx->GetPastilleDeclaration(), nullptr);
    D3DVERTEXELEMENT9 elements[8];
    UINT count = 8;
    gfx->GetPastilleDeclaration()->GetDeclaration(elements, &count);
    // Position, colour, texture coordinate and the end marker. Three floats take 12 bytes and the
    // packed colour 4, hence the offsets 12 and 16.
    ASSERT_EQ(count, 4u);
    EXPECT_EQ(elements[1].Offset, 12);
    EXPECT_EQ(elements[1].Type, D3DDECLTYPE_D3DCOLOR);
    EXPECT_EQ(elements[2].Offset, 16);
    EXPECT_EQ(elements[2].Usage, D3DDECLUSAGE_TEXCOORD);
    const D3DMATERIAL9& white = gfx->GetWhiteMaterial();
    EXPECT_EQ(white.Diffuse.r, 1.0f);
    EXPECT_EQ(white.Ambient.a, 1.0f);
    EXPECT_EQ(white.Specular.r, 0.0f);
    EXPECT_EQ(white.Power, 0.0f);
}

// The pastilles' buffer is made by the first asking for it, not by the
// start (a game without pastilles never pays for its 4.5 MB); one the
// device refuses is said once in the log and asked for again after the
// next reset, which makes it.
TEST_F(FixedDeviceTest, ThePastilleBufferIsMadeWhenFirstAskedForAndARefusalIsSaidOnce)
{
    const std::string said = "Error: qzcDxnsMeshStream::InitGfx -> can't create pastille vertex buffer\n";
    qzcDxnsGfx* gfx = Start();
    const int started = gfx::CountDefaultPoolResources(gfx->GetDevice());
    gfx::ResourceRefusals refusals;
    // Only one refusal is armed, so the device would grant the second request. That it still
    // returns null shows the renderer remembers the refusal and does not retry before a reset.
    refusals.vertexBuffers = 1;
    gfx::RefuseResources(gfx->GetDevice(), refusals);
    EXPECT_EQ(gfx->GetPastilleBuffer(), nullptr);
    EXPECT_EQ(gfx->GetPastilleBuffer(), nullptr);
    EXPECT_EQ(log.Count(LogLine::Error, said), 1);
    EXPECT_EQ(gfx::CountDefaultPoolResources(gfx->GetDevice()), started);
    gfx->RequestDataReset();
    gfx->CheckDatas();
    // Counted afresh after the reset and before asking, so the one extra resource below is the
    // pastille buffer made by the request, not by the reset.
    const int reset = gfx::CountDefaultPoolResources(gfx->GetDevice());
    ASSERT_NE(gfx->GetPastilleBuffer(), nullptr);
    EXPECT_EQ(gfx::CountDefaultPoolResources(gfx->GetDevice()), reset + 1);
    EXPECT_EQ(log.Count(LogLine::Error, said), 1);
}

// A pastille declaration the device refuses is said in the log; the rest
// of the shared data is made, and the next reset makes the declaration.
TEST_F(FixedDeviceTest, ARefusedPastilleDeclarationIsLogged)
{
    const std::string said = "Error: qzcDxnsGfx::InitDatas -> can't create pastille vertex declaration\n";
    qzcDxnsGfx* gfx = Start();
    ASSERT_NE(gfx->GetPastilleDeclaration(), nullptr);
    EXPECT_EQ(log.Count(LogLine::Error, said), 0);
    // Armed after the start has made its declaration, so the refusal meets the first reset; the
    // second reset finds it used up and succeeds.
    gfx::RefuseVertexDeclarations(gfx->GetDevice(), 1);
    gfx->RequestDataReset();
    gfx->CheckDatas();
    EXPECT_EQ(gfx->GetPastilleDeclaration(), nullptr);
    EXPECT_NE(gfx->GetPastilleBuffer(), nullptr);
    EXPECT_EQ(log.Count(LogLine::Error, said), 1);
    gfx->RequestDataReset();
    gfx->CheckDatas();
    EXPECT_NE(gfx->GetPastilleDeclaration(), nullptr);
    EXPECT_EQ(log.Count(LogLine::Error, said), 1);
}

TEST_F(FixedDeviceTest, CpuLightingMakesTheColourBufferAndCountsIt)
{
    qzcDxnsGfx* gfx = Start(qzGFX_SOFTWARE_LIGHTING);
    EXPECT_EQ(gfx->IsCpuLighting(), 1);
    EXPECT_EQ(gfx->GetStat()->geometryBytes, 0x200000u);
    // The colour array holds four times as many entries as the buffer has bytes; the geometry
    // statistic counts the buffer alone.
    EXPECT_EQ(gfx->GetColors().size(), 0x200000 * 4);
    ASSERT_NE(gfx->GetColorBuffer(), nullptr);
    D3DVERTEXBUFFER_DESC desc{};
    gfx->GetColorBuffer()->GetDesc(&desc);
    EXPECT_EQ(desc.Size, 0x200000u);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    // A reset releases and makes it again.
    gfx->RequestDataReset();
    // This return value does not mean the reset failed: the buffers checked next are there again.
    EXPECT_EQ(gfx->CheckDatas(), qzNO_RENDERER);
    EXPECT_NE(gfx->GetColorBuffer(), nullptr);
    EXPECT_NE(gfx->GetPastilleBuffer(), nullptr);
    // If the release did not subtract its share, this would read 0x400000.
    EXPECT_EQ(gfx->GetStat()->geometryBytes, 0x200000u);  // taken back and counted again
}

TEST_F(FixedDeviceTest, HeldChordTogglesTheDebugFrameOnce)
{
    qzcDxnsGfx* gfx = Start();
    platform::StartKeyboardState();
    const SDL_Scancode chord[] = {SDL_SCANCODE_RALT, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_F2};
    for (SDL_Scancode key : chord)
        PushKey(key, true);
    // An even number of frames on purpose: if the held chord toggled on every check, ten toggles
    // would end with the frame off.
    for (int frame = 0; frame < 10; ++frame)
        gfx->CheckDebugFrameKey();
    EXPECT_EQ(gfx->IsDebugFrameOn(), 1);
    PushKey(SDL_SCANCODE_F2, false);
    // The check between release and press lets the renderer see the chord broken, which arms it
    // for the next toggle.
    gfx->CheckDebugFrameKey();
    PushKey(SDL_SCANCODE_F2, true);
    gfx->CheckDebugFrameKey();
    // Checked twice while held: a second toggle would turn the frame on again and fail the
    // expectation below.
    gfx->CheckDebugFrameKey();
    EXPECT_EQ(gfx->IsDebugFrameOn(), 0);
    // Lets the keys go so that no later test in this process starts with the chord held.
    for (SDL_Scancode key : chord)
        PushKey(key, false);
}

} // namespace
