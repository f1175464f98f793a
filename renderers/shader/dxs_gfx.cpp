// The shader renderer's device: the class map, the device check, and the
// device data with its run-time shaders (see dxs_gfx.h).
#include "renderers/shader/dxs_gfx.h"

#include <cstring>

#include "platform/gfx/gfx.h"
#include "renderers/d3d9/dx_class_map.h"
#include "renderers/shader/dxs_ids.h"

// Sets up the shader renderer's device and owns the data its passes share. Create turns engine
// class ids into twins through one table and leaves the rest to the layer. CheckDevice settles the
// vertex-processing mode and refuses weak hardware. InitDatas then loads what every game needs,
// while PrepareShadowMaps and PreparePastilles build their parts on first request, each guarded by
// a flag that ReleaseDatas resets. Loaders stop at their first error, and since released pointers
// are set to null, ReleaseDatas can follow a partial load or run again.
QZ_DEFINE_CLASS(qzcDxsGfx, DxsGfx, qzDXS_GFX_ID, {0x2000000})

namespace {

qzcDxsGfx* g_device = nullptr;

// Engine classes and their twins in this renderer. Material kinds fold
// onto four twins by their texture stages (an environment map counts as
// one texture, a light map as one more); the Torvalo camera (1027) draws
// with the plain camera twin. Every other class goes to the layer.
const qzsDxTwinClass kTwins[] = {
    {7, qzDXS_SECTOR_ID},
    {8, qzDXS_SCENE_ID},
    {9, qzDXS_CAMERA_ID},
    {12, qzDXS_OBJECT_ID},
    {20, qzDXS_MESH_EX_ID},
    {21, qzDXS_MATERIAL_STANDARD_ID},
    {27, qzDXS_FRAME_PICTURE_ID},
    {29, qzDXS_MESH_SKIN_EX_ID},
    {30, qzDXS_SKIN_ID},
    {31, qzDXS_LIGHT_ID},
    {32, qzDXS_LIGHT_ID},
    {33, qzDXS_LIGHT_ID},
    {34, qzDXS_LIGHT_ID},
    {36, qzDXS_FRAME_TEXT_ID},
    {38, qzDXS_LINES_ID},
    {48, qzDXS_FRAME_UV_ID},
    {49, qzDXS_MESH_STREAM_ID},
    {50, qzDXS_MATERIAL_ADST1_ID},
    {51, qzDXS_MESH_SKIN_STREAM_ID},
    {52, qzDXS_MATERIAL_ADST1_ID},
    {55, qzDXS_FRAME_BACKGROUND_ID},
    {56, qzDXS_FRAME_BACKGROUND_FRAMES_ID},
    {57, qzDXS_MATERIAL_ADST2_ID},
    {58, qzDXS_MATERIAL_ADSNT1_ID},
    {60, qzDXS_MATERIAL_ADST2_ID},
    {61, qzDXS_MATERIAL_ADST2_ID},
    {62, qzDXS_MATERIAL_ADST3_ID},
    {63, qzDXS_MATERIAL_ADSNT1_ID},
    {67, qzDXS_CAMERA_ORTHO_ID},
    {69, qzDXS_FRAME_SCENE_ID},
    {70, qzDXS_FRAME_BACKGROUND_OBJECT_ID},
    {71, qzDXS_PASTILLE_ID},
    {82, qzDXS_PARTICLE_EMITTER_ID},
    {83, qzDXS_FRAME_BACKGROUND_SCENE_ID},
    {84, qzDXS_MESH_DYNAMIC_ID},
    {1024, qzDXS_TORVALO_SCENE_ID},
    {1027, qzDXS_CAMERA_ID},
};

// The run-time shaders' sources.
const char* const kColoredSource = R"(
#pragma register gViewProj c0 4
#pragma register gWorld c5 120
void VS() {
    vec4 p = vec4(in_POSITION0.xyz, 1.0);
    vec3 world = vec3(dot(p, vc[5]), dot(p, vc[6]), dot(p, vc[7]));
    o_POSITION = vec4(world, 1.0) * mat4(vc[0], vc[1], vc[2], vc[3]);
    v_COLOR0 = in_COLOR0;
}
)";

// Uses the same registers as the coloured shader, so the same constants serve both: c0 to c3 hold
// the transposed view-projection and c5 to c7 the world rows, with the translation in w. c4 is not
// read.
const char* const kTexturedColoredSource = R"(
#pragma register gViewProj c0 4
#pragma register gWorld c5 120
void VS() {
    vec4 p = vec4(in_POSITION0.xyz, 1.0);
    vec3 world = vec3(dot(p, vc[5]), dot(p, vc[6]), dot(p, vc[7]));
    o_POSITION = vec4(world, 1.0) * mat4(vc[0], vc[1], vc[2], vc[3]);
    v_COLOR0 = in_COLOR0;
    v_TEXCOORD0 = in_TEXCOORD0;
}
)";

// The texture's colour and alpha are both multiplied by the vertex colour, so a vertex alpha of
// 0.5 halves the texture's alpha.
const char* const kTexturedPixelSource = R"(
#pragma register gTexture s0
uniform sampler2D s0;
void PS() { oC0 = v_COLOR0 * texture(s0, v_TEXCOORD0.xy); }
)";

// Every element is read from stream 0. Offsets are written by hand, so each must equal the summed
// sizes of the elements before it.
D3DVERTEXELEMENT9 Element(WORD offset, BYTE type, BYTE usage, BYTE index)
{
    return D3DVERTEXELEMENT9{0, offset, type, D3DDECLMETHOD_DEFAULT, usage, index};
}

// Takes the pointer's address so that it can be nulled: a second call on the same member then does
// nothing.
template <class T>
void ReleaseAndClear(T** object)
{
    if (*object)
        (*object)->Release();
    *object = nullptr;
}

// Compiles run-time source on the device's context (so that the GL
// compiler checks it now); logs the compiler's text (or "undefined error")
// under the loader's name on failure.
ID3DXBuffer* Compile(IDirect3DDevice9* device, const char* source, UINT length, const char* entry, const char* profile,
                     const char* loader)
{
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    // The hold must be matched by the release below, so nothing may return between the two.
    gfx::HoldContext(device, true);
    const HRESULT compiled =
        D3DXCompileShader(source, length, nullptr, nullptr, entry, profile, 0, &code, &errors, nullptr);
    gfx::HoldContext(device, false);
    if (SUCCEEDED(compiled)) {
        // A successful compile can still give a message buffer, for warnings. It is released
        // without being logged.
        if (errors)
            errors->Release();
        // The caller owns this buffer and must release it.
        return code;
    }
    if (errors && errors->GetBufferSize() > 0)
        qzLogError("qzcDxsShader::%s -> %s\n", loader, static_cast<const char*>(errors->GetBufferPointer()));
    else
        qzLogError("qzcDxsShader::%s -> undefined error\n", loader);
    if (errors)
        errors->Release();
    if (code)
        code->Release();
    return nullptr;
}

} // namespace

qzcDxsGfx* qzGetDxsGfx() { return g_device; }

// Set before Init has run, so qzGetDxsGfx can return an object whose GetDevice is still null.
// Callers test both.
qzcDxsGfx::qzcDxsGfx() { g_device = this; }

qzcDxsGfx::~qzcDxsGfx()
{
    // The drawing thread uses the data released next, so the frame in progress must end first.
    WaitWhileRendering();
    ReleaseDatas();
    // If a newer device has registered itself, the end of this one must not clear it.
    if (g_device == this)
        g_device = nullptr;
    for (qztArray<qzcLight*>& lights : m_lightsInUse)
        lights.free();
}

qzcRenderable* qzcDxsGfx::Create(uint32_t classId)
{
    // Ids missing from kTwins reach the lambda. The call is qualified with the layer's class, as a
    // plain Create would enter this override again without end.
    return qzDxMakeTwin(kTwins, classId, [this](uint32_t engineClass) { return qzcDxGfx::Create(engineClass); });
}

qzEcode qzcDxsGfx::Init(const qzsGfxInfo& settings)
{
    qzLogPrint("Initializing DirectX Shader Renderer\n");
    return qzcDxGfx::Init(settings);
}

qzEcode qzcDxsGfx::CheckDevice()
{
    // Direct3D accepts only one vertex-processing mode, so both flags are cleared before one is
    // set.
    m_behaviour &= ~DWORD(D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_SOFTWARE_VERTEXPROCESSING);
    // Both conditions must hold. A card with hardware transform but vertex shader 1.1 gets
    // software processing, which can run the vs_2_0 shaders on the processor.
    const bool hardware =
        (m_caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) && m_caps.VertexShaderVersion >= D3DVS_VERSION(2, 0);
    m_behaviour |= hardware ? D3DCREATE_HARDWARE_VERTEXPROCESSING : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    // Pixel shaders have no such software path, so a card below 2.0 is refused.
    if (m_caps.PixelShaderVersion < D3DPS_VERSION(2, 0)) {
        qzLogError("qzcDxsGfx::CheckDevice -> Pixel shader too low\n");
        return qzNO_RENDERER;
    }
    return qzOK;
}

qzEcode qzcDxsGfx::LoadVertexShader(const char* source, UINT length, IDirect3DVertexShader9** shader)
{
    // When compiling fails, *shader is left untouched, so callers pass a pointer that is already
    // null.
    ID3DXBuffer* code = Compile(m_device, source, length, "VS", "vs_2_0", "LoadVertexShader");
    if (!code)
        return qzNO_RENDERER;
    const HRESULT made = m_device->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()), shader);
    code->Release();
    if (FAILED(made)) {
        *shader = nullptr;
        return qzNO_RENDERER;
    }
    return qzOK;
}

qzEcode qzcDxsGfx::LoadPixelShader()
{
    ID3DXBuffer* code = Compile(m_device, kTexturedPixelSource, UINT(std::strlen(kTexturedPixelSource)), "PS", "ps_2_0",
                                "LoadPixelShader");
    if (!code)
        return qzNO_RENDERER;
    const HRESULT made =
        m_device->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &m_texturedPixel);
    code->Release();
    if (FAILED(made)) {
        // Nulled so that a later ReleaseAndClear finds nothing to release.
        m_texturedPixel = nullptr;
        return qzNO_RENDERER;
    }
    return qzOK;
}

// The shadow-map pass's shaders (generation and receivers) and its
// textures: shadow maps stay off without them, the rest works on.
qzEcode qzcDxsGfx::LoadShadowMapPass()
{
    for (qzDxsShaderTableId id : {qzDXS_TABLE_SHADOW_MAP, qzDXS_TABLE_RECEIVERS}) {
        const qzEcode loaded = m_sets[id].Load(m_device, qzDxsShaderTable(id));
        if (loaded != qzOK)
            return loaded;
    }
    // Failing to make the textures is not an error here: the result is still qzOK, the shader sets
    // stay loaded and only m_shadowMaps says that shadow maps are off.
    m_shadowMaps = m_shadowMapTextures.Create(m_device, UINT(GetSettings().shadowMapSize), GetDepthFormat()) ? 1 : 0;
    return qzOK;
}

bool qzcDxsGfx::PrepareShadowMaps()
{
    // Before the geometry set is loaded, the call returns without setting the flag, so a later
    // call can still do the work.
    if (m_shadowPassPrepared || !m_sets[qzDXS_TABLE_GEOMETRY].IsLoaded())
        return m_shadowMaps != 0;
    // Set before the attempt, so that a failure is not tried again on each request. Only
    // ReleaseDatas allows another try.
    m_shadowPassPrepared = true;
    if (GetSettings().shadowMapSize <= 0)
        return false;
    gfx::HoldContext(m_device, true);
    if (LoadShadowMapPass() != qzOK) {
        qzLogError("qzcDxsGfx::PrepareShadowMaps -> can't load the shadow-map shaders\n");
        // Both sets are released, because the first may have loaded before the second failed.
        for (qzDxsShaderTableId id : {qzDXS_TABLE_SHADOW_MAP, qzDXS_TABLE_RECEIVERS})
            m_sets[id].Release();
        m_shadowMaps = 0;
    }
    gfx::HoldContext(m_device, false);
    return m_shadowMaps != 0;
}

// The textured coloured pair that draws pastilles, and their buffer.
qzEcode qzcDxsGfx::LoadPastilleData()
{
    qzEcode result = LoadVertexShader(kTexturedColoredSource, UINT(std::strlen(kTexturedColoredSource)),
                                      &m_texturedColored);
    if (result == qzOK)
        result = LoadPixelShader();
    if (result != qzOK)
        return result;
    // Made last, so the buffer exists only if both shaders do. The vertex format is 0 because
    // m_pastilleDeclaration describes the layout. At 24 bytes a vertex, the 0x480000 bytes hold
    // 196608 vertices.
    result = CreateVertexBuffer(kPastilleBufferBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                                &m_pastilleBuffer);
    if (result != qzOK)
        qzLogError("qzcDxsMeshStream::InitGfx -> can't create pastille vertex buffer\n");
    return result;
}

bool qzcDxsGfx::PreparePastilles()
{
    if (!m_pastillesPrepared && m_sets[qzDXS_TABLE_GEOMETRY].IsLoaded()) {
        m_pastillesPrepared = true;
        gfx::HoldContext(m_device, true);
        if (LoadPastilleData() != qzOK) {
            // Whatever was made before the failure goes, so that no half-built set stays behind.
            ReleaseAndClear(&m_pastilleBuffer);
            ReleaseAndClear(&m_texturedColored);
            ReleaseAndClear(&m_texturedPixel);
        }
        gfx::HoldContext(m_device, false);
    }
    // The buffer alone answers for the shaders too, as LoadPastilleData makes it after them.
    return m_pastilleBuffer != nullptr;
}

// The debug-information resources: their shaders, the line's vertex
// buffer (without it the device data fails with -1) and the unit sphere.
qzEcode qzcDxsGfx::LoadDebugInfo()
{
    const qzEcode loaded = m_sets[qzDXS_TABLE_DEBUG].Load(m_device, qzDxsShaderTable(qzDXS_TABLE_DEBUG));
    if (loaded != qzOK)
        return loaded;
    // D3DFVF_XYZ is three floats, 12 bytes, so the 24 bytes hold the line's two ends.
    if (CreateVertexBuffer(kDebugLineBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFVF_XYZ, D3DPOOL_DEFAULT,
                           &m_debugLine) != qzOK) {
        qzLogWarning("qzcDxsDebugInfoPass::LoadShaders -> can't create vertex buffer\n");
        return qzFAIL;
    }
    // A sphere of radius 1 with 20 slices and 10 stacks. As with the line's buffer, failing to
    // make it makes InitDatas fail.
    if (FAILED(D3DXCreateSphere(m_device, 1.0f, 20, 10, &m_debugSphere, nullptr))) {
        m_debugSphere = nullptr;
        qzLogWarning("qzcDxsDebugInfoPass::LoadShaders -> can't create sphere\n");
        return qzFAIL;
    }
    return qzOK;
}

qzEcode qzcDxsGfx::InitDatas()
{
    // Data already built answers as its first loader would, before the
    // layer's data is made a second time over the first.
    if (m_sets[qzDXS_TABLE_GEOMETRY].IsLoaded())
        return qzFAIL;
    qzEcode result = qzcDxGfx::InitDatas();
    if (result != qzOK)
        return result;
    // An error returns at once and keeps what is already loaded. Once the geometry set is in, the
    // check at the top answers qzFAIL, so ReleaseDatas must run before another try.
    for (qzDxsShaderTableId id : {qzDXS_TABLE_GEOMETRY, qzDXS_TABLE_SELF_ILLUM})
        if ((result = m_sets[id].Load(m_device, qzDxsShaderTable(id))) != qzOK)
            return result;
    if ((result = m_sets[qzDXS_TABLE_ALPHA].Load(m_device, qzDxsShaderTable(qzDXS_TABLE_ALPHA))) != qzOK)
        return result;
    if ((result = LoadVertexShader(kColoredSource, UINT(std::strlen(kColoredSource)), &m_colored)) != qzOK)
        return result;
    if ((result = LoadDebugInfo()) != qzOK)
        return result;

    // POSITIONT marks positions already in screen space, which skip the vertex shader. The sizes
    // 16, 8 and 12 give offsets 0, 16 and 24 and a vertex of 36 bytes.
    const D3DVERTEXELEMENT9 screen[] = {
        Element(0, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0),
        Element(16, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0),
        Element(24, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TEXCOORD, 1),
        D3DDECL_END(),
    };
    // A declaration that can't be made stays null and InitDatas still succeeds, so code that uses
    // one of the three must allow for null.
    if (FAILED(m_device->CreateVertexDeclaration(screen, &m_screenDeclaration)))
        m_screenDeclaration = nullptr;
    const D3DVERTEXELEMENT9 positionNormal[] = {
        Element(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0),
        Element(12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0),
        D3DDECL_END(),
    };
    if (FAILED(m_device->CreateVertexDeclaration(positionNormal, &m_positionNormalDeclaration)))
        m_positionNormalDeclaration = nullptr;
    // Matches the inputs of kTexturedColoredSource: position, colour and one texture coordinate.
    // The colour is packed into 4 bytes, so the texture coordinate starts at 16 and the vertex
    // takes 24 bytes.
    const D3DVERTEXELEMENT9 pastille[] = {
        Element(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0),
        Element(12, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0),
        Element(16, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0),
        D3DDECL_END(),
    };
    if (FAILED(m_device->CreateVertexDeclaration(pastille, &m_pastilleDeclaration)))
        m_pastilleDeclaration = nullptr;
    return qzOK;
}

void qzcDxsGfx::ReleaseDatas()
{
    ReleaseAndClear(&m_screenDeclaration);
    ReleaseAndClear(&m_positionNormalDeclaration);
    ReleaseAndClear(&m_pastilleBuffer);
    ReleaseAndClear(&m_pastilleDeclaration);
    for (qzcDxsShaderSet& set : m_sets)
        set.Release();
    // With these flags cleared, the first Prepare call after the next InitDatas builds its data
    // again.
    m_shadowMaps = 0;
    m_shadowPassPrepared = false;
    m_pastillesPrepared = false;
    m_shadowMapTextures.Release();
    ReleaseAndClear(&m_texturedColored);
    ReleaseAndClear(&m_texturedPixel);
    ReleaseAndClear(&m_colored);
    ReleaseAndClear(&m_debugLine);
    ReleaseAndClear(&m_debugSphere);
    // InitDatas makes the layer's data first, so it is released last.
    qzcDxGfx::ReleaseDatas();
}
