// The scene's fill of the links its lower floors reach higher ones through:
// the foundation's (engine/foundation/scene_link.h) and the node tree's
// (engine/scene/base/node_link.h). Done once, while the library loads,
// before any user of the library can build a renderer, ask a frustum or
// update a node. Each entry is kept beside the class it serves. This file
// stands over the scene's floors, like the public header over the engine's.
#include "engine/foundation/scene_link.h"

#include "engine/scene/animation/control.h"
#include "engine/scene/base/node_link.h"
#include "engine/scene/frames/frame.h"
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

bool FillNodeLink()
{
    qzsNodeLink link{};
    link.runControl = [](qzcReference* control, qzcReference* target) {
        static_cast<qzcControl*>(control)->Update(target);
    };
    link.animateFrame = [](qzcReference* frame, float dt) { static_cast<qzcFrame*>(frame)->Animate(dt); };
    link.updateFrame = [](qzcReference* frame, int32_t force) { return static_cast<qzcFrame*>(frame)->Update(force); };
    qzSetNodeLink(link);
    return true;
}

const bool g_sceneLinkFilled = FillSceneLink();
const bool g_nodeLinkFilled = FillNodeLink();

} // namespace
