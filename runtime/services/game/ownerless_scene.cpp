/*
 * Forwards each request to one installed function pointer, so the answer is worked out afresh per
 * call.
 */
#include "runtime/services/game/ownerless_scene.h"

namespace {
OWNERLESS_SCENE_RULE g_ownerlessSceneRule = nullptr;
}

void SetOwnerlessSceneRule(OWNERLESS_SCENE_RULE rule) { g_ownerlessSceneRule = rule; }

SCRIPTABLE* OwnerlessScene() { return g_ownerlessSceneRule ? g_ownerlessSceneRule() : nullptr; }
