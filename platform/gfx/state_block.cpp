// State blocks: recording into a block, applying it, capturing into it.
#include "platform/gfx/state_block.h"

#include <cstring>

#include "platform/gfx/resources.h"
#include "platform/gfx/shader.h"

namespace gfx {

StateBlock::StateBlock(Device* device) : Counted<IDirect3DStateBlock9>(device)
{
    m_values.SetDefaults(1, 1);
    BlockReset();
}

StateBlock::~StateBlock() = default;

HRESULT StateBlock::Capture()
{
    DeviceCall call(m_device, "StateBlock::Capture");
    m_device->CaptureState(m_values, m_mask, this);
    return D3D_OK;
}

HRESULT StateBlock::Apply()
{
    DeviceCall call(m_device, "StateBlock::Apply");
    if (m_device->Recording()) {
        m_device->ApplyState(m_values, m_mask);
        return D3D_OK;
    }
    if (m_heldStale)
        BuildHeld();
    m_device->ApplyHeld(m_held);
    if (m_holdsOthers)
        m_device->ApplyState(m_values, m_mask, true);
    return D3D_OK;
}

void StateBlock::BuildHeld()
{
    m_held.clear();
    auto add = [&](HeldState::Kind kind, size_t slot, DWORD value, UINT stride, const void* object) {
        m_held.push_back(HeldState{kind, UINT(slot), value, stride, object});
    };
    ForEachSet(m_mask.renderStates,
               [&](size_t state) { add(HeldState::kRender, state, m_values.renderStates[state], 0, nullptr); });
    ForEachSet(m_mask.stageStates, [&](size_t entry) {
        const size_t stage = entry / D3DTSS_COUNT, type = entry % D3DTSS_COUNT;
        add(HeldState::kStage, stage, m_values.stageStates[stage][type], UINT(type), nullptr);
    });
    ForEachSet(m_mask.samplerStates, [&](size_t entry) {
        const size_t sampler = entry / D3DSAMP_COUNT, type = entry % D3DSAMP_COUNT;
        add(HeldState::kSampler, sampler, m_values.samplerStates[sampler][type], UINT(type), nullptr);
    });
    ForEachSet(m_mask.textures,
               [&](size_t stage) { add(HeldState::kTexture, stage, 0, 0, m_values.textures[stage]); });
    ForEachSet(m_mask.streams, [&](size_t stream) {
        const StreamSource& source = m_values.streams[stream];
        add(HeldState::kStream, stream, source.offset, source.stride, source.buffer);
    });
    if (m_mask.indices)
        add(HeldState::kIndices, 0, 0, 0, m_values.indices);
    if (m_mask.declaration)
        add(HeldState::kDeclaration, 0, m_values.fvf, 0, m_values.declaration);
    if (m_mask.vertexShader)
        add(HeldState::kVertexShader, 0, 0, 0, m_values.vertexShader);
    if (m_mask.pixelShader)
        add(HeldState::kPixelShader, 0, 0, 0, m_values.pixelShader);
    ForEachRun(m_mask.vertexFloats, [&](size_t first, size_t count) {
        add(HeldState::kVertexFloats, first, DWORD(count), 0, m_values.vertexFloats[first]);
    });
    ForEachRun(m_mask.pixelFloats, [&](size_t first, size_t count) {
        add(HeldState::kPixelFloats, first, DWORD(count), 0, m_values.pixelFloats[first]);
    });
    const StateMask& m = m_mask;
    m_holdsOthers = m.vertexInts.any() || m.vertexBools.any() || m.pixelInts.any() || m.pixelBools.any() ||
                    m.world || m.view || m.projection || m.textureMatrices.any() || !m.lights.empty() ||
                    !m.lightEnables.empty() || m.material || m.viewport || m.scissor || m.clipPlanes.any();
    m_heldStale = false;
}

void StateBlock::BindValues()
{
    m_heldStale = true;
    for (int stage = 0; stage < kSamplerCount; ++stage) {
        TextureObject* object = AsTextureObject(m_values.textures[stage]);
        m_textures[stage].Set(object ? object->Binder() : nullptr);
    }
    for (int stream = 0; stream < kStreamCount; ++stream)
        m_streams[stream].Set(m_values.streams[stream].buffer);
    m_indices.Set(m_values.indices);
    m_declaration.Set(m_values.declaration);
    m_vertexShader.Set(m_values.vertexShader);
    m_pixelShader.Set(m_values.pixelShader);
}

void StateBlock::CaptureAll(D3DSTATEBLOCKTYPE type)
{
    m_heldStale = true;
    StateMask& mask = m_mask;
    const DeviceState& state = m_device->State();
    if (type == D3DSBT_ALL) {
        mask.SetAll(state);
    } else {
        // The pixel and vertex subsets: pipeline states of each half.
        const DWORD pixelStates[] = {D3DRS_ZENABLE, D3DRS_FILLMODE, D3DRS_SHADEMODE, D3DRS_ZWRITEENABLE,
                                     D3DRS_ALPHATESTENABLE, D3DRS_LASTPIXEL, D3DRS_SRCBLEND, D3DRS_DESTBLEND,
                                     D3DRS_ZFUNC, D3DRS_ALPHAREF, D3DRS_ALPHAFUNC, D3DRS_DITHERENABLE,
                                     D3DRS_ALPHABLENDENABLE, D3DRS_FOGCOLOR, D3DRS_FOGTABLEMODE, D3DRS_FOGSTART,
                                     D3DRS_FOGEND, D3DRS_FOGDENSITY, D3DRS_STENCILENABLE, D3DRS_STENCILFAIL,
                                     D3DRS_STENCILZFAIL, D3DRS_STENCILPASS, D3DRS_STENCILFUNC, D3DRS_STENCILREF,
                                     D3DRS_STENCILMASK, D3DRS_STENCILWRITEMASK, D3DRS_TEXTUREFACTOR,
                                     D3DRS_COLORWRITEENABLE, D3DRS_BLENDOP, D3DRS_SCISSORTESTENABLE,
                                     D3DRS_SLOPESCALEDEPTHBIAS, D3DRS_DEPTHBIAS, D3DRS_SEPARATEALPHABLENDENABLE,
                                     D3DRS_SRCBLENDALPHA, D3DRS_DESTBLENDALPHA, D3DRS_BLENDOPALPHA,
                                     D3DRS_BLENDFACTOR};
        const DWORD vertexStates[] = {D3DRS_CULLMODE, D3DRS_FOGENABLE, D3DRS_FOGVERTEXMODE, D3DRS_SPECULARENABLE,
                                      D3DRS_LIGHTING, D3DRS_AMBIENT, D3DRS_COLORVERTEX, D3DRS_LOCALVIEWER,
                                      D3DRS_NORMALIZENORMALS, D3DRS_DIFFUSEMATERIALSOURCE,
                                      D3DRS_SPECULARMATERIALSOURCE, D3DRS_AMBIENTMATERIALSOURCE,
                                      D3DRS_EMISSIVEMATERIALSOURCE, D3DRS_VERTEXBLEND, D3DRS_CLIPPING,
                                      D3DRS_CLIPPLANEENABLE, D3DRS_POINTSIZE, D3DRS_MULTISAMPLEANTIALIAS,
                                      D3DRS_INDEXEDVERTEXBLENDENABLE};
        if (type == D3DSBT_PIXELSTATE) {
            for (DWORD s : pixelStates)
                mask.renderStates.set(s);
            mask.stageStates.set();
            mask.samplerStates.set();
            mask.pixelShader = true;
            mask.pixelFloats.set();
            mask.pixelInts.set();
            mask.pixelBools.set();
        } else {
            for (DWORD s : vertexStates)
                mask.renderStates.set(s);
            for (DWORD stage = 0; stage < kStageCount; ++stage) {
                mask.stageStates.set(stage * D3DTSS_COUNT + D3DTSS_TEXCOORDINDEX);
                mask.stageStates.set(stage * D3DTSS_COUNT + D3DTSS_TEXTURETRANSFORMFLAGS);
            }
            mask.declaration = mask.vertexShader = true;
            mask.vertexFloats.set();
            mask.vertexInts.set();
            mask.vertexBools.set();
            for (const auto& entry : state.lights) {
                mask.lights[entry.first] = true;
                mask.lightEnables[entry.first] = true;
            }
        }
    }
    m_device->CaptureState(m_values, m_mask, this);
}

void StateBlock::RecordRenderState(DWORD state, DWORD value)
{
    m_heldStale = true;
    m_values.renderStates[state] = value;
    m_mask.renderStates.set(state);
}

void StateBlock::RecordStageState(DWORD stage, DWORD type, DWORD value)
{
    m_heldStale = true;
    m_values.stageStates[stage][type] = value;
    m_mask.stageStates.set(stage * D3DTSS_COUNT + type);
}

void StateBlock::RecordSamplerState(DWORD sampler, DWORD type, DWORD value)
{
    m_heldStale = true;
    m_values.samplerStates[sampler][type] = value;
    m_mask.samplerStates.set(sampler * D3DSAMP_COUNT + type);
}

void StateBlock::RecordTexture(DWORD stage, IDirect3DBaseTexture9* texture)
{
    m_heldStale = true;
    TextureObject* object = AsTextureObject(texture);
    m_textures[stage].Set(object ? object->Binder() : nullptr);
    m_values.textures[stage] = texture;
    m_mask.textures.set(stage);
}

void StateBlock::RecordStreamSource(UINT stream, VertexBuffer* buffer, UINT offset, UINT stride)
{
    m_heldStale = true;
    m_streams[stream].Set(buffer);
    m_values.streams[stream] = StreamSource{buffer, offset, stride};
    m_mask.streams.set(stream);
}

void StateBlock::RecordIndices(IndexBuffer* buffer)
{
    m_heldStale = true;
    m_indices.Set(buffer);
    m_values.indices = buffer;
    m_mask.indices = true;
}

void StateBlock::RecordDeclaration(VertexDeclaration* declaration, DWORD fvf)
{
    m_heldStale = true;
    m_declaration.Set(declaration);
    m_values.declaration = declaration;
    m_values.fvf = fvf;
    m_mask.declaration = true;
}

void StateBlock::RecordVertexShader(VertexShader* shader)
{
    m_heldStale = true;
    m_vertexShader.Set(shader);
    m_values.vertexShader = shader;
    m_mask.vertexShader = true;
}

void StateBlock::RecordPixelShader(PixelShader* shader)
{
    m_heldStale = true;
    m_pixelShader.Set(shader);
    m_values.pixelShader = shader;
    m_mask.pixelShader = true;
}

namespace {

// Registers start .. start + count - 1 take the data and are marked.
template <class Register, size_t N, class Mask>
void RecordRegisters(Register (&registers)[N], Mask& mask, UINT start, const void* data, UINT count)
{
    std::memcpy(&registers[start], data, size_t(count) * sizeof(Register));
    for (UINT r = start; r < start + count; ++r)
        mask.set(r);
}

} // namespace

void StateBlock::RecordVertexFloats(UINT start, const float* data, UINT count)
{
    m_heldStale = true;
    RecordRegisters(m_values.vertexFloats, m_mask.vertexFloats, start, data, count);
}

void StateBlock::RecordVertexInts(UINT start, const int* data, UINT count)
{
    m_heldStale = true;
    RecordRegisters(m_values.vertexInts, m_mask.vertexInts, start, data, count);
}

void StateBlock::RecordVertexBools(UINT start, const BOOL* data, UINT count)
{
    m_heldStale = true;
    RecordRegisters(m_values.vertexBools, m_mask.vertexBools, start, data, count);
}

void StateBlock::RecordPixelFloats(UINT start, const float* data, UINT count)
{
    m_heldStale = true;
    RecordRegisters(m_values.pixelFloats, m_mask.pixelFloats, start, data, count);
}

void StateBlock::RecordPixelInts(UINT start, const int* data, UINT count)
{
    m_heldStale = true;
    RecordRegisters(m_values.pixelInts, m_mask.pixelInts, start, data, count);
}

void StateBlock::RecordPixelBools(UINT start, const BOOL* data, UINT count)
{
    m_heldStale = true;
    RecordRegisters(m_values.pixelBools, m_mask.pixelBools, start, data, count);
}

void StateBlock::RecordTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix)
{
    m_heldStale = true;
    if (state == D3DTS_WORLD) {
        m_values.world = matrix;
        m_mask.world = true;
    } else if (state == D3DTS_VIEW) {
        m_values.view = matrix;
        m_mask.view = true;
    } else if (state == D3DTS_PROJECTION) {
        m_values.projection = matrix;
        m_mask.projection = true;
    } else if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) {
        m_values.textureMatrices[state - D3DTS_TEXTURE0] = matrix;
        m_mask.textureMatrices.set(state - D3DTS_TEXTURE0);
    }
}

void StateBlock::RecordLight(DWORD index, const D3DLIGHT9& light)
{
    m_heldStale = true;
    m_values.lights[index].light = light;
    m_mask.lights[index] = true;
}

// Enabling a light the block has no values for records the device's
// default light for it, as enabling would make on the device.
void StateBlock::RecordLightEnable(DWORD index, bool enable)
{
    m_heldStale = true;
    auto found = m_values.lights.find(index);
    if (found == m_values.lights.end()) {
        LightSlot slot;
        std::memset(&slot.light, 0, sizeof(slot.light));
        slot.light.Type = D3DLIGHT_DIRECTIONAL;
        slot.light.Diffuse = D3DCOLORVALUE{1, 1, 1, 0};
        slot.light.Direction = D3DVECTOR{0, 0, 1};
        found = m_values.lights.emplace(index, slot).first;
    }
    found->second.enabled = enable;
    m_mask.lightEnables[index] = true;
}

void StateBlock::RecordMaterial(const D3DMATERIAL9& material)
{
    m_heldStale = true;
    m_values.material = material;
    m_mask.material = true;
}

void StateBlock::RecordViewport(const D3DVIEWPORT9& viewport)
{
    m_heldStale = true;
    m_values.viewport = viewport;
    m_mask.viewport = true;
}

void StateBlock::RecordScissor(const RECT& rect)
{
    m_heldStale = true;
    m_values.scissor = rect;
    m_mask.scissor = true;
}

void StateBlock::RecordClipPlane(DWORD index, const float* plane)
{
    m_heldStale = true;
    std::memcpy(m_values.clipPlanes[index], plane, 16);
    m_mask.clipPlanes.set(index);
}

} // namespace gfx
