// A known scene for the hand-over tests: the scene's twin clears the back
// buffer to its colour and draws kCalls draw calls of kTrianglesPerCall
// triangles, counting them as the renderers' twins do, with kObjects
// objects, kOmni omni lights of which kOmniAttenuated attenuated. It also
// remembers which thread drew the frame, the viewport it was given and how
// many frames it drew.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "tests/renderers/d3d9/dx_fixture.h"

class CountingTwin : public qzcRenderable {
    QZ_CLASS(CountingTwin)
public:
    static constexpr uint32_t kId = 0xFF000730u;
    static constexpr uint32_t kCalls = 3;
    static constexpr uint32_t kTrianglesPerCall = 4;
    static constexpr uint32_t kObjects = 2;
    static constexpr uint32_t kOmni = 3;
    static constexpr uint32_t kOmniAttenuated = 1;
    static std::atomic<int> frames;
    static std::atomic<std::thread::id> drawnOn;
    static std::atomic<D3DCOLOR> clearColor;
    // The device's viewport as the frame began (read after the frame).
    static D3DVIEWPORT9 viewportAtStart;
    // Run inside the frame, after the drawing.
    static std::function<void()> onRender;

    void Render(void* scene) override;

protected:
    CountingTwin() = default;
};

class CountingSceneTest : public DxTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // A device of that size (threaded: a render thread) and the scene.
    TestDxGfx* Device(bool threaded, int width = 64, int height = 48);
    void DropDevice();

    qzcScene* scene = nullptr;
};
