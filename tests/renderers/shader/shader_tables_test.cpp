// The precompiled shader tables: their sizes, the index formulas the passes
// pick with, the variants that must be the same code, the constants each
// family's table names, and every distinct stage compiled and linked by
// the device.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/gfx/gfx.h"
#include "renderers/shader/dxs_shader_tables.h"
#include "tests/renderers/shader/shader_fixture.h"

namespace {

TEST(ShaderTables, SizesAndConstantTables)
{
    // Each row gives the exact entry counts of one table. They have to agree with the index
    // formulas tested below: 700 geometry vertex entries are 2×7×5×10, so the highest index the
    // formula reaches there, 699, is the last entry.
    const struct {
        qzDxsShaderTableId id;
        size_t vertex, pixel;
        bool constants;
    } rows[] = {
        {qzDXS_TABLE_GEOMETRY, 700, 30, true},  {qzDXS_TABLE_SELF_ILLUM, 35, 4, false},
        {qzDXS_TABLE_ALPHA, 35, 10, true},      {qzDXS_TABLE_SHADOW_MAP, 10, 6, false},
        {qzDXS_TABLE_RECEIVERS, 210, 60, true}, {qzDXS_TABLE_DEBUG, 1, 1, false},
    };
    for (const auto& row : rows) {
        const qzsDxsShaderTable& table = qzDxsShaderTable(row.id);
        EXPECT_EQ(table.vertex.size(), row.vertex) << row.id;
        EXPECT_EQ(table.pixel.size(), row.pixel) << row.id;
        EXPECT_EQ(table.constantTables, row.constants) << row.id;
        for (const qzsDxsShaderEntry& entry : table.vertex) {
            // A null pointer ends the test here, because the next lines read through it.
            ASSERT_NE(entry.code, nullptr);
            EXPECT_EQ(entry.code[0], 0xFFFE0200u);  // vs_2_0
            EXPECT_GT(entry.size, 8u);
            // The size is in bytes and the code is an array of 4-byte tokens, so size / 4 - 1 is
            // the last one. It must be the end token, which shows that the stated size matches the
            // real length of the bytecode.
            EXPECT_EQ(entry.code[entry.size / 4 - 1], 0x0000FFFFu);
        }
        for (const qzsDxsShaderEntry& entry : table.pixel) {
            ASSERT_NE(entry.code, nullptr);
            EXPECT_EQ(entry.code[0], 0xFFFF0200u);  // ps_2_0
        }
    }
}

TEST(ShaderTables, IndexFormulas)
{
    // (a, b, c, d) -> geometry vertex shader.
    const struct {
        // All the rows fit ((b×7 + a)×5 + c)×10 + d. For a 3, b 0, c 1, d 5 that is (15 + 1)×10 +
        // 5 = 165; for the largest arguments, 6, 1, 4, 9, it is (65 + 4)×10 + 9 = 699.
        int a, b, c, d, index;
    } geometry[] = {
        {0, 0, 0, 0, 0}, {1, 0, 2, 0, 70}, {1, 1, 2, 0, 420}, {6, 1, 4, 9, 699}, {4, 0, 0, 1, 201}, {3, 0, 1, 5, 165},
    };
    for (const auto& row : geometry)
        EXPECT_EQ(qzDxsGeometryVertexIndex(row.a, row.b, row.c, row.d), row.index);
    // No specular lies 350 higher.
    for (int a = 0; a < 7; ++a)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(qzDxsGeometryVertexIndex(a, 1, c, 3) - qzDxsGeometryVertexIndex(a, 0, c, 3), 350);
    // A normal map on stream type 3 with one light: e 6, f 1.
    EXPECT_EQ(qzDxsGeometryPixelIndex(6, 1), 19);
    // The last of the 30 geometry pixel entries; both this row and the one above fit 3e + f, here
    // 27 + 2.
    EXPECT_EQ(qzDxsGeometryPixelIndex(9, 2), 29);
    EXPECT_EQ(qzDxsSelfIllumVertexIndex(3, 4), 19);
    EXPECT_EQ(qzDxsAlphaVertexIndex(6, 4), 34);
    EXPECT_EQ(qzDxsShadowVertexIndex(2, false), 2);
    // The flag moves the index by 5, into the second half of the 10 shadow vertex entries.
    EXPECT_EQ(qzDxsShadowVertexIndex(2, true), 7);
    EXPECT_EQ(qzDxsShadowPixelIndex(1, true), 4);
    // Receivers: 3X + k, X = (b×7 + a)×5 + c; pixel 6e + 3(k - 1) + m.
    EXPECT_EQ(qzDxsReceiverVertexIndex(1, 0, 2, 1), 3 * 7 + 1);
    // X is (7 + 6)×5 + 4 = 69, and 3×69 + 2 = 209 is the last of the 210 entries.
    EXPECT_EQ(qzDxsReceiverVertexIndex(6, 1, 4, 2), 209);
    EXPECT_EQ(qzDxsReceiverPixelIndex(0, 1, 0), 0);
    // 6×4 + 3×(2 - 1) + 1 = 28. Here k starts at 1, while the vertex formula adds k as it is.
    EXPECT_EQ(qzDxsReceiverPixelIndex(4, 2, 1), 28);
    EXPECT_EQ(qzDxsReceiverPixelIndex(9, 2, 2), 59);
}

TEST(ShaderTables, VariantsTheFormulasSpreadAreTheSameCode)
{
    // The comparisons in this test are of code pointers, not of bytes: entries that count as the
    // same must point at one shared array. Two identical copies at different addresses would fail
    // the equality checks.
    const qzsDxsShaderTable& geometry = qzDxsShaderTable(qzDXS_TABLE_GEOMETRY);
    for (int b = 0; b < 2; ++b)
        for (int c = 0; c < 5; ++c) {
            // For a below 4 the last argument makes no difference, so the ten entries of each
            // group share one array. Entries 71 to 79, for example, must point where entry 70
            // does.
            for (int a = 0; a < 4; ++a)
                for (int d = 1; d < 10; ++d)
                    EXPECT_EQ(geometry.vertex[size_t(qzDxsGeometryVertexIndex(a, b, c, d))].code,
                              geometry.vertex[size_t(qzDxsGeometryVertexIndex(a, b, c, 0))].code);
            // Pixel-lit families place their lights by d.
            for (int a = 4; a < 7; ++a)
                EXPECT_NE(geometry.vertex[size_t(qzDxsGeometryVertexIndex(a, b, c, 1))].code,
                          geometry.vertex[size_t(qzDxsGeometryVertexIndex(a, b, c, 8))].code);
        }
    // For e below 6 the second argument is ignored: with e 2, entries 7 and 8 share the code of
    // entry 6. From e 6 on, the loop below requires f 1 and f 2 to have separate code.
    for (int e = 0; e < 6; ++e)
        for (int f = 1; f < 3; ++f)
            EXPECT_EQ(geometry.pixel[size_t(qzDxsGeometryPixelIndex(e, f))].code,
                      geometry.pixel[size_t(qzDxsGeometryPixelIndex(e, 0))].code);
    for (int e = 6; e < 10; ++e)
        EXPECT_NE(geometry.pixel[size_t(qzDxsGeometryPixelIndex(e, 1))].code,
                  geometry.pixel[size_t(qzDxsGeometryPixelIndex(e, 2))].code);
}

// Whether the function's constant table names the constant.
bool Names(const qzsDxsShaderEntry& entry, const char* name)
{
    ID3DXConstantTable* table = nullptr;
    // Bytecode without a readable constant table also gives false, so a false result alone does
    // not tell a missing name from a missing table.
    if (FAILED(D3DXGetShaderConstantTable(entry.code, &table)))
        return false;
    // The handle belongs to the table, so it is reduced to a bool before the table is released.
    const bool found = table->GetConstantByName(nullptr, name) != nullptr;
    table->Release();
    return found;
}

TEST(ShaderTables, ConstantTablesNameTheRegistersEachFamilyReads)
{
    const qzsDxsShaderTable& receivers = qzDxsShaderTable(qzDXS_TABLE_RECEIVERS);
    // X for a 1, b 0, c 0, which is 5. The two checks below therefore look at entries 17 (k 2) and
    // 16 (k 1), neighbours that differ only in k.
    const int x = (0 * 7 + 1) * 5 + 0;
    EXPECT_TRUE(Names(receivers.vertex[size_t(3 * x + 2)], "gShadowProj"));
    EXPECT_FALSE(Names(receivers.vertex[size_t(3 * x + 1)], "gShadowProj"));
    const qzsDxsShaderTable& geometry = qzDxsShaderTable(qzDXS_TABLE_GEOMETRY);
    // Index 0 has all four arguments zero and index 350 is its counterpart without specular, which
    // no longer needs the eye position. Index 200 is the first entry with a 4.
    const struct {
        int index;
        const char* name;
        bool named;
    } vertexRows[] = {
        {0, "gViewProj", true},      {0, "gWorld", true},          {0, "gEyePos", true},
        {0, "gLightData", true},     {0, "gAmbient", true},        {0, "gDirLightCount", true},
        {0, "gOmniLightCount", true}, {0, "gSpotLightCount", true}, {350, "gEyePos", false},
        {200, "gAmbient", true},  // pixel-lit stages start from the ambient too
    };
    for (const auto& row : vertexRows)
        EXPECT_EQ(Names(geometry.vertex[size_t(row.index)], row.name), row.named) << row.index << " " << row.name;
    // Entries 19 and 20 are e 6 with f 1 and f 2: the first must name constants of light 1 but not
    // of light 2, the second must name those of light 2 as well.
    const struct {
        int index;
        const char* name;
        bool named;
    } pixelRows[] = {
        {0, "gTexture", true},        {3, "gLightmap", true},        {6, "gTexture2", true},
        {12, "gAmbient", true},       {19, "gNormalMap", true},      {19, "gLight1Diffuse", true},
        {19, "gLight2Diffuse", false}, {20, "gLight2Specular", true}, {21, "gLightmap", true},
    };
    for (const auto& row : pixelRows)
        EXPECT_EQ(Names(geometry.pixel[size_t(row.index)], row.name), row.named) << row.index << " " << row.name;
    EXPECT_TRUE(Names(qzDxsShaderTable(qzDXS_TABLE_SHADOW_MAP).pixel[4], "gAlphaTest"));
    EXPECT_TRUE(Names(qzDxsShaderTable(qzDXS_TABLE_SHADOW_MAP).pixel[0], "gLightPosition"));
    EXPECT_TRUE(Names(receivers.pixel[0], "gLightPos"));
    EXPECT_TRUE(Names(receivers.pixel[0], "gShadowMap"));
    EXPECT_TRUE(Names(qzDxsShaderTable(qzDXS_TABLE_ALPHA).pixel[0], "gMatColor"));
    EXPECT_TRUE(Names(qzDxsShaderTable(qzDXS_TABLE_DEBUG).pixel[0], "gLineColor"));
}

// The light counts are declared in integer registers 0, 1 and 2 (i0
// directional, i1 omni, i2 spot) by every vertex shader that loops over
// lights; a shader without the loops (every shadow receiver: it adds one
// light) declares none of them.
TEST(ShaderTables, LightCountRegistersAreTheDeclaredIntegerRegisters)
{
    // The order matters: the position of a name here is both its slot in the arrays of the result
    // and the integer register it is expected in.
    static const char* const kNames[3] = {"gDirLightCount", "gOmniLightCount", "gSpotLightCount"};
    const struct {
        qzDxsShaderTableId id;
        bool someCounted;
    } rows[] = {{qzDXS_TABLE_GEOMETRY, true}, {qzDXS_TABLE_ALPHA, true}, {qzDXS_TABLE_RECEIVERS, false}};
    for (const auto& row : rows) {
        const qzDxsShaderTableId id = row.id;
        int withCounts = 0, withoutCounts = 0;
        for (const qzsDxsShaderEntry& entry : qzDxsShaderTable(id).vertex) {
            ID3DXConstantTable* table = nullptr;
            ASSERT_TRUE(SUCCEEDED(D3DXGetShaderConstantTable(entry.code, &table)));
            const qzsDxsLightCountRegisters counts = qzDxsFindLightCounts(table);
            table->Release();
            // The first name alone decides whether a shader counts as having light counts. The
            // loop below then holds all three to that answer, so a shader declaring just one or
            // two of them fails.
            const bool declared = Names(entry, kNames[0]);
            (declared ? withCounts : withoutCounts) += 1;
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(counts.present[k], declared) << id << " " << kNames[k];
                if (!declared)
                    continue;
                EXPECT_EQ(counts.set[k], D3DXRS_INT4) << id << " " << kNames[k];
                EXPECT_EQ(counts.index[k], UINT(k)) << id << " " << kNames[k];
            }
        }
        // This works in both directions: a table marked true needs at least one shader with
        // counts, and a table marked false must have none.
        EXPECT_EQ(withCounts > 0, row.someCounted) << id;
    }
    // A null table is accepted and reports all three counts as absent.
    const qzsDxsLightCountRegisters none = qzDxsFindLightCounts(nullptr);
    EXPECT_FALSE(none.present[0] || none.present[1] || none.present[2]);
}

// The device's error reports while a test runs.
std::mutex g_reportsMutex;
// Global because the report callback is a plain function with no context argument. KeepReport
// stores each text as a string of its own, so the caller's pointer need not outlive the call.
std::vector<std::string> g_reports;
void KeepReport(gfx::ReportLevel level, const char* text)
{
    if (level != gfx::ReportLevel::Error)
        return;
    std::lock_guard<std::mutex> lock(g_reportsMutex);
    g_reports.push_back(text);
}

using StageCompileTest = StartedShaderTest;

// Every distinct stage of every table is compiled and linked: each vertex
// stage drawn with the debug pixel stage, each pixel stage with the debug
// vertex stage.
TEST_F(StageCompileTest, EveryDistinctStageCompilesAndLinks)
{
    // Keyed by code pointer, so an array shared by several entries, or by several tables, is
    // compiled and drawn once.
    std::set<const DWORD*> vertexStages, pixelStages;
    // The cast relies on the table ids running from 0 to qzDXS_TABLE_COUNT - 1 without gaps.
    for (int id = 0; id < qzDXS_TABLE_COUNT; ++id) {
        const qzsDxsShaderTable& table = qzDxsShaderTable(qzDxsShaderTableId(id));
        for (const qzsDxsShaderEntry& entry : table.vertex)
            vertexStages.insert(entry.code);
        for (const qzsDxsShaderEntry& entry : table.pixel)
            pixelStages.insert(entry.code);
    }
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(4, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr),
              D3D_OK);
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        D3DDECL_END(),
    };
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    // Three corners of x, y, z. Taken as clip coordinates the triangle covers the whole target,
    // since the far corner (1, 1) lies on its long edge, where x + y = 2.
    const float triangle[9] = {-1, -1, 0.5f, 3, -1, 0.5f, -1, 3, 0.5f};
    const qzcDxsShaderSet& debug = gfx->GetShaderSet(qzDXS_TABLE_DEBUG);

    // Cleared before the callback is installed, so that only errors from the draws and the state
    // set up for them are counted.
    g_reports.clear();
    gfx::SetReportFunction(KeepReport);
    const auto start = std::chrono::steady_clock::now();
    device->SetRenderTarget(0, target);
    device->SetDepthStencilSurface(nullptr);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetVertexDeclaration(declaration);
    device->BeginScene();
    int drawn = 0;
    // A null argument means that the debug set supplies that stage. Pairing each stage with a
    // fixed partner keeps the number of draws at the sum of the two sets rather than their
    // product.
    auto draw = [&](const DWORD* vertexCode, const DWORD* pixelCode) {
        IDirect3DVertexShader9* vertex = nullptr;
        IDirect3DPixelShader9* pixel = nullptr;
        if (vertexCode) {
            // If creation fails, the failure is recorded, the pointer stays null and the debug
            // stage is drawn instead, so the remaining stages are still tried.
            EXPECT_EQ(device->CreateVertexShader(vertexCode, &vertex), D3D_OK);
        }
        if (pixelCode) {
            EXPECT_EQ(device->CreatePixelShader(pixelCode, &pixel), D3D_OK);
        }
        device->SetVertexShader(vertex ? vertex : debug.Vertex(0));
        device->SetPixelShader(pixel ? pixel : debug.Pixel(0));
        // Creating a shader involves one stage only; the draw is what brings the two together. The
        // stride of 12 bytes is the three floats of one position.
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, 12), D3D_OK);
        ++drawn;
        // Both stages are unbound before their release, so the device is not left holding a shader
        // that this call created.
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        if (vertex)
            vertex->Release();
        if (pixel)
            pixel->Release();
    };
    for (const DWORD* code : vertexStages)
        draw(code, nullptr);
    for (const DWORD* code : pixelStages)
        draw(nullptr, code);
    device->EndScene();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Removes the callback, so later errors no longer reach g_reports.
    gfx::SetReportFunction(nullptr);
    std::printf("%zu vertex and %zu pixel stages compiled and linked in %.1f s\n", vertexStages.size(),
                pixelStages.size(), seconds);
    // The counter rises even after a failed draw, so this shows that every stage was attempted,
    // not that it succeeded.
    EXPECT_EQ(drawn, int(vertexStages.size() + pixelStages.size()));
    // The message operands are evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(g_reports.empty()) << g_reports.size() << " reports, first: " << g_reports.front();
    declaration->Release();
    target->Release();
}

} // namespace
