// qzcDxTextureDynamic: the twin of a texture whose pixels the renderer
// writes itself (the base of the video texture): one level of a dynamic
// default-pool texture, its level-0 surface kept, made again after every
// device reset.
//
// What always holds: while the twin is open it is on the device's resource
// list; the texture and the surface exist together, from InitResource to
// ReleaseResource / ReleaseGfx, and the texture is counted in the
// statistics while it exists. Everything runs on the engine or drawing
// thread, serialised by the frame hand-over.
#pragma once

#include "renderers/d3d9/dx_texture.h"

class qzcDxTextureDynamic : public qzcDxTexture {
    QZ_CLASS(qzcDxTextureDynamic)
public:
    ~qzcDxTextureDynamic() override;

    // Makes the texture (InitResource) and joins the resource list: 0, or
    // InitResource's failure.
    qzEcode InitGfx(void* owner) override;
    // Releases the texture and the surface and leaves the list.
    void ReleaseGfx(void* owner) override;
    // A texture of the owner's level-0 size in A8R8G8B8: 0, or -1.
    qzEcode InitResource() override;
    void ReleaseResource() override;

protected:
    qzcDxTextureDynamic() = default;
    // Creates the dynamic texture of the twin's width and height with the
    // levels in the format, counts it (the bytes of level 0) and keeps its
    // level-0 surface; the errors name the class.
    qzEcode MakeTexture(UINT levels, D3DFORMAT format, const char* className);
    void ReleaseSurface();

    qzcBaseTexture* m_owner = nullptr;
    IDirect3DSurface9* m_surface = nullptr;
    int32_t m_word = -1;
};
