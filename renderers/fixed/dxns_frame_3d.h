// The fixed-function renderer's 2D frames that draw 3D content through its
// scene, sector and camera twins, leaving the device in the 2D frame state
// afterwards:
// - qzcDxnsFrameBackgroundObject: an object (a sky box) drawn around the
//   current camera through a private sector twin, scaled so that a unit
//   cube reaches the far clip at its corners and never culled;
// - qzcDxnsFrameBackgroundScene: a whole scene drawn with the current
//   camera's rotation only, behind everything (the depth buffer is cleared
//   after it);
// - qzcDxnsFrameScene: a scene drawn into the frame's rectangle of the
//   screen (a model turning in a menu): the device scene is ended around
//   it and begun again, the scene's clears are done per camera inside the
//   rectangle, and every value it changes for its drawing is put back.
//
// What always holds: Synchronize runs on the engine thread in the
// hand-over; Render on the drawing thread inside the device scene, which
// is open again when it returns. The object background's object is placed
// on its twin only; the engine object is read, never written, there.
#pragma once

#include "renderers/d3d9/dx_frame.h"
#include "renderers/d3d9/dx_frame_object.h"
#include "renderers/fixed/dxns_sector.h"

class qzcDxnsFrameBackgroundObject : public qzcDxFrameBackgroundObject {
    QZ_CLASS(qzcDxnsFrameBackgroundObject)
public:
    ~qzcDxnsFrameBackgroundObject() override;
    void Render(void* owner) override;

protected:
    qzcDxnsFrameBackgroundObject();

private:
    qztPtr<qzcDxnsSector> m_sector;
};

class qzcDxnsFrameScene : public qzcDxFrame {
    QZ_CLASS(qzcDxnsFrameScene)
public:
    // The base copy, then the frame's scene graph.
    void Synchronize(void* owner) override;
    void Render(void* owner) override;

protected:
    qzcDxnsFrameScene() = default;
};

class qzcDxnsFrameBackgroundScene : public qzcDxFrame {
    QZ_CLASS(qzcDxnsFrameBackgroundScene)
public:
    void Synchronize(void* owner) override;
    void Render(void* owner) override;

protected:
    qzcDxnsFrameBackgroundScene() = default;
};
