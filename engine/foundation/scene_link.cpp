// The link to the scene floor: one process-wide record, constant-initialised
// empty, so that a fill from another source's initialiser is never undone.
#include "engine/foundation/scene_link.h"

namespace {

qzsSceneLink g_sceneLink{nullptr, nullptr, nullptr};

} // namespace

void qzSetSceneLink(const qzsSceneLink& link) { g_sceneLink = link; }

const qzsSceneLink& qzGetSceneLink() { return g_sceneLink; }
