/*
 * Makes a dynamic default-pool texture for the owner and keeps its level-0 surface. InitGfx
 * remembers the owner, makes both through InitResource and joins the resource list only once that
 * succeeded. ReleaseResource frees both but leaves the owner set, so that InitResource can read
 * the size again and remake them.
 */
#include "renderers/d3d9/dx_texture_dynamic.h"

#include "renderers/d3d9/dx_gfx.h"
#include "renderers/d3d9/dx_sdk.h"

QZ_DEFINE_CLASS(qzcDxTextureDynamic, DxTextureDynamic, 0x2000006, {0x2000002})

qzcDxTextureDynamic::~qzcDxTextureDynamic() { ReleaseSurface(); }

qzEcode qzcDxTextureDynamic::InitGfx(void* owner)
{
    if (m_texture)
        return qzOK;
    if (!owner)
        return qzFAIL;
    m_owner = static_cast<qzcBaseTexture*>(owner);
    const qzEcode made = InitResource();
    if (made != qzOK) {
        // Nothing of the default pool stays off the resource list.
        ReleaseResource();
        return made;
    }
    return qzcDxResource::InitGfx(owner);
}

void qzcDxTextureDynamic::ReleaseGfx(void* owner)
{
    ReleaseResource();
    qzcDxResource::ReleaseGfx(owner);
}

qzEcode qzcDxTextureDynamic::InitResource()
{
    if (!m_owner)
        return qzFAIL;
    m_width = m_owner->GetWidth(0);
    m_height = m_owner->GetHeight(0);
    return MakeTexture(1, D3DFMT_A8R8G8B8, "qzcDxTextureDynamic");
}

void qzcDxTextureDynamic::ReleaseResource()
{
    // The surface holds a reference that keeps its texture alive, so it goes first; a default-pool
    // texture still held would make the device reset fail.
    ReleaseSurface();
    ReleaseTexture();
}

qzEcode qzcDxTextureDynamic::MakeTexture(UINT levels, D3DFORMAT format, const char* className)
{
    ReleaseSurface();
    ReleaseTexture();
    if (!CreateTexture(levels, D3DUSAGE_DYNAMIC, format, D3DPOOL_DEFAULT)) {
        qzLogError("%s::InitResource -> can't create texture (%dx%d-%d)\n", className, int(m_width), int(m_height),
                   int(format));
        return qzFAIL;
    }
    CountBytes(int32_t(qzcBaseBitmap::GetPixelSize(_qzBitmapFormat(format)) * float(m_width) * float(m_height)));
    // On failure the texture stays, already counted, until ReleaseResource, which InitGfx calls
    // for any failure.
    if (FAILED(m_texture->GetSurfaceLevel(0, &m_surface))) {
        m_surface = nullptr;
        qzLogError("%s::InitResource -> can't get surface\n", className);
        return qzFAIL;
    }
    return qzOK;
}

void qzcDxTextureDynamic::ReleaseSurface()
{
    if (m_surface)
        m_surface->Release();
    m_surface = nullptr;
}
