// qzcDxsTorvaloScene: the shader renderer's twin of a Torvalo scene. Its
// tiles, blocks and props are ordinary nodes below it and reach the passes
// through the sector walk, so it draws as a scene twin with another frame
// structure: one BeginScene / EndScene around all cameras, the 2D frames
// with a reduced texture-stage set (stage 0's arguments and alpha left as
// they stand, stages 1 and 2 off), and between cameras the main viewport
// applied again instead of the target selected again, unless the camera
// drew into a target of its own: then the scene's target is selected
// again, so the next camera draws where the scene draws.
//
// What always holds: as the scene twin (dxs_scene.h); the materials the
// sector walk collected are synchronised once more after the scene's.
#pragma once

#include "renderers/shader/dxs_scene.h"

class qzcDxsTorvaloScene : public qzcDxsScene {
    QZ_CLASS(qzcDxsTorvaloScene)
public:
    void Synchronize(void* owner) override;
    void Render(void* context) override;

protected:
    qzcDxsTorvaloScene() = default;

private:
    void DrawFrames(qzcFrame* const* frames, int32_t count);
};
