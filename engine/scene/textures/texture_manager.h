// qzcTextureManager: the renderer's texture manager (qzcGfx::FindTexture,
// AddTexture, RemoveTexture, ReleaseTextures, PurgeTextureManager answer
// through it). Each renderer has one, made through the scene link
// (engine/foundation/scene_link.h) when the renderer is built.
//
// What always holds: a managed texture is held by one reference of the
// manager; the first texture of a name wins (a later one of the same name
// is answered with it, differences only reported); names compare exactly.
// Engine thread only, like the textures themselves.
#pragma once

#include "engine/foundation/ptr_array.h"
#include "engine/foundation/scene_link.h"
#include "engine/scene/textures/base_texture.h"

class qzcTextureManager final : public qzcGfxTextures {
public:
    ~qzcTextureManager() override;
    qzcBaseTexture* Find(qzcBaseTexture* texture) override;
    qzcBaseTexture* Find(const char* name) override;
    qzcBaseTexture* Add(qzcBaseTexture* texture) override;
    qzEcode Remove(const char* name) override;
    qzEcode Remove(qzcBaseTexture* texture) override;
    void ReleaseAll(qzcGfx& gfx) override;
    int32_t Purge() override;

    // What the scene link makes for each renderer.
    static qzcGfxTextures* Make();

private:
    qztPtrArray<qzcBaseTexture> m_textures;
};
