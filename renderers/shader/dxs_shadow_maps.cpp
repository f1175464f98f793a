// The shadow maps' device textures (see dxs_shadow_maps.h).
#include "renderers/shader/dxs_shadow_maps.h"

namespace {

const D3DFORMAT kMapFormats[] = {D3DFMT_G16R16, D3DFMT_A2B10G10R10, D3DFMT_A2R10G10B10, D3DFMT_R32F, D3DFMT_R16F};

template <class T>
void ReleaseAndClear(T** object)
{
    if (*object)
        (*object)->Release();
    *object = nullptr;
}

// Takes a target surface once and lets it go: a texture whose surface
// cannot be had is no target.
template <class Take>
bool TakeSurface(Take take)
{
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(take(&surface)) || !surface)
        return false;
    surface->Release();
    return true;
}

} // namespace

int qzcDxsShadowMaps::EncodingOf(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_G16R16: return 1;
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A2R10G10B10: return 2;
    default: return 0;
    }
}

DWORD qzcDxsShadowMaps::ColourWriteMask(int encoding)
{
    static const DWORD kMasks[3] = {D3DCOLORWRITEENABLE_RED, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN,
                                    D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE};
    return kMasks[encoding < 0 || encoding > 2 ? 0 : encoding];
}

bool qzcDxsShadowMaps::Create(IDirect3DDevice9* device, UINT size, D3DFORMAT depthFormat)
{
    Release();
    if (!device || size == 0)
        return false;
    for (D3DFORMAT format : kMapFormats)
        if (SUCCEEDED(device->CreateCubeTexture(size, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, &m_cube,
                                                nullptr)) &&
            m_cube) {
            m_format = format;
            break;
        }
    bool faces = m_cube != nullptr;
    for (DWORD face = 0; faces && face < 6; ++face)
        faces = TakeSurface([&](IDirect3DSurface9** surface) {
            return m_cube->GetCubeMapSurface(D3DCUBEMAP_FACES(face), 0, surface);
        });
    if (!faces) {
        Release();
        qzLogError("qzcDxsGfx::InitDatas -> Can't create Cube Texture\n");
        return false;
    }
    m_size = size;
    m_encoding = EncodingOf(m_format);
    if (FAILED(device->CreateDepthStencilSurface(size, size, depthFormat, D3DMULTISAMPLE_NONE, 0, TRUE, &m_depth,
                                                 nullptr))) {
        m_depth = nullptr;
        qzLogError("qzcDxsGfx::InitDatas -> Can't create Cube Z\n");
    }
    if (FAILED(device->CreateTexture(size, size, 1, D3DUSAGE_RENDERTARGET, m_format, D3DPOOL_DEFAULT, &m_spot,
                                     nullptr)) ||
        !TakeSurface([&](IDirect3DSurface9** surface) { return m_spot->GetSurfaceLevel(0, surface); })) {
        ReleaseAndClear(&m_spot);
        qzLogError("qzcDxsGfx::InitDatas -> Can't create PlaneTex\n");
    }
    if (!IsReady()) {
        Release();
        return false;
    }
    return true;
}

void qzcDxsShadowMaps::Release()
{
    ReleaseAndClear(&m_cube);
    ReleaseAndClear(&m_spot);
    ReleaseAndClear(&m_depth);
    m_format = D3DFMT_UNKNOWN;
    m_encoding = 0;
    m_size = 0;
}
