// An in-process renderer for tests and benchmarks: a device class over the
// engine's renderer base that qzInitRenderer starts as kind -1 (the class
// registered in the process) once Install has made it the replacement of
// qzcGfx. It draws through the base (so the frame counter, the statistics
// and the renderer twins behave as with a plug-in) and records what it was
// asked: renders and pre-renders with their scene, options, purges.
//
// What always holds: Install may run before or after the engine library
// starts (a started engine lists the class as a user class, so nothing
// clears the link); at most one device exists, the renderer singleton.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Halvek.h"

namespace test_renderer {

struct LOG {
    int renders = 0;
    int preRenders = 0;
    int purges = 0;
    std::vector<const qzcScene*> renderedScenes;
    // The children each pre-rendered scene held, in order, at each.
    std::vector<std::vector<const qzcNode*>> preRenderedChildren;
    std::vector<std::string> options;
    bool lastRenderHadStatistics = false;
};

// qzInitRenderer(-1, ...) makes the test device from now on.
void Install();
// The plain renderer base again.
void Uninstall();
LOG& Log();
// Called with "render <scene name>" or "prerender <scene name>" at each.
void SetTrace(std::function<void(const std::string&)> trace);
// The window the device reports as its own (null: none).
void SetWindow(void* window);
// The display rectangle devices made from now on report, as a real device
// reports its window's rectangle on the screen (default 0, 0, 640, 480).
void SetDisplayViewport(const qzsRect& rect);
// The statistics words 15 to 19 the device reports in every render.
void SetResourceStatistics(uint32_t textures, uint32_t textureBytes, uint32_t geometryBytes);

} // namespace test_renderer
