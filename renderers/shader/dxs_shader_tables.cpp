// The precompiled shader tables and shader sets (see dxs_shader_tables.h).
#include "renderers/shader/dxs_shader_tables.h"

#include <map>
#include <mutex>

#include "renderers/shader/dxs_shader_source.h"

namespace {

// The encoded functions of every table; a function met twice is stored
// once and both entries point at it.
class FunctionStore {
public:
    // The tokens live as the key of a map node, and std::map leaves its nodes in place when others
    // are inserted, so the returned code pointer stays valid while later tables are built. The
    // size is turned from tokens into bytes: 100 tokens give 400.
    qzsDxsShaderEntry Add(const gfx::ShaderSource& source)
    {
        std::vector<DWORD> tokens = gfx::EncodeShaderFunction(source);
        auto found = m_functions.find(tokens);
        // Only a new function is moved into the map; the mapped int carries nothing.
        if (found == m_functions.end())
            found = m_functions.emplace(std::move(tokens), 0).first;
        return qzsDxsShaderEntry{found->first.data(), UINT(found->first.size() * sizeof(DWORD))};
    }

private:
    std::map<std::vector<DWORD>, int> m_functions;
};

// The one store behind every builder. Adding to it takes no lock here, so the builders must run
// under the mutex held in qzDxsShaderTable.
FunctionStore& Store()
{
    static FunctionStore store;
    return store;
}

// The slot comes from the same index function the passes pick with, so the nesting of the loops
// does not matter, but the size must cover the formula's range: 2×7×5×10 = 700.
void BuildGeometry(qzsDxsShaderTable& table)
{
    table.vertex.resize(700);
    for (int b = 0; b < 2; ++b)
        for (int a = 0; a < 7; ++a)
            for (int c = 0; c < 5; ++c)
                for (int d = 0; d < 10; ++d)
                    table.vertex[size_t(qzDxsGeometryVertexIndex(a, b, c, d))] =
                        Store().Add(dxs::GeometryVertexSource(a, b, c, d));
    table.pixel.resize(30);
    for (int e = 0; e < 10; ++e)
        for (int f = 0; f < 3; ++f)
            table.pixel[size_t(qzDxsGeometryPixelIndex(e, f))] = Store().Add(dxs::GeometryPixelSource(e, f));
    // Makes Load create a constant table for each vertex shader and look up its light-count
    // registers.
    table.constantTables = true;
}

void BuildSelfIllum(qzsDxsShaderTable& table)
{
    table.vertex.resize(35);
    for (int a = 0; a < 7; ++a)
        for (int c = 0; c < 5; ++c)
            table.vertex[size_t(qzDxsSelfIllumVertexIndex(a, c))] = Store().Add(dxs::SelfIllumVertexSource(a, c));
    // The pixel index is g itself, so the shaders must be appended in rising g.
    for (int g = 0; g < 4; ++g)
        table.pixel.push_back(Store().Add(dxs::SelfIllumPixelSource(g)));
    table.constantTables = false;
}

void BuildAlpha(qzsDxsShaderTable& table)
{
    table.vertex.resize(35);
    for (int a = 0; a < 7; ++a)
        for (int c = 0; c < 5; ++c)
            table.vertex[size_t(qzDxsAlphaVertexIndex(a, c))] = Store().Add(dxs::AlphaVertexSource(a, c));
    for (int e = 0; e < 10; ++e)
        table.pixel.push_back(Store().Add(dxs::AlphaPixelSource(e)));
    table.constantTables = true;
}

// The alpha-tested half follows the plain one: vertex slots 5-9 and pixel slots 3-5.
void BuildShadowMap(qzsDxsShaderTable& table)
{
    table.vertex.resize(10);
    table.pixel.resize(6);
    for (bool tested : {false, true}) {
        for (int c = 0; c < 5; ++c)
            table.vertex[size_t(qzDxsShadowVertexIndex(c, tested))] = Store().Add(dxs::ShadowVertexSource(c, tested));
        for (int m = 0; m < 3; ++m)
            table.pixel[size_t(qzDxsShadowPixelIndex(m, tested))] = Store().Add(dxs::ShadowPixelSource(m, tested));
    }
    table.constantTables = false;
}

// The vertex table keeps slots for k = 0, so that a row starts at a multiple of 3 and the light
// kind is simply added to it. The pixel table has no such slots: 10×2×3 = 60.
void BuildReceivers(qzsDxsShaderTable& table)
{
    table.vertex.resize(210);
    for (int b = 0; b < 2; ++b)
        for (int a = 0; a < 7; ++a)
            for (int c = 0; c < 5; ++c)
                for (int k = 0; k < 3; ++k)
                    table.vertex[size_t(qzDxsReceiverVertexIndex(a, b, c, k))] =
                        Store().Add(dxs::ReceiverVertexSource(a, b, c, k));
    table.pixel.resize(60);
    for (int e = 0; e < 10; ++e)
        for (int k = 1; k < 3; ++k)
            for (int m = 0; m < 3; ++m)
                table.pixel[size_t(qzDxsReceiverPixelIndex(e, k, m))] = Store().Add(dxs::ReceiverPixelSource(e, k, m));
    table.constantTables = true;
}

void BuildDebug(qzsDxsShaderTable& table)
{
    table.vertex.push_back(Store().Add(dxs::DebugVertexSource()));
    table.pixel.push_back(Store().Add(dxs::DebugPixelSource()));
    table.constantTables = false;
}

} // namespace

// Each table is built at its first use: the shadow tables wait for the
// first shadow. The function store is shared by the tables' builders.
const qzsDxsShaderTable& qzDxsShaderTable(qzDxsShaderTableId id)
{
    using Builder = void (*)(qzsDxsShaderTable&);
    // The table id indexes this array, so the builders must stand in the order of
    // qzDxsShaderTableId.
    static const Builder kBuilders[qzDXS_TABLE_COUNT] = {BuildGeometry,  BuildSelfIllum,  BuildAlpha,
                                                         BuildShadowMap, BuildReceivers, BuildDebug};
    static qzsDxsShaderTable tables[qzDXS_TABLE_COUNT];
    static std::once_flag built[qzDXS_TABLE_COUNT];
    static std::mutex storing;
    // The once flag guards one table only. Two threads may build different tables at the same
    // time, and both would add to the shared store, hence the mutex inside. Once a table is built,
    // a call takes neither path and just returns it.
    std::call_once(built[id], [id] {
        std::lock_guard<std::mutex> lock(storing);
        kBuilders[id](tables[id]);
    });
    return tables[id];
}

// The last slot shows the range: a 6, b 1, c 4, d 9 gives ((7 + 6)×5 + 4)×10 + 9 = 699.
int qzDxsGeometryVertexIndex(int a, int b, int c, int d) { return ((b * 7 + a) * 5 + c) * 10 + d; }
int qzDxsGeometryPixelIndex(int e, int f) { return e * 3 + f; }
int qzDxsSelfIllumVertexIndex(int a, int c) { return a * 5 + c; }
int qzDxsAlphaVertexIndex(int a, int c) { return a * 5 + c; }
int qzDxsShadowVertexIndex(int c, bool alphaTested) { return c + (alphaTested ? 5 : 0); }
int qzDxsShadowPixelIndex(int m, bool alphaTested) { return m + (alphaTested ? 3 : 0); }
// For a 2, b 1, c 3, k 1: 3×((7 + 2)×5 + 3) + 1 = 145.
int qzDxsReceiverVertexIndex(int a, int b, int c, int k) { return 3 * ((b * 7 + a) * 5 + c) + k; }
// Needs k of 1 or 2: e 9, k 2, m 2 gives 54 + 3 + 2 = 59, while k 0 with e 0 would give a negative
// index.
int qzDxsReceiverPixelIndex(int e, int k, int m) { return 6 * e + 3 * (k - 1) + m; }

// A null table gives the defaults, with all three counts absent.
qzsDxsLightCountRegisters qzDxsFindLightCounts(ID3DXConstantTable* table)
{
    static const char* const kNames[3] = {"gDirLightCount", "gOmniLightCount", "gSpotLightCount"};
    qzsDxsLightCountRegisters counts;
    for (int k = 0; table && k < 3; ++k) {
        D3DXCONSTANT_DESC desc;
        // In and out value: room for one description going in, the number found coming out. A
        // count that does not come back with exactly one description is left absent.
        UINT found = 1;
        D3DXHANDLE handle = table->GetConstantByName(nullptr, kNames[k]);
        if (!handle || FAILED(table->GetConstantDesc(handle, &desc, &found)) || found != 1)
            continue;
        counts.set[k] = desc.RegisterSet;
        counts.index[k] = desc.RegisterIndex;
        counts.present[k] = true;
    }
    return counts;
}

qzEcode qzcDxsShaderSet::Load(IDirect3DDevice9* device, const qzsDxsShaderTable& table)
{
    if (IsLoaded())
        return qzFAIL;
    // The slots are null before anything is created, so that Release can skip those a failed load
    // never reached. From here IsLoaded answers true, which is why failure must go through
    // Release.
    m_vertex.assign(table.vertex.size(), nullptr);
    m_pixel.assign(table.pixel.size(), nullptr);
    if (table.constantTables)
        m_constants.assign(table.vertex.size(), nullptr);
    // A null device skips every loop and ends as a failed load.
    bool ok = device != nullptr;
    for (size_t i = 0; ok && i < table.vertex.size(); ++i) {
        ok = SUCCEEDED(device->CreateVertexShader(table.vertex[i].code, &m_vertex[i]));
        // The constant table is read from the function's own tokens, so it shares the vertex
        // shader's index.
        if (ok && table.constantTables)
            ok = SUCCEEDED(D3DXGetShaderConstantTable(table.vertex[i].code, &m_constants[i]));
    }
    if (ok && table.constantTables) {
        m_lightCounts.resize(table.vertex.size());
        for (size_t i = 0; i < table.vertex.size(); ++i)
            m_lightCounts[i] = qzDxsFindLightCounts(m_constants[i]);
    }
    for (size_t i = 0; ok && i < table.pixel.size(); ++i)
        ok = SUCCEEDED(device->CreatePixelShader(table.pixel[i].code, &m_pixel[i]));
    if (ok)
        return qzOK;
    Release();
    return qzNO_RENDERER;
}

// Clearing the arrays makes a second call harmless, as when the destructor follows an explicit
// release, and lets Load fill the set again.
void qzcDxsShaderSet::Release()
{
    for (IDirect3DVertexShader9* shader : m_vertex)
        if (shader)
            shader->Release();
    for (IDirect3DPixelShader9* shader : m_pixel)
        if (shader)
            shader->Release();
    for (ID3DXConstantTable* constants : m_constants)
        if (constants)
            constants->Release();
    m_vertex.clear();
    m_pixel.clear();
    m_constants.clear();
    m_lightCounts.clear();
}
