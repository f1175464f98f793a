// The shader renderer's precompiled shader tables and the shader sets the
// passes create from them.
//
// A table holds, per vertex and pixel shader, the function's tokens and
// size in bytes, made once per process from the generators of
// dxs_shader_source.h (identical functions are kept once). The index
// formulas are those the passes pick with:
// - geometry: vertex ((b×7 + a)×5 + c)×10 + d (700), pixel e×3 + f (30);
// - self-illumination: vertex a×5 + c (35: tangent streams' families 4-6
//   too, each reading its texture pairs where its stream keeps them), pixel
//   g (4);
// - alpha: vertex a×5 + c (35), pixel e (10);
// - shadow-map generation: vertex c (+5 alpha-tested), pixel m (+3
//   alpha-tested) (10, 6);
// - shadow receivers: vertex 3X + k with X = (b×7 + a)×5 + c (210), pixel
//   6e + 3(k - 1) + m (60);
// - debug information: one of each.
//
// What always holds: a set is empty or holds every shader of its table
// (a failed load releases what it made); loading a filled set answers -1
// and changes nothing.
#pragma once

#include <vector>

#include "engine/Halvek.h"
#include "platform/gfx/d3d9.h"
#include "platform/gfx/d3dx9.h"

struct qzsDxsShaderEntry {
    const DWORD* code;
    UINT size;  // bytes
};

enum qzDxsShaderTableId {
    qzDXS_TABLE_GEOMETRY,
    qzDXS_TABLE_SELF_ILLUM,
    qzDXS_TABLE_ALPHA,
    qzDXS_TABLE_SHADOW_MAP,
    qzDXS_TABLE_RECEIVERS,
    qzDXS_TABLE_DEBUG,
    qzDXS_TABLE_COUNT
};

struct qzsDxsShaderTable {
    std::vector<qzsDxsShaderEntry> vertex;
    std::vector<qzsDxsShaderEntry> pixel;
    bool constantTables;  // one ID3DXConstantTable per vertex shader
};

// The table, built at its first use.
const qzsDxsShaderTable& qzDxsShaderTable(qzDxsShaderTableId id);

// Index formulas.
int qzDxsGeometryVertexIndex(int a, int b, int c, int d);
int qzDxsGeometryPixelIndex(int e, int f);
int qzDxsSelfIllumVertexIndex(int a, int c);
int qzDxsAlphaVertexIndex(int a, int c);
int qzDxsShadowVertexIndex(int c, bool alphaTested);
int qzDxsShadowPixelIndex(int m, bool alphaTested);
int qzDxsReceiverVertexIndex(int a, int b, int c, int k);
int qzDxsReceiverPixelIndex(int e, int k, int m);

// Where a vertex shader reads its light counts (directional, omni, spot),
// taken from its constant table once: the register set and index of each,
// present false for a count the shader does not declare.
struct qzsDxsLightCountRegisters {
    D3DXREGISTER_SET set[3] = {D3DXRS_INT4, D3DXRS_INT4, D3DXRS_INT4};
    UINT index[3] = {0, 0, 0};
    bool present[3] = {false, false, false};
};

// The count registers of a constant table, as its descriptions give them.
qzsDxsLightCountRegisters qzDxsFindLightCounts(ID3DXConstantTable* table);

// The shaders created from one table on a device.
class qzcDxsShaderSet {
public:
    ~qzcDxsShaderSet() { Release(); }
    // 0; -1 when the set is already loaded; 3 when a shader or constant
    // table cannot be made (the set is left empty).
    qzEcode Load(IDirect3DDevice9* device, const qzsDxsShaderTable& table);
    void Release();
    bool IsLoaded() const { return !m_vertex.empty(); }

    IDirect3DVertexShader9* Vertex(int index) const { return m_vertex[size_t(index)]; }
    IDirect3DPixelShader9* Pixel(int index) const { return m_pixel[size_t(index)]; }
    // Null for a table without constant tables.
    ID3DXConstantTable* Constants(int index) const
    {
        return m_constants.empty() ? nullptr : m_constants[size_t(index)];
    }
    // Null for a table without constant tables.
    const qzsDxsLightCountRegisters* LightCounts(int index) const
    {
        return m_lightCounts.empty() ? nullptr : &m_lightCounts[size_t(index)];
    }
    int VertexCount() const { return int(m_vertex.size()); }
    int PixelCount() const { return int(m_pixel.size()); }

private:
    std::vector<IDirect3DVertexShader9*> m_vertex;
    std::vector<IDirect3DPixelShader9*> m_pixel;
    std::vector<ID3DXConstantTable*> m_constants;
    std::vector<qzsDxsLightCountRegisters> m_lightCounts;
};
