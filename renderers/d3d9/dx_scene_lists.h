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

    // Each camera in order: when begin(camera, &frustum) answers 0 (the
    // renderer's camera twin prepared the device: its viewport is not
    // empty), a device scene with the camera on the device's camera stack,
    // drawn by draw(frustum); after every camera the scene's target again
    // (a camera may draw into its own). Then the sub-scenes.
    template <class Begin, class Draw>
    void DrawThroughCameras(qzcDxGfx* gfx, Begin begin, Draw draw)
    {
        IDirect3DDevice9* device = gfx->GetDevice();
        for (int32_t i = 0; i < cameras.size(); ++i) {
            qzcCamera* camera = cameras[i];
            qzsFrustum frustum{};
            if (begin(camera, &frustum) == 0) {
                device->BeginScene();
                gfx->PushCamera(camera);
                draw(frustum);
                gfx->PopCamera();
                device->EndScene();
            }
            gfx->SetRenderTarget(target);
        }
        RenderScenes();
    }
};
