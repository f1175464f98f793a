// The adapter object (IDirect3D9): what the GL driver can do, asked once of
// a probe context when the object is made, and the factory of devices.
// Internal to platform/gfx.
//
// What always holds: everything it answers was found at creation (with the
// texture caps switch as it stood then); it makes no GL call afterwards, so
// any thread may ask it. The probe's context is kept, not current, for the
// first device to take.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gfx/d3d9.h"
#include "platform/gfx/gfx.h"

namespace gfx {

class GLContext;

class Direct3D final : public IDirect3D9 {
public:
    static Direct3D* Create();

    ULONG AddRef() override { return ULONG(++m_references); }
    ULONG Release() override;

    UINT GetAdapterCount() override { return 1; }
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                            BOOL windowed) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL windowed,
                                       D3DMULTISAMPLE_TYPE samples, DWORD* qualityLevels) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override;

    const D3DCAPS9& Caps() const { return m_caps; }
    const TextureCapsSwitch& TextureCaps() const { return m_textureCaps; }
    bool TextureFormat(D3DFORMAT format) const;
    bool RenderTargetFormat(D3DFORMAT format) const;
    bool DepthFormat(D3DFORMAT format) const;
    // Whether a multisampled surface of that format may have that many
    // samples (0 and 1 always).
    bool SampleCount(D3DFORMAT format, UINT samples) const;
    bool ClipControl() const { return m_clipControl; }
    uint32_t VideoMemoryMB() const { return m_videoMemoryMB; }
    // Refuses a texture size the caps do not allow (pow2 and square-only).
    bool TextureSizeAllowed(UINT width, UINT height, UINT levels, D3DFORMAT format) const;
    // The probe's headless context, to the first caller (null afterwards):
    // a device drawing headless takes it rather than make a context of its
    // own, which costs as much again as the whole probe.
    std::unique_ptr<GLContext> TakeProbeContext();

private:
    Direct3D();
    ~Direct3D();
    bool Probe();

    std::atomic<int32_t> m_references{1};
    D3DCAPS9 m_caps{};
    TextureCapsSwitch m_textureCaps;
    std::vector<D3DFORMAT> m_textureFormats;
    std::vector<D3DFORMAT> m_renderTargetFormats;
    std::vector<D3DFORMAT> m_depthFormats;
    std::vector<UINT> m_colorSamples;
    std::vector<UINT> m_depthSamples;
    bool m_clipControl = false;
    uint32_t m_videoMemoryMB = 0;
    std::string m_renderer;
    std::string m_version;
    std::mutex m_probeMutex;
    std::unique_ptr<GLContext> m_probeContext;
};

} // namespace gfx
