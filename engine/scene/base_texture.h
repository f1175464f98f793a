// qzcBaseTexture: a texture of the engine (class 16). Its name is its key in
// the renderer's texture manager (qzcGfx::FindTexture, AddTexture), so equal
// textures reach the device once.
//
// This is the part of the class that the texture manager relies on: the name
// and the bitmap a texture is made from. The texture kinds derive from it.
#pragma once

#include "engine/foundation/namable.h"

class HALVEK_API qzcBaseTexture : public qzcNamable {
    QZ_CLASS(qzcBaseTexture)
public:
    // The bitmap the texture's pixels come from, for the kinds made from a
    // bitmap (class 18 and its kinds); null when it has none or its kind
    // takes its pixels from elsewhere. The texture manager compares bitmaps
    // by name (bitmaps are namable).
    virtual qzcNamable* GetSourceBitmap() const;

protected:
    qzcBaseTexture() = default;
};
