// Reading pictures back in the layer's tests: a colour surface (render
// target or back buffer, resolved when multisampled) or a texture level, as
// 32-bit A8R8G8B8 pixels, row after row.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gfx/d3d9.h"

// The surface's pixels (converted to A8R8G8B8 by a copy into a lockable
// target); empty when it cannot be read.
inline std::vector<uint32_t> ReadColorSurface(IDirect3DDevice9* device, IDirect3DSurface9* surface)
{
    std::vector<uint32_t> pixels;
    D3DSURFACE_DESC desc{};
    if (!surface || FAILED(surface->GetDesc(&desc)))
        return pixels;
    IDirect3DSurface9* copy = nullptr;
    if (FAILED(device->CreateRenderTarget(desc.Width, desc.Height, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE,
                                          &copy, nullptr)))
        return pixels;
    D3DLOCKED_RECT locked{};
    if (SUCCEEDED(device->StretchRect(surface, nullptr, copy, nullptr, D3DTEXF_NONE)) &&
        SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        pixels.resize(size_t(desc.Width) * desc.Height);
        for (UINT y = 0; y < desc.Height; ++y)
            std::memcpy(&pixels[size_t(y) * desc.Width],
                        static_cast<const uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch), desc.Width * 4);
        copy->UnlockRect();
    }
    copy->Release();
    return pixels;
}

// A 32-bit texture level's pixels, locked for reading; empty when it
// cannot be read.
inline std::vector<uint32_t> ReadTextureLevel(IDirect3DTexture9* texture, UINT level = 0)
{
    std::vector<uint32_t> pixels;
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    if (!texture || FAILED(texture->GetLevelDesc(level, &desc)) ||
        FAILED(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY)))
        return pixels;
    pixels.resize(size_t(desc.Width) * desc.Height);
    for (UINT y = 0; y < desc.Height; ++y)
        std::memcpy(&pixels[size_t(y) * desc.Width],
                    static_cast<const uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch), desc.Width * 4);
    texture->UnlockRect(level);
    return pixels;
}
