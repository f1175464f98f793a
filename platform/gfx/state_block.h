// State blocks: a set of recorded device states with their values.
// Internal to platform/gfx.
//
// What always holds: a block binds every object it records (textures,
// buffers, declaration, shaders), so they live while the block does; a
// block counts as a default-pool resource for Reset, as the device's
// callers must release blocks before a reset.
#pragma once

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

    // Every state, taken from the device now (CreateStateBlock).
    void CaptureAll(D3DSTATEBLOCKTYPE type);

    // The block's bindings follow its values (after a capture).
    void BindValues();

    const DeviceState& Values() const { return m_values; }
    const StateMask& Mask() const { return m_mask; }

private:
    ~StateBlock() override;
    // The held list made again from the mask and values.
    void BuildHeld();

    // What Apply walks outside a recording, made again at the first Apply
    // after the mask or values changed; whether states of other kinds are
    // held too (applied from the mask).
    std::vector<HeldState> m_held;
    bool m_heldStale = true;
    bool m_holdsOthers = false;
    DeviceState m_values;
    StateMask m_mask;
    Binding<Bindable> m_textures[kSamplerCount];
    Binding<VertexBuffer> m_streams[kStreamCount];
    Binding<IndexBuffer> m_indices;
    Binding<VertexDeclaration> m_declaration;
    Binding<VertexShader> m_vertexShader;
    Binding<PixelShader> m_pixelShader;
};

} // namespace gfx
