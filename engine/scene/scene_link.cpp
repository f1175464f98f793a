// The scene floor's fill of the link the foundation reaches it through
// (engine/foundation/scene_link.h): done once, while the library loads,
// before any user of the library can build a renderer or ask a frustum.
// Each entry is kept beside the class it serves.
#include "engine/foundation/scene_link.h"

#include "engine/scene/nodes/camera.h"
#include "engine/scene/nodes/scene.h"
#include "engine/scene/textures/texture_manager.h"

namespace {

bool FillSceneLink()
{
    qzsSceneLink link{};
    link.makeTextureManager = &qzcTextureManager::Make;
    link.synchronizeScene = [](qzcScene* scene, void** node) { return scene->SynchronizeFrame(node); };
    link.cameraFrustum = [](qzcCamera* camera, qzsFrustum& frustum) { return camera->FillFrustum(frustum); };
    qzSetSceneLink(link);
    return true;
}

const bool g_sceneLinkFilled = FillSceneLink();

} // namespace
