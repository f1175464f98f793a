// qzcBaseTexture: a texture of the engine (class 16). Its name is its key in
// the renderer's texture manager (qzcGfx::FindTexture, AddTexture), so equal
// textures reach the device once.
//
// The base holds the renderer twin (counted; taken in the creation step from
// the renderer that exists then, none without one) and answers size 0 x 0
// and format -1; the kinds say where their pixels come from. The level
// argument of the size and format accessors is ignored by every kind.
#pragma once

#include "engine/foundation/namable.h"
#include "engine/foundation/ptr.h"
#include "engine/foundation/renderable.h"
#include "engine/scene/bitmaps/base_bitmap.h"

class HALVEK_API qzcBaseTexture : public qzcNamable {
    QZ_CLASS(qzcBaseTexture)
public:
    ~qzcBaseTexture() override;
    void _private_create_() override;
    qzEcode InitGfxRT(uint32_t flags, void* context) override;
    void ReleaseGfxRT(uint32_t flags, void* context) override;

    virtual int32_t GetWidth(int32_t level) const;
    virtual int32_t GetHeight(int32_t level) const;
    virtual _qzBitmapFormat GetFormat(int32_t level);

    // The bitmap the texture's pixels come from, for the kinds made from a
    // bitmap (class 18 and its kinds); null when it has none or its kind
    // takes its pixels from elsewhere. The texture manager compares bitmaps
    // by name (bitmaps are namable).
    virtual qzcNamable* GetSourceBitmap() const;

    qzcRenderable* GetRender() const { return m_render; }

protected:
    qzcBaseTexture() = default;
    // Replaces the twin (counted) and makes this texture its owner.
    void SetRender(qzcRenderable* twin);

private:
    qztPtr<qzcRenderable> m_render;
};
