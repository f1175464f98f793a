// qzcDxsCamera and qzcDxsCameraOrtho: the shader renderer's twins of the
// engine's perspective and orthographic cameras (the Torvalo camera draws
// through the perspective twin). Each frame the twin copies the camera
// node's world matrix, flags, viewport and render target; Begin, on the
// drawing thread, selects the camera's target, applies the viewport copy
// inside the main viewport, clears as its flags say, builds the projection, view and
// culling volume, and loads what every precompiled shader reads: the
// transposed view × projection in vertex registers c0-c3 and the eye
// position in c4. ApplyConstants loads those registers again after a pass
// drew with other matrices.
//
// A viewport reaching outside the target is clamped to it and the
// projection narrowed to the visible part: the picture shows that part of
// the camera's view, undistorted. The view is the inverse of the world
// matrix with its third column negated (the engine's camera looks along -k
// of a right-handed frame, the device's along +z of a left-handed one).
//
// What always holds: Synchronize runs on the engine thread in the
// hand-over; Begin and ApplyConstants on the drawing thread. An empty
// viewport changes nothing on the device but the viewport rectangle.
#pragma once

#include "renderers/d3d9/dx_camera.h"

class qzcDxsCamera : public qzcDxCamera {
    QZ_CLASS(qzcDxsCamera)
public:
    void Synchronize(void* owner) override;

    // Prepares the device to draw through the camera: 0, or -1 when its
    // viewport is empty on screen (the caller skips the camera).
    virtual long Begin(qzcCamera* camera, D3DCOLOR clearColor, qzsFrustum* frustum);
    // The culling volume of the camera placed by that world matrix.
    virtual void BuildFrustum(const qzcCamera* camera, qzsFrustum* frustum, const qzsMatrix3x4& world);
    // Loads c0-c3 and c4 again from the stored view, projection and world.
    void ApplyConstants();

    // Transposed, as loaded into c0-c3.
    const qzsMatrix4x4& GetViewProjection() const { return m_viewProjection; }

protected:
    qzcDxsCamera();

    // The projection of the camera narrowed to the visible part of its
    // viewport: visible holds its edges clipped to 0..1.
    virtual void BuildProjection(const qzcCamera* camera, const qzsRect& visible);

    qzsMatrix4x4 m_viewProjection{};
};

class qzcDxsCameraOrtho : public qzcDxsCamera {
    QZ_CLASS(qzcDxsCameraOrtho)
public:
    void BuildFrustum(const qzcCamera* camera, qzsFrustum* frustum, const qzsMatrix3x4& world) override;

protected:
    qzcDxsCameraOrtho() = default;
    void BuildProjection(const qzcCamera* camera, const qzsRect& visible) override;
};

// The twin of the camera on top of the device's camera stack, or null.
qzcDxsCamera* qzDxsCurrentCamera();
