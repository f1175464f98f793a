// qzcDxCamera: what both renderers' camera twins share. Each frame the twin
// copies the camera node's world matrix, flags, viewport and render target
// (a render texture only); the renderer's twin builds its projection from
// the viewport, and its view as the inverse of the world matrix with the
// third column negated: the engine's camera looks along -k of a
// right-handed frame, the device's along +z of a left-handed one.
//
// What always holds: CopyNode runs on the engine thread in the hand-over;
// the drawing thread reads the copies only, and a scene frame changes the
// flags and viewport for one drawing and puts them back.
#pragma once

#include "engine/Halvek.h"
#include "platform/gfx/d3d9.h"

// The view of a camera placed by that world matrix.
qzsMatrix4x4 qzDxViewOf(const qzsMatrix3x4& world);
// A camera's world matrix turned only: its rotation rows, no position.
qzsMatrix3x4 qzDxRotationOf(const qzsMatrix4x4& world);

class qzcDxCamera : public qzcRenderable {
public:
    // Camera node flag bits: clear depth, stencil, colour.
    static constexpr uint32_t kClearDepth = 0x4;
    static constexpr uint32_t kClearStencil = 0x8;
    static constexpr uint32_t kClearColor = 0x10;
    static constexpr uint32_t kClearBits = kClearDepth | kClearStencil | kClearColor;

    ~qzcDxCamera() override;

    const qzsMatrix4x4& GetView() const { return m_view; }
    const qzsMatrix4x4& GetProjection() const { return m_projection; }
    uint32_t GetFlags() const { return m_flags; }
    // Rows: x axis, y axis, z axis, position; fourth column 0, 0, 0, 1.
    const qzsMatrix4x4& GetWorld() const { return m_world; }
    qzsPoint3f GetPosition() const { return qzsPoint3f(m_world.m[3][0], m_world.m[3][1], m_world.m[3][2]); }
    // The camera's own render target, null when it draws into the scene's.
    qzcBaseTexture* GetRenderTarget() const { return m_target; }
    // The flags word as a scene frame changes it for one drawing (its clear
    // bits) and puts it back.
    uint32_t& FlagsForDrawing() { return m_flags; }
    // The viewport copied from the camera (fractions of the main viewport),
    // which a scene frame likewise replaces for one drawing.
    qzsRect& ViewportForDrawing() { return m_viewport; }

protected:
    qzcDxCamera() = default;

    // The hand-over's copy of the camera node.
    void CopyNode(qzcCamera* camera);
    // The world matrix as the engine's affine matrix.
    qzsMatrix3x4 WorldMatrix() const;
    // The view of the camera placed by that world matrix (qzDxViewOf).
    void BuildView(const qzsMatrix3x4& world) { m_view = qzDxViewOf(world); }

    qzsMatrix4x4 m_view{};
    qzsMatrix4x4 m_projection{};
    uint32_t m_flags = 0;
    qzsRect m_viewport{0.0f, 0.0f, 1.0f, 1.0f};
    qzsMatrix4x4 m_world{};
    qztPtr<qzcBaseTexture> m_target;
};

// The Clear flags of node flag bits 4 (colour), 2 (depth) and 3 (stencil),
// as cameras and scenes read them.
DWORD qzDxClearFlags(uint32_t nodeFlags);
// Where an edge of the visible part falls across the camera's whole
// viewport, from -1 (its start) to 1 (its end).
float qzDxViewportEdge(float clipped, float start, float end);
// Sets a device transform from an engine matrix (the same 16 floats).
void qzDxSetTransform(IDirect3DDevice9* device, D3DTRANSFORMSTATETYPE state, const qzsMatrix4x4& matrix);
