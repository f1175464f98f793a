// State blocks: a set of recorded device states with their values.
// Internal to platform/gfx.
//
// What always holds: a block binds every object it records (textures,
// buffers, declaration, shaders), so they live while the block does: the
// held state naming an object counts in that object's bindings; a
// block counts as a default-pool resource for Reset, as the device's
// callers must release blocks before a reset. A block keeps only what it
// holds: a renderer records one block for each of thousands of draws, of a
// few states each, and the device's whole state would be a dozen kilobytes
// apiece.
#pragma once

#include <memory>
#include <vector>

#include "platform/gfx/device.h"

namespace gfx {

class StateBlock final : public Counted<IDirect3DStateBlock9> {
public:
    explicit StateBlock(Device* device);

    HRESULT GetDevice(IDirect3DDevice9** device) override { return GiveDevice(device); }
    HRESULT Capture() override;
    HRESULT Apply() override;

    // Recording: the values go into the block, the device stays as it is.
    void RecordRenderState(DWORD state, DWORD value);
    void RecordStageState(DWORD stage, DWORD type, DWORD value);
    void RecordSamplerState(DWORD sampler, DWORD type, DWORD value);
    void RecordTexture(DWORD stage, IDirect3DBaseTexture9* texture);
    void RecordStreamSource(UINT stream, VertexBuffer* buffer, UINT offset, UINT stride);
    void RecordIndices(IndexBuffer* buffer);
    void RecordDeclaration(VertexDeclaration* declaration, DWORD fvf);
    void RecordVertexShader(VertexShader* shader);
    void RecordPixelShader(PixelShader* shader);
    void RecordVertexFloats(UINT start, const float* data, UINT count);
    void RecordVertexInts(UINT start, const int* data, UINT count);
    void RecordVertexBools(UINT start, const BOOL* data, UINT count);
    void RecordPixelFloats(UINT start, const float* data, UINT count);
    void RecordPixelInts(UINT start, const int* data, UINT count);
    void RecordPixelBools(UINT start, const BOOL* data, UINT count);
    void RecordTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix);
    void RecordLight(DWORD index, const D3DLIGHT9& light);
    void RecordLightEnable(DWORD index, bool enable);
    void RecordMaterial(const D3DMATERIAL9& material);
    void RecordViewport(const D3DVIEWPORT9& viewport);
    void RecordScissor(const RECT& rect);
    void RecordClipPlane(DWORD index, const float* plane);

    // Every state of the type, taken from the device now (CreateStateBlock).
    void CaptureAll(D3DSTATEBLOCKTYPE type);

private:
    // Four float registers' worth of values.
    struct Register {
        float values[4];
    };

    ~StateBlock() override;
    // A block is the device's memory only (the objects it binds release
    // their own GL names).
    bool HasGLNames() const override { return false; }
    // The held state of that kind, slot and (stage and sampler states)
    // type, made in its place in the list when first asked for.
    HeldState& Held(HeldState::Kind kind, UINT slot, UINT type = 0);
    // The held state names the object (of its kind, or null), bound in
    // place of the one it named.
    static void HoldObject(HeldState& held, const void* object);
    // Float registers start .. start + count - 1 of a file take the data.
    void RecordFloats(bool pixel, UINT start, const float* data, UINT count);
    // The values of the other kinds, made at the first one recorded.
    DeviceState& Others();
    // The held states take the device's values; the objects are bound.
    void CaptureHeld();
    // The float register runs at the end of the list made again.
    void BuildRuns();

    // The held states (m_heldStates of them, in order), then the runs of
    // held float registers, pointing into m_vertexFloats and m_pixelFloats:
    // those hold the values of the registers set in m_vertexFloatsHeld and
    // m_pixelFloatsHeld, lowest first, so that a run's values lie together.
    std::vector<HeldState> m_held;
    size_t m_heldStates = 0;
    bool m_runsStale = false;
    // A bit for each kind of the held states and runs (Device::MarkApplied).
    uint32_t m_kinds = 0;
    std::bitset<kVertexFloatRegisters> m_vertexFloatsHeld;
    std::bitset<kPixelFloatRegisters> m_pixelFloatsHeld;
    std::vector<Register> m_vertexFloats;
    std::vector<Register> m_pixelFloats;
    // The other kinds: which are held, and their values (only those the
    // mask holds are ever read or written), made at the first one.
    StateMask m_mask;
    std::unique_ptr<DeviceState> m_others;
};

} // namespace gfx
