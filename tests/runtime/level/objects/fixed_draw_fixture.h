// The emitter and dynamic-object fixture with the fixed-function renderer
// started in-process on a 64 x 48 headless target (released after the
// script objects, before the engine library goes).
#pragma once

#include "tests/renderers/fixed/fixed_fixture.h"
#include "tests/runtime/level/objects/objects_fixture.h"

class FixedDrawObjectsTest : public ObjectsTest {
protected:
    static constexpr int kWidth = 64, kHeight = 48;

    void SetUp() override
    {
        ObjectsTest::SetUp();
        qzsGfxInfo settings;
        settings.flags = StartFlags();
        settings.width = kWidth;
        settings.height = kHeight;
        ASSERT_EQ(qzDxnsInitRenderer(settings), qzOK);
        m_started = true;
        device = qzGetDxnsGfx()->GetDevice();
    }
    void StopRenderer() override
    {
        if (m_started)
            qzDxnsReleaseRenderer();
        m_started = false;
    }

    // The settings flags the renderer starts with (qzGFX_MULTITHREADED: a
    // render thread draws the handed-over frames).
    virtual uint32_t StartFlags() const { return 0; }

    IDirect3DDevice9* device = nullptr;

private:
    bool m_started = false;
};
