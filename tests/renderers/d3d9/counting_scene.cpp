// The known scene of the hand-over tests (see counting_scene.h).
#include "tests/renderers/d3d9/counting_scene.h"

// Draws a small frame whose statistics are known in advance and records how it was drawn, so that
// a test can compare the device's counters with fixed numbers. SetUp registers the twin's class
// and resets part of its static state, Device makes a device with a scene of that class, Render
// fills the statics, and DropDevice waits for drawing to end before it takes both apart.
QZ_DEFINE_CLASS(CountingTwin, CountingTwin, CountingTwin::kId, {1})

std::atomic<int> CountingTwin::frames{0};
std::atomic<std::thread::id> CountingTwin::drawnOn{};
std::atomic<D3DCOLOR> CountingTwin::clearColor{0xFF000000};
std::function<void()> CountingTwin::onRender;
D3DVIEWPORT9 CountingTwin::viewportAtStart{};

void CountingTwin::Render(void*)
{
    qzcDxGfx* gfx = qzGetDxGfx();
    IDirect3DDevice9* d3d = gfx->GetDevice();
    d3d->GetViewport(&viewportAtStart);
    d3d->SetRenderTarget(0, gfx->GetBackBufferSurface());
    d3d->Clear(0, nullptr, D3DCLEAR_TARGET, clearColor.load(), 1.0f, 0);
    struct Vertex {
        float x, y, z, rhw;
        DWORD color;
    };
    // Triangles drawn off to the left of the picture: counted, not seen.
    Vertex vertices[3 * kTrianglesPerCall];
    // For the 12 vertices x runs from -10 to -12 and y is -10 or -9, so the triangles have an area
    // yet lie outside a viewport that starts at the origin.
    for (uint32_t i = 0; i < 3 * kTrianglesPerCall; ++i)
        vertices[i] = {-10.0f - float(i % 3), -10.0f + float(i % 2), 0.5f, 1.0f, 0xFFFFFFFF};
    d3d->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    d3d->BeginScene();
    qzsGfxStat* stat = gfx->GetStat();
    for (uint32_t call = 0; call < kCalls; ++call)
        if (SUCCEEDED(d3d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, kTrianglesPerCall, vertices, sizeof(Vertex)))) {
            stat->polygons += kTrianglesPerCall;
            stat->drawCalls += 1;
        }
    d3d->EndScene();
    stat->objects += kObjects;
    stat->omniLights += kOmni;
    stat->omniLightsAttenuated += kOmniAttenuated;
    drawnOn = std::this_thread::get_id();
    if (onRender)
        onRender();
    // Counted last, so whoever sees the new number also finds drawnOn set and onRender finished.
    ++frames;
}

void CountingSceneTest::SetUp()
{
    DxTest::SetUp();
    ASSERT_EQ(qzRegisterUserClass(CountingTwin::StaticClass()), qzOK);
    CountingTwin::frames = 0;
    CountingTwin::clearColor = 0xFF000000;
    CountingTwin::onRender = nullptr;
}

void CountingSceneTest::TearDown()
{
    DropDevice();
    DxTest::TearDown();
    qzUnregisterUserClass(CountingTwin::StaticClass());
}

TestDxGfx* CountingSceneTest::Device(bool threaded, int width, int height)
{
    return DeviceWithScene(threaded, CountingTwin::StaticClass(), &scene, width, height);
}

void CountingSceneTest::DropDevice()
{
    // A render thread may still be inside onRender, so the wait comes before the callback is
    // cleared.
    if (qzcDxGfx* device = qzGetDxGfx())
        device->WaitWhileBusy();
    CountingTwin::onRender = nullptr;
    if (scene)
        scene->Release();
    scene = nullptr;
    if (qzcDxGfx* device = qzGetDxGfx())
        device->Release();
}
