// What a renderer plug-in's in-process tests share: the engine's memory
// counted at the start and checked at the end, engine objects held for a
// test and released before the renderer goes, and the renderer released
// at the end when a test started it.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/capture_log.h"

class RendererPluginTest : public EngineTest {
protected:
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
            ReleaseRenderer();
        EXPECT_EQ(qzGetGfxHandle(), nullptr);
        EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocksAtStart) << "engine memory outlived the renderer";
        EngineTest::TearDown();
    }
    // The plug-in's own release, called once when a test started it.
    virtual void ReleaseRenderer() = 0;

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
