// qzcDxTextureRender: the twin of an engine render texture, a single-level
// render-target texture in the default pool whose level-0 surface cameras
// and scenes draw into. It is made cleared to transparent black, grows the
// depth surface shared by render targets to its size, and is made again
// (cleared) after every device reset. While it is the device's render
// target, GetTexture answers the white texture, so a texture is never
// sampled while it is drawn into. A deep copy of the engine texture copies
// the picture into a new render target of the same size and format.
//
// What always holds: texture and render surface exist together, from a
// successful InitGfx / InitResource / CopyIt to ReleaseResource /
// ReleaseGfx; while open the twin is on the device's resource list. It runs
// on the engine thread under the hand-over, GetTexture on the drawing
// thread.
#pragma once

#include "renderers/d3d9/dx_texture.h"

class qzcDxTextureRender : public qzcDxTexture {
    QZ_CLASS(qzcDxTextureRender)
public:
    ~qzcDxTextureRender() override;

    // Makes the render target of the owner's size and format: 0, -1 without
    // an owner or when the device refuses it, or ResizeDepthStencil's
    // failure.
    qzEcode InitGfx(void* owner) override;
    void ReleaseGfx(void* owner) override;
    qzEcode InitResource() override;
    void ReleaseResource() override;
    IDirect3DBaseTexture9* GetTexture() override;
    // A copy of the source twin's picture: 0, or 3 (with its error).
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;

    // The surface drawn into (level 0 of the texture), null when not made.
    IDirect3DSurface9* GetRenderSurface() const { return m_surface; }

protected:
    qzcDxTextureRender() = default;

private:
    // Creates the texture of the twin's size and format and keeps its
    // surface; the errors name the step.
    qzEcode Make(const char* step);
    void ReleaseSurface();

    IDirect3DSurface9* m_surface = nullptr;
    D3DFORMAT m_format = D3DFMT_A8R8G8B8;
};
