// qzcDxsGfx: the device of the shader renderer Sorvane, derived from the
// Direct3D 9 layer's device object. It refuses hardware without pixel
// shader 2.0, maps engine classes to the shader renderer's twins, and owns
// the device data every pass shares: the shader sets made from the
// precompiled tables, the run-time shaders (coloured, and the pastilles'
// textured coloured and textured pixel), the screen-space, position-normal
// and pastille declarations, the pastille vertex buffer and the
// debug-information resources (a line's vertex buffer and a unit sphere, which no pass
// draws); it keeps the per-frame lists of lights in use by kind.
//
// What always holds: the device is the renderer singleton from its
// construction to its destruction (qzGetDxsGfx). The device data exists
// between InitDatas and ReleaseDatas, which run on the engine thread while
// no frame is drawn; twins use it on the drawing thread. InitDatas on
// loaded data answers -1 and changes nothing.
#pragma once

#include "engine/Halvek.h"
#include "platform/gfx/d3dx9.h"
#include "renderers/d3d9/dx_gfx.h"
#include "renderers/shader/dxs_shader_tables.h"
#include "renderers/shader/dxs_shadow_maps.h"

class qzcDxsGfx : public qzcDxGfx {
    QZ_CLASS(qzcDxsGfx)
public:
    static constexpr UINT kPastilleBufferBytes = 0x480000;
    // The debug line: two positions.
    static constexpr UINT kDebugLineBytes = 24;
    // Lists of lights in use, by kind.
    enum LightKind { kDirectional, kOmni, kOmniAttenuated, kSpot, kSpotAttenuated, kLightKindCount };

    ~qzcDxsGfx() override;

    qzcRenderable* Create(uint32_t classId) override;
    qzEcode Init(const qzsGfxInfo& settings) override;
    qzEcode CheckDevice() override;
    qzEcode InitDatas() override;
    void ReleaseDatas() override;

    // Compiles a run-time vertex shader (entry "VS", vs_2_0) and creates
    // it: 0, or 3 with the compiler's text in the log.
    qzEcode LoadVertexShader(const char* source, UINT length, IDirect3DVertexShader9** shader);
    // The textured pixel shader (entry "PS", ps_2_0).
    qzEcode LoadPixelShader();

    const qzcDxsShaderSet& GetShaderSet(qzDxsShaderTableId id) const { return m_sets[id]; }
    IDirect3DVertexShader9* GetColoredShader() const { return m_colored; }
    IDirect3DVertexShader9* GetTexturedColoredShader() const { return m_texturedColored; }
    IDirect3DPixelShader9* GetTexturedPixelShader() const { return m_texturedPixel; }
    IDirect3DVertexDeclaration9* GetScreenDeclaration() const { return m_screenDeclaration; }
    IDirect3DVertexDeclaration9* GetPositionNormalDeclaration() const { return m_positionNormalDeclaration; }
    IDirect3DVertexBuffer9* GetPastilleBuffer() const { return m_pastilleBuffer; }
    IDirect3DVertexDeclaration9* GetPastilleDeclaration() const { return m_pastilleDeclaration; }
    IDirect3DVertexBuffer9* GetDebugLineBuffer() const { return m_debugLine; }
    ID3DXMesh* GetDebugSphere() const { return m_debugSphere; }
    qztArray<qzcLight*>& GetLightsInUse(LightKind kind) { return m_lightsInUse[kind]; }
    // 1 when the dynamic shadow-map textures exist; the shadow-map pass
    // says so when it has made them.
    int HasShadowMaps() const { return m_shadowMaps; }
    void EnableShadowMaps(int on) { m_shadowMaps = on ? 1 : 0; }
    // The shadow-map pass's device data (its shader sets and the maps'
    // textures, when the settings' shadow-map size is not 0) is made when a
    // shadow is first asked for, not with the rest: a game without shadows
    // never pays for it. The first call after InitDatas makes it (on the
    // engine thread, while no frame is drawn); every call answers whether
    // shadow maps are available.
    bool PrepareShadowMaps();
    const qzcDxsShadowMaps& GetShadowMapTextures() const { return m_shadowMapTextures; }
    // The pastilles' shaders (textured coloured, textured pixel) and vertex
    // buffer are made in the same way when a sector first holds a
    // pastille: the first call after InitDatas makes them; every call
    // answers whether pastilles can be drawn.
    bool PreparePastilles();

protected:
    qzcDxsGfx();

private:
    qzEcode LoadShadowMapPass();
    qzEcode LoadPastilleData();
    qzEcode LoadDebugInfo();

    IDirect3DVertexDeclaration9* m_screenDeclaration = nullptr;
    IDirect3DVertexDeclaration9* m_positionNormalDeclaration = nullptr;
    IDirect3DVertexBuffer9* m_pastilleBuffer = nullptr;
    IDirect3DVertexDeclaration9* m_pastilleDeclaration = nullptr;
    qztArray<qzcLight*> m_lightsInUse[kLightKindCount];
    int m_shadowMaps = 0;
    bool m_shadowPassPrepared = false;
    bool m_pastillesPrepared = false;
    qzcDxsShadowMaps m_shadowMapTextures;
    qzcDxsShaderSet m_sets[qzDXS_TABLE_COUNT];
    IDirect3DVertexShader9* m_colored = nullptr;
    IDirect3DVertexShader9* m_texturedColored = nullptr;
    IDirect3DPixelShader9* m_texturedPixel = nullptr;
    IDirect3DVertexBuffer9* m_debugLine = nullptr;
    ID3DXMesh* m_debugSphere = nullptr;
};

// The shader renderer's device while one exists, else null.
qzcDxsGfx* qzGetDxsGfx();
