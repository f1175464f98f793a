// The scene frames' shared hand-over and drawing state (see
// dx_frame_scene.h).
#include "renderers/d3d9/dx_frame_scene.h"

#include "renderers/d3d9/dx_camera.h"
#include "renderers/d3d9/dx_gfx.h"
#include "renderers/d3d9/dx_twin_of.h"

// Hands a frame's scene over to its twins, and changes twins so that this scene can be drawn
// inside the frame's rectangle. The constructor saves the state and then changes it, the caller
// draws, and Restore writes the saved values back. No destructor does this, so Restore has to be
// called after each drawing.
void qzDxSynchronizeFrameScene(qzcScene* scene)
{
    // The qualified name bypasses virtual dispatch: the base node's Synchronize runs even where
    // the scene's class overrides it.
    if (scene)
        scene->qzcBaseNode::Synchronize();
}

qzcDxFrameSceneDrawing::qzcDxFrameSceneDrawing(qzcDxGfx* gfx, uint32_t& sceneFlags,
                                               const qztPtrArray<qzcCamera>& cameras, uint32_t cameraTwinClassId,
                                               const qzsAABB& rectangle)
    : m_gfx(gfx),
      m_target(gfx->GetRenderTarget()),
      m_mainViewport(gfx->GetMainViewport()),
      m_viewport(gfx->GetViewport()),
      m_sceneFlags(sceneFlags),
      m_savedSceneFlags(sceneFlags)
{
    m_sceneFlags &= ~qzcDxCamera::kClearBits;
    for (int32_t i = 0; i < cameras.size(); ++i) {
        qzcDxCamera* twin = qzDxTwinOf<qzcDxCamera>(cameras[i], cameraTwinClassId);
        if (!twin)
            continue;
        m_cameras.push_back({twin, twin->FlagsForDrawing(), twin->ViewportForDrawing()});
        // The bits come from the saved flags, since the live ones have just lost them.
        twin->FlagsForDrawing() |= m_savedSceneFlags & qzcDxCamera::kClearBits;
        twin->ViewportForDrawing() = qzsRect(rectangle.x0, rectangle.y0, rectangle.x1, rectangle.y1);
    }
}

void qzcDxFrameSceneDrawing::Restore()
{
    // The target goes first, because Direct3D 9 resets the viewport to the whole surface when a
    // render target is set.
    m_gfx->SetRenderTarget(m_target);
    m_gfx->SetMainViewport(m_mainViewport);
    m_gfx->ApplyViewport(m_viewport);
    m_sceneFlags = m_savedSceneFlags;
    for (const qzsSavedCamera& saved : m_cameras) {
        saved.twin->FlagsForDrawing() = saved.flags;
        saved.twin->ViewportForDrawing() = saved.viewport;
    }
}
