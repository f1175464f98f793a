// qzcBitmapRender and qzCopyTextureRenderToTexture.
#include "engine/scene/textures/bitmap_render.h"

#include "engine/scene/textures/texture.h"

QZ_DEFINE_CLASS(qzcBitmapRender, BitmapRender, 39, {47})

qzcBitmapRender::~qzcBitmapRender() { m_texture = nullptr; }

void qzcBitmapRender::SetTexture(qzcTextureRender* texture)
{
    m_texture = texture;
    if (!texture)
        return;
    m_width = texture->GetWidth(0);
    m_height = texture->GetHeight(0);
    m_format = texture->GetFormat(0);
}

qzEcode qzCopyTextureRenderToTexture(qzcTextureRender* source, qzcTexture* target)
{
    if (!source || !target)
        return qzFAIL;
    // Callers may hand any engine object here: its class is asked through
    // the object base, before the pointer is trusted as the declared kind.
    if (!qzIsKindOf(reinterpret_cast<qzcReference*>(source)->Class(), qzcTextureRender::StaticClass()->id) ||
        !qzIsKindOf(reinterpret_cast<qzcReference*>(target)->Class(), qzcTexture::StaticClass()->id))
        return qzFAIL;
    qzcBitmapRender* bitmap = static_cast<qzcBitmapRender*>(qzCreateFrom(qzcBitmapRender::StaticClass()));
    if (!bitmap)
        return qzFAIL;
    bitmap->SetTexture(source);
    target->SetBitmap(bitmap);
    return qzOK;
}
