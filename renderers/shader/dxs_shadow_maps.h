// The dynamic shadow maps' device textures, one set for the whole device:
// a cube map for omni lights, a square map for spot lights in the same
// format, and one depth surface that every face and the spot map share.
// The format is the first of G16R16, A2B10G10R10, A2R10G10B10, R32F, R16F
// the device makes as a cube render target; it fixes the encoding m the
// generation and receiver shaders use (0 one float channel, 1 two 16-bit
// channels, 2 three 10-bit channels) and the colour channels written.
//
// What always holds: IsReady is true only while all three exist; a failed
// creation leaves nothing behind and says why in the log. The textures
// live in the default pool, so the device data they belong to is released
// before a reset and made again after it.
#pragma once

#include "engine/Halvek.h"
#include "platform/gfx/d3d9.h"

class qzcDxsShadowMaps {
public:
    ~qzcDxsShadowMaps() { Release(); }

    // Makes the maps `size` texels across with a depth surface of that
    // format: true when shadow maps are available.
    bool Create(IDirect3DDevice9* device, UINT size, D3DFORMAT depthFormat);
    void Release();

    bool IsReady() const { return m_cube && m_depth && m_spot; }
    IDirect3DCubeTexture9* GetCube() const { return m_cube; }
    IDirect3DTexture9* GetSpot() const { return m_spot; }
    IDirect3DSurface9* GetDepth() const { return m_depth; }
    int GetEncoding() const { return m_encoding; }
    D3DFORMAT GetFormat() const { return m_format; }
    UINT GetSize() const { return m_size; }

    // The encoding of a map format, and the colour channels it writes.
    static int EncodingOf(D3DFORMAT format);
    static DWORD ColourWriteMask(int encoding);

private:
    IDirect3DCubeTexture9* m_cube = nullptr;
    IDirect3DTexture9* m_spot = nullptr;
    IDirect3DSurface9* m_depth = nullptr;
    D3DFORMAT m_format = D3DFMT_UNKNOWN;
    int m_encoding = 0;
    UINT m_size = 0;
};
