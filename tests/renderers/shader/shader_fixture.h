// The shader renderer in-process, started as its plug-in entry starts it
// (the layer and the renderer's classes registered, the device made
// through the engine's registry and initialised), drawing headless into a
// small back buffer.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/gfx/gfx.h"
#include "renderers/shader/dxs_gfx.h"
#include "renderers/shader/dxs_sdk.h"
#include "tests/support/capture_log.h"

class ShaderRendererTest : public EngineTest {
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
            qzDxsReleaseRenderer();
        gfx::ForceShaderCaps(gfx::ShaderCapsSwitch());
        EXPECT_EQ(qzGetGfxHandle(), nullptr);
        EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocksAtStart) << "engine memory outlived the renderer";
        EngineTest::TearDown();
    }
    static qzsGfxInfo Settings(int width = kWidth, int height = kHeight)
    {
        qzsGfxInfo settings;
        settings.flags = 0;  // drawn here, on a single-sampled back buffer
        settings.width = width;
        settings.height = height;
        return settings;
    }
    // Starts the renderer: its result.
    qzEcode StartWith(int width = kWidth, int height = kHeight)
    {
        started = true;
        return qzDxsInitRenderer(Settings(width, height));
    }
    qzcDxsGfx* Start(int width = kWidth, int height = kHeight)
    {
        EXPECT_EQ(StartWith(width, height), qzOK);
        return qzGetDxsGfx();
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

    bool started = false;
    uint32_t blocksAtStart = 0;
    std::vector<qzcReference*> held;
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
