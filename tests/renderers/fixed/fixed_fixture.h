// The fixed-function renderer in-process, started as its plug-in entry
// starts it (the layer and the renderer's classes registered, the device
// made through the engine's registry and initialised), drawing headless
// into a small back buffer that the tests read back.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "renderers/fixed/dxns_gfx.h"
#include "renderers/fixed/dxns_sdk.h"
#include "tests/support/renderer_plugin_test.h"

// The started renderer's back buffer (of that size) as A8R8G8B8 words,
// row by row.
inline std::vector<uint32_t> ReadBackPixels(int width, int height)
{
    std::vector<uint32_t> pixels(size_t(width) * height, 0);
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    IDirect3DDevice9* device = gfx->GetDevice();
    IDirect3DSurface9* copy = nullptr;
    if (FAILED(device->CreateOffscreenPlainSurface(width, height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                                   nullptr)))
        return pixels;
    D3DLOCKED_RECT locked{};
    if (SUCCEEDED(device->GetRenderTargetData(gfx->GetBackBufferSurface(), copy)) &&
        SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[size_t(y) * width + size_t(x)] =
                    static_cast<const uint32_t*>(locked.pBits)[size_t(y) * size_t(locked.Pitch) / 4 + size_t(x)];
        copy->UnlockRect();
    }
    copy->Release();
    return pixels;
}

class FixedTest : public RendererPluginTest {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    void ReleaseRenderer() override { qzDxnsReleaseRenderer(); }
    static qzsGfxInfo Settings(uint32_t flags = 0, int width = kWidth, int height = kHeight)
    {
        qzsGfxInfo settings;
        settings.flags = flags;
        settings.width = width;
        settings.height = height;
        return settings;
    }
    qzcDxnsGfx* Start(uint32_t flags = 0, int width = kWidth, int height = kHeight)
    {
        started = true;
        EXPECT_EQ(qzDxnsInitRenderer(Settings(flags, width, height)), qzOK);
        return qzGetDxnsGfx();
    }
    // A 2 x 2 engine texture (rows top first; textures are shared by name).
    qzcTexture* NewTexture(const uint32_t (&pixels)[4], const char* name)
    {
        auto* bitmap = static_cast<qzcBitmap*>(qzCreate(17));
        bitmap->SetWidth(2);
        bitmap->SetHeight(2);
        bitmap->SetMipmapCount(1);
        bitmap->SetFormat(qzFMT_A8R8G8B8);
        bitmap->SetBits(reinterpret_cast<const uint8_t*>(pixels), sizeof(pixels));
        auto* texture = New<qzcTexture>(18);
        texture->SetBitmap(bitmap);
        texture->SetName(name);
        return texture;
    }
    // The back buffer (of the size the renderer was started with) as
    // A8R8G8B8 words, row by row.
    std::vector<uint32_t> ReadBackBuffer(int width = kWidth, int height = kHeight)
    {
        return ReadBackPixels(width, height);
    }
};

// The renderer started without CPU lighting before each test.
class StartedFixedTest : public FixedTest {
protected:
    void SetUp() override
    {
        FixedTest::SetUp();
        gfx = Start(StartFlags());
        ASSERT_NE(gfx, nullptr);
        device = gfx->GetDevice();
    }

    // The settings flags the renderer starts with.
    virtual uint32_t StartFlags() const { return 0; }

    qzcDxnsGfx* gfx = nullptr;
    IDirect3DDevice9* device = nullptr;
};
