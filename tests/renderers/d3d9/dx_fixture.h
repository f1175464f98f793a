// The Direct3D 9 layer in-process, as a plug-in's entry sets it up: the
// engine started with a capturing log, the layer's classes registered, and
// a device class of the test's linked over the layer's (as a plug-in links
// its own), so that creating the engine's renderer builds it. The test
// device opens up what the tests look at and lets them choose the number
// of processors.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx/gfx.h"
#include "renderers/d3d9/dx_gfx.h"
#include "renderers/d3d9/dx_sdk.h"
#include "tests/support/capture_log.h"

class TestDxGfx : public qzcDxGfx {
    QZ_CLASS(TestDxGfx)
public:
    static constexpr uint32_t kId = 0xFF000700u;
    // Processors the device believes the machine has; 0: the machine's.
    static int processors;
    // The adapters the device is shown: none, or the machine's and, when
    // second names one, a second adapter of that description, refusing the
    // depth formats listed and, when asked, every device; where the device
    // was asked to be made.
    struct Adapters {
        bool none = false;
        std::string second;
        std::vector<D3DFORMAT> refusedDepths;
        bool refuseDevices = false;
        UINT createdOn = ~0u;
        D3DDEVTYPE createdAs = D3DDEVTYPE(0);
    };
    static Adapters adapters;

    void SetTextureFormats(const std::vector<int32_t>& formats)
    {
        m_textureFormats.free();
        for (int32_t format : formats)
            m_textureFormats.add(format);
    }
    // Hands a frame of the scene over as the engine thread does: the
    // rendering flag raised, then the render thread woken (or the frame
    // drawn here without one).
    void HandOver(qzcScene* scene)
    {
        m_scene = scene;
        m_rendering = 1;
        if (m_threaded)
            SignalFrame();
        else
            RenderFrame();
    }
    using qzcDxGfx::SelectMultisample;
    // The caps the layer reads (tests take capabilities away).
    D3DCAPS9& Caps() { return m_caps; }
    // One more frame drawn, as a presented frame counts.
    void NextFrame() { ++m_frame; }
    qzsGfxInfo& Settings() { return m_settings; }

protected:
    TestDxGfx() = default;
    int CountProcessors() const override { return processors ? processors : qzcDxGfx::CountProcessors(); }
    IDirect3D9* CreateDirect3D() const override;
};

class DxTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        TestDxGfx::processors = 0;
        TestDxGfx::adapters = TestDxGfx::Adapters();
        ASSERT_EQ(qzInitDirectxSDK(qzsGfxInfo()), qzOK);
        ASSERT_EQ(qzRegisterUserClass(TestDxGfx::StaticClass()), qzOK);
        qzcDxGfx::StaticClass()->overrideLink = TestDxGfx::StaticClass();
        blocksAtStart = qzGetAllocatedMemoryBlock();
    }
    void TearDown() override
    {
        // The device object first, as the layer's release does, so that what
        // it leaves in engine memory shows.
        if (qzcDxGfx* device = qzGetDxGfx())
            device->Release();
        EXPECT_EQ(qzGetDxGfx(), nullptr);
        EXPECT_EQ(qzcDxGfx::CountRenderThreads(), 0);
        EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocksAtStart) << "engine memory outlived the device object";
        qzReleaseDirectxSDK();
        qzcDxGfx::StaticClass()->overrideLink = nullptr;
        qzUnregisterUserClass(TestDxGfx::StaticClass());
        gfx::ForceTextureCaps(gfx::TextureCapsSwitch());
        EngineTest::TearDown();
    }

    // Settings of a small windowed device drawn on the calling thread.
    static qzsGfxInfo SmallSettings()
    {
        qzsGfxInfo settings;
        settings.flags = 0;
        settings.width = 64;
        settings.height = 48;
        return settings;
    }
    // The device object as a plug-in makes it: created through the engine's
    // renderer class, then initialised.
    TestDxGfx* MakeDevice(const qzsGfxInfo& settings, qzEcode expected = qzOK)
    {
        auto* device = static_cast<TestDxGfx*>(qzCreate(qzcGfx::StaticClass()->id));
        EXPECT_NE(device, nullptr);
        if (!device)
            return nullptr;
        EXPECT_EQ(device->Class(), TestDxGfx::StaticClass());
        EXPECT_EQ(device->Init(settings), expected);
        return device;
    }
    bool Logged(LogLine::Kind kind, const std::string& text) const { return log.Has(kind, text); }
    // A device of the small settings (threaded: with a render thread on a
    // machine of four processors) and a held scene whose twin is of the
    // given class.
    TestDxGfx* DeviceWithScene(bool threaded, qzsClassInfo* twin, qzcScene** scene, int width = 64, int height = 48)
    {
        qzsGfxInfo settings = SmallSettings();
        settings.width = width;
        settings.height = height;
        if (threaded)
            settings.flags |= qzGFX_MULTITHREADED;
        TestDxGfx::processors = 4;
        TestDxGfx* device = MakeDevice(settings);
        qzcRenderable::StaticClass()->overrideLink = twin;
        *scene = static_cast<qzcScene*>(qzCreate(8));
        qzcRenderable::StaticClass()->overrideLink = nullptr;
        (*scene)->AddRef();
        EXPECT_EQ((*scene)->GetRender()->Class(), twin);
        return device;
    }
    // A 2 x 2 black-and-white texture, held by the caller, not opened.
    static qzcTexture* NewCheckerTexture()
    {
        auto* bitmap = static_cast<qzcBitmap*>(qzCreate(17));
        bitmap->SetWidth(2);
        bitmap->SetHeight(2);
        bitmap->SetMipmapCount(1);
        const uint32_t pixels[4] = {0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFFFFFFFF};
        bitmap->SetBits(reinterpret_cast<const uint8_t*>(pixels), 16);
        auto* texture = static_cast<qzcTexture*>(qzCreate(18));
        texture->SetBitmap(bitmap);
        texture->AddRef();
        return texture;
    }

    uint32_t blocksAtStart = 0;
};
