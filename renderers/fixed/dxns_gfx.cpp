// The fixed-function device: the class map, Init and the shared buffers,
// the vertex declarations of stream layouts, the state-record cache and the
// debug-frame chord (see dxns_gfx.h).
#include "renderers/fixed/dxns_gfx.h"

#include "platform/keys.h"
#include "renderers/d3d9/dx_class_map.h"
#include "renderers/d3d9/dx_sdk.h"
#include "renderers/fixed/dxns_ids.h"

// Connects the engine to the fixed-function twins and holds the device resources they share. Init
// settles whether lighting runs on the CPU and reserves the system-memory colours; InitDatas then
// creates the device-side buffers on top of the base class's, and ReleaseDatas undoes that. Vertex
// declarations and the pastille buffer are made on first request and kept. Render states pass
// through a cache of the eight values last sent, which must be invalidated with ForceStateRecord
// when the device's states change without it.
QZ_DEFINE_CLASS(qzcDxnsGfx, DxnsGfx, 0x200000B, {0x2000000})

namespace {

// Set by the constructor and not owned here. The destructor clears it only if it still points to
// the object being destroyed, so a newer device stays reachable.
qzcDxnsGfx* g_device = nullptr;

// Engine classes and their fixed-function twins; every other class gets
// the engine's plain twin.
const qzsDxTwinClass kTwins[] = {
    {7, qzDXNS_SECTOR_ID},
    {8, qzDXNS_SCENE_ID},
    {9, qzDXNS_CAMERA_ID},
    {12, qzDXNS_OBJECT_ID},
    {18, qzDX_TEXTURE_ID},
    {35, qzDX_TEXTURE_ID},
    {20, qzDXNS_MESH_EX_ID},
    {21, qzDXNS_MATERIAL_STANDARD_ID},
    {27, qzDXNS_FRAME_PICTURE_ID},
    {29, qzDXNS_MESH_SKIN_EX_ID},
    {30, qzDXNS_SKIN_ID},
    {31, qzDXNS_LIGHT_ID},
    {32, qzDXNS_LIGHT_ID},
    {33, qzDXNS_LIGHT_ID},
    {34, qzDXNS_LIGHT_ID},
    {36, qzDXNS_FRAME_TEXT_ID},
    {38, qzDXNS_LINES_ID},
    {46, qzDX_TEXTURE_RENDER_ID},
    {48, qzDXNS_FRAME_UV_ID},
    {49, qzDXNS_MESH_STREAM_ID},
    {50, qzDXNS_MATERIAL_ADST1_ID},
    {51, qzDXNS_MESH_SKIN_STREAM_ID},
    {52, qzDXNS_MATERIAL_ADSENV_ID},
    {61, qzDXNS_MATERIAL_ADSENV_ID},
    {54, qzDX_TEXTURE_BACKGROUND_ID},
    {55, qzDXNS_FRAME_BACKGROUND_ID},
    {56, qzDXNS_FRAME_BACKGROUND_FRAMES_ID},
    {57, qzDXNS_MATERIAL_ADST2_ID},
    {58, qzDXNS_MATERIAL_ADSNT1_ID},
    {60, qzDXNS_MATERIAL_ADST1LM_ID},
    {62, qzDXNS_MATERIAL_ADST2LM_ID},
    {63, qzDXNS_MATERIAL_ADSNT1LM_ID},
    {67, qzDXNS_CAMERA_ORTHO_ID},
    {68, qzDX_TEXTURE_ANIMATED_ID},
    {69, qzDXNS_FRAME_SCENE_ID},
    {70, qzDXNS_FRAME_BACKGROUND_OBJECT_ID},
    {71, qzDXNS_PASTILLE_ID},
    {72, qzDX_TEXTURE_VIDEO_ID},
    {74, qzDXNS_MATERIAL_SHADER_ID},
    {75, qzDXNS_MESH_ID},
    {76, qzDXNS_MESH_SKIN_ID},
    {82, qzDXNS_PARTICLE_EMITTER_ID},
    {83, qzDXNS_FRAME_BACKGROUND_SCENE_ID},
    {84, qzDXNS_MESH_DYNAMIC_ID},
    {85, qzDX_TEXTURE_DYNAMIC_USER_ID},
    {1024, qzDXNS_TORVALO_SCENE_ID},
    {1027, qzDXNS_TORVALO_CAMERA_ID},
};

D3DVERTEXELEMENT9 Element(WORD stream, WORD offset, BYTE type, BYTE usage, BYTE index)
{
    return D3DVERTEXELEMENT9{stream, offset, type, D3DDECLMETHOD_DEFAULT, usage, index};
}

// The eight states of a record in cache order.
const D3DRENDERSTATETYPE kRecordStates[8] = {
    D3DRS_CULLMODE, D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND,     D3DRS_DESTBLEND,
    D3DRS_BLENDOP,  D3DRS_ALPHATESTENABLE,  D3DRS_ALPHAREF,     D3DRS_ZWRITEENABLE,
};

// The order has to match kRecordStates, because ApplyStateRecord pairs the two by index; swapping
// two entries in one place would send values to the wrong states.
void RecordValues(const qzsDxnsStateRecord& record, uint32_t values[8])
{
    values[0] = record.cull;
    values[1] = record.alphaBlend;
    values[2] = record.sourceBlend;
    values[3] = record.destBlend;
    values[4] = record.blendOp;
    values[5] = record.alphaTest;
    values[6] = record.alphaRef;
    values[7] = record.zWrite;
}

// The signed 64-bit change lets a release subtract what a creation added. Without a device or
// statistics the change is simply not counted.
void AddGeometryBytes(int64_t bytes)
{
    if (qzcGfx* gfx = qzGetGfxHandle())
        if (qzsGfxStat* stat = gfx->GetStat())
            stat->geometryBytes = uint32_t(int64_t(stat->geometryBytes) + bytes);
}

} // namespace

qzcDxnsGfx* qzGetDxnsGfx() { return g_device; }

qzsGfxStat* qzDxnsStatistics()
{
    qzcGfx* gfx = qzGetGfxHandle();
    return gfx ? gfx->GetStat() : nullptr;
}

qzcDxnsGfx::qzcDxnsGfx() { g_device = this; }

qzcDxnsGfx::~qzcDxnsGfx()
{
    // Waiting comes first, so that nothing is released while a frame is still being drawn.
    // ReleaseDatas is called here because a virtual call from the base destructor would no longer
    // reach this class's version.
    WaitWhileRendering();
    ReleaseDatas();
    ReleaseVertexDeclarations();
    m_colors.free();
    if (g_device == this)
        g_device = nullptr;
}

qzcRenderable* qzcDxnsGfx::Create(uint32_t classId)
{
    // Engine ids 31 to 34 all lead to the same light twin, so the kind of light must be read from
    // the engine object, as the CPU lighting does. The qualified call in the lambda goes to the
    // base version and does not come back into this method.
    return qzDxMakeTwin(kTwins, classId, [this](uint32_t engineClass) { return qzcGfx::Create(engineClass); });
}

qzEcode qzcDxnsGfx::Init(const qzsGfxInfo& settings)
{
    qzLogPrint("Initializing DirectX Oldschool Renderer\n");
    if (settings.flags & qzGFX_SOFTWARE_LIGHTING) {
        m_cpuLighting = 1;
        const int32_t values = kColorEntries * 4;
        // Reserved before the base Init, so running out of memory refuses the renderer before the
        // base has set anything up. Without the setting the array is freed, which also covers a
        // second Init with other settings.
        if (m_colors.prepareCount(values) < 0)
            return qzNO_RENDERER;
    } else {
        m_cpuLighting = 0;
        m_colors.free();
    }
    return qzcDxGfx::Init(settings);
}

qzEcode qzcDxnsGfx::InitDatas()
{
    // The base goes first because the calls below need its device.
    const qzEcode base = qzcDxGfx::InitDatas();
    if (base != qzOK)
        return base;
    if (m_settings.flags & qzGFX_SOFTWARE_LIGHTING) {
        // Default-pool buffers do not survive a device reset, so this one is created here and
        // released in ReleaseDatas. Failure is fatal, since CPU lighting has nowhere else to
        // deliver its colours.
        if (CreateVertexBuffer(kColorBufferBytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &m_colorBuffer) != qzOK) {
            qzLogError("qzcDxnsGfx::InitDatas -> can't create color buffer\n");
            return qzNO_RENDERER;
        }
        AddGeometryBytes(kColorBufferBytes);
    }
    const D3DVERTEXELEMENT9 elements[] = {
        Element(0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0),
        Element(0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0),
        Element(0, 16, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0),
        D3DDECL_END(),
    };
    // Without it pastilles are not drawn; the rest of the renderer is.
    if (FAILED(m_device->CreateVertexDeclaration(elements, &m_pastilleDeclaration))) {
        m_pastilleDeclaration = nullptr;
        qzLogError("qzcDxnsGfx::InitDatas -> can't create pastille vertex declaration\n");
    }
    m_whiteMaterial = D3DMATERIAL9{};
    m_whiteMaterial.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
    m_whiteMaterial.Ambient = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
    // The device's states are the defaults again: the next record sets
    // every state of its own.
    const qzsDxnsStateRecord defaults;
    // This sends nothing to the device; it only makes the cached values differ from the defaults.
    ForceStateRecord(&defaults);
    return qzOK;
}

// Created on first use. A failed attempt sets the refused flag, so later calls return null at once
// without trying or logging again, until ReleaseDatas clears the flag.
IDirect3DVertexBuffer9* qzcDxnsGfx::GetPastilleBuffer()
{
    if (m_pastilleBuffer || m_pastilleBufferRefused || !m_device)
        return m_pastilleBuffer;
    if (CreateVertexBuffer(kPastilleBufferBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                           &m_pastilleBuffer) != qzOK) {
        m_pastilleBuffer = nullptr;
        m_pastilleBufferRefused = true;
        qzLogError("qzcDxnsMeshStream::InitGfx -> can't create pastille vertex buffer\n");
    }
    return m_pastilleBuffer;
}

void qzcDxnsGfx::ReleaseDatas()
{
    if (m_colorBuffer) {
        m_colorBuffer->Release();
        // Subtracted only when a buffer existed, which keeps the geometry total balanced with
        // InitDatas.
        AddGeometryBytes(-int64_t(kColorBufferBytes));
    }
    m_colorBuffer = nullptr;
    if (m_pastilleBuffer)
        m_pastilleBuffer->Release();
    m_pastilleBuffer = nullptr;
    m_pastilleBufferRefused = false;
    if (m_pastilleDeclaration)
        m_pastilleDeclaration->Release();
    m_pastilleDeclaration = nullptr;
    qzcDxGfx::ReleaseDatas();
}

IDirect3DVertexDeclaration9* qzcDxnsGfx::BuildVertexDeclaration(int32_t row, int32_t colourStream)
{
    // Direct3D 9 has 16 vertex streams, so 15 is the highest number; -1 asks for a layout without
    // colours.
    const qzsStreamDeclaration* layout = GetStreamDeclaration(qzStreamType(row));
    if (!layout || !m_device || colourStream > 15)
        return nullptr;
    // Rows with and without the colour stream are cached apart: a dynamic
    // mesh asks for row 0 without colours while stream meshes ask with.
    const int32_t index = row * 2 + (colourStream != -1 ? 1 : 0);
    // Grows the cache with nulls up to the wanted slot; null means not built yet.
    while (m_rowDeclarations.size() <= index)
        if (m_rowDeclarations.add(nullptr) < 0)
            return nullptr;
    if (m_rowDeclarations[index])
        return m_rowDeclarations[index];
    // The two colours and the end marker take three of the twelve places, so a layout may fill at
    // most nine.
    D3DVERTEXELEMENT9 elements[12];
    int32_t count = LayoutElements(*layout, elements);
    if (colourStream != -1) {
        // Offsets 0 and 16 are the diffuse and specular arrays of qzsDxnsColorRecord; the usage
        // indices 0 and 1 mark them as the diffuse and specular colour.
        elements[count++] = Element(WORD(colourStream), 0, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_COLOR, 0);
        elements[count++] = Element(WORD(colourStream), 16, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_COLOR, 1);
    }
    elements[count++] = D3DVERTEXELEMENT9 D3DDECL_END();
    IDirect3DVertexDeclaration9* declaration = nullptr;
    // A failure leaves the slot null, so the next request tries again.
    if (FAILED(m_device->CreateVertexDeclaration(elements, &declaration)))
        return nullptr;
    m_rowDeclarations[index] = declaration;
    return declaration;
}

void qzcDxnsGfx::ReleaseVertexDeclarations()
{
    for (IDirect3DVertexDeclaration9*& declaration : m_rowDeclarations) {
        if (declaration)
            declaration->Release();
        declaration = nullptr;
    }
    m_rowDeclarations.free();
}

// Equal keys end the call at once, so two records with the same key must hold the same values.
// Otherwise only changed states are sent: a record that differs just in alphaRef costs one
// SetRenderState.
void qzcDxnsGfx::ApplyStateRecord(const qzsDxnsStateRecord* record)
{
    if (!record || record->key == m_stateKey || !m_device)
        return;
    uint32_t values[8];
    RecordValues(*record, values);
    for (int i = 0; i < 8; ++i)
        if (values[i] != m_stateValues[i]) {
            m_device->SetRenderState(kRecordStates[i], values[i]);
            m_stateValues[i] = values[i];
        }
    m_stateKey = record->key;
}

void qzcDxnsGfx::ForceStateRecord(const qzsDxnsStateRecord* record)
{
    if (!record)
        return;
    uint32_t values[8];
    RecordValues(*record, values);
    // Complements can never equal the originals, so applying this record next passes the key test
    // and sends all eight states. A cached 1 becomes 0xFFFFFFFE, which small values in other
    // records do not match either.
    m_stateKey = ~record->key;
    for (int i = 0; i < 8; ++i)
        m_stateValues[i] = ~values[i];
}

void qzcDxnsGfx::CheckDebugFrameKey()
{
    // Right Alt, either Shift and F2, the key code after F1.
    const bool chord = platform::IsKeyHeld(platform::kVkRightMenu) &&
                       (platform::IsKeyHeld(platform::kVkRightShift) || platform::IsKeyHeld(platform::kVkShift)) &&
                       platform::IsKeyHeld(platform::kVkF1 + 1);
    if (!chord) {
        // The latch lets a held chord switch the debug frame once; letting go of any part arms it
        // again.
        m_debugChordLatched = false;
    } else if (!m_debugChordLatched) {
        EnableDebugFrame(!IsDebugFrameEnable());
        m_debugChordLatched = true;
    }
    // Outside the chord test, so the debug frame is drawn on every call while it is enabled.
    if (IsDebugFrameEnable() && m_debugFrame) {
        m_debugFrame->Synchronize();
        m_debugFrame->Render();
    }
}
