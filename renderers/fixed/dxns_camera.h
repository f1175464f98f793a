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

#include "engine/Halvek.h"
#include "platform/gfx/d3d9.h"

class qzcDxnsCamera : public qzcRenderable {
    QZ_CLASS(qzcDxnsCamera)
public:
    // Camera node flag bits: clear depth, stencil, colour.
    static constexpr uint32_t kClearDepth = 0x4;
    static constexpr uint32_t kClearStencil = 0x8;
    static constexpr uint32_t kClearColor = 0x10;

    ~qzcDxnsCamera() override;
    void Synchronize(void* owner) override;

    // Prepares the device to draw through the camera: 0 to draw it, non-zero
    // (nothing set beyond the target) when its viewport is empty.
    virtual long Setup(qzcCamera* camera, D3DCOLOR clearColor, qzsFrustum* frustum);
    // The culling volume of the camera placed by that world matrix.
    virtual void BuildFrustum(const qzcCamera* camera, qzsFrustum* frustum, const qzsMatrix3x4& world);

    const qzsMatrix4x4& GetView() const { return m_view; }
    const qzsMatrix4x4& GetProjection() const { return m_projection; }
    uint32_t GetFlags() const { return m_flags; }
    // The viewport copied from the camera in the hand-over (what Setup
    // applies), which a scene frame replaces for one drawing and puts back.
    qzsRect& ViewportForDrawing() { return m_viewport; }
    // Rows: x axis, y axis, z axis, position; fourth column 0, 0, 0, 1.
    const qzsMatrix4x4& GetWorld() const { return m_world; }
    qzsPoint3f GetPosition() const { return qzsPoint3f(m_world.m[3][0], m_world.m[3][1], m_world.m[3][2]); }
    qzcBaseTexture* GetRenderTarget() const { return m_target; }

protected:
    qzcDxnsCamera() = default;

    // The projection of the camera narrowed to the visible part of its
    // viewport: cl, ct, cr, cb are its edges clipped to 0..1.
    virtual void BuildProjection(const qzcCamera* camera, float cl, float ct, float cr, float cb);
    // The world matrix as the engine's affine matrix.
    qzsMatrix3x4 WorldMatrix() const;

    qzsMatrix4x4 m_view{};
    qzsMatrix4x4 m_projection{};
    uint32_t m_flags = 0;
    qzsRect m_viewport{0.0f, 0.0f, 1.0f, 1.0f};
    qzsMatrix4x4 m_world{};
    qztPtr<qzcBaseTexture> m_target;
};

class qzcDxnsCameraOrtho : public qzcDxnsCamera {
    QZ_CLASS(qzcDxnsCameraOrtho)
public:
    void BuildFrustum(const qzcCamera* camera, qzsFrustum* frustum, const qzsMatrix3x4& world) override;

protected:
    qzcDxnsCameraOrtho() = default;
    void BuildProjection(const qzcCamera* camera, float cl, float ct, float cr, float cb) override;
};

// The Clear flags of node flag bits 4 (colour), 2 (depth) and 3 (stencil),
// as cameras and scenes read them.
DWORD qzDxnsClearFlags(uint32_t nodeFlags);
// Where an edge of the visible part falls across the camera's whole
// viewport, from -1 (its start) to 1 (its end).
float qzDxnsViewportEdge(float clipped, float start, float end);
