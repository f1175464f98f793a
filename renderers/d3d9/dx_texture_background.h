// qzcDxTextureBackground: the twin of an engine background texture: its
// picture uploaded as a bitmap texture, and its depth bitmap (one float
// distance per pixel) written into the depth buffer right after the picture
// is drawn (ApplyStencil), so that the scene drawn afterwards hides behind
// what the picture shows. Where the device can copy depth surfaces, the
// depth is drawn once into a private depth surface and copied each frame;
// otherwise it is drawn each frame from one vertex buffer per row. Either
// is rebuilt when the viewport's size or the camera's near or far plane
// changes. Colour is never written: only depth.
//
// What always holds: the private depth surface matches the depth surface
// it is copied into (size, format and samples); the row buffers hold the
// depth of the current size and planes. ApplyStencil runs on the drawing
// thread inside the scene, with the rendering flag set; InitGfx /
// ReleaseGfx on the engine thread under the hand-over. While the device can
// copy depth surfaces the twin is on the resource list (its private surface
// is a default-pool resource).
#pragma once

#include <vector>

#include "renderers/d3d9/dx_texture.h"

class qzcDxTextureBackground : public qzcDxTexture {
    QZ_CLASS(qzcDxTextureBackground)
public:
    ~qzcDxTextureBackground() override;

    qzEcode InitGfx(void* owner) override;
    // Releases the texture, the private depth surface and the row buffers.
    void ReleaseGfx(void* owner) override;
    // Releases the private depth surface; the next ApplyStencil rebuilds.
    void ReleaseResource() override;

    // Writes the texture's depth bitmap into the depth buffer for the
    // camera's planes (inside the scene, after the picture was drawn).
    void ApplyStencil(qzcTextureBackground* texture, qzcCamera* camera);

    // The depth-buffer value of a distance between the planes: 0 at or
    // before near, 1 at or beyond far.
    static float DepthOf(float distance, float nearPlane, float farPlane);

protected:
    qzcDxTextureBackground() = default;

private:
    // The points of the depth bitmap at the twin's size, one row after
    // another (x, y, z, 1), placed at the viewport's corner.
    bool BuildPoints(qzcBitmap* depth, const D3DVIEWPORT9& viewport);
    // Draws the points into the depth surface of the device as it stands
    // (stretching way) or from the row buffers (the other way).
    void DrawPoints(IDirect3DDevice9* device, bool fromBuffers);
    bool MakeRowBuffers(IDirect3DDevice9* device);
    void ReleaseDepthSurface();
    void ReleaseRowBuffers();

    IDirect3DSurface9* m_depth = nullptr;
    float m_near = 0.0f;
    float m_far = 0.0f;
    std::vector<IDirect3DVertexBuffer9*> m_rows;
    std::vector<float> m_points;
};
