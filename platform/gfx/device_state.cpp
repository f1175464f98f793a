// The device's settable state: defaults, the Set* and Get* calls, and what
// each change leaves for the next draw to bring GL up to date with. While a
// state block records, the Set* calls go into the block instead. The Set*
// and Get* calls touch no GL: they are state-only device calls.
#include <cmath>
#include <cstring>

#include "platform/gfx/device.h"
#include "platform/gfx/report.h"
#include "platform/gfx/resources.h"
#include "platform/gfx/shader.h"
#include "platform/gfx/state_block.h"

namespace gfx {

// Shader registers set to the values they hold change nothing: the
// registers are stored and those whose values changed marked dirty
// (whether any did is the answer); an integer or boolean block is dirty
// only when its values changed.
template <size_t N>
static bool StoreFloatRegisters(float (*registers)[4], UINT start, const float* data, UINT count,
                                std::bitset<N>* dirty)
{
    // Stays false when the incoming values match what is stored. The shader constant setters use
    // this answer to decide whether to call HeldKindChanged, so a repeated set leaves an applied
    // state block's mark standing.
    bool changed = false;
    // A register is four floats (16 bytes) and data is packed from its own beginning, not indexed
    // by register number: with start 10 and count 3, register 12 is filled from data[8] to
    // data[11]. The comparison is of bits, so 0.0 and -0.0 count as different while a NaN with the
    // same bits counts as equal. A count of 0 touches nothing and answers false.
    for (UINT r = 0; r < count; ++r)
        if (std::memcmp(registers[start + r], data + r * 4, 16) != 0) {
            std::memcpy(registers[start + r], data + r * 4, 16);
            // Bits are only added here, so the changes of several calls gather in the set and a
            // later call that changes nothing cannot hide an earlier one.
            dirty->set(start + r);
            changed = true;
        }
    return changed;
}

// The coarse counterpart of StoreFloatRegisters: one flag stands for the whole block, so a single
// changed value marks the block and not a register. The flag is raised here and never lowered.
static void StoreRegisterValues(void* registers, const void* data, size_t bytes, bool* dirty)
{
    // With zero bytes memcmp answers equal, so a call with count 0 leaves both the registers and
    // the flag alone.
    if (std::memcmp(registers, data, bytes) == 0)
        return;
    std::memcpy(registers, data, bytes);
    *dirty = true;
}

namespace {

// Render states are DWORDs, and the ones that mean a float carry its bit pattern, not its rounded
// value: 1.0f is kept as 0x3F800000. Storing a plain 1 would be read back as a number close to
// zero.
DWORD FloatBits(float value)
{
    DWORD bits;
    // The bits are copied because reading a float through a DWORD pointer would break C++ aliasing
    // rules.
    std::memcpy(&bits, &value, 4);
    return bits;
}

// The values fill the matrix row by row, which puts the ones on the diagonal. It serves as the
// default of the transforms and as GetTransform's answer for a transform that is not kept.
const D3DMATRIX kIdentity = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};

// What GL state a render state feeds.
struct RenderStateDirt {
    // Indexed by the render state's number. The entry is a set of kDirty bits that
    // SetRenderStateNow ORs into m_dirty when the state's value changes.
    uint32_t table[D3DRS_COUNT];
    RenderStateDirt()
    {
        // A state not named below keeps 0: its value is stored and can be read back, but changing
        // it marks nothing for the draw. D3DRS_SHADEMODE and D3DRS_LASTPIXEL are two of these. A
        // state that comes to be drawn needs its entry here, or its changes would go unnoticed.
        for (uint32_t& bits : table)
            bits = 0;
        for (DWORD state : {D3DRS_ZENABLE, D3DRS_ZWRITEENABLE, D3DRS_ZFUNC})
            table[state] = kDirtyDepth;
        for (DWORD state : {D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_BLENDOP,
                            D3DRS_SEPARATEALPHABLENDENABLE, D3DRS_SRCBLENDALPHA, D3DRS_DESTBLENDALPHA,
                            D3DRS_BLENDOPALPHA, D3DRS_BLENDFACTOR})
            table[state] = kDirtyBlend;
        table[D3DRS_CULLMODE] = kDirtyCull;
        table[D3DRS_COLORWRITEENABLE] = kDirtyColorMask;
        table[D3DRS_FILLMODE] = kDirtyFill;
        // The loop relies on Direct3D 9 numbering the stencil states without gaps, from 52
        // (enable) to 59 (write mask). The texture factor follows at 60 and has an entry of its
        // own.
        for (DWORD state = D3DRS_STENCILENABLE; state <= D3DRS_STENCILWRITEMASK; ++state)
            table[state] = kDirtyStencil;
        // The states for counter-clockwise faces are a second run without gaps, 185 to 189. They
        // share the bit of the first run, so a change to either side brings the whole stencil
        // state up to date.
        for (DWORD state = D3DRS_TWOSIDEDSTENCILMODE; state <= D3DRS_CCW_STENCILFUNC; ++state)
            table[state] = kDirtyStencil;
        table[D3DRS_SCISSORTESTENABLE] = kDirtyScissor;
        // Both parts of the bias share a bit, so changing one has the pair looked at again.
        table[D3DRS_DEPTHBIAS] = table[D3DRS_SLOPESCALEDEPTHBIAS] = kDirtyDepthBias;
        table[D3DRS_MULTISAMPLEANTIALIAS] = kDirtyMultisample;
        // What the fixed-function programs are generated from.
        for (DWORD state : {D3DRS_LIGHTING, D3DRS_SPECULARENABLE, D3DRS_COLORVERTEX, D3DRS_LOCALVIEWER,
                            D3DRS_NORMALIZENORMALS, D3DRS_DIFFUSEMATERIALSOURCE, D3DRS_SPECULARMATERIALSOURCE,
                            D3DRS_AMBIENTMATERIALSOURCE, D3DRS_EMISSIVEMATERIALSOURCE, D3DRS_FOGENABLE,
                            D3DRS_FOGTABLEMODE, D3DRS_FOGVERTEXMODE, D3DRS_CLIPPLANEENABLE})
            table[state] = kDirtyProgram;
        // This has to follow the loop above, which assigns and does not OR: placed before it, the
        // clip plane bit would be overwritten. The state ends up with both bits, because the
        // enabled planes shape the program and the planes' own data as well.
        table[D3DRS_CLIPPLANEENABLE] |= kDirtyClipPlanes;
        table[D3DRS_AMBIENT] = kDirtyLighting;
        // These are numbers handed to an existing program, so they do not ask for another one. The
        // fog switch and modes above do.
        for (DWORD state : {D3DRS_FOGCOLOR, D3DRS_FOGSTART, D3DRS_FOGEND, D3DRS_FOGDENSITY})
            table[state] = kDirtyLighting;
        // The test's reference and function are uniforms; whether there is
        // a test at all chooses the pixel program.
        table[D3DRS_ALPHAREF] = kDirtyFrameBlock;
        for (DWORD state : {D3DRS_ALPHATESTENABLE, D3DRS_ALPHAFUNC})
            table[state] = kDirtyFrameBlock | kDirtyProgram;
        // Shares its bit with the per-stage constants (see TextureStageAffectsProgram) and the
        // texture matrices.
        table[D3DRS_TEXTUREFACTOR] = kDirtyTextureBlock;
        table[D3DRS_POINTSIZE] = kDirtyPointSize;
    }
};
// Filled by its constructor during static initialisation and read-only from then on. Until that
// has run the table is zeroes and a state change would mark nothing, so devices should not be used
// from other files' static initialisers.
const RenderStateDirt g_renderStateDirt;

// States kept (and given back) but not drawn by the GL programs: drawing
// goes on as at their defaults, which a program should know of.
struct UndrawnState {
    D3DRENDERSTATETYPE state;
    // Has to agree with what DeviceState::SetDefaults stores, since a value equal to it is not
    // reported. Fog and clip planes get their 0 there from the memset, the other two by name.
    DWORD defaultValue;
    const char* what;
};
// An entry's position is also its bit in m_undrawnReported: the last pixel entry is at index 3 and
// uses 1 << 3 = 8. The shift is of a 32-bit value, so the list can hold at most 32 entries.
constexpr UndrawnState kUndrawnStates[] = {
    {D3DRS_FOGENABLE, FALSE, "fog"},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD, "shading other than Gouraud"},
    {D3DRS_CLIPPLANEENABLE, 0, "user clip planes"},
    {D3DRS_LASTPIXEL, TRUE, "leaving out the last pixel of lines"},
};

// Tells the stage states that shape the generated program from the two that are numbers passed to
// it. A type not named here counts as shaping the program, which costs more work at the draw but
// cannot leave an outdated program in use.
bool TextureStageAffectsProgram(DWORD type) { return type != D3DTSS_CONSTANT && type != D3DTSS_BUMPENVLSCALE; }

} // namespace

// Writes the values and nothing else: no dirty bits are set and the device's bindings are not
// touched, as both belong to Device and are out of reach here. A caller that resets a device in
// use has to take care of those itself.
void DeviceState::SetDefaults(UINT targetWidth, UINT targetHeight)
{
    // States not set below start at 0, which is FALSE for the switches. Alpha blending, the
    // stencil test, the scissor test, the alpha test and fog therefore start off.
    std::memset(renderStates, 0, sizeof(renderStates));
    DWORD* rs = renderStates;
    // In Direct3D 9 depth testing starts on for a device made with an automatic depth buffer.
    // Nothing passed to this method tells whether there is one, so it starts from off.
    rs[D3DRS_ZENABLE] = D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = TRUE;
    rs[D3DRS_LASTPIXEL] = TRUE;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_FOGEND] = FloatBits(1.0f);
    rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    // With every bit set the masks let the whole stencil value through, so they have no effect
    // until they are narrowed.
    rs[D3DRS_STENCILMASK] = rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs[D3DRS_CLIPPING] = TRUE;
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_COLORVERTEX] = TRUE;
    rs[D3DRS_LOCALVIEWER] = TRUE;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRS_POINTSIZE] = FloatBits(1.0f);
    rs[D3DRS_POINTSIZE_MIN] = FloatBits(1.0f);
    rs[D3DRS_POINTSCALE_A] = FloatBits(1.0f);
    rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
    rs[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
    // One bit for each channel, red 1, green 2, blue 4 and alpha 8, so 0xF writes all four. Each
    // of the four render targets has its own mask.
    rs[D3DRS_COLORWRITEENABLE] = rs[D3DRS_COLORWRITEENABLE1] = rs[D3DRS_COLORWRITEENABLE2] =
        rs[D3DRS_COLORWRITEENABLE3] = 0xF;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    rs[D3DRS_POSITIONDEGREE] = 3;
    rs[D3DRS_NORMALDEGREE] = 1;
    rs[D3DRS_MINTESSELLATIONLEVEL] = rs[D3DRS_MAXTESSELLATIONLEVEL] = FloatBits(1.0f);
    rs[D3DRS_ADAPTIVETESS_Z] = FloatBits(1.0f);
    rs[D3DRS_CCW_STENCILFAIL] = rs[D3DRS_CCW_STENCILZFAIL] = rs[D3DRS_CCW_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_BLENDFACTOR] = 0xFFFFFFFFu;
    rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;

    std::memset(stageStates, 0, sizeof(stageStates));
    // Stage 0 multiplies the texture with the current colour, which at the first stage is the
    // vertex's diffuse colour, and takes alpha from the texture alone. The first stage whose
    // colour operation is DISABLE ends the chain, so the later stages do nothing until they are
    // set up.
    for (DWORD stage = 0; stage < kStageCount; ++stage) {
        DWORD* ts = stageStates[stage];
        ts[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Each stage reads the coordinate set of its own number: stage 2 samples with set 2 until
        // told otherwise.
        ts[D3DTSS_TEXCOORDINDEX] = stage;
        ts[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
        ts[D3DTSS_COLORARG0] = ts[D3DTSS_ALPHAARG0] = ts[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }
    std::memset(samplerStates, 0, sizeof(samplerStates));
    // Samplers are counted apart from the blending stages, as kSamplerCount and kStageCount bound
    // different arrays.
    for (DWORD sampler = 0; sampler < kSamplerCount; ++sampler) {
        DWORD* ss = samplerStates[sampler];
        ss[D3DSAMP_ADDRESSU] = ss[D3DSAMP_ADDRESSV] = ss[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        ss[D3DSAMP_MAGFILTER] = ss[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        ss[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        // A limit of 1 means no anisotropy. The sampler states not named here stay 0 from the
        // memset.
        ss[D3DSAMP_MAXANISOTROPY] = 1;
    }
    // The pointers here and below are cleared without a Release. This struct holds them plainly,
    // and the device's binding objects are a separate record.
    std::memset(textures, 0, sizeof(textures));
    for (StreamSource& stream : streams)
        stream = StreamSource();
    indices = nullptr;
    declaration = nullptr;
    // 0 means that no FVF is in force, which is also what is stored with a declaration that is not
    // tied to one.
    fvf = 0;
    vertexShader = nullptr;
    pixelShader = nullptr;
    std::memset(vertexFloats, 0, sizeof(vertexFloats));
    std::memset(vertexInts, 0, sizeof(vertexInts));
    std::memset(vertexBools, 0, sizeof(vertexBools));
    std::memset(pixelFloats, 0, sizeof(pixelFloats));
    std::memset(pixelInts, 0, sizeof(pixelInts));
    std::memset(pixelBools, 0, sizeof(pixelBools));
    world = view = projection = kIdentity;
    for (D3DMATRIX& matrix : textureMatrices)
        matrix = kIdentity;
    // With the map empty GetLight and GetLightEnable fail for each index, until SetLight or
    // LightEnable makes a slot.
    lights.clear();
    std::memset(&material, 0, sizeof(material));
    // Covers the whole target with the full depth range: a 1280 by 720 target gives 0, 0, 1280,
    // 720 and depths 0 to 1.
    viewport = D3DVIEWPORT9{0, 0, targetWidth, targetHeight, 0.0f, 1.0f};
    // The casts are needed because a braced initialiser refuses an unsigned value that might not
    // fit a LONG. The rectangle cuts nothing off yet, as the scissor test starts disabled.
    scissor = RECT{0, 0, LONG(targetWidth), LONG(targetHeight)};
    std::memset(clipPlanes, 0, sizeof(clipPlanes));
}

// Render, stage and sampler states.

void Device::SetRenderStateNow(D3DRENDERSTATETYPE state, DWORD value)
{
    // The state is not range-checked here. SetRenderState does that, and values from a state block
    // passed the check when they were recorded or captured.
    DWORD& current = m_state.renderStates[state];
    // Leaving early skips the dirty bits and also HeldKindChanged, so setting a state to the value
    // it already has does not cost an applied block its mark.
    if (current == value)
        return;
    current = value;
    // ORed in, so changes gather until they are dealt with. A state set to a new value and back
    // again before the draw still stays marked.
    m_dirty |= g_renderStateDirt.table[state];
    // Needed even for a state whose dirty bits are 0: the stored value no longer matches what an
    // applied block left, whether or not GL cares.
    HeldKindChanged(HeldState::kRender);
    ReportUndrawnState(state, value);
}

// Warns once for each undrawn state, the first time it is given a value other than its default.
// The bits in m_undrawnReported keep a program that switches such a state for each draw from
// filling the log.
void Device::ReportUndrawnState(D3DRENDERSTATETYPE state, DWORD value)
{
    for (uint32_t i = 0; i < sizeof(kUndrawnStates) / sizeof(kUndrawnStates[0]); ++i) {
        const UndrawnState& undrawn = kUndrawnStates[i];
        // A default value passes without using up the warning: D3DRS_LASTPIXEL set to TRUE stays
        // silent, and a later FALSE is still reported.
        if (undrawn.state != state || value == undrawn.defaultValue || (m_undrawnReported & (1u << i)))
            continue;
        m_undrawnReported |= 1u << i;
        Report(ReportLevel::Warning, "gfx::SetRenderState -> %s (state %u = %u) is kept but not drawn\n",
               undrawn.what, unsigned(state), unsigned(value));
    }
}

// The pattern of the setters below: check the arguments, open the DeviceCall, then either hand the
// value to the recording block or apply it through the matching Now method. The checks come before
// the branch, so a block receives nothing that the device itself would refuse.
HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    // The cast to an unsigned type makes this one comparison refuse negative values too. Numbers
    // below the limit that name no real state are accepted and merely stored.
    if (DWORD(state) >= D3DRS_COUNT)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "SetRenderState", CallNeeds::StateOnly);
    // While a block records, the device's own value stays as it was and nothing is marked dirty.
    if (m_recording)
        m_recording->RecordRenderState(state, value);
    else
        SetRenderStateNow(state, value);
    return D3D_OK;
}

// Reads the device's state even during a recording, so a value just set into the block is not what
// comes back.
HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    if (DWORD(state) >= D3DRS_COUNT || !value)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "GetRenderState", CallNeeds::StateOnly);
    *value = m_state.renderStates[state];
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    if (stage >= kStageCount || DWORD(type) >= D3DTSS_COUNT)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "SetTextureStageState", CallNeeds::StateOnly);
    if (m_recording)
        m_recording->RecordStageState(stage, type, value);
    else
        SetTextureStageStateNow(stage, type, value);
    return D3D_OK;
}

// Expects a stage and type already checked. Unlike render states there is no table: the type alone
// decides between a new program and a refresh of the texture block's values.
void Device::SetTextureStageStateNow(DWORD stage, DWORD type, DWORD value)
{
    DWORD& current = m_state.stageStates[stage][type];
    if (current != value) {
        current = value;
        m_dirty |= TextureStageAffectsProgram(type) ? kDirtyProgram : kDirtyTextureBlock;
        // Called inside the test, so an unchanged value leaves the applied block's mark alone.
        HeldKindChanged(HeldState::kStage);
    }
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value)
{
    if (stage >= kStageCount || DWORD(type) >= D3DTSS_COUNT || !value)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "GetTextureStageState", CallNeeds::StateOnly);
    *value = m_state.stageStates[stage][type];
    return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    if (sampler >= kSamplerCount || DWORD(type) >= D3DSAMP_COUNT)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "SetSamplerState", CallNeeds::StateOnly);
    if (m_recording)
        m_recording->RecordSamplerState(sampler, type, value);
    else
        SetSamplerStateNow(sampler, type, value);
    return D3D_OK;
}

void Device::SetSamplerStateNow(DWORD sampler, DWORD type, DWORD value)
{
    DWORD& current = m_state.samplerStates[sampler][type];
    if (current != value) {
        current = value;
        // One bit for each sampler: a change to sampler 5 adds 1 << 5 = 32 and leaves the others
        // unmarked. This limits the mask to 32 samplers.
        m_dirtySamplers |= 1u << sampler;
        HeldKindChanged(HeldState::kSampler);
    }
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value)
{
    if (sampler >= kSamplerCount || DWORD(type) >= D3DSAMP_COUNT || !value)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "GetSamplerState", CallNeeds::StateOnly);
    *value = m_state.samplerStates[sampler][type];
    return D3D_OK;
}

// Textures.

void Device::SetTextureNow(DWORD stage, IDirect3DBaseTexture9* texture)
{
    if (m_state.textures[stage] == texture)
        return;
    TextureObject* object = AsTextureObject(texture);
    // Read before the binding is replaced below, while the old texture is still the one bound. An
    // empty stage counts as kind None.
    const TextureKind before = m_state.textures[stage] ? AsTextureObject(m_state.textures[stage])->Kind()
                                                       : TextureKind::None;
    m_textureBindings[stage].Set(object ? object->Binder() : nullptr);
    m_state.textures[stage] = texture;
    // Kept apart from m_dirtySamplers, so a new texture and a new filter setting on the same stage
    // can be told from each other.
    m_dirtyTextures |= 1u << stage;
    // The program depends on the kind of texture, not on which one it is. Swapping a texture for
    // another of the same kind marks just the stage, while binding to an empty stage or unbinding
    // changes the kind and marks the program as well.
    if ((object ? object->Kind() : TextureKind::None) != before)
        m_dirty |= kDirtyProgram;
    HeldKindChanged(HeldState::kTexture);
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture)
{
    // Bounded by kSamplerCount, not kStageCount: shaders can sample from more textures than there
    // are blending stages.
    if (stage >= kSamplerCount)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "SetTexture", CallNeeds::StateOnly);
    // The stage's texture set again changes nothing: it was checked when it
    // was set (the check's cast costs more than the rest of the call).
    if (!m_recording && texture == m_state.textures[stage])
        return D3D_OK;
    // Null is allowed and unbinds the stage. Anything else must be one of this implementation's
    // textures and made by this very device, and that is checked before recording too, since
    // ApplyHeld later binds the block's textures without looking.
    if (texture) {
        TextureObject* object = AsTextureObject(texture);
        if (!object || object->Owner() != this)
            return D3DERR_INVALIDCALL;
    }
    if (m_recording)
        m_recording->RecordTexture(stage, texture);
    else
        SetTextureNow(stage, texture);
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture)
{
    if (stage >= kSamplerCount || !texture)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "GetTexture", CallNeeds::StateOnly);
    *texture = m_state.textures[stage];
    // By the COM rule the caller receives a reference of its own and has to release it. An empty
    // stage gives null and still succeeds.
    if (*texture)
        (*texture)->AddRef();
    return D3D_OK;
}

// Geometry sources.

void Device::SetStreamSourceNow(UINT stream, VertexBuffer* buffer, UINT offset, UINT stride)
{
    StreamSource& source = m_state.streams[stream];
    // Buffer, offset and stride must all match. A program that steps through one large buffer by
    // changing the offset alone still needs its vertex input set again.
    if (source.buffer == buffer && source.offset == offset && source.stride == stride)
        return;
    // The binding and the plain pointer in m_state have to change together, because the early
    // return above trusts the pointer to tell what is bound.
    m_streamBindings[stream].Set(buffer);
    source = StreamSource{buffer, offset, stride};
    m_dirty |= kDirtyVertexInput;
    HeldKindChanged(HeldState::kStream);
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride)
{
    if (stream >= kStreamCount)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "SetStreamSource", CallNeeds::StateOnly);
    // What is bound already passed the checks below: a draw that sets its
    // buffers again costs no look at the object.
    const StreamSource& bound = m_state.streams[stream];
    // Not taken during a recording: the block must note the state even when its value equals what
    // the device holds. A null buffer also goes the long way, where SetStreamSourceNow makes its
    // own comparison. The cast brings both sides to the interface type, as the two pointers to one
    // object need not have the same address.
    if (!m_recording && buffer && buffer == static_cast<IDirect3DVertexBuffer9*>(bound.buffer) &&
        offset == bound.offset && stride == bound.stride)
        return D3D_OK;
    // The cast gives null for an object of some other implementation, which the next test tells
    // from a buffer passed as null to unbind the stream.
    VertexBuffer* vertices = buffer ? dynamic_cast<VertexBuffer*>(buffer) : nullptr;
    if (buffer && (!vertices || vertices->OwnerDevice() != this))
        return D3DERR_INVALIDCALL;
    if (m_recording)
        m_recording->RecordStreamSource(stream, vertices, offset, stride);
    else
        SetStreamSourceNow(stream, vertices, offset, stride);
    return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride)
{
    if (stream >= kStreamCount || !buffer || !offset || !stride)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "GetStreamSource", CallNeeds::StateOnly);
    const StreamSource& source = m_state.streams[stream];
    *buffer = source.buffer;
    // The reference added here belongs to the caller. Offset and stride are given back even when
    // no buffer is bound.
    if (*buffer)
        (*buffer)->AddRef();
    *offset = source.offset;
    *stride = source.stride;
    return D3D_OK;
}

void Device::SetIndicesNow(IndexBuffer* buffer)
{
    // An index buffer has no offset or stride, so the pointer alone decides whether anything
    // changed.
    if (m_state.indices == buffer)
        return;
    m_indexBinding.Set(buffer);
    m_state.indices = buffer;
    m_dirty |= kDirtyIndices;
    HeldKindChanged(HeldState::kIndices);
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* buffer)
{
    DeviceCall call(this, "SetIndices", CallNeeds::StateOnly);
    // The same shortcut as in SetStreamSource, and likewise closed while a block records.
    if (!m_recording && buffer && buffer == static_cast<IDirect3DIndexBuffer9*>(m_state.indices))
        return D3D_OK;
    IndexBuffer* indices = buffer ? dynamic_cast<IndexBuffer*>(buffer) : nullptr;
    if (buffer && (!indices || indices->OwnerDevice() != this))
        return D3DERR_INVALIDCALL;
    if (m_recording)
        m_recording->RecordIndices(indices);
    else
        SetIndicesNow(indices);
    return D3D_OK;
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer9** buffer)
{
    if (!buffer)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "GetIndices", CallNeeds::StateOnly);
    *buffer = m_state.indices;
    if (*buffer)
        (*buffer)->AddRef();
    return D3D_OK;
}

HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** declaration)
{
    // Opened without CallNeeds::StateOnly, unlike the Set and Get calls around it: this creates an
    // object.
    DeviceCall call(this, "CreateVertexDeclaration");
    if (!elements || !declaration)
        return D3DERR_INVALIDCALL;
    // A count of creations still to be refused. With 2 in it the next two calls fail with
    // E_OUTOFMEMORY and a null result, and the third goes through. Calls with null arguments fail
    // earlier and use none of it up.
    if (m_refusedDeclarations > 0) {
        --m_refusedDeclarations;
        *declaration = nullptr;
        return E_OUTOFMEMORY;
    }
    *declaration = VertexDeclaration::Create(this, elements, 0);
    // Create answers null for elements it does not accept, and this turns that into the error. The
    // output has been overwritten with null by then.
    return *declaration ? D3D_OK : D3DERR_INVALIDCALL;
}

void Device::SetDeclarationNow(VertexDeclaration* declaration, DWORD fvf)
{
    // The FVF is compared as well because it is state of its own, which GetFVF reports: the same
    // declaration with another FVF is still a change.
    if (m_state.declaration == declaration && m_state.fvf == fvf)
        return;
    m_declarationBinding.Set(declaration);
    m_state.declaration = declaration;
    m_state.fvf = fvf;
    // The declaration decides how the vertex streams are read and also which inputs the program
    // has, so both are marked.
    m_dirty |= kDirtyVertexInput | kDirtyProgram;
    HeldKindChanged(HeldState::kDeclaration);
}

HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration)
{
    DeviceCall call(this, "SetVertexDeclaration", CallNeeds::StateOnly);
    // The FVF must match too before the call can be skipped, or GetFVF could go on answering with
    // a value this call would have replaced.
    if (!m_recording && declaration && declaration == static_cast<IDirect3DVertexDeclaration9*>(m_state.declaration) &&
        m_state.fvf == m_state.declaration->FVF())
        return D3D_OK;
    VertexDeclaration* gfxDeclaration = declaration ? dynamic_cast<VertexDeclaration*>(declaration) : nullptr;
    if (declaration && (!gfxDeclaration || gfxDeclaration->OwnerDevice() != this))
        return D3DERR_INVALIDCALL;
    // The FVF is taken from the declaration, so setting one that stands for an FVF makes GetFVF
    // answer with it. Null clears both.
    const DWORD fvf = gfxDeclaration ? gfxDeclaration->FVF() : 0;
    if (m_recording)
        m_recording->RecordDeclaration(gfxDeclaration, fvf);
    else
        SetDeclarationNow(gfxDeclaration, fvf);
    return D3D_OK;
}

HRESULT Device::GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration)
{
    if (!declaration)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "GetVertexDeclaration", CallNeeds::StateOnly);
    *declaration = m_state.declaration;
    // After SetFVF this hands out the declaration that DeclarationForFVF made for it, so a program
    // may receive one it did not create.
    if (*declaration)
        (*declaration)->AddRef();
    return D3D_OK;
}

// The declarations that FVFs stand for are made once per FVF and kept by
// the device.
VertexDeclaration* Device::DeclarationForFVF(DWORD fvf)
{
    // The pointer stays the same for an FVF, which lets SetDeclarationNow see a repeated SetFVF as
    // no change by comparing pointers.
    auto found = m_fvfDeclarations.find(fvf);
    if (found != m_fvfDeclarations.end())
        return found->second;
    const std::vector<D3DVERTEXELEMENT9> elements = VertexDeclaration::ElementsOfFVF(fvf);
    // No elements means that the FVF cannot be expressed as a declaration. SetFVF then fails and
    // leaves the current one in place.
    if (elements.empty())
        return nullptr;
    VertexDeclaration* declaration = VertexDeclaration::Create(this, elements.data(), fvf);
    // Only a declaration that was really made is kept, so after a failure the next call for that
    // FVF tries again.
    if (declaration)
        m_fvfDeclarations[fvf] = declaration;
    return declaration;
}

HRESULT Device::SetFVF(DWORD fvf)
{
    DeviceCall call(this, "SetFVF", CallNeeds::StateOnly);
    VertexDeclaration* declaration = nullptr;
    // An FVF of 0 looks up nothing and clears the declaration, without an error.
    if (fvf) {
        declaration = DeclarationForFVF(fvf);
        if (!declaration)
            return D3DERR_INVALIDCALL;
    }
    if (m_recording)
        m_recording->RecordDeclaration(declaration, fvf);
    else
        SetDeclarationNow(declaration, fvf);
    return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* fvf)
{
    if (!fvf)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "GetFVF", CallNeeds::StateOnly);
    *fvf = m_state.fvf;
    return D3D_OK;
}

// Shaders and their constants.

HRESULT Device::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader)
{
    DeviceCall call(this, "CreateVertexShader");
    if (!function || !shader)
        return D3DERR_INVALIDCALL;
    *shader = VertexShader::Create(this, function);
    // The error rests on the null that Create stored through the pointer, so the caller's variable
    // is overwritten on failure too.
    return *shader ? D3D_OK : D3DERR_INVALIDCALL;
}

void Device::SetVertexShaderNow(VertexShader* shader)
{
    // Shaders are compared by pointer: a second shader made from the same code counts as a change.
    if (m_state.vertexShader == shader)
        return;
    m_vertexShaderBinding.Set(shader);
    m_state.vertexShader = shader;
    // Null is a change like another: it returns vertex processing to the fixed-function program.
    m_dirty |= kDirtyProgram;
    HeldKindChanged(HeldState::kVertexShader);
}

HRESULT Device::SetVertexShader(IDirect3DVertexShader9* shader)
{
    DeviceCall call(this, "SetVertexShader", CallNeeds::StateOnly);
    VertexShader* gfxShader = shader ? dynamic_cast<VertexShader*>(shader) : nullptr;
    // Null passes and unbinds. An object that is no VertexShader of this implementation, or
    // belongs to another device, is refused before it can reach the state or a block.
    if (shader && (!gfxShader || gfxShader->OwnerDevice() != this))
        return D3DERR_INVALIDCALL;
    if (m_recording)
        m_recording->RecordVertexShader(gfxShader);
    else
        SetVertexShaderNow(gfxShader);
    return D3D_OK;
}

HRESULT Device::GetVertexShader(IDirect3DVertexShader9** shader)
{
    if (!shader)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "GetVertexShader", CallNeeds::StateOnly);
    *shader = m_state.vertexShader;
    if (*shader)
        (*shader)->AddRef();
    return D3D_OK;
}

HRESULT Device::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader)
{
    DeviceCall call(this, "CreatePixelShader");
    if (!function || !shader)
        return D3DERR_INVALIDCALL;
    *shader = PixelShader::Create(this, function);
    return *shader ? D3D_OK : D3DERR_INVALIDCALL;
}

void Device::SetPixelShaderNow(PixelShader* shader)
{
    if (m_state.pixelShader == shader)
        return;
    m_pixelShaderBinding.Set(shader);
    m_state.pixelShader = shader;
    // The same bit as for the vertex shader, so changing both before a draw asks for one new
    // program, not two.
    m_dirty |= kDirtyProgram;
    HeldKindChanged(HeldState::kPixelShader);
}

HRESULT Device::SetPixelShader(IDirect3DPixelShader9* shader)
{
    DeviceCall call(this, "SetPixelShader", CallNeeds::StateOnly);
    PixelShader* gfxShader = shader ? dynamic_cast<PixelShader*>(shader) : nullptr;
    // The same test of type and owner as for vertex shaders. It is what lets ApplyHeld bind a
    // block's pixel shader unchecked.
    if (shader && (!gfxShader || gfxShader->OwnerDevice() != this))
        return D3DERR_INVALIDCALL;
    if (m_recording)
        m_recording->RecordPixelShader(gfxShader);
    else
        SetPixelShaderNow(gfxShader);
    return D3D_OK;
}

HRESULT Device::GetPixelShader(IDirect3DPixelShader9** shader)
{
    if (!shader)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "GetPixelShader", CallNeeds::StateOnly);
    *shader = m_state.pixelShader;
    if (*shader)
        (*shader)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetVertexShaderConstantF(UINT start, const float* data, UINT count)
{
    // Compares count with the room left after start because start + count could wrap: start 250
    // with count 0xFFFFFFFF adds up to 249 and would look valid. Testing start first keeps the
    // subtraction from going below zero. A start equal to the register count passes with count 0,
    // and nothing is copied.
    if (!data || start > UINT(kVertexFloatRegisters) || count > UINT(kVertexFloatRegisters) - start)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "SetVertexShaderConstantF", CallNeeds::StateOnly);
    if (m_recording) {
        m_recording->RecordVertexFloats(start, data, count);
        return D3D_OK;
    }
    // The registers that changed are marked one by one in m_dirtyVertexFloats, and the held mark
    // is dropped at most once for the whole call.
    if (StoreFloatRegisters(m_state.vertexFloats, start, data, count, &m_dirtyVertexFloats))
        HeldKindChanged(HeldState::kVertexFloats);
    return D3D_OK;
}

HRESULT Device::GetVertexShaderConstantF(UINT start, float* data, UINT count)
{
    if (!data || start > UINT(kVertexFloatRegisters) || count > UINT(kVertexFloatRegisters) - start)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "GetVertexShaderConstantF", CallNeeds::StateOnly);
    // Copies count registers of four floats each, so the caller's array needs room for count * 4
    // floats. Like the other getters it reads the device and not a block being recorded.
    std::memcpy(data, m_state.vertexFloats[start], size_t(count) * 16);
    return D3D_OK;
}

HRESULT Device::SetVertexShaderConstantI(UINT start, const int* data, UINT count)
{
    if (!data || start > UINT(kIntRegisters) || count > UINT(kIntRegisters) - start)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "SetVertexShaderConstantI", CallNeeds::StateOnly);
    if (m_recording) {
        m_recording->RecordVertexInts(start, data, count);
        return D3D_OK;
    }
    // No HeldKindChanged follows, unlike for the float registers: integers and booleans are not
    // among the held kinds, and state blocks set them through ApplyState.
    StoreRegisterValues(m_state.vertexInts[start], data, size_t(count) * 16, &m_vertexIntsDirty);
    return D3D_OK;
}

HRESULT Device::GetVertexShaderConstantI(UINT start, int* data, UINT count)
{
    if (!data || start > UINT(kIntRegisters) || count > UINT(kIntRegisters) - start)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "GetVertexShaderConstantI", CallNeeds::StateOnly);
    std::memcpy(data, m_state.vertexInts[start], size_t(count) * 16);
    return D3D_OK;
}

HRESULT Device::SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count)
{
    if (!data || start > UINT(kBoolRegisters) || count > UINT(kBoolRegisters) - start)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "SetVertexShaderConstantB", CallNeeds::StateOnly);
    if (m_recording) {
        m_recording->RecordVertexBools(start, data, count);
        return D3D_OK;
    }
    // Booleans raise the same flag as the integers, so a change to either has both taken as dirty.
    // A boolean register is a single BOOL, not a group of four, hence the different size.
    StoreRegisterValues(&m_state.vertexBools[start], data, size_t(count) * sizeof(BOOL), &m_vertexIntsDirty);
    return D3D_OK;
}

HRESULT Device::GetVertexShaderConstantB(UINT start, BOOL* data, UINT count)
{
    if (!data || start > UINT(kBoolRegisters) || count > UINT(kBoolRegisters) - start)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "GetVertexShaderConstantB", CallNeeds::StateOnly);
    std::memcpy(data, &m_state.vertexBools[start], size_t(count) * sizeof(BOOL));
    return D3D_OK;
}

HRESULT Device::SetPixelShaderConstantF(UINT start, const float* data, UINT count)
{
    // The same check against wrapping as for vertex registers, but with the pixel shader's own
    // register count.
    if (!data || start > UINT(kPixelFloatRegisters) || count > UINT(kPixelFloatRegisters) - start)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "SetPixelShaderConstantF", CallNeeds::StateOnly);
    if (m_recording) {
        m_recording->RecordPixelFloats(start, data, count);
        return D3D_OK;
    }
    // Pixel registers have a dirty set and a held kind of their own, so changing them leaves the
    // vertex registers unmarked.
    if (StoreFloatRegisters(m_state.pixelFloats, start, data, count, &m_dirtyPixelFloats))
        HeldKindChanged(HeldState::kPixelFloats);
    return D3D_OK;
}

HRESULT Device::GetPixelShaderConstantF(UINT start, float* data, UINT count)
{
    if (!data || start > UINT(kPixelFloatRegisters) || count > UINT(kPixelFloatRegisters) - start)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "GetPixelShaderConstantF", CallNeeds::StateOnly);
    std::memcpy(data, m_state.pixelFloats[start], size_t(count) * 16);
    return D3D_OK;
}

HRESULT Device::SetPixelShaderConstantI(UINT start, const int* data, UINT count)
{
    if (!data || start > UINT(kIntRegisters) || count > UINT(kIntRegisters) - start)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "SetPixelShaderConstantI", CallNeeds::StateOnly);
    if (m_recording) {
        m_recording->RecordPixelInts(start, data, count);
        return D3D_OK;
    }
    // Four ints to a register, as for the vertex shader, with a separate flag for the pixel side.
    StoreRegisterValues(m_state.pixelInts[start], data, size_t(count) * 16, &m_pixelIntsDirty);
    return D3D_OK;
}

HRESULT Device::GetPixelShaderConstantI(UINT start, int* data, UINT count)
{
    if (!data || start > UINT(kIntRegisters) || count > UINT(kIntRegisters) - start)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "GetPixelShaderConstantI", CallNeeds::StateOnly);
    std::memcpy(data, m_state.pixelInts[start], size_t(count) * 16);
    return D3D_OK;
}

HRESULT Device::SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count)
{
    if (!data || start > UINT(kBoolRegisters) || count > UINT(kBoolRegisters) - start)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "SetPixelShaderConstantB", CallNeeds::StateOnly);
    if (m_recording) {
        m_recording->RecordPixelBools(start, data, count);
        return D3D_OK;
    }
    // Shares m_pixelIntsDirty with the integer registers. The values are compared as bytes, so a
    // register going from 1 to 2 counts as changed although both mean true.
    StoreRegisterValues(&m_state.pixelBools[start], data, size_t(count) * sizeof(BOOL), &m_pixelIntsDirty);
    return D3D_OK;
}

HRESULT Device::GetPixelShaderConstantB(UINT start, BOOL* data, UINT count)
{
    if (!data || start > UINT(kBoolRegisters) || count > UINT(kBoolRegisters) - start)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "GetPixelShaderConstantB", CallNeeds::StateOnly);
    std::memcpy(data, &m_state.pixelBools[start], size_t(count) * sizeof(BOOL));
    return D3D_OK;
}

// Fixed-function transforms, lights and material.

// A matrix set to the value it holds changes nothing the draws read (the
// comparison is with the state itself, which Reset and state blocks keep
// true).
static bool SameMatrix(const D3DMATRIX& a, const D3DMATRIX& b) { return std::memcmp(&a, &b, sizeof(D3DMATRIX)) == 0; }

// Expects a transform that KnownTransform accepts. Any other matches no branch and does nothing.
void Device::SetTransformNow(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix)
{
    if (state == D3DTS_WORLD) {
        if (SameMatrix(m_state.world, matrix))
            return;
        m_state.world = matrix;
        m_dirty |= kDirtyTransforms;
    } else if (state == D3DTS_VIEW) {
        if (SameMatrix(m_state.view, matrix))
            return;
        m_state.view = matrix;
        // Lights and clip planes are given in world space, so moving the view changes what they
        // come to for the draw even though their own values stand. The world and projection
        // matrices do not have this effect.
        m_dirty |= kDirtyTransforms | kDirtyLighting | kDirtyClipPlanes;
    } else if (state == D3DTS_PROJECTION) {
        if (SameMatrix(m_state.projection, matrix))
            return;
        m_state.projection = matrix;
        m_dirty |= kDirtyTransforms;
    } else if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) {
        // The subtraction turns the transform's number into a stage, so D3DTS_TEXTURE3 lands in
        // slot 3. Texture matrices are stored without a comparison, and each set marks the texture
        // block.
        m_state.textureMatrices[state - D3DTS_TEXTURE0] = matrix;
        m_dirty |= kDirtyTextureBlock;
    }
}

// Has to name the same transforms as the branches of SetTransformNow and GetTransform. One
// accepted here but missing there would be set without effect.
static bool KnownTransform(D3DTRANSFORMSTATETYPE state)
{
    return state == D3DTS_WORLD || state == D3DTS_VIEW || state == D3DTS_PROJECTION ||
           (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7);
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    if (!matrix)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "SetTransform", CallNeeds::StateOnly);
    // A transform that is not kept, such as the further world matrices for vertex blending, is
    // ignored and reported as success. It does not reach a recording block either.
    if (!KnownTransform(state))
        return D3D_OK;
    if (m_recording)
        m_recording->RecordTransform(state, *matrix);
    else
        SetTransformNow(state, *matrix);
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix)
{
    if (!matrix)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "GetTransform", CallNeeds::StateOnly);
    // A transform that is not kept reads as the identity, whatever was set before.
    // MultiplyTransform relies on an answer for each state.
    if (state == D3DTS_WORLD)
        *matrix = m_state.world;
    else if (state == D3DTS_VIEW)
        *matrix = m_state.view;
    else if (state == D3DTS_PROJECTION)
        *matrix = m_state.projection;
    else if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7)
        *matrix = m_state.textureMatrices[state - D3DTS_TEXTURE0];
    else
        *matrix = kIdentity;
    return D3D_OK;
}

// The state's matrix becomes matrix x state (the given one applies first).
HRESULT Device::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    if (!matrix)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "MultiplyTransform", CallNeeds::StateOnly);
    D3DMATRIX current;
    // The current matrix comes from the device even while a block records, and the product then
    // goes into the block through SetTransform. The result needs no check, as GetTransform fails
    // only on a null pointer.
    GetTransform(state, &current);
    D3DMATRIX product;
    // Vectors are rows here, so the left matrix acts first. With a scale by 2 given and a move by
    // 5 along x in place, the product has 2 at m[0][0] and 5 at m[3][0], and x = 1 goes to 7:
    // scaled, then moved. Building it in a separate matrix keeps the inputs intact while they are
    // being read.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            product.m[r][c] = matrix->m[r][0] * current.m[0][c] + matrix->m[r][1] * current.m[1][c] +
                              matrix->m[r][2] * current.m[2][c] + matrix->m[r][3] * current.m[3][c];
    return SetTransform(state, &product);
}

void Device::SetLightNow(DWORD index, const D3DLIGHT9& light)
{
    // Makes the slot if the index is new. For an existing one just the description is replaced, so
    // an enabled light stays enabled.
    m_state.lights[index].light = light;
    m_dirty |= kDirtyLighting | kDirtyProgram;
}

HRESULT Device::SetLight(DWORD index, const D3DLIGHT9* light)
{
    // The valid types are the consecutive values point, spot and directional, so two comparisons
    // cover them.
    if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "SetLight", CallNeeds::StateOnly);
    if (m_recording)
        m_recording->RecordLight(index, *light);
    else
        SetLightNow(index, *light);
    return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT9* light)
{
    if (!light)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "GetLight", CallNeeds::StateOnly);
    // Looked up with find, since the map's [] would create a light by merely asking for it. An
    // index that was never set or enabled is an error.
    auto found = m_state.lights.find(index);
    if (found == m_state.lights.end())
        return D3DERR_INVALIDCALL;
    *light = found->second.light;
    return D3D_OK;
}

// Enabling a light that was never set makes the default light: white,
// directional, shining along +z.
void Device::LightEnableNow(DWORD index, bool enable)
{
    auto found = m_state.lights.find(index);
    if (found == m_state.lights.end()) {
        // Switching off a light that does not exist leaves no trace, so GetLight still fails for
        // it afterwards.
        if (!enable)
            return;
        LightSlot slot;
        // Clears the fields not set below, so the default light has no specular or ambient part.
        std::memset(&slot.light, 0, sizeof(slot.light));
        slot.light.Type = D3DLIGHT_DIRECTIONAL;
        slot.light.Diffuse = D3DCOLORVALUE{1, 1, 1, 0};
        slot.light.Direction = D3DVECTOR{0, 0, 1};
        // The iterator is kept so that the new slot goes through the same enable step as an
        // existing one.
        found = m_state.lights.emplace(index, slot).first;
    }
    if (found->second.enabled == enable)
        return;
    found->second.enabled = enable;
    m_dirty |= kDirtyLighting | kDirtyProgram;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable)
{
    DeviceCall call(this, "LightEnable", CallNeeds::StateOnly);
    // The comparison with FALSE folds any nonzero BOOL into true, so passing 2 after 1 is no
    // change.
    if (m_recording)
        m_recording->RecordLightEnable(index, enable != FALSE);
    else
        LightEnableNow(index, enable != FALSE);
    return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD index, BOOL* enable)
{
    if (!enable)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "GetLightEnable", CallNeeds::StateOnly);
    auto found = m_state.lights.find(index);
    // Fails for an index without a slot rather than answering FALSE, which lets a caller tell a
    // disabled light from none.
    if (found == m_state.lights.end())
        return D3DERR_INVALIDCALL;
    *enable = found->second.enabled ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL9* material)
{
    if (!material)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "SetMaterial", CallNeeds::StateOnly);
    if (m_recording) {
        m_recording->RecordMaterial(*material);
        return D3D_OK;
    }
    // An equal material changes nothing the draws read.
    if (std::memcmp(&m_state.material, material, sizeof(D3DMATERIAL9)) != 0) {
        m_state.material = *material;
        // The material's colours are values for the program. Which of them come from the vertex
        // instead is chosen by the material source render states, and those mark the program.
        m_dirty |= kDirtyLighting;
    }
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL9* material)
{
    if (!material)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "GetMaterial", CallNeeds::StateOnly);
    *material = m_state.material;
    return D3D_OK;
}

HRESULT Device::SetClipPlane(DWORD index, const float* plane)
{
    if (index >= kClipPlanes || !plane)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "SetClipPlane", CallNeeds::StateOnly);
    if (m_recording) {
        m_recording->RecordClipPlane(index, plane);
        return D3D_OK;
    }
    // A plane is four floats, 16 bytes. It is stored without a comparison, so each call marks the
    // planes dirty.
    std::memcpy(m_state.clipPlanes[index], plane, 16);
    m_dirty |= kDirtyClipPlanes;
    return D3D_OK;
}

HRESULT Device::GetClipPlane(DWORD index, float* plane)
{
    if (index >= kClipPlanes || !plane)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "GetClipPlane", CallNeeds::StateOnly);
    std::memcpy(plane, m_state.clipPlanes[index], 16);
    return D3D_OK;
}

// Viewport and scissor rectangle.

HRESULT Device::SetViewport(const D3DVIEWPORT9* viewport)
{
    if (!viewport)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "SetViewport", CallNeeds::StateOnly);
    Surface* target = m_renderTarget.Get();
    // The right and bottom edges may touch the target's: on a target 800 wide, X 400 with width
    // 400 fits and width 401 is refused. Empty viewports are refused too. With no render target
    // there is nothing to measure against, and the viewport is taken as it is. The test also holds
    // while recording.
    if (target && (viewport->X + viewport->Width > target->Width() || viewport->Y + viewport->Height > target->Height() ||
                   viewport->Width == 0 || viewport->Height == 0))
        return D3DERR_INVALIDCALL;
    if (m_recording) {
        m_recording->RecordViewport(*viewport);
        return D3D_OK;
    }
    m_state.viewport = *viewport;
    // The frame block is marked too, because the programs' uniforms depend on the viewport as well
    // as GL's own setting does.
    m_dirty |= kDirtyViewport | kDirtyFrameBlock;
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* viewport)
{
    if (!viewport)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "GetViewport", CallNeeds::StateOnly);
    *viewport = m_state.viewport;
    return D3D_OK;
}

HRESULT Device::SetScissorRect(const RECT* rect)
{
    if (!rect)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "SetScissorRect", CallNeeds::StateOnly);
    if (m_recording) {
        m_recording->RecordScissor(*rect);
        return D3D_OK;
    }
    // Not checked against the target, unlike the viewport. It is kept whether or not the scissor
    // test is on, and the switch shares its dirty bit.
    m_state.scissor = *rect;
    m_dirty |= kDirtyScissor;
    return D3D_OK;
}

HRESULT Device::GetScissorRect(RECT* rect)
{
    if (!rect)
        return D3DERR_INVALIDCALL;
    DeviceCall call(this, "GetScissorRect", CallNeeds::StateOnly);
    *rect = m_state.scissor;
    return D3D_OK;
}

// State blocks: applying sets each recorded state through the public
// setters (so an Apply during recording is itself recorded); capturing
// takes the device's current values of the recorded states. Outside a
// recording the held kinds (HeldState) go straight to the device's own
// setters: the block's values passed the public setters' checks when they
// were recorded or captured, and the block keeps their objects alive. The
// block marks itself applied afterwards (StillApplied), whatever mark its
// states' changes dropped.

void Device::ApplyHeld(const std::vector<HeldState>& held)
{
    // Not for use while recording, as the Now methods write to the device past the block. The
    // fields change meaning with the kind: for stage and sampler states stride holds the state's
    // type, for streams value is the offset, for declarations value is the FVF, and for float
    // registers slot is the first register, value the count and object the data.
    for (const HeldState& state : held) {
        switch (state.kind) {
        case HeldState::kRender: SetRenderStateNow(D3DRENDERSTATETYPE(state.slot), state.value); break;
        case HeldState::kStage: SetTextureStageStateNow(state.slot, state.stride, state.value); break;
        case HeldState::kSampler: SetSamplerStateNow(state.slot, state.stride, state.value); break;
        case HeldState::kTexture:
            // The object is a void pointer, so it must be cast to exactly the type it was stored
            // as: the interface for textures, the concrete class for the others. Naming another
            // base class would compile but could give a wrong address.
            SetTextureNow(state.slot, static_cast<IDirect3DBaseTexture9*>(const_cast<void*>(state.object)));
            break;
        case HeldState::kStream:
            SetStreamSourceNow(state.slot, static_cast<VertexBuffer*>(const_cast<void*>(state.object)), state.value,
                               state.stride);
            break;
        case HeldState::kIndices: SetIndicesNow(static_cast<IndexBuffer*>(const_cast<void*>(state.object))); break;
        case HeldState::kDeclaration:
            SetDeclarationNow(static_cast<VertexDeclaration*>(const_cast<void*>(state.object)), state.value);
            break;
        case HeldState::kVertexShader:
            SetVertexShaderNow(static_cast<VertexShader*>(const_cast<void*>(state.object)));
            break;
        case HeldState::kPixelShader:
            SetPixelShaderNow(static_cast<PixelShader*>(const_cast<void*>(state.object)));
            break;
        case HeldState::kVertexFloats:
            // The answer whether anything changed is not needed here, since the block marks itself
            // applied after this returns. The dirty bits are still set for the registers that
            // differ.
            StoreFloatRegisters(m_state.vertexFloats, state.slot, static_cast<const float*>(state.object), state.value,
                                &m_dirtyVertexFloats);
            break;
        case HeldState::kPixelFloats:
            StoreFloatRegisters(m_state.pixelFloats, state.slot, static_cast<const float*>(state.object), state.value,
                                &m_dirtyPixelFloats);
            break;
        }
    }
}

// Walks the same list as ApplyHeld, with the same meaning of the fields, but through the public
// setters, so that a block being recorded picks the states up. A new kind of held state needs a
// case in both.
void Device::ApplyHeldThroughSetters(const std::vector<HeldState>& held)
{
    for (const HeldState& state : held) {
        switch (state.kind) {
        case HeldState::kRender: SetRenderState(D3DRENDERSTATETYPE(state.slot), state.value); break;
        case HeldState::kStage:
            SetTextureStageState(state.slot, D3DTEXTURESTAGESTATETYPE(state.stride), state.value);
            break;
        case HeldState::kSampler: SetSamplerState(state.slot, D3DSAMPLERSTATETYPE(state.stride), state.value); break;
        case HeldState::kTexture:
            SetTexture(state.slot, static_cast<IDirect3DBaseTexture9*>(const_cast<void*>(state.object)));
            break;
        case HeldState::kStream:
            SetStreamSource(state.slot, static_cast<VertexBuffer*>(const_cast<void*>(state.object)), state.value,
                            state.stride);
            break;
        case HeldState::kIndices: SetIndices(static_cast<IndexBuffer*>(const_cast<void*>(state.object))); break;
        case HeldState::kDeclaration:
            // A nonzero FVF goes through SetFVF, so the recording block stores that FVF with the
            // device's own declaration for it. With 0 the declaration itself is what was set, and
            // it may be null.
            if (state.value)
                SetFVF(state.value);
            else
                SetVertexDeclaration(static_cast<VertexDeclaration*>(const_cast<void*>(state.object)));
            break;
        case HeldState::kVertexShader:
            SetVertexShader(static_cast<VertexShader*>(const_cast<void*>(state.object)));
            break;
        case HeldState::kPixelShader:
            SetPixelShader(static_cast<PixelShader*>(const_cast<void*>(state.object)));
            break;
        case HeldState::kVertexFloats:
            SetVertexShaderConstantF(state.slot, static_cast<const float*>(state.object), state.value);
            break;
        case HeldState::kPixelFloats:
            SetPixelShaderConstantF(state.slot, static_cast<const float*>(state.object), state.value);
            break;
        }
    }
}

// Sets the states that are not among the held kinds. Since it goes through the public setters it
// serves both cases: it changes the device, or adds to the block being recorded. The setters'
// results are not looked at.
void Device::ApplyState(const DeviceState& values, const StateMask& mask)
{
    // Neighbouring marked registers are set in one call: with 2, 3, 4 and 9 marked, the setter is
    // called for 2 with count 3 and for 9 with count 1. This works because the registers lie one
    // after another in the array.
    ForEachRun(mask.vertexInts, [&](size_t first, size_t count) {
        SetVertexShaderConstantI(UINT(first), values.vertexInts[first], UINT(count));
    });
    ForEachRun(mask.pixelInts, [&](size_t first, size_t count) {
        SetPixelShaderConstantI(UINT(first), values.pixelInts[first], UINT(count));
    });
    ForEachRun(mask.vertexBools, [&](size_t first, size_t count) {
        SetVertexShaderConstantB(UINT(first), &values.vertexBools[first], UINT(count));
    });
    ForEachRun(mask.pixelBools, [&](size_t first, size_t count) {
        SetPixelShaderConstantB(UINT(first), &values.pixelBools[first], UINT(count));
    });
    if (mask.world)
        SetTransform(D3DTS_WORLD, &values.world);
    if (mask.view)
        SetTransform(D3DTS_VIEW, &values.view);
    if (mask.projection)
        SetTransform(D3DTS_PROJECTION, &values.projection);
    ForEachSet(mask.textureMatrices, [&](size_t stage) {
        SetTransform(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + stage), &values.textureMatrices[stage]);
    });
    // A light that is marked but has no values in the block is passed over, which leaves the
    // device's light as it is.
    for (const auto& entry : mask.lights) {
        auto found = values.lights.find(entry.first);
        if (found != values.lights.end())
            SetLight(entry.first, &found->second.light);
    }
    // Comes after the descriptions, so LightEnable finds the slot SetLight has just made. The
    // other way round, enabling a new index would first build the default light. Description and
    // switch have separate masks, as a block may have recorded one without the other.
    for (const auto& entry : mask.lightEnables) {
        auto found = values.lights.find(entry.first);
        if (found != values.lights.end())
            LightEnable(entry.first, found->second.enabled);
    }
    if (mask.material)
        SetMaterial(&values.material);
    // SetViewport measures against the render target bound now, not the one at recording time. If
    // the viewport no longer fits, the call is refused and the device keeps its own.
    if (mask.viewport)
        SetViewport(&values.viewport);
    if (mask.scissor)
        SetScissorRect(&values.scissor);
    ForEachSet(mask.clipPlanes, [&](size_t plane) { SetClipPlane(DWORD(plane), values.clipPlanes[plane]); });
}

// The reverse of ApplyState for the same kinds: copies the device's values into the block, limited
// to what the mask names. It reads m_state directly and marks nothing dirty, because the device
// does not change.
void Device::CaptureState(DeviceState& values, const StateMask& mask)
{
    ForEachRun(mask.vertexInts, [&](size_t first, size_t count) {
        std::memcpy(values.vertexInts[first], m_state.vertexInts[first], 16 * count);
    });
    ForEachRun(mask.pixelInts, [&](size_t first, size_t count) {
        std::memcpy(values.pixelInts[first], m_state.pixelInts[first], 16 * count);
    });
    // Taken one by one, since a boolean register is a single value and an assignment does.
    ForEachSet(mask.vertexBools, [&](size_t r) { values.vertexBools[r] = m_state.vertexBools[r]; });
    ForEachSet(mask.pixelBools, [&](size_t r) { values.pixelBools[r] = m_state.pixelBools[r]; });
    if (mask.world)
        values.world = m_state.world;
    if (mask.view)
        values.view = m_state.view;
    if (mask.projection)
        values.projection = m_state.projection;
    ForEachSet(mask.textureMatrices, [&](size_t stage) { values.textureMatrices[stage] = m_state.textureMatrices[stage]; });
    // A light the device does not have leaves the block's earlier values in place, as there is
    // nothing to copy. Otherwise [] makes the block's slot if it is missing, and just the
    // description is written, not the switch.
    for (const auto& entry : mask.lights) {
        auto found = m_state.lights.find(entry.first);
        if (found != m_state.lights.end())
            values.lights[entry.first].light = found->second.light;
    }
    // Copies the switch alone, so a block that recorded LightEnable but not SetLight does not take
    // the description over from the device.
    for (const auto& entry : mask.lightEnables) {
        auto found = m_state.lights.find(entry.first);
        if (found != m_state.lights.end())
            values.lights[entry.first].enabled = found->second.enabled;
    }
    if (mask.material)
        values.material = m_state.material;
    if (mask.viewport)
        values.viewport = m_state.viewport;
    if (mask.scissor)
        values.scissor = m_state.scissor;
    ForEachSet(mask.clipPlanes,
               [&](size_t plane) { std::memcpy(values.clipPlanes[plane], m_state.clipPlanes[plane], 16); });
}

} // namespace gfx
