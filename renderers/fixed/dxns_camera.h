// qzcDxnsCamera and qzcDxnsCameraOrtho: the fixed-function twins of the
// engine's perspective and orthographic cameras. Each frame the twin copies
// the camera node's world matrix, flags and render target; when the scene
// draws through it, Setup selects the camera's own target (if any), applies
// its viewport inside the current target, clears as the camera's flags say,
// and sets the projection and the view; it also builds the culling volume.
//
// A viewport reaching outside the target is clamped to the target, and the
// projection is narrowed to the same visible part, so the picture shows
// exactly that part of the camera's view, undistorted. While the debug
// frame is on, the culling volume is built from half the field of view
// (half the width), the projection is not.
//
// The view matrix is the inverse of the world matrix with its third column
// negated: the engine's camera looks along -k of a right-handed frame, the
// device's along +z of a left-handed one.
//
// What always holds: Synchronize runs on the engine thread in the
// hand-over; Setup on the drawing thread.
#pragma once

#include "renderers/d3d9/dx_camera.h"

class qzcDxnsCamera : public qzcDxCamera {
    QZ_CLASS(qzcDxnsCamera)
public:
    void Synchronize(void* owner) override;

    // Prepares the device to draw through the camera: 0 to draw it, non-zero
    // (nothing set beyond the target) when its viewport is empty.
    virtual long Setup(qzcCamera* camera, D3DCOLOR clearColor, qzsFrustum* frustum);
    // The culling volume of the camera placed by that world matrix.
    virtual void BuildFrustum(const qzcCamera* camera, qzsFrustum* frustum, const qzsMatrix3x4& world);

protected:
    qzcDxnsCamera() = default;

    // The projection of the camera narrowed to the visible part of its
    // viewport: cl, ct, cr, cb are its edges clipped to 0..1.
    virtual void BuildProjection(const qzcCamera* camera, float cl, float ct, float cr, float cb);
};

class qzcDxnsCameraOrtho : public qzcDxnsCamera {
    QZ_CLASS(qzcDxnsCameraOrtho)
public:
    void BuildFrustum(const qzcCamera* camera, qzsFrustum* frustum, const qzsMatrix3x4& world) override;

protected:
    qzcDxnsCameraOrtho() = default;
    void BuildProjection(const qzcCamera* camera, float cl, float ct, float cr, float cb) override;
};
