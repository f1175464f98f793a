/*
 * Supplies the default of no source bitmap, for kinds to override.
 */
#include "engine/scene/base_texture.h"

QZ_DEFINE_CLASS(qzcBaseTexture, BaseTexture, 16, {2})

qzcNamable* qzcBaseTexture::GetSourceBitmap() const { return nullptr; }
