// qzsGfxStat: the statistics of one frame, twenty 32-bit words kept by the
// renderer singleton (qzcGfx::GetStat) and handed back by Render and
// PreRender.
//
// Words 0, 1, 18 and 19 mean the same with every renderer. Words 2 to 17 are
// the renderer plug-in's own counters; the names below say what the
// fixed-function and the shader renderer count in them. The engine only
// zeroes them.
#pragma once

#include "engine/foundation/types.h"

struct qzsGfxStat {
    float renderTime;  // seconds spent drawing the frame
    float syncTime;    // seconds spent synchronising the scene into the twins
    uint32_t polygons;
    uint32_t drawCalls;
    uint32_t objects;
    uint32_t skins;
    uint32_t directionalLights;
    uint32_t omniLights;
    uint32_t omniLightsAttenuated;
    uint32_t spotLights;
    uint32_t spotLightsAttenuated;
    uint32_t unused;
    uint32_t passPolygons;    // shader renderer
    uint32_t visibleObjects;  // shader renderer
    uint32_t visibleSkins;    // shader renderer
    // Device resources alive: they rise when made and fall when freed.
    uint32_t textures;
    uint32_t textureBytes;
    uint32_t geometryBytes;
    // Engine memory in use, taken at each frame.
    uint32_t memoryBytes;
    uint32_t memoryBlocks;
};

static_assert(sizeof(qzsGfxStat) == 20 * 4, "twenty 32-bit words");
static_assert(offsetof(qzsGfxStat, memoryBytes) == 18 * 4, "engine memory in words 18 and 19");
