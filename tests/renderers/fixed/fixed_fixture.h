// The fixed-function renderer in-process, started as its plug-in entry
// starts it (the layer and the renderer's classes registered, the device
// made through the engine's registry and initialised), drawing headless
// into a small back buffer that the tests read back.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "renderers/fixed/dxns_gfx.h"
#include "renderers/fixed/dxns_sdk.h"
#include "tests/support/capture_log.h"

class FixedTest : public EngineTest {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    void SetUp() override
    {
        EngineTest::SetUp();
        blocksAtStart = qzGetAllocatedMemoryBlock();
    }
    void TearDown() override
    {
        for (auto it = held.rbegin(); it != held.rend(); ++it)
            (*it)->Release();
        held.clear();
        if (started)
            qzDxnsReleaseRenderer();
        EXPECT_EQ(qzGetGfxHandle(), nullptr);
        EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocksAtStart) << "engine memory outlived the renderer";
        EngineTest::TearDown();
    }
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
    // Holds an engine object (and releases it at the end, before the
    // renderer goes).
    template <class T>
    T* Hold(T* object)
    {
        if (object) {
            object->AddRef();
            held.push_back(object);
        }
        return object;
    }
    template <class T>
    T* New(uint32_t classId)
    {
        return Hold(static_cast<T*>(qzCreate(classId)));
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

    bool started = false;
    uint32_t blocksAtStart = 0;
    std::vector<qzcReference*> held;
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
