// qzcDxnsTorvaloScene: the fixed-function twin of a Torvalo scene (a flat
// tile world shown bent onto a planet). It is a scene twin that draws all
// its cameras inside one BeginScene / EndScene; through a Torvalo camera
// the sector's lights, objects and lines are moved onto the camera's
// planet sphere, through any other camera the sector draws as usual.
//
// Curved drawing writes the bent vertices of each item into one pair of
// dynamic default-pool buffers (a small one of positions, a large one of
// the rest); the scene keeps two pairs and alternates between them after
// every item, so a buffer written for one draw is not rewritten by the
// next while the device may still read it. Only buckets 0 to 3 (unlit
// standard, one-texture, environment and two-texture items) are drawn
// curved; every bucket is empty afterwards.
//
// What always holds: the four buffers exist between InitGfx (or
// InitResource after a reset) and ReleaseGfx (ReleaseResource); the twin is
// on the device's resource list while it has them. Render runs on the
// drawing thread.
#pragma once

#include "renderers/fixed/dxns_scene.h"

class qzcDxnsTorvaloScene : public qzcDxnsScene {
    QZ_CLASS(qzcDxnsTorvaloScene)
public:
    static constexpr UINT kSmallBufferBytes = 0xC0000;
    static constexpr UINT kLargeBufferBytes = 0x240000;
    // Buckets drawn under a Torvalo camera.
    static constexpr int32_t kCurvedBuckets = 4;

    ~qzcDxnsTorvaloScene() override;
    // Joins the resource list and makes the four buffers: 0, or 3 with an
    // error line when a buffer cannot be made.
    qzEcode InitGfx(void* owner) override;
    void ReleaseGfx(void* owner) override;
    qzEcode InitResource() override;
    void ReleaseResource() override;
    void Render(void* context) override;

    // The sector drawn through a Torvalo camera of that planet sphere.
    void RenderTorvaloSector(const qzsFrustum& frustum, const qzsSphere& planet);
    // The queued lines drawn bent onto the planet; the list is left to the
    // caller.
    void DrawCurvedLines(const qzsSphere& planet);

    // The current pair of buffers and the selector (0 or 2).
    IDirect3DVertexBuffer9* GetSmallBuffer() const { return m_buffers[m_pair]; }
    IDirect3DVertexBuffer9* GetLargeBuffer() const { return m_buffers[m_pair + 1]; }
    int32_t GetPairSelector() const { return m_pair; }
    void FlipPair() { m_pair ^= 2; }

protected:
    qzcDxnsTorvaloScene() = default;
    // Lights 0-7 from the sector's first eight lights, positions bent onto
    // the planet, each enabled at once; the rest disabled.
    void SetCurvedLights(const qzsSphere& planet);
    void ReleaseBuffers();

    IDirect3DVertexBuffer9* m_buffers[4] = {nullptr, nullptr, nullptr, nullptr};
    int32_t m_pair = 0;
};

// Under a Torvalo camera of a Torvalo scene, draws the device's queued
// lines bent onto the camera's planet and answers true; otherwise false
// (the lines draw flat).
bool qzDxnsDrawCurvedLines(qzcScene* scene);
