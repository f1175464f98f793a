// What the scene twins of both renderers copy of their engine scene in the
// hand-over: its render target (a render texture, else none: the back
// buffer), its background frame, its background colour as a D3DCOLOR, its
// cameras in the scene's order, its foreground frames in the layer's frame
// order (frames it finds equal keep the scene's order) and its sub-scenes.
// The copy synchronises each of them (its twins) as it goes; the drawing
// thread draws the sub-scenes from here.
//
// What always holds: Copy runs on the engine thread in the hand-over and
// is the only writer; the drawing thread reads the lists, whose references
// keep every entry alive until the next copy.
#pragma once

#include "engine/Halvek.h"
#include "platform/gfx/d3d9.h"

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
};
