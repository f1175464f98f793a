// What the scene twins of both renderers copy of their engine scene in the
// hand-over: its render target (a render texture, else none: the back
// buffer), its background frame, its background colour as a D3DCOLOR, its
// cameras in the scene's order, its foreground frames in the layer's frame
// order (frames it finds equal keep the scene's order) and its sub-scenes.
// The copy synchronises each of them (its twins) as it goes; the drawing
// thread draws the background frame, the cameras' pictures and the
// sub-scenes from here.
//
// What always holds: Copy runs on the engine thread in the hand-over and
// is the only writer; the drawing thread reads the lists, whose references
// keep every entry alive until the next copy.
#pragma once

#include "engine/Halvek.h"
#include "platform/gfx/d3d9.h"
#include "renderers/d3d9/dx_camera.h"
#include "renderers/d3d9/dx_gfx.h"

struct qzsDxSceneLists {
    qztPtr<qzcFrame> background;
    qztPtrArray<qzcCamera> cameras;
    qztPtrArray<qzcFrame> frames;
    qztPtrArray<qzcScene> scenes;
    qztPtr<qzcTextureRender> target;
    D3DCOLOR backgroundColor = 0;

    void Copy(qzcScene* scene);
    // Lets every entry go.
    void Clear();
    // Each sub-scene's twin draws its sub-scene, in the scene's order (on
    // the drawing thread).
    void RenderScenes();
    // The background frame (if any) in the 2D frame state, then the 3D
    // state back (qzDxSetFrameState, qzDxEndFrameState).
    void DrawBackground(IDirect3DDevice9* device);

    // Both drawings below go through the cameras in order. For each,
    // begin(camera, &frustum) answers the renderer's camera twin once it
    // has prepared the device, or null (no twin, or its viewport is empty
    // on screen: the camera is skipped); a camera drawn is on the device's
    // camera stack while draw(camera, frustum) draws. Then the sub-scenes.
    //
    // A device scene per camera, and the scene's target selected again
    // after every camera (a camera may draw into its own).
    template <class Begin, class Draw>
    void DrawThroughCameras(qzcDxGfx* gfx, Begin begin, Draw draw)
    {
        IDirect3DDevice9* device = gfx->GetDevice();
        for (int32_t i = 0; i < cameras.size(); ++i) {
            qzcCamera* camera = cameras[i];
            qzsFrustum frustum{};
            if (begin(camera, &frustum)) {
                device->BeginScene();
                gfx->PushCamera(camera);
                draw(camera, frustum);
                gfx->PopCamera();
                device->EndScene();
            }
            gfx->SetRenderTarget(target);
        }
        RenderScenes();
    }
    // One device scene around all cameras; after a camera drawing into a
    // target of its own, the scene's target again, else the main viewport
    // again.
    template <class Begin, class Draw>
    void DrawThroughCamerasInOneScene(qzcDxGfx* gfx, Begin begin, Draw draw)
    {
        IDirect3DDevice9* device = gfx->GetDevice();
        device->BeginScene();
        for (int32_t i = 0; i < cameras.size(); ++i) {
            qzcCamera* camera = cameras[i];
            qzsFrustum frustum{};
            const qzcDxCamera* twin = begin(camera, &frustum);
            if (!twin) {
                // Begin may have selected the camera's own target first.
                gfx->SetRenderTarget(target);
                continue;
            }
            gfx->PushCamera(camera);
            draw(camera, frustum);
            if (twin->GetRenderTarget())
                gfx->SetRenderTarget(target);
            else
                gfx->ApplyViewport(gfx->GetMainViewport());
            gfx->PopCamera();
        }
        device->EndScene();
        RenderScenes();
    }
};
