/*
 * Keeps one unowned host pointer; installing another simply replaces it.
 */
#include "runtime/scene/scene_host.h"

namespace {
SCENE_HOST* g_sceneHost = nullptr;
}

SCENE_HOST* GetSceneHost() { return g_sceneHost; }

void SetSceneHost(SCENE_HOST* host) { g_sceneHost = host; }
