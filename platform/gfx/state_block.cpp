// State blocks: recording into a block, applying it, capturing into it.
#include "platform/gfx/state_block.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/resources.h"
#include "platform/gfx/shader.h"

namespace gfx {

namespace {

// The order of the held states: by kind, slot, then type (stage and
// sampler states; a stream's stride is its value, not its place).
// Room made at a block's first held state: a draw's block (streams,
// indices, declaration and a few render states) fits without growing.
constexpr size_t kHeldRoom = 16;

// The kind sits from bit 48 up, the slot from bit 16 and the type in the low 16 bits, so comparing
// two keys compares kind, slot and type in turn. Slot 2 with type 5 gives 0x20005 below the kind.
// A type has to stay below 65536 or it would run into the slot.
uint64_t HeldOrder(HeldState::Kind kind, UINT slot, UINT type)
{
    return uint64_t(kind) << 48 | uint64_t(slot) << 16 | type;
}

uint64_t HeldOrder(const HeldState& state)
{
    // Stage and sampler states keep their type in the stride field. For a stream that field is a
    // recorded value, and using it in the key would move the entry whenever the stride changed.
    const bool typed = state.kind == HeldState::kStage || state.kind == HeldState::kSampler;
    return HeldOrder(state.kind, state.slot, typed ? state.stride : 0);
}

// The place of register r among the held ones of a file: how many held
// registers come before it.
template <size_t N>
size_t HeldBefore(const std::bitset<N>& held, size_t r)
{
    // The shift pushes register r and those above it out of the set, leaving the lower ones to
    // count. With N = 256, registers 3, 4 and 9 held and r = 9, the shift by 247 keeps 3 and 4 and
    // gives 2. Whether r itself is held makes no difference.
    return r == 0 ? 0 : (held << (N - r)).count();
}

// What a held state's object counts in: the object itself, a texture's
// binder; null for no object and for the kinds without one.
Bindable* BindingOfHeld(HeldState::Kind kind, const void* object)
{
    // The pointer has lost its type, so each case must cast to the very type it was stored as: a
    // cast from void* cannot adjust for base classes.
    void* named = const_cast<void*>(object);
    if (!named)
        return nullptr;
    switch (kind) {
    case HeldState::kTexture: {
        TextureObject* texture = AsTextureObject(static_cast<IDirect3DBaseTexture9*>(named));
        return texture ? texture->Binder() : nullptr;
    }
    case HeldState::kStream: return static_cast<VertexBuffer*>(named);
    case HeldState::kIndices: return static_cast<IndexBuffer*>(named);
    case HeldState::kDeclaration: return static_cast<VertexDeclaration*>(named);
    case HeldState::kVertexShader: return static_cast<VertexShader*>(named);
    case HeldState::kPixelShader: return static_cast<PixelShader*>(named);
    default: return nullptr;
    }
}

} // namespace

StateBlock::StateBlock(Device* device) : Counted<IDirect3DStateBlock9>(device) { BlockReset(); }

// The device must forget the block before its memory goes. Only the first m_heldStates entries can
// own a binding; the entries after them are register runs that point into the block's own floats.
StateBlock::~StateBlock()
{
    m_device->ForgetApplied(this);
    for (size_t i = 0; i < m_heldStates; ++i)
        if (Bindable* bound = BindingOfHeld(m_held[i].kind, m_held[i].object))
            bound->ReleaseBinding();
}

// Moves the entry's binding from its old object to the new one; either may be null. The entry's
// kind must be set already, as it decides how both pointers are read.
void StateBlock::HoldObject(HeldState& held, const void* object)
{
    if (held.object == object)
        return;
    Bindable* previous = BindingOfHeld(held.kind, held.object);
    if (Bindable* next = BindingOfHeld(held.kind, object))
        next->AddBinding();
    held.object = object;
    // The old binding goes last, when the new object is counted and the entry no longer names the
    // old one.
    if (previous)
        previous->ReleaseBinding();
}

// Finds the entry for a state or inserts an empty one in key order. The reference lasts only until
// the next insertion, which can move the entries, so callers fill it at once.
HeldState& StateBlock::Held(HeldState::Kind kind, UINT slot, UINT type)
{
    const uint64_t order = HeldOrder(kind, slot, type);
    // The search stops before the register runs that BuildRuns appends, as these are not part of
    // the sorted range.
    const auto end = m_held.begin() + long(m_heldStates);
    auto at = std::lower_bound(m_held.begin(), end, order,
                               [](const HeldState& state, uint64_t wanted) { return HeldOrder(state) < wanted; });
    if (at != end && HeldOrder(*at) == order)
        return *at;
    if (m_held.capacity() == 0) {
        m_held.reserve(kHeldRoom);
        // Reserving invalidates the iterator from the search. With no capacity the vector was
        // empty, so the beginning is the right place.
        at = m_held.begin();
    }
    const bool typed = kind == HeldState::kStage || kind == HeldState::kSampler;
    ++m_heldStates;
    // A new entry can bring a kind that m_kinds lacks, and it shifts the runs behind it. Finding
    // an existing entry changes neither.
    m_runsStale = true;
    return *m_held.insert(at, HeldState{kind, slot, 0, typed ? type : 0, nullptr});
}

// Made on first use, so that a block without such states keeps a null m_others and Apply can take
// its shorter path.
DeviceState& StateBlock::Others()
{
    if (!m_others)
        m_others.reset(new DeviceState());
    return *m_others;
}

// Rebuilds the tail of m_held with one entry per stretch of consecutive float registers: the slot
// is the first register, the value their number, the object a pointer to their data. With vertex
// registers 4, 5, 6 and 20 held, the runs are 4 with count 3 at packed place 0 and 20 with count 1
// at place 3. The pointers hold only while the packed vectors neither grow nor move, which
// m_runsStale tracks.
void StateBlock::BuildRuns()
{
    // Cuts off the runs of an earlier build and leaves the sorted entries.
    m_held.resize(m_heldStates);
    ForEachRun(m_vertexFloatsHeld, [&](size_t first, size_t count) {
        m_held.push_back(HeldState{HeldState::kVertexFloats, UINT(first), UINT(count), 0,
                                   m_vertexFloats[HeldBefore(m_vertexFloatsHeld, first)].values});
    });
    ForEachRun(m_pixelFloatsHeld, [&](size_t first, size_t count) {
        m_held.push_back(HeldState{HeldState::kPixelFloats, UINT(first), UINT(count), 0,
                                   m_pixelFloats[HeldBefore(m_pixelFloatsHeld, first)].values});
    });
    // One bit for each kind present, runs included, which Apply passes to MarkApplied.
    m_kinds = 0;
    for (const HeldState& held : m_held)
        m_kinds |= 1u << held.kind;
    m_runsStale = false;
}

HRESULT StateBlock::Capture()
{
    DeviceCall call(m_device, "StateBlock::Capture");
    // The held values are about to change, so an earlier Apply must no longer let the next one be
    // skipped.
    m_device->ForgetApplied(this);
    CaptureHeld();
    if (m_others)
        m_device->CaptureState(*m_others, m_mask);
    return D3D_OK;
}

// Refreshes the values of what is already held and adds nothing. The packed floats are overwritten
// in place, so existing runs stay valid.
void StateBlock::CaptureHeld()
{
    const DeviceState& state = m_device->State();
    for (size_t i = 0; i < m_heldStates; ++i) {
        HeldState& held = m_held[i];
        switch (held.kind) {
        case HeldState::kRender: held.value = state.renderStates[held.slot]; break;
        // For stage and sampler states the stride field is the type, an index here and not a value
        // to refresh.
        case HeldState::kStage: held.value = state.stageStates[held.slot][held.stride]; break;
        case HeldState::kSampler: held.value = state.samplerStates[held.slot][held.stride]; break;
        case HeldState::kTexture: HoldObject(held, state.textures[held.slot]); break;
        case HeldState::kStream: {
            const StreamSource& source = state.streams[held.slot];
            HoldObject(held, source.buffer);
            held.value = source.offset;
            held.stride = source.stride;
            break;
        }
        case HeldState::kIndices: HoldObject(held, state.indices); break;
        case HeldState::kDeclaration:
            HoldObject(held, state.declaration);
            held.value = state.fvf;
            break;
        case HeldState::kVertexShader: HoldObject(held, state.vertexShader); break;
        case HeldState::kPixelShader: HoldObject(held, state.pixelShader); break;
        case HeldState::kVertexFloats:
        case HeldState::kPixelFloats: break;
        }
    }
    // The packed values lie in ascending register order, so a plain counter keeps step with the
    // walk over the set bits. Each register is four floats, 16 bytes.
    size_t at = 0;
    ForEachSet(m_vertexFloatsHeld,
               [&](size_t r) { std::memcpy(m_vertexFloats[at++].values, state.vertexFloats[r], 16); });
    at = 0;
    ForEachSet(m_pixelFloatsHeld, [&](size_t r) { std::memcpy(m_pixelFloats[at++].values, state.pixelFloats[r], 16); });
}

HRESULT StateBlock::Apply()
{
    DeviceCall call(m_device, "StateBlock::Apply");
    // Both paths below hand over m_held with its runs, so the runs have to be current before
    // either.
    if (m_runsStale)
        BuildRuns();
    // During recording the states go through the device's setters, and the StillApplied shortcut
    // is not consulted: states the device already has must still reach the recording.
    if (m_device->Recording()) {
        m_device->ApplyHeldThroughSetters(m_held);
        if (m_others)
            m_device->ApplyState(*m_others, m_mask);
        return D3D_OK;
    }
    // Applied last and nothing it holds changed since: the device has its
    // values (a renderer applies one material's block at each of its draws).
    if (m_device->StillApplied(this))
        return D3D_OK;
    m_device->ApplyHeld(m_held);
    if (m_others) {
        m_device->ApplyState(*m_others, m_mask);
        // m_kinds covers only what is in m_held, not the states in m_others. A block with such
        // states is therefore not marked, and its next Apply runs in full.
        m_device->MarkApplied(nullptr, 0);
    } else {
        m_device->MarkApplied(this, m_kinds);
    }
    return D3D_OK;
}

// Works in two steps: it first marks which states the type holds, then sizes the float storage and
// reads the values from the device. Held leaves its entries empty, so the capture at the end is
// what fills them.
void StateBlock::CaptureAll(D3DSTATEBLOCKTYPE type)
{
    const DeviceState& state = m_device->State();
    StateMask& mask = m_mask;
    auto holdObjects = [&] {
        for (UINT stage = 0; stage < kSamplerCount; ++stage)
            Held(HeldState::kTexture, stage);
        for (UINT stream = 0; stream < kStreamCount; ++stream)
            Held(HeldState::kStream, stream);
        Held(HeldState::kIndices, 0);
    };
    auto holdLights = [&] {
        // Only lights the device knows at this moment are held. One created later is not added by
        // a later Capture, which reads by this same mask.
        for (const auto& entry : state.lights) {
            mask.lights[entry.first] = true;
            mask.lightEnables[entry.first] = true;
        }
    };
    if (type == D3DSBT_ALL) {
        for (UINT s = 0; s < D3DRS_COUNT; ++s)
            Held(HeldState::kRender, s);
        for (UINT stage = 0; stage < kStageCount; ++stage)
            for (UINT t = 0; t < D3DTSS_COUNT; ++t)
                Held(HeldState::kStage, stage, t);
        for (UINT sampler = 0; sampler < kSamplerCount; ++sampler)
            for (UINT t = 0; t < D3DSAMP_COUNT; ++t)
                Held(HeldState::kSampler, sampler, t);
        holdObjects();
        Held(HeldState::kDeclaration, 0);
        Held(HeldState::kVertexShader, 0);
        Held(HeldState::kPixelShader, 0);
        // The float registers are held by their bits alone. Their storage is sized from those bits
        // further down, once the type has been dealt with.
        m_vertexFloatsHeld.set();
        m_pixelFloatsHeld.set();
        mask.vertexInts.set();
        mask.vertexBools.set();
        mask.pixelInts.set();
        mask.pixelBools.set();
        mask.world = mask.view = mask.projection = true;
        mask.textureMatrices.set();
        holdLights();
        mask.material = mask.viewport = mask.scissor = true;
        mask.clipPlanes.set();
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
                Held(HeldState::kRender, s);
            for (UINT stage = 0; stage < kStageCount; ++stage)
                for (UINT t = 0; t < D3DTSS_COUNT; ++t)
                    Held(HeldState::kStage, stage, t);
            for (UINT sampler = 0; sampler < kSamplerCount; ++sampler)
                for (UINT t = 0; t < D3DSAMP_COUNT; ++t)
                    Held(HeldState::kSampler, sampler, t);
            Held(HeldState::kPixelShader, 0);
            m_pixelFloatsHeld.set();
            mask.pixelInts.set();
            mask.pixelBools.set();
        } else {
            for (DWORD s : vertexStates)
                Held(HeldState::kRender, s);
            for (UINT stage = 0; stage < kStageCount; ++stage) {
                // Of the stage states only these two concern the vertex half: which coordinate set
                // a stage uses and how its coordinates are transformed.
                Held(HeldState::kStage, stage, D3DTSS_TEXCOORDINDEX);
                Held(HeldState::kStage, stage, D3DTSS_TEXTURETRANSFORMFLAGS);
            }
            Held(HeldState::kDeclaration, 0);
            Held(HeldState::kVertexShader, 0);
            m_vertexFloatsHeld.set();
            mask.vertexInts.set();
            mask.vertexBools.set();
            holdLights();
        }
    }
    // CaptureHeld writes one packed value for each set bit without a bounds check, so the sizes
    // must match the bit counts before it runs.
    m_vertexFloats.resize(m_vertexFloatsHeld.count());
    m_pixelFloats.resize(m_pixelFloatsHeld.count());
    // Resizing can move the float storage that runs point into, and setting the bits directly did
    // not mark the runs stale.
    m_runsStale = true;
    CaptureHeld();
    // Every type holds integer registers at least.
    m_device->CaptureState(Others(), mask);
}

void StateBlock::RecordRenderState(DWORD state, DWORD value) { Held(HeldState::kRender, state).value = value; }

void StateBlock::RecordStageState(DWORD stage, DWORD type, DWORD value)
{
    Held(HeldState::kStage, stage, type).value = value;
}

void StateBlock::RecordSamplerState(DWORD sampler, DWORD type, DWORD value)
{
    Held(HeldState::kSampler, sampler, type).value = value;
}

void StateBlock::RecordTexture(DWORD stage, IDirect3DBaseTexture9* texture)
{
    HoldObject(Held(HeldState::kTexture, stage), texture);
}

// HoldObject inserts no entry, so the reference from Held stays good for the offset and stride.
// Recording the same stream again overwrites its entry.
void StateBlock::RecordStreamSource(UINT stream, VertexBuffer* buffer, UINT offset, UINT stride)
{
    HeldState& held = Held(HeldState::kStream, stream);
    HoldObject(held, buffer);
    held.value = offset;
    held.stride = stride;
}

void StateBlock::RecordIndices(IndexBuffer* buffer) { HoldObject(Held(HeldState::kIndices, 0), buffer); }

// The declaration and the FVF code share one entry, so applying or capturing the block handles
// them as a pair.
void StateBlock::RecordDeclaration(VertexDeclaration* declaration, DWORD fvf)
{
    HeldState& held = Held(HeldState::kDeclaration, 0);
    HoldObject(held, declaration);
    held.value = fvf;
}

void StateBlock::RecordVertexShader(VertexShader* shader) { HoldObject(Held(HeldState::kVertexShader, 0), shader); }

void StateBlock::RecordPixelShader(PixelShader* shader) { HoldObject(Held(HeldState::kPixelShader, 0), shader); }

// Keeps the packed values in register order. With registers 4 and 6 held, recording 5 gives place
// 1, and its value is inserted between theirs. The caller must keep start + count within the
// register file.
void StateBlock::RecordFloats(bool pixel, UINT start, const float* data, UINT count)
{
    for (UINT r = start; r < start + count; ++r, data += 4) {
        const size_t at = pixel ? HeldBefore(m_pixelFloatsHeld, r) : HeldBefore(m_vertexFloatsHeld, r);
        std::vector<Register>& values = pixel ? m_pixelFloats : m_vertexFloats;
        // A register already held is overwritten in place: no value moves, so the runs still point
        // to the right data.
        if (pixel ? !m_pixelFloatsHeld[r] : !m_vertexFloatsHeld[r]) {
            if (pixel)
                m_pixelFloatsHeld.set(r);
            else
                m_vertexFloatsHeld.set(r);
            values.insert(values.begin() + long(at), Register{});
            // The insertion shifts later values and may reallocate the vector, so pointers in
            // existing runs can no longer be used.
            m_runsStale = true;
        }
        std::memcpy(values[at].values, data, 16);
    }
}

void StateBlock::RecordVertexFloats(UINT start, const float* data, UINT count) { RecordFloats(false, start, data, count); }

void StateBlock::RecordPixelFloats(UINT start, const float* data, UINT count) { RecordFloats(true, start, data, count); }

namespace {

// Registers start .. start + count - 1 take the data and are marked.
template <class Register, size_t N, class Mask>
void RecordRegisters(Register (&registers)[N], Mask& mask, UINT start, const void* data, UINT count)
{
    // The element type sets how much data each register takes. The copy is not bounded by N, so
    // the caller has to pass a range that fits. The mask bits are what later make Apply and
    // Capture include these registers.
    std::memcpy(&registers[start], data, size_t(count) * sizeof(Register));
    for (UINT r = start; r < start + count; ++r)
        mask.set(r);
}

} // namespace

void StateBlock::RecordVertexInts(UINT start, const int* data, UINT count)
{
    RecordRegisters(Others().vertexInts, m_mask.vertexInts, start, data, count);
}

void StateBlock::RecordVertexBools(UINT start, const BOOL* data, UINT count)
{
    RecordRegisters(Others().vertexBools, m_mask.vertexBools, start, data, count);
}

void StateBlock::RecordPixelInts(UINT start, const int* data, UINT count)
{
    RecordRegisters(Others().pixelInts, m_mask.pixelInts, start, data, count);
}

void StateBlock::RecordPixelBools(UINT start, const BOOL* data, UINT count)
{
    RecordRegisters(Others().pixelBools, m_mask.pixelBools, start, data, count);
}

// Each matrix has its own mask flag, so a block can hold the view without the projection. Texture
// matrices are indexed from D3DTS_TEXTURE0, so D3DTS_TEXTURE2 goes to slot 2. Other transform
// states change neither values nor mask.
void StateBlock::RecordTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix)
{
    DeviceState& values = Others();
    if (state == D3DTS_WORLD) {
        values.world = matrix;
        m_mask.world = true;
    } else if (state == D3DTS_VIEW) {
        values.view = matrix;
        m_mask.view = true;
    } else if (state == D3DTS_PROJECTION) {
        values.projection = matrix;
        m_mask.projection = true;
    } else if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) {
        values.textureMatrices[state - D3DTS_TEXTURE0] = matrix;
        m_mask.textureMatrices.set(state - D3DTS_TEXTURE0);
    }
}

// Only the light's values are written and marked. Whether it is enabled is recorded separately,
// and an enable flag recorded earlier stays as it was.
void StateBlock::RecordLight(DWORD index, const D3DLIGHT9& light)
{
    Others().lights[index].light = light;
    m_mask.lights[index] = true;
}

// Enabling a light the block has no values for records the device's
// default light for it, as enabling would make on the device.
void StateBlock::RecordLightEnable(DWORD index, bool enable)
{
    std::map<DWORD, LightSlot>& lights = Others().lights;
    auto found = lights.find(index);
    // A light recorded earlier keeps its values; only a missing one gets the default, a white
    // directional light along +z.
    if (found == lights.end()) {
        LightSlot slot;
        std::memset(&slot.light, 0, sizeof(slot.light));
        slot.light.Type = D3DLIGHT_DIRECTIONAL;
        slot.light.Diffuse = D3DCOLORVALUE{1, 1, 1, 0};
        slot.light.Direction = D3DVECTOR{0, 0, 1};
        found = lights.emplace(index, slot).first;
    }
    found->second.enabled = enable;
    // Only the enable flag is marked. The default values made above are not marked in
    // m_mask.lights.
    m_mask.lightEnables[index] = true;
}

void StateBlock::RecordMaterial(const D3DMATERIAL9& material)
{
    Others().material = material;
    m_mask.material = true;
}

void StateBlock::RecordViewport(const D3DVIEWPORT9& viewport)
{
    Others().viewport = viewport;
    m_mask.viewport = true;
}

void StateBlock::RecordScissor(const RECT& rect)
{
    Others().scissor = rect;
    m_mask.scissor = true;
}

void StateBlock::RecordClipPlane(DWORD index, const float* plane)
{
    // A plane is four floats, 16 bytes. The index is not checked before the copy, so the caller
    // must keep it within range.
    std::memcpy(Others().clipPlanes[index], plane, 16);
    m_mask.clipPlanes.set(index);
}

} // namespace gfx
