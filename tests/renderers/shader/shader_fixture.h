// The shader renderer in-process, started as its plug-in entry starts it
// (the layer and the renderer's classes registered, the device made
// through the engine's registry and initialised), drawing headless into a
// small back buffer.
#pragma once

#include <gtest/gtest.h>

#include <array>

#include "platform/gfx/gfx.h"
#include "renderers/shader/dxs_gfx.h"
#include "renderers/shader/dxs_sdk.h"
#include "tests/support/renderer_plugin_test.h"

class ShaderRendererTest : public RendererPluginTest {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    void TearDown() override
    {
        RendererPluginTest::TearDown();
        gfx::ForceShaderCaps(gfx::ShaderCapsSwitch());
    }
    void ReleaseRenderer() override { qzDxsReleaseRenderer(); }
    static qzsGfxInfo Settings(int width = kWidth, int height = kHeight)
    {
        qzsGfxInfo settings;
        settings.flags = 0;  // drawn here, on a single-sampled back buffer
        settings.width = width;
        settings.height = height;
        return settings;
    }
    // Starts the renderer (with startFlags added to the settings' flags):
    // its result.
    qzEcode StartWith(int width = kWidth, int height = kHeight)
    {
        started = true;
        qzsGfxInfo settings = Settings(width, height);
        settings.flags |= startFlags;
        return qzDxsInitRenderer(settings);
    }
    qzcDxsGfx* Start(int width = kWidth, int height = kHeight)
    {
        EXPECT_EQ(StartWith(width, height), qzOK);
        return qzGetDxsGfx();
    }

    // qzGFX_MULTITHREADED: frames handed over are drawn on a render thread.
    uint32_t startFlags = 0;
};

// The renderer started before each test.
class StartedShaderTest : public ShaderRendererTest {
protected:
    void SetUp() override
    {
        ShaderRendererTest::SetUp();
        gfx = Start();
        ASSERT_NE(gfx, nullptr);
        device = gfx->GetDevice();
    }

    qzcDxsGfx* gfx = nullptr;
    IDirect3DDevice9* device = nullptr;
};

// A pixel of four 0-255 channels r, g, b, a against expected r, g, b.
#define EXPECT_PIXEL_NEAR(actual, r, g, b, tolerance)                                                   \
    do {                                                                                                \
        const std::array<int, 4> pixel_ = (actual);                                                     \
        EXPECT_NEAR(pixel_[0], (r), (tolerance));                                                       \
        EXPECT_NEAR(pixel_[1], (g), (tolerance));                                                       \
        EXPECT_NEAR(pixel_[2], (b), (tolerance));                                                       \
    } while (0)
