// qzcBaseTexture: the twin hooks every texture kind shares.
#include "engine/scene/textures/base_texture.h"

#include "engine/foundation/gfx.h"
#include "engine/scene/base/renderer_twin.h"

// Ties a texture to a renderer twin, which does the device work: the creation step makes it, and
// the gfx hooks forward to it for as long as it is held.
QZ_DEFINE_CLASS(qzcBaseTexture, BaseTexture, 16, {2})

qzcBaseTexture::~qzcBaseTexture() { m_render = nullptr; }

void qzcBaseTexture::_private_create_()
{
    if (qzGetGfxHandle())
        SetRender(qzMakeTwin(this));
}

void qzcBaseTexture::SetRender(qzcRenderable* twin)
{
    m_render = twin;
    if (twin)
        twin->SetOwner(this);
}

// A texture without a twin has nothing to open, so that counts as success. The twin receives only
// the texture; flags and context stop here.
qzEcode qzcBaseTexture::InitGfxRT(uint32_t, void*) { return m_render ? m_render->InitGfx(this) : qzOK; }

void qzcBaseTexture::ReleaseGfxRT(uint32_t, void*)
{
    if (m_render)
        m_render->ReleaseGfx(this);
}

int32_t qzcBaseTexture::GetWidth(int32_t) const { return 0; }
int32_t qzcBaseTexture::GetHeight(int32_t) const { return 0; }
_qzBitmapFormat qzcBaseTexture::GetFormat(int32_t) { return -1; }

qzcNamable* qzcBaseTexture::GetSourceBitmap() const { return nullptr; }
