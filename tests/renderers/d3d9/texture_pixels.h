// Pictures in the layer's tests: reading back a colour surface (render
// target or back buffer, resolved when multisampled) or a texture level as
// 32-bit A8R8G8B8 pixels, row after row; and writing one colour, into a new
// bitmap or through the view a caller-filled texture's lock answers.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/Halvek.h"
#include "platform/gfx/d3d9.h"

// A new engine bitmap (count 0) of one A8R8G8B8 colour and one level.
inline qzcBitmap* SolidBitmap(int32_t width, int32_t height, uint32_t color)
{
    auto* bitmap = static_cast<qzcBitmap*>(qzCreate(qzcBitmap::StaticClass()->id));
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    bitmap->SetMipmapCount(1);
    bitmap->SetFormat(qzFMT_A8R8G8B8);
    const std::vector<uint32_t> pixels(size_t(width) * size_t(height), color);
    bitmap->SetBits(reinterpret_cast<const uint8_t*>(pixels.data()), int32_t(pixels.size() * 4));
    return bitmap;
}

// Writes the colour over width x height 32-bit pixels of a locked view.
inline void FillView(const qzsTextureDynamic& view, int32_t width, int32_t height, uint32_t color)
{
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            std::memcpy(static_cast<uint8_t*>(view.pixels) + size_t(y) * size_t(view.pitch) + size_t(x) * 4, &color, 4);
}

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
