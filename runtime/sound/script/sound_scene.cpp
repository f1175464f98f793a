// The source of the scene that ownerless sound objects join (see
// sound_scene.h).
#include "runtime/sound/script/sound_scene.h"

namespace {

SOUND_SCENE_SOURCE g_ownerlessSoundSceneSource = nullptr;

} // namespace

void SetOwnerlessSoundScene(SOUND_SCENE_SOURCE source) { g_ownerlessSoundSceneSource = source; }

SCRIPTABLE* OwnerlessSoundScene() { return g_ownerlessSoundSceneSource ? g_ownerlessSoundSceneSource() : nullptr; }
