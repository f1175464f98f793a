// The layer's shared 2D frame twins under test: twin classes of the test's
// own (as a renderer registers its own, with their ids and names), a
// device class that makes them for the engine's frame kinds, an 800 x 600
// back buffer, and the steps of a frame as the scene draws its 2D layer
// (the 2D frame state, the current viewport, then each frame's copy and
// draw), read back as A8R8G8B8 pixels. Depth is read by probing: a quad at
// a known depth drawn with the depth test shows only where the depth
// buffer holds that depth or more.
#pragma once

#include <vector>

#include "renderers/d3d9/dx_frame_picture.h"
#include "renderers/d3d9/dx_frame_text.h"
#include "renderers/d3d9/dx_frame_uv.h"
#include "tests/renderers/d3d9/dx_fixture.h"
#include "tests/renderers/d3d9/texture_pixels.h"

class TestFramePicture : public qzcDxFramePicture {
    QZ_CLASS(TestFramePicture)
protected:
    TestFramePicture() : qzcDxFramePicture(false) {}
};
class TestFrameBackground : public qzcDxFrameBackground {
    QZ_CLASS(TestFrameBackground)
protected:
    TestFrameBackground() : qzcDxFrameBackground(false) {}
};
class TestFrameBackgroundFrames : public qzcDxFrameBackgroundFrames {
    QZ_CLASS(TestFrameBackgroundFrames)
protected:
    TestFrameBackgroundFrames() : qzcDxFrameBackgroundFrames(false) {}
};
class TestFrameText : public qzcDxFrameText {
    QZ_CLASS(TestFrameText)
protected:
    TestFrameText() = default;
};
class TestFrameUV : public qzcDxFrameUV {
    QZ_CLASS(TestFrameUV)
protected:
    TestFrameUV() : qzcDxFrameUV(true) {}
};

// The test device, making the test twins for frames.
class FrameTestGfx : public TestDxGfx {
    QZ_CLASS(FrameTestGfx)
public:
    qzcRenderable* Create(uint32_t classId) override;

protected:
    FrameTestGfx() = default;
};

class FrameTest : public DxTest {
protected:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 600;
    static constexpr D3DCOLOR kCleared = 0xFF000000;

    void SetUp() override;
    void TearDown() override;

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
    // A texture of the pixels (A8R8G8B8, row after row), not opened.
    qzcTexture* NewTexture(int32_t width, int32_t height, const std::vector<uint32_t>& pixels);
    // An engine frame of the class with bounds, colour and flags.
    template <class T>
    T* NewFrame(uint32_t classId, const qzsRect& bounds, uint32_t flags, float z = 0.0f)
    {
        T* frame = New<T>(classId);
        frame->SetBounds(qzsAABB(qzsPoint3f(bounds.x0, bounds.y0, z), qzsPoint3f(bounds.x1, bounds.y1, z)));
        frame->SetFlags(qzFlags(flags | qzFRAME_CHANGED));
        return frame;
    }
    // Cleared (colour and depth), inside the scene, in the 2D frame state,
    // the current viewport the whole back buffer (or the given one).
    void BeginFrame(float clearDepth = 1.0f, D3DCOLOR cleared = kCleared);
    void SetViewport(const qzsRect& rect);
    // The frame's copy and draw.
    static void Draw(qzcFrame* frame)
    {
        frame->Synchronize();
        frame->Render();
    }
    // A quad over the whole back buffer at depth z, drawn with the depth
    // test (less or equal) and without depth writes.
    void Probe(float z, D3DCOLOR color);
    // Ends the scene and reads the back buffer.
    std::vector<uint32_t> EndFrame();
    static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y)
    {
        return pixels[size_t(y) * kWidth + size_t(x)];
    }

    FrameTestGfx* gfx = nullptr;
    IDirect3DDevice9* d3d = nullptr;
    std::vector<qzcReference*> held;
    int textures = 0;
};
