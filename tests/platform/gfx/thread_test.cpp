// A device made for several threads: one thread draws frames holding the
// context, another makes and releases resources between the frames, as
// the renderer's hand-over does; calls from both are serialised and the
// context follows the caller. Calls that only set states or record state
// blocks leave the context where it is; an object they delete still goes
// with the context current.
#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/gfx/gl_api.h"
#include "platform/gfx/resources.h"
#include "tests/platform/gfx/device_fixture.h"

using namespace gfx_test;

namespace {

TEST_F(DeviceTest, ADrawingThreadAndTheCreatingThreadShareTheDevice)
{
    ASSERT_TRUE(MakeDevice(kWidth, kHeight, D3DMULTISAMPLE_NONE, D3DCREATE_MULTITHREADED));
    constexpr int kFrames = 12;
    std::mutex mutex;
    std::condition_variable changed;
    int handedOver = -1;  // the frame the drawing thread may draw
    int drawn = -1;       // the last frame it finished
    IDirect3DTexture9* texture = nullptr;
    uint32_t seen[kFrames] = {};

    std::thread drawing([&] {
        for (int frame = 0; frame < kFrames; ++frame) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return handedOver >= frame; });
            }
            gfx::HoldContext(device, true);
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
            Use2DStates();
            device->SetTexture(0, texture);
            device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            device->BeginScene();
            DrawFullQuad(0xFFFFFFFF);
            device->EndScene();
            device->SetTexture(0, nullptr);
            seen[frame] = Read().At(5, 5);
            device->Present(nullptr, nullptr, nullptr, nullptr);
            gfx::HoldContext(device, false);
            {
                std::lock_guard<std::mutex> lock(mutex);
                drawn = frame;
            }
            changed.notify_all();
        }
    });

    for (int frame = 0; frame < kFrames; ++frame) {
        // Between frames: a new texture for the next one, the old one gone.
        if (texture)
            texture->Release();
        texture = MakeTexture(1, 1, {0xFF000000u | uint32_t(frame * 20) << 16 | 0x40});
        {
            std::lock_guard<std::mutex> lock(mutex);
            handedOver = frame;
        }
        changed.notify_all();
        // The device serves this thread as well while the frame is drawn.
        IDirect3DVertexBuffer9* buffer = nullptr;
        EXPECT_EQ(device->CreateVertexBuffer(256, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
        buffer->Release();
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return drawn >= frame; });
    }
    drawing.join();
    for (int frame = 0; frame < kFrames; ++frame)
        EXPECT_EQ(Hex(seen[frame]), Hex(0xFF000000u | uint32_t(frame * 20) << 16 | 0x40)) << "frame " << frame;
    texture->Release();
}

// A call from another thread waits while the drawing thread holds the
// context, and runs once it lets go.
TEST_F(DeviceTest, AHeldContextMakesOtherThreadsWait)
{
    ASSERT_TRUE(MakeDevice(kWidth, kHeight, D3DMULTISAMPLE_NONE, D3DCREATE_MULTITHREADED));
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false, release = false;
    std::thread drawing([&] {
        gfx::HoldContext(device, true);
        {
            std::lock_guard<std::mutex> lock(mutex);
            holding = true;
        }
        changed.notify_all();
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return release; });
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
        gfx::HoldContext(device, false);
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return holding; });
    }
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        {
            std::lock_guard<std::mutex> lock(mutex);
            release = true;
        }
        changed.notify_all();
    });
    // Blocks until the drawing thread has cleared and let go.
    EXPECT_EQ(Hex(Read().At(0, 0)), "FF00FF00");
    releaser.join();
    drawing.join();
}

// Holds nest: a thread that held the context twice (a frame, and a
// compile or a twin's set-up inside it) keeps it until it has let go
// twice; another thread's call waits for the second.
TEST_F(DeviceTest, AContextHeldTwiceIsKeptUntilLetGoTwice)
{
    ASSERT_TRUE(MakeDevice(kWidth, kHeight, D3DMULTISAMPLE_NONE, D3DCREATE_MULTITHREADED));
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    std::thread drawing([&] {
        gfx::HoldContext(device, true);
        gfx::HoldContext(device, true);
        {
            std::lock_guard<std::mutex> lock(mutex);
            holding = true;
        }
        changed.notify_all();
        gfx::HoldContext(device, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
        gfx::HoldContext(device, false);
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return holding; });
    }
    // Blocks until the drawing thread has let go the second time.
    EXPECT_EQ(Hex(Read().At(0, 0)), "FF00FF00");
    drawing.join();
}

// Whether a GL context is current on the calling thread: without one, GL
// answers no version.
bool ContextIsCurrent() { return glGetString(GL_VERSION) != nullptr; }

// What a renderer does for every object it opens, inside a hold of the
// context: states recorded into a block, the block released. None of it
// makes the context current; the first call that draws does.
TEST_F(DeviceTest, StateCallsAndStateBlocksLeaveTheContextWhereItIs)
{
    ASSERT_TRUE(MakeDevice(kWidth, kHeight, D3DMULTISAMPLE_NONE, D3DCREATE_MULTITHREADED));
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(256, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    ASSERT_FALSE(ContextIsCurrent());
    gfx::HoldContext(device, true);
    ASSERT_EQ(device->BeginStateBlock(), D3D_OK);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device->SetStreamSource(0, buffer, 0, 16);
    device->SetPixelShaderConstantF(0, std::array<float, 4>{1.0f, 0.5f, 0.25f, 1.0f}.data(), 1);
    IDirect3DStateBlock9* block = nullptr;
    ASSERT_EQ(device->EndStateBlock(&block), D3D_OK);
    ASSERT_NE(block, nullptr);
    DWORD cull = 0;
    device->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, DWORD(D3DCULL_CCW));  // recorded, not set
    EXPECT_EQ(block->Release(), 0u);
    EXPECT_FALSE(ContextIsCurrent());
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    EXPECT_TRUE(ContextIsCurrent());
    gfx::HoldContext(device, false);
    EXPECT_FALSE(ContextIsCurrent());
    EXPECT_EQ(Hex(Read().At(0, 0)), "FF0000FF");
    buffer->Release();
}

// A buffer whose last holder is a state block goes when the block is
// released by a thread without the context: its GL buffer is deleted all
// the same, the context made current for it.
TEST_F(DeviceTest, AnObjectAStateBlockHeldLastGoesWithItsGLName)
{
    ASSERT_TRUE(MakeDevice(kWidth, kHeight, D3DMULTISAMPLE_NONE, D3DCREATE_MULTITHREADED));
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(256, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    const GLuint name = dynamic_cast<gfx::VertexBuffer*>(buffer)->GLName();
    ASSERT_NE(name, 0u);
    ASSERT_EQ(device->BeginStateBlock(), D3D_OK);
    device->SetStreamSource(0, buffer, 0, 16);
    IDirect3DStateBlock9* block = nullptr;
    ASSERT_EQ(device->EndStateBlock(&block), D3D_OK);
    EXPECT_EQ(buffer->Release(), 0u);  // the block binds it still
    ASSERT_FALSE(ContextIsCurrent());
    EXPECT_EQ(block->Release(), 0u);
    EXPECT_FALSE(ContextIsCurrent());
    gfx::HoldContext(device, true);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);  // makes the context current, held
    ASSERT_TRUE(ContextIsCurrent());
    EXPECT_EQ(glIsBuffer(name), GLboolean(GL_FALSE));
    gfx::HoldContext(device, false);
}

} // namespace
