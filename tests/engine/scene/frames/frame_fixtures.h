// Frame test helpers: a renderer whose display viewport the test sets and
// whose twins behave as the plug-ins' frame twins do (a synchronisation
// copies the frame's placement and lowers its changed flag; text items'
// change bits are lowered when the twin rebuilds them).
#pragma once

#include "engine/Halvek.h"
#include "tests/engine/scene/scene_fixtures.h"

class FrameTwin : public qzcRenderable {
    QZ_CLASS(FrameTwin)
public:
    static constexpr uint32_t kId = 0xFF000A01u;
    static int inits, releases, renders;
    static void* lastContext;

    qzEcode InitGfx(void* owner) override;
    void ReleaseGfx(void* owner) override;
    void Render(void* context) override;
    void Synchronize(void* owner) override;

    // What the twin took at its last synchronisation.
    uint32_t flags = 0;
    qzsAABB bounds{};

protected:
    FrameTwin() = default;
};

class FrameGfx : public qzcGfx {
    QZ_CLASS(FrameGfx)
public:
    static constexpr uint32_t kId = 0xFF000A02u;
    void SetDisplay(const qzsRect& rect) { m_displayViewport = rect; }

protected:
    FrameGfx() = default;
};

// The engine with a FrameGfx renderer (display 640 x 480 at the origin)
// making FrameTwin twins.
class FrameGfxTest : public SceneTest {
protected:
    void SetUp() override;
    void TearDown() override;
    FrameGfx* gfx = nullptr;
};

qztArray<uint16_t> Text16(const char16_t* text);
