// The render-target texture twin: making, re-making after resets, binding
// and deep copies (see dx_texture_render.h).
#include "renderers/d3d9/dx_texture_render.h"

#include "renderers/d3d9/dx_gfx.h"
#include "renderers/d3d9/dx_sdk.h"

QZ_DEFINE_CLASS(qzcDxTextureRender, DxTextureRender, 0x2000003, {0x2000002})

qzcDxTextureRender::~qzcDxTextureRender() { ReleaseSurface(); }

qzEcode qzcDxTextureRender::Make(const char* step)
{
    ReleaseSurface();
    ReleaseTexture();
    if (!CreateTexture(1, D3DUSAGE_RENDERTARGET, m_format, D3DPOOL_DEFAULT)) {
        qzLogError("qzcDxTextureRender::%s -> can't create texture (%dx%d-%d)\n", step, int(m_width), int(m_height),
                   int(m_format));
        return qzFAIL;
    }
    CountBytes(int32_t(qzcBaseBitmap::GetPixelSize(_qzBitmapFormat(m_format)) * float(m_width) * float(m_height)));
    if (FAILED(m_texture->GetSurfaceLevel(0, &m_surface))) {
        m_surface = nullptr;
        qzLogError("qzcDxTextureRender::%s -> can't get surface\n", step);
        return qzFAIL;
    }
    return qzOK;
}

qzEcode qzcDxTextureRender::InitGfx(void* owner)
{
    if (m_texture)
        return qzOK;
    if (!owner)
        return qzFAIL;
    SetOwner(owner);
    const qzEcode made = InitResource();
    if (made != qzOK) {
        // Nothing of the default pool may stay off the list: a reset could
        // never run while it is held.
        ReleaseResource();
        return made;
    }
    return qzcDxResource::InitGfx(owner);
}

qzEcode qzcDxTextureRender::InitResource()
{
    // A copy made by CopyIt before its engine texture took it keeps its
    // own size and format.
    if (auto* owner = static_cast<qzcBaseTexture*>(GetOwner())) {
        m_width = owner->GetWidth(0);
        m_height = owner->GetHeight(0);
        m_format = D3DFORMAT(owner->GetFormat(0));
    }
    const qzEcode made = Make("InitGfx");
    if (made != qzOK)
        return made;
    qzcDxGfx* gfx = qzGetDxGfx();
    gfx->GetDevice()->ColorFill(m_surface, nullptr, 0x00000000);
    return gfx->ResizeDepthStencil(static_cast<qzcBaseTexture*>(GetOwner()));
}

void qzcDxTextureRender::ReleaseResource()
{
    ReleaseSurface();
    ReleaseTexture();
}

void qzcDxTextureRender::ReleaseGfx(void* owner)
{
    ReleaseResource();
    qzcDxResource::ReleaseGfx(owner);
}

IDirect3DBaseTexture9* qzcDxTextureRender::GetTexture()
{
    qzcDxGfx* gfx = qzGetDxGfx();
    if (!m_texture || !gfx || !gfx->GetDevice())
        return m_texture;
    IDirect3DSurface9* target = nullptr;
    if (SUCCEEDED(gfx->GetDevice()->GetRenderTarget(0, &target)) && target) {
        const bool drawnInto = target == m_surface;
        target->Release();
        if (drawnInto)
            return WhiteTexture();
    }
    return m_texture;
}

qzEcode qzcDxTextureRender::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode checked = qzcDxTexture::CopyIt(source, clonage);
    if (checked != qzOK)
        return checked;
    qzcDxGfx* gfx = qzGetDxGfx();
    if (!gfx || !gfx->GetDevice() || !qzIsKindOf(source->Class(), qzDX_TEXTURE_RENDER_ID))
        return qzNO_RENDERER;
    // Never while a frame draws into the source.
    qzGfxHandOver handOver;
    auto* from = static_cast<qzcDxTextureRender*>(source);
    if (!from->m_texture || !from->m_surface)
        return qzNO_RENDERER;
    D3DSURFACE_DESC desc{};
    from->m_texture->GetLevelDesc(0, &desc);
    m_width = int32_t(desc.Width);
    m_height = int32_t(desc.Height);
    m_format = desc.Format;
    if (Make("CopyIt") != qzOK) {
        ReleaseResource();
        return qzNO_RENDERER;
    }
    if (FAILED(gfx->GetDevice()->StretchRect(from->m_surface, nullptr, m_surface, nullptr, D3DTEXF_NONE))) {
        qzLogError("qzcDxTextureRender::CopyIt -> can't copy surfaces\n");
        ReleaseResource();
        return qzNO_RENDERER;
    }
    gfx->AddResource(this);
    return qzOK;
}

void qzcDxTextureRender::ReleaseSurface()
{
    if (m_surface)
        m_surface->Release();
    m_surface = nullptr;
}
