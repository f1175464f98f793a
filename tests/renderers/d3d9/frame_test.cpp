// The frame hand-over of the device object: each Render hands the caller
// the previous frame's statistics, the per-frame words restart (not after a
// pre-render), frames are presented, timed into the tick ring and counted,
// on the calling thread or the render thread; a lost device skips the frame
// and keeps the deferred releases; the back buffer follows a growing window.
#include <SDL.h>

#include <cstring>
#include <vector>

#include "tests/renderers/d3d9/counting_scene.h"

namespace {

using FrameTest = CountingSceneTest;

// The statistics record given to Render: filled with a pattern first, so
// that words left alone show.
qzsGfxStat Poisoned()
{
    qzsGfxStat stat;
    std::memset(&stat, 0xAB, sizeof(stat));
    return stat;
}

void ExpectCounts(const qzsGfxStat& stat, uint32_t frames)
{
    EXPECT_EQ(stat.polygons, frames * CountingTwin::kCalls * CountingTwin::kTrianglesPerCall);
    EXPECT_EQ(stat.drawCalls, frames * CountingTwin::kCalls);
    EXPECT_EQ(stat.objects, frames * CountingTwin::kObjects);
    EXPECT_EQ(stat.omniLights, frames * CountingTwin::kOmni);
    EXPECT_EQ(stat.omniLightsAttenuated, frames * CountingTwin::kOmniAttenuated);
    EXPECT_EQ(stat.skins, 0u);
    EXPECT_EQ(stat.spotLights, 0u);
}

TEST_F(FrameTest, EachHandOverReturnsThePreviousFramesCountsAndTimesTheFrame)
{
    for (bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "render thread" : "engine thread");
        TestDxGfx* device = Device(threaded);
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(device->IsThreaded(), threaded ? 1 : 0);
        const uint32_t firstFrame = device->GetFrame();
        // White texture and overlay font alive.
        const uint32_t textures = device->GetStat()->textures;
        EXPECT_EQ(textures, 2u);

        constexpr int kFrames = 6;
        std::vector<qzsGfxStat> returned;
        for (int frame = 0; frame < kFrames; ++frame) {
            qzsGfxStat stat = Poisoned();
            EXPECT_EQ(device->Render(scene, &stat), qzOK);
            returned.push_back(stat);
        }
        device->WaitWhileBusy();
        EXPECT_EQ(CountingTwin::frames.load(), kFrames);
        EXPECT_EQ(CountingTwin::drawnOn.load() != std::this_thread::get_id(), threaded);
        EXPECT_EQ(device->GetFrame(), firstFrame + kFrames);

        // Before the first frame: nothing counted, no time spent.
        ExpectCounts(returned[0], 0);
        EXPECT_EQ(returned[0].renderTime, 0.0f);
        EXPECT_EQ(returned[0].syncTime, 0.0f);
        // Each later call: the frame before it, alone (the counts restart).
        const qztArray<float>& ring = device->GetTickRing();
        ASSERT_EQ(ring.size(), kFrames);
        float sum = 0.0f;
        for (int frame = 1; frame < kFrames; ++frame) {
            SCOPED_TRACE(frame);
            const qzsGfxStat& stat = returned[frame];
            ExpectCounts(stat, 1);
            EXPECT_GT(stat.renderTime, 0.0f);
            EXPECT_GE(stat.syncTime, 0.0f);
            EXPECT_EQ(stat.textures, textures);
            EXPECT_GT(stat.memoryBytes, 0u);
            EXPECT_GT(stat.memoryBlocks, 0u);
            // The ring holds each frame's time: synchronisation + drawing.
            EXPECT_EQ(ring[frame - 1], stat.syncTime + stat.renderTime);
            sum += ring[frame - 1];
        }
        sum += ring[kFrames - 1];
        EXPECT_FLOAT_EQ(device->GetTickSum(), sum);
        EXPECT_EQ(device->GetTickIndex(), kFrames);
        EXPECT_EQ(device->Render(scene, nullptr), qzOK);  // nothing to copy into
        DropDevice();
        CountingTwin::frames = 0;
    }
}

TEST_F(FrameTest, APreRenderedFramesCountsAddToTheNextFrame)
{
    for (bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "render thread" : "engine thread");
        TestDxGfx* device = Device(threaded);
        ASSERT_NE(device, nullptr);
        qzsGfxStat stat = Poisoned();
        ASSERT_EQ(device->Render(scene, &stat), qzOK);
        device->WaitWhileBusy();
        const uint32_t frame = device->GetFrame();
        const int32_t ticks = device->GetTickRing().size();

        EXPECT_EQ(device->PreRender(scene, &stat), qzOK);
        ExpectCounts(stat, 1);  // the rendered frame
        device->WaitWhileBusy();
        EXPECT_EQ(device->GetFrame(), frame);  // not presented, not counted
        EXPECT_EQ(device->GetTickRing().size(), ticks);

        EXPECT_EQ(device->Render(scene, &stat), qzOK);
        ExpectCounts(stat, 1);  // the pre-rendered frame
        const float preRenderTime = stat.renderTime;
        EXPECT_GT(preRenderTime, 0.0f);
        device->WaitWhileBusy();
        EXPECT_EQ(device->GetFrame(), frame + 1);
        EXPECT_EQ(device->GetTickRing().size(), ticks + 1);

        EXPECT_EQ(device->Render(scene, &stat), qzOK);
        ExpectCounts(stat, 2);  // pre-rendered and rendered together
        EXPECT_GT(stat.renderTime, preRenderTime);
        device->WaitWhileBusy();
        EXPECT_EQ(CountingTwin::frames.load(), 4);
        DropDevice();
        CountingTwin::frames = 0;
    }
}

// While the device is lost nothing is drawn and the deferred releases wait;
// once it can be reset the frame is drawn after the reset (3).
TEST_F(FrameTest, ALostDeviceSkipsTheFrameAndKeepsTheDeferredReleases)
{
    TestDxGfx* device = Device(false);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->Render(scene, nullptr), qzOK);
    auto* held = static_cast<qzcReference*>(qzCreate(17));
    held->AddRef();
    qzcGfx::AddRefTrash(held);
    held->Release();
    const uint32_t frame = device->GetFrame();

    gfx::SimulateDeviceState(device->GetDevice(), D3DERR_DEVICELOST);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(device->Render(scene, nullptr), qzDEVICE_LOST);
        EXPECT_EQ(device->RenderingFlag().load(), 0);
        EXPECT_EQ(device->GetLock().load(), 0);
    }
    EXPECT_EQ(CountingTwin::frames.load(), 1);
    EXPECT_EQ(device->GetFrame(), frame);
    EXPECT_EQ(qzcGfx::GetTrashCount(), 1);

    gfx::SimulateDeviceState(device->GetDevice(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->Render(scene, nullptr), qzNO_RENDERER);
    EXPECT_EQ(CountingTwin::frames.load(), 2);
    EXPECT_EQ(device->GetFrame(), frame + 1);
    EXPECT_EQ(qzcGfx::GetTrashCount(), 0);
}

// Windowed, the screen viewport follows the window; a window wider or
// taller than the back buffer resets the device in the same call, a
// smaller one keeps the back buffer.
TEST_F(FrameTest, TheBackBufferGrowsWithTheWindowAndNeverShrinks)
{
    TestDxGfx* device = Device(false, 64, 48);
    ASSERT_NE(device, nullptr);
    auto* window = static_cast<SDL_Window*>(device->GetWindowHandle());
    if (!window)
        GTEST_SKIP() << "no window here";
    const struct {
        int width, height;
        qzEcode result;
        UINT backWidth, backHeight;
    } steps[] = {
        {64, 48, qzOK, 64, 48},
        {65, 48, qzNO_RENDERER, 65, 48},  // one pixel wider
        {65, 49, qzNO_RENDERER, 65, 49},  // one pixel taller
        {40, 30, qzOK, 65, 49},           // smaller: kept
        {65, 49, qzOK, 65, 49},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::to_string(step.width) + "x" + std::to_string(step.height));
        SDL_SetWindowSize(window, step.width, step.height);
        EXPECT_EQ(device->Render(scene, nullptr), step.result);
        EXPECT_EQ(device->GetPresentParameters().BackBufferWidth, step.backWidth);
        EXPECT_EQ(device->GetPresentParameters().BackBufferHeight, step.backHeight);
        const qzsRect& screen = device->GetScreenViewport();
        EXPECT_EQ(screen.x0, 0.0f);
        EXPECT_EQ(screen.y0, 0.0f);
        EXPECT_EQ(screen.x1, float(step.width));
        EXPECT_EQ(screen.y1, float(step.height));
        EXPECT_EQ(device->GetMainViewport().x1, float(step.width));
        // The frame is drawn in the window-sized viewport.
        EXPECT_EQ(CountingTwin::viewportAtStart.X, 0u);
        EXPECT_EQ(CountingTwin::viewportAtStart.Width, DWORD(step.width));
        EXPECT_EQ(CountingTwin::viewportAtStart.Height, DWORD(step.height));
    }
    EXPECT_EQ(CountingTwin::frames.load(), 5);

    // Only the window-sized top-left part of the back buffer is shown.
    SDL_SetWindowSize(window, 40, 30);
    CountingTwin::clearColor = 0xFF336699;
    ASSERT_EQ(device->Render(scene, nullptr), qzOK);
    IDirect3DDevice9* d3d = device->GetDevice();
    IDirect3DSurface9* front = nullptr;
    ASSERT_EQ(d3d->CreateOffscreenPlainSurface(65, 49, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &front, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(front->LockRect(&locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 49; ++y)
        std::memset(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, 0, 65 * 4);
    front->UnlockRect();
    if (d3d->GetFrontBufferData(0, front) == D3D_OK) {
        ASSERT_EQ(front->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        int wrong = 0;
        for (int y = 0; y < 49; ++y)
            for (int x = 0; x < 65; ++x) {
                const uint32_t pixel = reinterpret_cast<const uint32_t*>(
                    static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch)[x];
                wrong += pixel != (x < 40 && y < 30 ? 0xFF336699u : 0u);
            }
        front->UnlockRect();
        EXPECT_EQ(wrong, 0);
    }
    front->Release();
}

// The real render thread with the engine thread and a second thread
// opening and closing textures between and during frames: every frame is
// drawn on the render thread, counted, and twin work never runs inside a
// frame (ThreadSanitizer checks the rest).
TEST_F(FrameTest, HandOverUnderTheRenderThreadWithTwinWorkOnTwoThreads)
{
    TestDxGfx* device = Device(true);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->IsThreaded(), 1);
    qzcTexture* engineTexture = NewCheckerTexture();
    qzcTexture* workerTexture = NewCheckerTexture();
    // Twin work holds the opening lock: never while a frame is drawn.
    std::atomic<int> twinWorkInFrame{0};
    CountingTwin::onRender = [&] {
        if (device->GetLock().load())
            ++twinWorkInFrame;
    };
    std::atomic<bool> stop{false};
    std::atomic<int> workerRounds{0};
    std::thread worker([&] {
        while (!stop.load()) {
            EXPECT_EQ(workerTexture->InitGfx(1, nullptr), qzOK);
            workerTexture->ReleaseGfx(0, nullptr);
            ++workerRounds;
        }
    });
    constexpr int kFrames = 60;
    const uint32_t firstFrame = device->GetFrame();
    qzsGfxStat stat{};
    for (int frame = 0; frame < kFrames; ++frame) {
        ASSERT_EQ(device->Render(scene, &stat), qzOK);
        EXPECT_EQ(engineTexture->InitGfx(1, nullptr), qzOK);
        engineTexture->ReleaseGfx(0, nullptr);
    }
    device->WaitWhileBusy();
    stop = true;
    worker.join();
    EXPECT_EQ(CountingTwin::frames.load(), kFrames);
    EXPECT_NE(CountingTwin::drawnOn.load(), std::this_thread::get_id());
    EXPECT_EQ(device->GetFrame(), firstFrame + kFrames);
    EXPECT_EQ(device->GetTickRing().size(), kFrames);
    EXPECT_EQ(twinWorkInFrame.load(), 0);
    EXPECT_GT(workerRounds.load(), 0);
    ExpectCounts(stat, 1);
    ASSERT_EQ(device->Render(scene, &stat), qzOK);
    ExpectCounts(stat, 1);
    device->WaitWhileBusy();
    engineTexture->Release();
    workerTexture->Release();
}

} // namespace
