// A device that passes every call to the renderer's own device and writes
// down the calls that shape a frame: render target changes, viewports,
// clears and the BeginScene / EndScene pairs, one line each, in order. It
// can refuse vertex buffers of one length.
// A test puts it in place of the device object's device for some drawing
// (Install) and takes it away again (Remove, also on destruction).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "renderers/d3d9/dx_gfx.h"

// Stands between the renderer and the real Direct3D 9 device by swapping the pointer the device
// object holds. Install remembers the real device and its back buffer surface, then writes this
// object into the slot, so later calls made through the device object arrive here. Five overrides
// append a text line to the calls list before forwarding, vertex buffer creation can fail on
// demand, and the rest forward their arguments and return the real result. Install has to come
// before any device call, since forwarding uses the pointer it stores. Remove writes the real
// device back, and the device object must still exist at that moment.
class TracingDevice final : public IDirect3DDevice9 {
public:
    // Lines: "target back" / "target other", "viewport x y w h",
    // "clear <D3DCLEAR flags> <colour>" (hexadecimal), "begin", "end".
    std::vector<std::string> calls;
    // Vertex buffers of this length are refused (out of video memory);
    // 0 refuses none.
    UINT refusedVertexBufferLength = 0;

    // Puts the tracing device in place of the device object's device.
    void Install(qzcDxGfx* gfx)
    {
        // Must not run again while already installed: the device read back would then be this
        // object, and each forwarded call would recurse without end. The calls list is not emptied
        // here, so lines from an earlier installation stay in front of the new ones.
        m_gfx = gfx;
        // Read before the slot is overwritten, for the same reason: afterwards the device object
        // would hand out this tracer as its own device.
        m_inner = gfx->GetDevice();
        m_backBuffer = gfx->GetBackBufferSurface();
        // From here on, code that asks the device object for its device gets the tracer. A pointer
        // to the real device fetched earlier still bypasses it and leaves no lines.
        DeviceSlot::Of(gfx) = this;
    }
    // Can be called repeatedly, or without an Install before it; only the first call after an
    // Install writes to the device object.
    void Remove()
    {
        // A null m_gfx means nothing is installed, so there is no slot to restore.
        if (m_gfx)
            DeviceSlot::Of(m_gfx) = m_inner;
        // Marks the tracer as taken out, so the destructor does not write to the device object
        // again after an explicit Remove, when that object may already be gone. m_inner is kept,
        // so a caller still holding the tracer keeps reaching the real device.
        m_gfx = nullptr;
    }
    // Restores the slot if the test did not, so the device object is not left pointing at a
    // destroyed tracer. A tracer that is still installed must therefore be destroyed before the
    // device object.
    ~TracingDevice() override { Remove(); }

    // Tells targets apart by pointer identity with the surface read in Install. The index is not
    // written down, so a change of a secondary target looks like one of target 0, and clearing a
    // slot with null reads as "target other" as long as the back buffer pointer is not null.
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override
    {
        // Logged before forwarding, as in the other tracing overrides, so a call that the real
        // device rejects still leaves its line. The viewport reset that Direct3D performs when
        // target 0 changes happens inside the real device and adds no "viewport" line.
        calls.push_back(surface == m_backBuffer ? "target back" : "target other");
        return m_inner->SetRenderTarget(index, surface);
    }
    // The viewport is dereferenced for the log before the real device sees it, so it must not be
    // null. The depth range is forwarded but not logged: two viewports differing only in MinZ or
    // MaxZ give equal lines.
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override
    {
        // Four 32-bit values of at most 10 digits, with the word, the spaces and the terminator,
        // need 53 bytes, so the line is never cut short.
        char line[96];
        // The casts match %u, because DWORD is an unsigned long on Windows. A full 160 x 120
        // viewport gives "viewport 0 0 160 120".
        std::snprintf(line, sizeof line, "viewport %u %u %u %u", unsigned(viewport->X), unsigned(viewport->Y),
                      unsigned(viewport->Width), unsigned(viewport->Height));
        calls.push_back(line);
        return m_inner->SetViewport(viewport);
    }
    // Only flags and colour reach the log. A clear limited to rectangles looks the same as a full
    // one, and the depth and stencil values can't be checked from the line.
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override
    {
        char line[64];
        // The colour is padded to eight digits so that a zero alpha stays visible, while the flags
        // are not padded. Clearing target and depth (1 | 2) to opaque black gives "clear 3
        // ff000000".
        std::snprintf(line, sizeof line, "clear %x %08x", unsigned(flags), unsigned(color));
        calls.push_back(line);
        return m_inner->Clear(count, rects, flags, color, z, stencil);
    }
    // Written whether or not the real device accepts the call, so a "begin" line shows that a
    // scene was requested, not that it was opened.
    HRESULT BeginScene() override
    {
        calls.push_back("begin");
        return m_inner->BeginScene();
    }
    HRESULT EndScene() override
    {
        calls.push_back("end");
        return m_inner->EndScene();
    }

    // Every other call goes to the device as it is.
    ULONG AddRef() override { return m_inner->AddRef(); }
    // Reference counts belong to the real device. Releasing the last reference destroys that
    // device and never this object, whose lifetime is up to the test that created it.
    ULONG Release() override { return m_inner->Release(); }
    HRESULT TestCooperativeLevel() override { return m_inner->TestCooperativeLevel(); }
    UINT GetAvailableTextureMem() override { return m_inner->GetAvailableTextureMem(); }
    HRESULT EvictManagedResources() override { return m_inner->EvictManagedResources(); }
    HRESULT GetDirect3D(IDirect3D9** direct3d) override { return m_inner->GetDirect3D(direct3d); }
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override { return m_inner->GetDeviceCaps(caps); }
    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override
    {
        return m_inner->GetDisplayMode(swapChain, mode);
    }
    // Passed on without a line. The back buffer pointer used for "target back" is not read again
    // here; it stays the one from Install.
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override { return m_inner->Reset(parameters); }
    // Leaves no line, so the calls list has no mark between frames: a test that draws several has
    // to split them by the other lines or clear the list itself.
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow, const RGNDATA* dirtyRegion) override
    {
        return m_inner->Present(sourceRect, destRect, destWindow, dirtyRegion);
    }
    HRESULT GetBackBuffer(UINT swapChain, UINT index, DWORD type, IDirect3DSurface9** surface) override
    {
        return m_inner->GetBackBuffer(swapChain, index, type, surface);
    }
    HRESULT GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destination) override
    {
        return m_inner->GetFrontBufferData(swapChain, destination);
    }
    // Resources come from the real device unwrapped, here and in the other create calls. Their
    // pointers can be compared and passed back directly, but a device obtained from a resource is
    // the real one, and calls through it are not traced.
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* sharedHandle) override
    {
        return m_inner->CreateTexture(width, height, levels, usage, format, pool, texture, sharedHandle);
    }
    HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** texture, HANDLE* sharedHandle) override
    {
        return m_inner->CreateCubeTexture(edge, levels, usage, format, pool, texture, sharedHandle);
    }
    // Lets a test exercise the path where a vertex buffer can't be created. Each request with
    // exactly the refused length fails until the field is changed; with 4096 set, a request for
    // 4095 or 4097 bytes still goes through.
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               HANDLE* sharedHandle) override
    {
        // The test for nonzero keeps the default from refusing a request of length 0. On refusal
        // the real device is not called, the buffer output is left untouched and nothing is
        // logged.
        if (refusedVertexBufferLength && length == refusedVertexBufferLength)
            return D3DERR_OUTOFVIDEOMEMORY;
        return m_inner->CreateVertexBuffer(length, usage, fvf, pool, buffer, sharedHandle);
    }
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer,
                              HANDLE* sharedHandle) override
    {
        return m_inner->CreateIndexBuffer(length, usage, format, pool, buffer, sharedHandle);
    }
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples, DWORD quality,
                               BOOL lockable, IDirect3DSurface9** surface, HANDLE* sharedHandle) override
    {
        return m_inner->CreateRenderTarget(width, height, format, samples, quality, lockable, surface, sharedHandle);
    }
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples,
                                      DWORD quality, BOOL discard, IDirect3DSurface9** surface, HANDLE* sharedHandle) override
    {
        return m_inner->CreateDepthStencilSurface(width, height, format, samples, quality, discard, surface,
                                                  sharedHandle);
    }
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* sharedHandle) override
    {
        return m_inner->CreateOffscreenPlainSurface(width, height, format, pool, surface, sharedHandle);
    }
    HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                          const POINT* destPoint) override
    {
        return m_inner->UpdateSurface(source, sourceRect, destination, destPoint);
    }
    HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination) override
    {
        return m_inner->UpdateTexture(source, destination);
    }
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) override
    {
        return m_inner->GetRenderTargetData(renderTarget, destination);
    }
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override
    {
        return m_inner->StretchRect(source, sourceRect, destination, destRect, filter);
    }
    // Fills a surface without a "clear" line, so the log does not account for all the ways a
    // target can get its colour. StretchRect is silent in the same way.
    HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override
    {
        return m_inner->ColorFill(surface, rect, color);
    }
    // Returns the real surface, which is why saving a target and setting it again later is still
    // recognised as "target back" by the pointer comparison.
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override
    {
        return m_inner->GetRenderTarget(index, surface);
    }
    // A change of the depth surface is not logged; a test that depends on it has to query the
    // device.
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override
    {
        return m_inner->SetDepthStencilSurface(surface);
    }
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override
    {
        return m_inner->GetDepthStencilSurface(surface);
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override
    {
        return m_inner->SetTransform(state, matrix);
    }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override
    {
        return m_inner->GetTransform(state, matrix);
    }
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override
    {
        return m_inner->MultiplyTransform(state, matrix);
    }
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override { return m_inner->GetViewport(viewport); }
    HRESULT SetMaterial(const D3DMATERIAL9* material) override { return m_inner->SetMaterial(material); }
    HRESULT GetMaterial(D3DMATERIAL9* material) override { return m_inner->GetMaterial(material); }
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override { return m_inner->SetLight(index, light); }
    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override { return m_inner->GetLight(index, light); }
    HRESULT LightEnable(DWORD index, BOOL enable) override { return m_inner->LightEnable(index, enable); }
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override { return m_inner->GetLightEnable(index, enable); }
    HRESULT SetClipPlane(DWORD index, const float* plane) override { return m_inner->SetClipPlane(index, plane); }
    HRESULT GetClipPlane(DWORD index, float* plane) override { return m_inner->GetClipPlane(index, plane); }
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override
    {
        return m_inner->SetRenderState(state, value);
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override
    {
        return m_inner->GetRenderState(state, value);
    }
    // Applying a state block acts on the real device directly, so a viewport restored that way
    // produces no line.
    HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** block) override
    {
        return m_inner->CreateStateBlock(type, block);
    }
    // While a block is being recorded, SetViewport still adds its line, although the real device
    // only stores the call in the block.
    HRESULT BeginStateBlock() override { return m_inner->BeginStateBlock(); }
    HRESULT EndStateBlock(IDirect3DStateBlock9** block) override { return m_inner->EndStateBlock(block); }
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override
    {
        return m_inner->SetTexture(stage, texture);
    }
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override
    {
        return m_inner->GetTexture(stage, texture);
    }
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override
    {
        return m_inner->GetTextureStageState(stage, type, value);
    }
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override
    {
        return m_inner->SetTextureStageState(stage, type, value);
    }
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override
    {
        return m_inner->GetSamplerState(sampler, type, value);
    }
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override
    {
        return m_inner->SetSamplerState(sampler, type, value);
    }
    HRESULT SetScissorRect(const RECT* rect) override { return m_inner->SetScissorRect(rect); }
    HRESULT GetScissorRect(RECT* rect) override { return m_inner->GetScissorRect(rect); }
    // Draw calls are silent, here and in the three variants below. An adjacent "begin" and "end"
    // therefore does not mean that the scene was empty.
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override
    {
        return m_inner->DrawPrimitive(type, startVertex, primitiveCount);
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT vertexCount,
                                 UINT startIndex, UINT primitiveCount) override
    {
        return m_inner->DrawIndexedPrimitive(type, baseVertex, minIndex, vertexCount, startIndex, primitiveCount);
    }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) override
    {
        return m_inner->DrawPrimitiveUP(type, primitiveCount, vertices, stride);
    }
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT primitiveCount,
                                   const void* indices, D3DFORMAT indexFormat, const void* vertices, UINT stride) override
    {
        return m_inner->DrawIndexedPrimitiveUP(type, minIndex, vertexCount, primitiveCount, indices, indexFormat,
                                               vertices, stride);
    }
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** declaration) override
    {
        return m_inner->CreateVertexDeclaration(elements, declaration);
    }
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override
    {
        return m_inner->SetVertexDeclaration(declaration);
    }
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) override
    {
        return m_inner->GetVertexDeclaration(declaration);
    }
    HRESULT SetFVF(DWORD fvf) override { return m_inner->SetFVF(fvf); }
    HRESULT GetFVF(DWORD* fvf) override { return m_inner->GetFVF(fvf); }
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override
    {
        return m_inner->CreateVertexShader(function, shader);
    }
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override { return m_inner->SetVertexShader(shader); }
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override { return m_inner->GetVertexShader(shader); }
    // The count is in registers of four floats and is forwarded unscaled: start 2 with count 3
    // reads 12 floats and fills registers 2 to 4.
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override
    {
        return m_inner->SetVertexShaderConstantF(start, data, count);
    }
    HRESULT GetVertexShaderConstantF(UINT start, float* data, UINT count) override
    {
        return m_inner->GetVertexShaderConstantF(start, data, count);
    }
    HRESULT SetVertexShaderConstantI(UINT start, const int* data, UINT count) override
    {
        return m_inner->SetVertexShaderConstantI(start, data, count);
    }
    HRESULT GetVertexShaderConstantI(UINT start, int* data, UINT count) override
    {
        return m_inner->GetVertexShaderConstantI(start, data, count);
    }
    HRESULT SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) override
    {
        return m_inner->SetVertexShaderConstantB(start, data, count);
    }
    HRESULT GetVertexShaderConstantB(UINT start, BOOL* data, UINT count) override
    {
        return m_inner->GetVertexShaderConstantB(start, data, count);
    }
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override
    {
        return m_inner->SetStreamSource(stream, buffer, offset, stride);
    }
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) override
    {
        return m_inner->GetStreamSource(stream, buffer, offset, stride);
    }
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override { return m_inner->SetIndices(buffer); }
    HRESULT GetIndices(IDirect3DIndexBuffer9** buffer) override { return m_inner->GetIndices(buffer); }
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override
    {
        return m_inner->CreatePixelShader(function, shader);
    }
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override { return m_inner->SetPixelShader(shader); }
    HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override { return m_inner->GetPixelShader(shader); }
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override
    {
        return m_inner->SetPixelShaderConstantF(start, data, count);
    }
    HRESULT GetPixelShaderConstantF(UINT start, float* data, UINT count) override
    {
        return m_inner->GetPixelShaderConstantF(start, data, count);
    }
    HRESULT SetPixelShaderConstantI(UINT start, const int* data, UINT count) override
    {
        return m_inner->SetPixelShaderConstantI(start, data, count);
    }
    HRESULT GetPixelShaderConstantI(UINT start, int* data, UINT count) override
    {
        return m_inner->GetPixelShaderConstantI(start, data, count);
    }
    // Boolean registers hold one BOOL each, so here count equals the number of values in data,
    // unlike the float and integer versions.
    HRESULT SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) override
    {
        return m_inner->SetPixelShaderConstantB(start, data, count);
    }
    HRESULT GetPixelShaderConstantB(UINT start, BOOL* data, UINT count) override
    {
        return m_inner->GetPixelShaderConstantB(start, data, count);
    }

private:
    // Gives access to the m_device member of qzcDxGfx, which a derived struct may name even where
    // it is protected. No DeviceSlot object is ever created.
    struct DeviceSlot : qzcDxGfx {
        // Naming the member through DeviceSlot satisfies the access check, yet the pointer to
        // member has the base class type and so applies to a plain qzcDxGfx. Returning a reference
        // lets Install and Remove assign to the slot itself.
        static IDirect3DDevice9*& Of(qzcDxGfx* gfx) { return gfx->*(&DeviceSlot::m_device); }
    };

    // Set only between Install and Remove, so it doubles as the installed flag. Not owned.
    qzcDxGfx* m_gfx = nullptr;
    // Null until the first Install, and any forwarded call before that would dereference it. The
    // tracer adds no reference of its own, so the real device must outlive its use here.
    IDirect3DDevice9* m_inner = nullptr;
    // Only compared with the surfaces passed to SetRenderTarget, never dereferenced.
    IDirect3DSurface9* m_backBuffer = nullptr;
};
