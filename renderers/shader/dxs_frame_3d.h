// The shader renderer's 2D frames that draw 3D content through its
// sector, scene and camera twins, leaving the device in the 2D frame state
// afterwards:
// - qzcDxsFrameBackgroundObject: an object (a sky box) drawn around the
//   current camera through a private sector twin, scaled so that a unit
//   cube reaches the far clip at its corners, and never culled. The
//   object is placed on its twin on the drawing thread; the engine object
//   itself is only read, and its twins synchronised with the frame's;
// - qzcDxsFrameBackgroundScene: a whole scene drawn with the current
//   camera's rotation only, behind everything (the depth buffer is cleared
//   after it, and the camera's constants loaded again);
// - qzcDxsFrameScene: a scene drawn into the frame's rectangle of the
//   screen (a model turning in a menu): the device scene is ended around
//   it and begun again (the scene draws its own BeginScene / EndScene
//   pairs), the scene's clears are done by each camera inside the
//   rectangle, and every value it changes for its drawing is put back.
//
// What always holds: Synchronize runs on the engine thread in the
// hand-over; Render on the drawing thread inside the device scene, which
// is open again when it returns, and writes no engine object.
#pragma once

#include "renderers/d3d9/dx_frame.h"
#include "renderers/d3d9/dx_frame_object.h"
#include "renderers/shader/dxs_sector.h"

class qzcDxsFrameBackgroundObject : public qzcDxFrameBackgroundObject {
    QZ_CLASS(qzcDxsFrameBackgroundObject)
public:
    ~qzcDxsFrameBackgroundObject() override;
    void Render(void* owner) override;

protected:
    qzcDxsFrameBackgroundObject();

private:
    qztPtr<qzcDxsSector> m_sector;
};

class qzcDxsFrameScene : public qzcDxFrame {
    QZ_CLASS(qzcDxsFrameScene)
public:
    // The base copy, then the frame's scene graph.
    void Synchronize(void* owner) override;
    void Render(void* owner) override;

protected:
    qzcDxsFrameScene() = default;
};

class qzcDxsFrameBackgroundScene : public qzcDxsFrameScene {
    QZ_CLASS(qzcDxsFrameBackgroundScene)
public:
    void Render(void* owner) override;

protected:
    qzcDxsFrameBackgroundScene() = default;
};
