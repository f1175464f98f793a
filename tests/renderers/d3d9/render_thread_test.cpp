// The render thread: it starts with a multithreaded device, draws the
// frames handed over to it while the engine thread waits at its next
// hand-over, lets engine objects go inside a frame without waiting for
// itself, and is stopped and joined when the device object ends.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "renderers/d3d9/dx_texture.h"
#include "renderers/d3d9/dx_texture_dynamic_user.h"
#include "tests/renderers/d3d9/texture_pixels.h"
#include "tests/renderers/d3d9/dx_fixture.h"

namespace {

// The scene's twin: what the frame draws.
class FrameTwin : public qzcRenderable {
    QZ_CLASS(FrameTwin)
public:
    static constexpr uint32_t kId = 0xFF000720u;
    static std::atomic<int> frames;
    static std::thread::id drawnOn;
    static std::function<void()> onRender;

    void Render(void*) override
    {
        drawnOn = std::this_thread::get_id();
        if (onRender)
            onRender();
        ++frames;
    }

protected:
    FrameTwin() = default;
};

std::atomic<int> FrameTwin::frames{0};
std::thread::id FrameTwin::drawnOn;
std::function<void()> FrameTwin::onRender;

} // namespace

QZ_DEFINE_CLASS(FrameTwin, FrameTwin, FrameTwin::kId, {1})

namespace {

// Waits until the condition holds, at most a few seconds.
bool Eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class RenderThreadTest : public DxTest {
protected:
    void SetUp() override
    {
        DxTest::SetUp();
        ASSERT_EQ(qzRegisterUserClass(FrameTwin::StaticClass()), qzOK);
        FrameTwin::frames = 0;
        FrameTwin::onRender = nullptr;
    }
    void TearDown() override
    {
        FrameTwin::onRender = nullptr;
        if (scene)
            scene->Release();
        scene = nullptr;
        DxTest::TearDown();
        qzUnregisterUserClass(FrameTwin::StaticClass());
    }
    TestDxGfx* Device(bool threaded) { return DeviceWithScene(threaded, FrameTwin::StaticClass(), &scene); }
    // A texture whose renderer data is open: its last release closes it.
    static qzcTexture* OpenTexture()
    {
        qzcTexture* texture = NewCheckerTexture();
        EXPECT_EQ(texture->InitGfx(1, nullptr), qzOK);
        return texture;
    }
    // Whether the frame handed over has been finished within a few seconds.
    bool FrameFinished(TestDxGfx* device)
    {
        return Eventually([device] { return device->RenderingFlag().load() == 0; });
    }

    qzcScene* scene = nullptr;
};

TEST_F(RenderThreadTest, StartsWithAMultithreadedDeviceAndIsJoinedAtItsEnd)
{
    TestDxGfx* device = Device(true);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->IsThreaded(), 1);
    EXPECT_TRUE(Eventually([] { return qzcDxGfx::CountRenderThreads() == 1; }));
    // Idle on its event, then stopped: the release returns only once the
    // thread has ended.
    device->Release();
    EXPECT_EQ(qzcDxGfx::CountRenderThreads(), 0);
}

TEST_F(RenderThreadTest, AFrameHandedOverIsDrawnThereWithTheDevice)
{
    TestDxGfx* device = Device(true);
    ASSERT_NE(device, nullptr);
    HRESULT cleared = E_FAIL;
    FrameTwin::onRender = [&] {
        IDirect3DDevice9* d3d = qzGetDxGfx()->GetDevice();
        d3d->SetRenderTarget(0, qzGetDxGfx()->GetBackBufferSurface());
        cleared = d3d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040, 1.0f, 0);
    };
    device->HandOver(scene);
    ASSERT_TRUE(FrameFinished(device));
    EXPECT_EQ(FrameTwin::frames.load(), 1);
    EXPECT_NE(FrameTwin::drawnOn, std::this_thread::get_id());
    EXPECT_EQ(cleared, D3D_OK);
    EXPECT_EQ(device->GetLock().load(), 0);
    EXPECT_EQ(device->GetScene(), nullptr);
    // The engine thread uses the device again once the frame is finished.
    IDirect3DSurface9* target = nullptr;
    EXPECT_EQ(device->GetDevice()->GetRenderTarget(0, &target), D3D_OK);
    target->Release();
}

// The engine thread's hook while it waits: counts its calls there and, at
// the tenth, lets the stalled frame go on.
std::atomic<int> g_waitHookCalls{0};
std::atomic<bool> g_frameReleased{false};
std::thread::id g_engineThread;

void CountWaitAndReleaseAtTheTenth()
{
    if (std::this_thread::get_id() == g_engineThread && ++g_waitHookCalls == 10)
        g_frameReleased = true;
}

// A frame that stalls on the render thread (as in a driver that does not
// come back): the engine thread's next hand-over waits for it with the
// host's hook called every slice, and takes the device only once the frame
// is finished: what the frame wrote is seen whole, and the next frame is
// handed over after it.
TEST_F(RenderThreadTest, AStalledFrameIsWaitedForInSlicesAndHandedOverAfter)
{
    TestDxGfx* device = Device(true);
    ASSERT_NE(device, nullptr);
    g_waitHookCalls = 0;
    g_frameReleased = false;
    g_engineThread = std::this_thread::get_id();
    int writtenByTheFrame = 0;  // plain: the hand-over alone orders it
    FrameTwin::onRender = [&] {
        if (FrameTwin::frames.load() != 0)
            return;
        while (!g_frameReleased)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        writtenByTheFrame = 42;
    };
    qzSetHandOverWaitHook(CountWaitAndReleaseAtTheTenth);
    device->HandOver(scene);
    EXPECT_EQ(device->Render(scene, nullptr), qzOK);
    const int calls = g_waitHookCalls.load();
    EXPECT_EQ(writtenByTheFrame, 42);
    ASSERT_TRUE(FrameFinished(device));
    qzSetHandOverWaitHook(nullptr);
    EXPECT_GE(calls, 10);
    EXPECT_EQ(FrameTwin::frames.load(), 2);
}

// The last reference of an engine object dropped by the frame itself: the
// close of its renderer data must not wait for the frame it is part of,
// on the render thread or on the engine thread drawing without one.
TEST_F(RenderThreadTest, ALastReleaseInsideTheFrameDoesNotWaitForIt)
{
    for (bool threaded : {true, false}) {
        SCOPED_TRACE(threaded ? "render thread" : "engine thread");
        TestDxGfx* device = Device(threaded);
        ASSERT_NE(device, nullptr);
        qzcTexture* texture = OpenTexture();
        const uint32_t texturesBefore = device->GetStat()->textures;
        FrameTwin::onRender = [&] { texture->Release(); };
        device->HandOver(scene);
        ASSERT_TRUE(FrameFinished(device)) << "the frame waited for itself";
        EXPECT_EQ(FrameTwin::frames.load(), 1);
        EXPECT_EQ(device->GetStat()->textures, texturesBefore - 1);  // closed and gone
        FrameTwin::onRender = nullptr;
        FrameTwin::frames = 0;
        scene->Release();
        scene = nullptr;
        device->Release();
    }
}

// The engine thread opens and closes textures between frames while the
// render thread draws with the device: each waits for the other through
// the hand-over, and the device is never used by both at once.
TEST_F(RenderThreadTest, FramesAndTextureWorkTakeTurns)
{
    TestDxGfx* device = Device(true);
    ASSERT_NE(device, nullptr);
    std::atomic<int> drawnWhileOpening{0};
    FrameTwin::onRender = [&] {
        if (qzGetDxGfx()->GetLock().load())
            ++drawnWhileOpening;
        IDirect3DDevice9* d3d = qzGetDxGfx()->GetDevice();
        d3d->SetRenderTarget(0, qzGetDxGfx()->GetBackBufferSurface());
        d3d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000 | uint32_t(FrameTwin::frames.load()), 1.0f, 0);
    };
    constexpr int kFrames = 40;
    for (int frame = 0; frame < kFrames; ++frame) {
        device->WaitWhileBusy();
        device->HandOver(scene);
        // Opening waits for the frame; closing happens between frames too.
        qzcTexture* texture = OpenTexture();
        texture->ReleaseGfx(0, nullptr);
        texture->Release();
    }
    ASSERT_TRUE(FrameFinished(device));
    EXPECT_EQ(FrameTwin::frames.load(), kFrames);
    EXPECT_EQ(drawnWhileOpening.load(), 0);
}

// A batch of opens and closes keeps the threaded device's context on the
// engine thread from the batch's start to its end: a call from another
// thread waits for the end of the batch, not only of the open in progress.
TEST_F(RenderThreadTest, ABatchHoldsTheContextUntilItsEnd)
{
    TestDxGfx* device = Device(true);
    ASSERT_NE(device, nullptr);
    IDirect3DDevice9* d3d = device->GetDevice();
    std::atomic<bool> called{false};
    std::thread other;
    {
        qzcGfxBatch batch;
        qzcTexture* texture = OpenTexture();
        other = std::thread([&] {
            IDirect3DSurface9* target = nullptr;
            d3d->GetRenderTarget(0, &target);
            if (target)
                target->Release();
            called = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_FALSE(called.load());
        texture->ReleaseGfx(0, nullptr);
        texture->Release();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_FALSE(called.load());
    }
    other.join();
    EXPECT_TRUE(called.load());
}

// A caller-filled texture bound inside frames drawn on the render thread:
// its fill function runs there, once a frame, and may let engine objects
// go without waiting for the frame it is part of; the engine thread reads
// what it wrote once the frame is finished.
TEST_F(RenderThreadTest, ACallerFilledTextureIsFilledOnTheThreadThatDraws)
{
    TestDxGfx* device = Device(true);
    ASSERT_NE(device, nullptr);
    struct Fill {
        std::thread::id filledOn;
        uint32_t color = 0;
        qzcTexture* dropped = nullptr;
    } fill;
    auto* dynamic = static_cast<qzcTextureDynamic*>(qzCreate(85));
    dynamic->AddRef();
    dynamic->SetWidth(8);
    dynamic->SetHeight(4);
    dynamic->SetFormat(qzFMT_A8R8G8B8);
    dynamic->Init(
        [](qzcTextureDynamic* texture) {
            auto& fill = *static_cast<Fill*>(texture->GetUserData());
            fill.filledOn = std::this_thread::get_id();
            if (fill.dropped)
                fill.dropped->Release();
            fill.dropped = nullptr;
            qzsTextureDynamic view{};
            if (texture->Lock(&view))
                FillView(view, 8, 4, fill.color);
        },
        &fill);
    ASSERT_EQ(dynamic->InitGfx(1, nullptr), qzOK);
    auto* twin = static_cast<qzcDxTextureDynamicUser*>(dynamic->GetRender());
    FrameTwin::onRender = [&] {
        twin->GetTexture();
        twin->GetTexture();  // once a frame
    };
    for (uint32_t frame = 1; frame <= 3; ++frame) {
        SCOPED_TRACE(frame);
        device->WaitWhileBusy();
        fill.color = 0xFF000000u | frame * 0x102030u;
        fill.dropped = OpenTexture();
        device->NextFrame();
        device->HandOver(scene);
        ASSERT_TRUE(FrameFinished(device)) << "the fill waited for its own frame";
        EXPECT_NE(fill.filledOn, std::this_thread::get_id());
        EXPECT_EQ(fill.dropped, nullptr);
        const std::vector<uint32_t> pixels = ReadTextureLevel(static_cast<IDirect3DTexture9*>(twin->GetTexture()));
        ASSERT_EQ(pixels.size(), 32u);
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), fill.color), 32);
    }
    FrameTwin::onRender = nullptr;
    dynamic->ReleaseGfx(0, nullptr);
    dynamic->Release();
}

} // namespace
