// What both renderers' object background frames share: the hand-over of
// the frame's object, its materials first, copied into their twins on the
// engine thread, so that the drawing thread only places the object's twin
// around the camera (a frame without an object copies nothing); and the
// scale that puts a unit cube's corners on the camera's far clip.
#pragma once

#include "engine/Halvek.h"
#include "renderers/d3d9/dx_frame.h"

void qzDxSynchronizeFrameObject(const qzcFrameBackgroundObject* frame);

// The base of both renderers' object background frame twins.
class qzcDxFrameBackgroundObject : public qzcDxFrame {
public:
    // The base copy, then the frame's object (qzDxSynchronizeFrameObject).
    void Synchronize(void* owner) override;

    // The object's world scale for a camera's far clip.
    static float ScaleFor(float farClip);

protected:
    qzcDxFrameBackgroundObject() = default;
};
