// The shader renderer's device: the class map, the refusal of hardware
// without pixel shader 2.0, the device data with its shader sets and debug
// information (built once, the shadow and pastille parts at their first
// use, answered -1 when built again or without the debug line's buffer,
// rebuilt by a reset) and the release that gives the layer its plain
// device back.
#include "renderers/d3d9/dx_sdk.h"
#include "renderers/shader/dxs_ids.h"
#include "tests/renderers/shader/shader_fixture.h"
#include "tests/renderers/shader/tracing_device.h"

namespace {

using ShaderDeviceTest = ShaderRendererTest;
using StartedDeviceTest = StartedShaderTest;

// Checks the class records that a start leaves behind: the override that puts this renderer in the
// layer's place, and the library slots by which its classes are found.
TEST_F(ShaderDeviceTest, StartsAsTheRendererWithItsClasses)
{
    qzcDxsGfx* gfx = Start();
    ASSERT_NE(gfx, nullptr);
    EXPECT_EQ(qzGetGfxHandle(), gfx);
    EXPECT_STREQ(gfx->Class()->name, "DxsGfx");
    EXPECT_TRUE(log.Has(LogLine::Print, "Initializing DirectX Shader Renderer\n"));
    // This link makes the layer's device class stand for the shader renderer's. The release has to
    // clear it again, which ReleaseGivesTheLayerItsPlainDevice checks.
    EXPECT_EQ(qzcDxGfx::StaticClass()->overrideLink, qzcDxsGfx::StaticClass());
    const qztArray<qzsClassInfo*>& library = qzGetCore().libraries[qzLIBRARY_RENDERER];
    ASSERT_EQ(library.size(), 44);
    const struct {
        uint32_t id;
        const char* name;
        uint32_t parent;
    } rows[] = {
        {0x200000b, "DxsGfx", 0x2000000},
        {0x200000c, "DxsSector", 0x1},
        {0x200000e, "DxsCamera", 0x1},
        {0x2000014, "DxsLightManager", 0x0},
        {0x2000017, "DxsBaseMesh", 0x2000001},
        {0x200001d, "DxsMaterial", 0x2000009},
        {0x2000022, "Dxs2MaterialADSNT1", 0x200001f},
        {0x2000029, "DxsFrameBackgroundScene", 0x200000a},
        {0x200002b, "DxsParticleEmitter", 0x2000001},
    };
    for (const auto& row : rows) {
        // A record's slot is its id less 0x2000000: 0x2000029 is slot 41. The last id, 0x200002b,
        // is slot 43, which makes the library's size 44.
        const qzsClassInfo* record = library[int32_t(row.id - 0x2000000)];
        ASSERT_NE(record, nullptr) << row.name;
        EXPECT_EQ(record->id, row.id);
        EXPECT_STREQ(record->name, row.name);
        ASSERT_EQ(record->parentCount, 1);
        EXPECT_EQ(record->parents[0].id, row.parent) << row.name;
    }
    // Slot 11 is DxsGfx, the first of this renderer's own records. From there on the ids must run
    // without a gap, as a slot is found by subtraction and not by search.
    for (int32_t slot = 11; slot < 44; ++slot)
        EXPECT_EQ(library[slot]->id, 0x2000000u + uint32_t(slot));
}

TEST_F(StartedDeviceTest, EngineClassesGetTheirTwinsByTable)
{
    // Several engine classes may share a twin, as the four light kinds 31 to 34 do. Class 18 is
    // answered with the layer's DxTexture.
    const struct {
        uint32_t engine;
        const char* twin;
    } rows[] = {
        {9, "DxsCamera"},          {67, "DxsCameraOrtho"},      {1027, "DxsCamera"},
        {31, "DxsLight"},          {32, "DxsLight"},            {33, "DxsLight"},
        {34, "DxsLight"},          {21, "Dxs2MaterialStandard"}, {50, "Dxs2MaterialADST1"},
        {52, "Dxs2MaterialADST1"}, {57, "Dxs2MaterialADST2"},   {60, "Dxs2MaterialADST2"},
        {61, "Dxs2MaterialADST2"}, {62, "Dxs2MaterialADST3"},   {58, "Dxs2MaterialADSNT1"},
        {63, "Dxs2MaterialADSNT1"}, {18, "DxTexture"},
    };
    for (const auto& row : rows) {
        qzcRenderable* twin = Hold(gfx->Create(row.engine));
        ASSERT_NE(twin, nullptr) << row.engine;
        EXPECT_STREQ(twin->Class()->name, row.twin) << row.engine;
    }
    // The abstract records make nothing.
    EXPECT_EQ(qzCreate(qzDXS_MATERIAL_ID), nullptr);
    EXPECT_EQ(qzCreate(qzDXS_BASE_MESH_ID), nullptr);
}

TEST_F(StartedDeviceTest, ClassesGoToTheLayerOutsideTheTable)
{
    // The layer's texture twin; the engine's plain twin for a material
    // kind this renderer leaves.
    qzcRenderable* texture = Hold(gfx->Create(18));
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->Class()->name, "DxTexture");
    // These ids still get a twin, but the base class itself, so the class record is compared and
    // not just checked for null.
    for (uint32_t engine : {59u, 73u, 74u, 75u, 76u, 1025u}) {
        qzcRenderable* twin = Hold(gfx->Create(engine));
        ASSERT_NE(twin, nullptr) << engine;
        EXPECT_EQ(twin->Class(), qzcRenderable::StaticClass()) << engine;
    }
}

TEST_F(StartedDeviceTest, SceneAndFrameTwinsAreMadeUnderTheirNames)
{
    // The parent is part of what is checked, since kind-of questions depend on it: DxsTorvaloScene
    // has 0x200000D as parent, which is the DxsScene of the row before.
    const struct {
        uint32_t engineId;
        uint32_t twinId;
        const char* name;
        uint32_t parentId;
    } rows[] = {
        {8, 0x200000D, "DxsScene", 0x200000C},
        {1024, 0x2000015, "DxsTorvaloScene", 0x200000D},
        {27, 0x2000023, "DxsFramePicture", 0x200000A},
        {36, 0x2000024, "DxsFrameText", 0x200000A},
        {48, 0x2000025, "DxsFrameUV", 0x200000A},
        {55, 0x2000026, "DxsFrameBackground", 0x2000023},
        {56, 0x2000027, "DxsFrameBackgroundFrames", 0x2000023},
        {70, 0x2000028, "DxsFrameBackgroundObject", 0x200000A},
        {83, 0x2000029, "DxsFrameBackgroundScene", 0x200000A},
        {69, 0x200002A, "DxsFrameScene", 0x200000A},
        {30, 0x2000011, "DxsSkin", 0x2000010},
        {51, 0x200001B, "DxsMeshSkinStream", 0x200001A},
        {84, 0x200001C, "DxsMeshDynamic", 0x2000017},
        {20, 0x2000018, "DxsMeshEx", 0x2000017},
        {29, 0x2000019, "DxsMeshSkinEx", 0x2000018},
    };
    // The last check takes the low byte of the twin's id as its slot, so 0x200002A is slot 42. It
    // compares pointers: the twin must carry the registered record itself, not another with the
    // same id and name.
    for (const auto& row : rows) {
        qzcRenderable* twin = Hold(gfx->Create(row.engineId));
        ASSERT_NE(twin, nullptr) << row.engineId;
        EXPECT_EQ(twin->Class()->id, row.twinId) << row.engineId;
        EXPECT_STREQ(twin->Class()->name, row.name) << row.engineId;
        ASSERT_EQ(twin->Class()->parentCount, 1) << row.engineId;
        EXPECT_EQ(twin->Class()->parents[0].id, row.parentId) << row.engineId;
        // The renderer's class library holds the record in its slot.
        EXPECT_EQ(qzGetCore().libraries[qzLIBRARY_RENDERER][int32_t(row.twinId & 0xFF)], twin->Class()) << row.engineId;
    }
}

TEST_F(StartedDeviceTest, SectorObjectLinesMeshPastilleAndEmitterTwinsAreMade)
{
    const struct {
        uint32_t engineId;
        uint32_t twinId;
    } rows[] = {
        {7, 0x200000C}, {12, 0x2000010}, {38, 0x2000012}, {49, 0x200001A}, {71, 0x2000016}, {82, 0x200002B},
    };
    for (const auto& row : rows) {
        qzcRenderable* twin = Hold(gfx->Create(row.engineId));
        ASSERT_NE(twin, nullptr) << row.engineId;
        EXPECT_EQ(twin->Class()->id, row.twinId) << row.engineId;
    }
}

TEST_F(ShaderDeviceTest, HardwareBelowPixelShader2IsRefused)
{
    // The vertex version is high enough and the pixel version just too low, so the refusal can
    // come from the pixel shader check alone.
    gfx::ForceShaderCaps(gfx::ShaderCapsSwitch{D3DVS_VERSION(2, 0), D3DPS_VERSION(1, 4)});
    EXPECT_EQ(StartWith(), qzNO_RENDERER);
    EXPECT_TRUE(log.Has(LogLine::Error, "Error: qzcDxsGfx::CheckDevice -> Pixel shader too low\n"));
    // The renderer object outlives the refusal, but without a device, so a non-null qzGetDxsGfx
    // does not mean that there is something to draw with.
    ASSERT_NE(qzGetDxsGfx(), nullptr);
    EXPECT_EQ(qzGetDxsGfx()->GetDevice(), nullptr);
}

// Unlike a low pixel version, a low vertex version is no reason to refuse: the device is created
// with vertex processing in software instead.
TEST_F(ShaderDeviceTest, VertexShaderBelow2StartsWithSoftwareVertexProcessing)
{
    const struct {
        DWORD vertex;
        DWORD flag;
    } rows[] = {
        {D3DVS_VERSION(1, 1), D3DCREATE_SOFTWARE_VERTEXPROCESSING},
        {D3DVS_VERSION(2, 0), D3DCREATE_HARDWARE_VERTEXPROCESSING},
    };
    for (const auto& row : rows) {
        // Forced before Start, because the device and its behaviour flags are settled there.
        gfx::ForceShaderCaps(gfx::ShaderCapsSwitch{row.vertex, D3DPS_VERSION(2, 0)});
        qzcDxsGfx* gfx = Start();
        ASSERT_NE(gfx, nullptr);
        ASSERT_NE(gfx->GetDevice(), nullptr);
        // Masking with both flags and comparing with one shows that the other is absent; the two
        // exclude each other when a device is created.
        const DWORD both = D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING;
        EXPECT_EQ(gfx->GetBehaviourFlags() & both, row.flag) << std::hex << row.vertex;
        EXPECT_FALSE(log.Has(LogLine::Error, "Error: qzcDxsGfx::CheckDevice -> Pixel shader too low\n"));
        qzDxsReleaseRenderer();
        // The renderer is released inside the loop so that the next row starts afresh; the
        // fixture's flag must then say that nothing is running.
        started = false;
    }
}

// The shadow-map pass and the pastilles' data wait for their first use:
// a started device has none of it; the first shadow asked for makes the
// shadow sets and maps, the first pastille the pastilles' shaders and
// buffer, and a reset lets them wait again.
TEST_F(StartedDeviceTest, ShadowAndPastilleDataAreMadeAtTheirFirstUse)
{
    // The second round repeats the checks after the reset at the end of the first, which shows
    // that the reset drops the late-made data instead of keeping or rebuilding it.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_FALSE(gfx->GetShaderSet(qzDXS_TABLE_SHADOW_MAP).IsLoaded());
        EXPECT_FALSE(gfx->GetShaderSet(qzDXS_TABLE_RECEIVERS).IsLoaded());
        EXPECT_EQ(gfx->HasShadowMaps(), 0);
        EXPECT_FALSE(gfx->GetShadowMapTextures().IsReady());
        EXPECT_EQ(gfx->GetTexturedColoredShader(), nullptr);
        EXPECT_EQ(gfx->GetTexturedPixelShader(), nullptr);
        EXPECT_EQ(gfx->GetPastilleBuffer(), nullptr);
        // The declaration is there from the start, unlike the pastilles' shaders and buffer.
        EXPECT_NE(gfx->GetPastilleDeclaration(), nullptr);

        EXPECT_TRUE(gfx->PrepareShadowMaps());
        EXPECT_EQ(gfx->GetShaderSet(qzDXS_TABLE_SHADOW_MAP).VertexCount(), 10);
        EXPECT_EQ(gfx->GetShaderSet(qzDXS_TABLE_RECEIVERS).PixelCount(), 60);
        EXPECT_EQ(gfx->HasShadowMaps(), 1);
        EXPECT_TRUE(gfx->GetShadowMapTextures().IsReady());
        // The two parts are independent: preparing the shadows must not bring the pastilles'
        // buffer with it.
        EXPECT_EQ(gfx->GetPastilleBuffer(), nullptr);
        // Asking again when everything is in place answers true as well, so callers may ask before
        // each use.
        EXPECT_TRUE(gfx->PrepareShadowMaps());

        EXPECT_TRUE(gfx->PreparePastilles());
        EXPECT_NE(gfx->GetTexturedColoredShader(), nullptr);
        EXPECT_NE(gfx->GetTexturedPixelShader(), nullptr);
        ASSERT_NE(gfx->GetPastilleBuffer(), nullptr);
        D3DVERTEXBUFFER_DESC desc{};
        ASSERT_EQ(gfx->GetPastilleBuffer()->GetDesc(&desc), D3D_OK);
        EXPECT_EQ(desc.Size, qzcDxsGfx::kPastilleBufferBytes);
        // Direct3D 9 cannot reset a device while default-pool resources are still held, so this
        // buffer has to be let go before a reset and made anew after it.
        EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);

        gfx->RequestDataReset();
        EXPECT_EQ(gfx->CheckDatas(), qzNO_RENDERER);
    }
}

TEST_F(StartedDeviceTest, DeviceDataHoldsEveryShaderSet)
{
    // Without these two calls the shadow map and receiver sets would still be empty, and so would
    // the pastilles' shaders and buffer checked further down.
    ASSERT_TRUE(gfx->PrepareShadowMaps());
    ASSERT_TRUE(gfx->PreparePastilles());
    const struct {
        qzDxsShaderTableId id;
        int vertex, pixel;
        bool constants;
    } rows[] = {
        {qzDXS_TABLE_GEOMETRY, 700, 30, true},  {qzDXS_TABLE_SELF_ILLUM, 35, 4, false},
        {qzDXS_TABLE_ALPHA, 35, 10, true},      {qzDXS_TABLE_SHADOW_MAP, 10, 6, false},
        {qzDXS_TABLE_RECEIVERS, 210, 60, true}, {qzDXS_TABLE_DEBUG, 1, 1, false},
    };
    // Constants and light counts come as a pair: a set has both for each of its vertex shaders or
    // neither.
    for (const auto& row : rows) {
        const qzcDxsShaderSet& set = gfx->GetShaderSet(row.id);
        EXPECT_EQ(set.VertexCount(), row.vertex) << row.id;
        EXPECT_EQ(set.PixelCount(), row.pixel) << row.id;
        for (int i = 0; i < row.vertex; ++i) {
            ASSERT_NE(set.Vertex(i), nullptr);
            EXPECT_EQ(set.Constants(i) != nullptr, row.constants);
            EXPECT_EQ(set.LightCounts(i) != nullptr, row.constants);
        }
        for (int i = 0; i < row.pixel; ++i)
            ASSERT_NE(set.Pixel(i), nullptr);
    }
    EXPECT_NE(gfx->GetColoredShader(), nullptr);
    EXPECT_NE(gfx->GetTexturedColoredShader(), nullptr);
    EXPECT_NE(gfx->GetTexturedPixelShader(), nullptr);
    EXPECT_NE(gfx->GetScreenDeclaration(), nullptr);
    EXPECT_NE(gfx->GetPositionNormalDeclaration(), nullptr);
    EXPECT_NE(gfx->GetPastilleBuffer(), nullptr);
    // The debug information: a dynamic line of two positions in the
    // default pool, and a unit sphere of 20 slices and 10 stacks (20 × 9
    // vertices and the two poles, two triangles a slice and stack but one
    // at each pole).
    ASSERT_NE(gfx->GetDebugLineBuffer(), nullptr);
    D3DVERTEXBUFFER_DESC line{};
    ASSERT_EQ(gfx->GetDebugLineBuffer()->GetDesc(&line), D3D_OK);
    // Two positions of three floats: 2 * 12 bytes.
    EXPECT_EQ(line.Size, 24u);
    EXPECT_EQ(line.FVF, DWORD(D3DFVF_XYZ));
    EXPECT_EQ(line.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(line.Usage, DWORD(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY));
    ASSERT_NE(gfx->GetDebugSphere(), nullptr);
    EXPECT_EQ(gfx->GetDebugSphere()->GetNumVertices(), 20u * 9u + 2u);
    // The two pole stacks have 20 triangles each and the 8 stacks between them 40 each: 40 + 320 =
    // 360, the same as 2 * 20 * 9.
    EXPECT_EQ(gfx->GetDebugSphere()->GetNumFaces(), 2u * 20u * 9u);
    // The default map size (512) gives shadow maps.
    EXPECT_EQ(gfx->HasShadowMaps(), 1);
    EXPECT_TRUE(gfx->GetShadowMapTextures().IsReady());

    D3DVERTEXELEMENT9 elements[8];
    UINT count = 8;
    ASSERT_EQ(gfx->GetPastilleDeclaration()->GetDeclaration(elements, &count), D3D_OK);
    // The count includes the end marker, so 4 means three real elements.
    ASSERT_EQ(count, 4u);
    // The colour follows a position of three floats, 12 bytes, and takes 4 itself, which puts the
    // next element at 16.
    EXPECT_EQ(elements[1].Offset, 12);
    EXPECT_EQ(elements[1].Type, D3DDECLTYPE_D3DCOLOR);
    EXPECT_EQ(elements[2].Offset, 16);
    // Set again because the call before wrote its own count here.
    count = 8;
    ASSERT_EQ(gfx->GetScreenDeclaration()->GetDeclaration(elements, &count), D3D_OK);
    ASSERT_EQ(count, 4u);
    // POSITIONT marks vertices that are already in screen space, which Direct3D passes on without
    // transforming them.
    EXPECT_EQ(elements[0].Usage, D3DDECLUSAGE_POSITIONT);
    EXPECT_EQ(elements[2].Offset, 24);
    EXPECT_EQ(elements[2].UsageIndex, 1);
}

TEST_F(StartedDeviceTest, InitDatasTwiceAnswersMinusOne)
{
    // Kept to show that the refused second call leaves the loaded set alone: the same shader
    // object in place, and still 700 of them, not a second load on top.
    IDirect3DVertexShader9* geometry = gfx->GetShaderSet(qzDXS_TABLE_GEOMETRY).Vertex(0);
    EXPECT_EQ(gfx->InitDatas(), qzFAIL);
    EXPECT_EQ(gfx->GetShaderSet(qzDXS_TABLE_GEOMETRY).Vertex(0), geometry);
    EXPECT_EQ(gfx->GetShaderSet(qzDXS_TABLE_GEOMETRY).VertexCount(), 700);
}

TEST_F(StartedDeviceTest, AForcedResetRebuildsTheDeviceData)
{
    gfx->RequestDataReset();
    // The call that carries out the reset answers qzNO_RENDERER even though the data is rebuilt by
    // the time it returns. The request is used up by it, so the last call of this test finds
    // nothing to do and answers qzOK.
    EXPECT_EQ(gfx->CheckDatas(), qzNO_RENDERER);
    EXPECT_EQ(gfx->GetShaderSet(qzDXS_TABLE_GEOMETRY).VertexCount(), 700);
    // The reset rebuilds what a start builds; the shadow and pastille parts have to be asked for
    // again before they can be checked.
    ASSERT_TRUE(gfx->PrepareShadowMaps());
    ASSERT_TRUE(gfx->PreparePastilles());
    EXPECT_EQ(gfx->GetShaderSet(qzDXS_TABLE_RECEIVERS).PixelCount(), 60);
    EXPECT_NE(gfx->GetPastilleBuffer(), nullptr);
    EXPECT_NE(gfx->GetColoredShader(), nullptr);
    EXPECT_NE(gfx->GetDebugLineBuffer(), nullptr);
    EXPECT_NE(gfx->GetDebugSphere(), nullptr);
    EXPECT_EQ(gfx->CheckDatas(), qzOK);
}

// Without the debug line's vertex buffer the device data fails with -1
// and a warning; with it, it is made again.
TEST_F(StartedDeviceTest, TheDebugLineBufferMissingFailsTheDeviceData)
{
    // Released first because InitDatas answers qzFAIL for data that is already built, and the
    // failure below would then say nothing about the line buffer.
    gfx->ReleaseDatas();
    EXPECT_EQ(gfx->GetDebugLineBuffer(), nullptr);
    EXPECT_EQ(gfx->GetDebugSphere(), nullptr);
    // Emptied so that the warning found later can only come from the attempt below.
    log.Clear();
    {
        TracingDevice refusing;
        // The buffer to refuse is picked out by its length, so the debug line's size decides which
        // creation fails.
        refusing.refusedVertexBufferLength = qzcDxsGfx::kDebugLineBytes;
        refusing.Install(gfx);
        EXPECT_EQ(gfx->InitDatas(), qzFAIL);
        // Taken out before the block ends, as the renderer must not go on using a device object
        // that is about to be destroyed.
        refusing.Remove();
    }
    EXPECT_TRUE(log.Has(LogLine::Warning, "Warning: qzcDxsDebugInfoPass::LoadShaders -> can't create vertex buffer\n"));
    EXPECT_EQ(gfx->GetDebugLineBuffer(), nullptr);
    // Clears away whatever the failed attempt had built, so that the retry starts from nothing and
    // is not refused as a second build.
    gfx->ReleaseDatas();
    EXPECT_EQ(gfx->InitDatas(), qzOK);
    EXPECT_NE(gfx->GetDebugLineBuffer(), nullptr);
    EXPECT_NE(gfx->GetDebugSphere(), nullptr);
}

TEST_F(ShaderDeviceTest, ReleaseGivesTheLayerItsPlainDevice)
{
    ASSERT_NE(Start(), nullptr);
    qzDxsReleaseRenderer();
    started = false;
    EXPECT_EQ(qzcDxGfx::StaticClass()->overrideLink, nullptr);
    // With the shader renderer gone, the layer has to be started by itself before its device class
    // can be created, and this test releases it itself at the end.
    ASSERT_EQ(qzInitDirectxSDK(Settings()), qzOK);
    qzcReference* plain = qzCreate(qzDX_GFX_ID);
    // The same id that the shader renderer had overridden now yields the layer's own class, which
    // is the effect of the cleared link.
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain->Class()->name, "DxGfx");
    qzReleaseDirectxSDK();
}

TEST_F(StartedDeviceTest, RunTimeShaderFailuresLogTheCompilerText)
{
    log.Clear();
    IDirect3DVertexShader9* shader = nullptr;
    // An undeclared name makes the compile fail, and since the compiler quotes it, it can be
    // looked for in the log. The length passed on leaves out the terminating zero.
    const char broken[] = "void VS() { o_POSITION = missing_value; }";
    EXPECT_EQ(gfx->LoadVertexShader(broken, UINT(sizeof(broken) - 1), &shader), qzNO_RENDERER);
    EXPECT_EQ(shader, nullptr);
    bool named = false;
    // Both parts must be in one error line: rfind with position 0 tests for the prefix at the very
    // start, and find looks for the quoted name anywhere after it.
    for (const LogLine& line : log.lines)
        named |= line.kind == LogLine::Error && line.text.rfind("Error: qzcDxsShader::LoadVertexShader -> ", 0) == 0 &&
                 line.text.find("missing_value") != std::string::npos;
    EXPECT_TRUE(named);
}

} // namespace
