// What the renderers' mesh twin fuzz targets share: the renderer started
// in-process once, headless (SDL's offscreen video, EGL on Mesa), with a
// silent log and only the memory output of the test classes registered;
// and one input: the graph loaded from the bytes, updated, opened as a
// scene opening opens it (InitGfxRT down the tree), walked inside a device
// scene by the target's visit, then closed.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "engine/Halvek.h"
#include "renderers/d3d9/dx_gfx.h"
#include "tests/support/silent_log.h"
#include "tests/support/test_node.h"

inline void StartFuzzedRenderer(qzEcode (*start)(const qzsGfxInfo&))
{
    static SilentLog silent;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    qzInitSDK(&silent);
    qzRegisterUserClass(MemoryOut::StaticClass());
    qzsGfxInfo settings;
    settings.width = 32;
    settings.height = 32;
    if (start(settings) != qzOK || !qzGetDxGfx())
        std::abort();
}

inline int FuzzRendererTwins(const uint8_t* data, size_t size, qzFlags (*visit)(qzsNodeInfo*))
{
    qztPtr<qzcReference> top = LoadFromMemory(data, size);
    if (!top || !qzIsKindOf(top->Class(), qzCLASS_BaseNode))
        return 0;
    auto* node = static_cast<qzcBaseNode*>(top.get());
    node->Update(1);
    if (node->InitGfxRT(1, nullptr) == qzOK) {
        IDirect3DDevice9* device = qzGetDxGfx()->GetDevice();
        device->BeginScene();
        qzsNodeInfo info{nullptr, visit, nullptr};
        node->Browse(&info);
        device->EndScene();
    }
    node->ReleaseGfxRT(1, nullptr);
    return 0;
}
