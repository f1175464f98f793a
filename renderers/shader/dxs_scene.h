// qzcDxsScene: the shader renderer's twin of an engine scene, what the
// device draws each frame. It is a sector twin (the scene's own 3D
// content) that also keeps the scene's cameras, its foreground 2D frames
// sorted for drawing, its background frame, its sub-scenes and its render
// target. Drawing a frame: the target is selected, the colour-write mask
// set from flag bits 5-8 and the target cleared as flag bits 2 (depth),
// 3 (stencil) and 4 (colour) say; then for each camera whose twin begins:
// BeginScene, the camera pushed on the device's camera stack, background
// frame, the sector's passes, foreground frames, the camera popped,
// EndScene; drawn or skipped, the scene's target is selected again, so the
// next camera starts with the full viewport. Sub-scenes draw after all
// cameras, each a whole scene of its own.
//
// What always holds: Synchronize runs on the engine thread in the
// hand-over and is the only writer of the lists; Render on the drawing
// thread. A camera whose twin is not this renderer's camera twin is
// skipped. Every BeginScene has its EndScene before Render returns.
#pragma once

#include "renderers/d3d9/dx_scene_twin.h"
#include "renderers/shader/dxs_sector.h"

class qzcDxsCamera;

class qzcDxsScene : public qztDxSceneTwin<qzcDxsSector> {
    QZ_CLASS(qzcDxsScene)
public:
    void Synchronize(void* owner) override;
    void Render(void* context) override;

    // Drawing through the camera on top of the device's camera stack,
    // whose constants are loaded: background frame, the sector's passes,
    // foreground frames.
    void RenderThroughCamera(const qzsFrustum& frustum);

    // The camera's twin when it is this renderer's camera twin, else null.
    static qzcDxsCamera* CameraTwinOf(qzcCamera* camera);
    // The scene's twin when it is this renderer's scene twin, else null.
    static qzcDxsScene* TwinOf(qzcScene* scene);

protected:
    qzcDxsScene() = default;

    // The camera's twin once it has prepared the device to draw through the
    // camera (Begin answered 0), else null.
    qzcDxsCamera* BeginCamera(qzcCamera* camera, qzsFrustum* frustum);
    // The background frame in the 2D frame state, then depth and wrapping
    // back; the same for the foreground frames.
    void DrawBackground();
    void DrawForeground();
};

// The state 2D frames draw from (qzDxSetFrameState), and the way back to
// the 3D state after them: depth test and writes on, sampler 0 wrapping.
void qzDxsBeginFrames(IDirect3DDevice9* device);
void qzDxsEndFrames(IDirect3DDevice9* device);
