// qzcDxnsScene: the fixed-function twin of an engine scene, what the device
// draws each frame. It is a sector twin (the scene's 3D content) that also
// keeps the scene's cameras, its foreground 2D frames sorted by depth, its
// background frame, its sub-scenes and its render target. Drawing a frame:
// the target is selected and cleared as the scene's flags say (bit 2 depth,
// bit 3 stencil, bit 4 colour, with the background colour; bits 5-8 the
// colour-write mask), then for each camera whose viewport is not empty:
// background frame, the sector, the lines, the foreground frames and the
// debug frame, each camera inside its own BeginScene / EndScene; after all
// cameras the sub-scenes draw themselves.
//
// What always holds: Synchronize runs on the engine thread in the
// hand-over; Render on the drawing thread, reading only the twin's copies
// and the engine objects the lists hold. After every camera the scene's
// target is selected again.
#pragma once

#include "renderers/d3d9/dx_scene_twin.h"
#include "renderers/fixed/dxns_sector.h"

class qzcDxnsScene : public qztDxSceneTwin<qzcDxnsSector> {
    QZ_CLASS(qzcDxnsScene)
public:
    void Synchronize(void* owner) override;
    void Render(void* context) override;

    // The camera's twin when it is a fixed-function camera twin, else null.
    static class qzcDxnsCamera* CameraTwinOf(qzcCamera* camera);
    // The scene's twin when it is a fixed-function scene twin, else null.
    static qzcDxnsScene* TwinOf(qzcScene* scene);

    // Steps of drawing through one camera, shared with the Torvalo scene.
    // The background frame in the 2D states, then depth and wrapping back.
    void DrawBackground();
    // The 2D states without lights or vertex blending, the foreground
    // frames in depth order, the debug frame, then depth and wrapping back.
    void DrawForeground();

protected:
    qzcDxnsScene() = default;

    // The camera's twin once it has prepared the device to draw through the
    // camera (Setup answered 0), else null.
    qzcDxnsCamera* BeginCamera(qzcCamera* camera, qzsFrustum* frustum);
};

// Draws the scene through the camera on top of the device's camera stack
// (the view and projection are set): background frame, sector, lines,
// foreground frames.
void SceneRenderThroughCamera(qzcDxnsScene* scene, const qzsFrustum& frustum);
// The 2D frame state (qzDxSetFrameState) with vertex blending and the
// eight hardware lights off, as the foreground frames draw after a sector.
void qzDxnsSetForegroundFrameStates(IDirect3DDevice9* device);
