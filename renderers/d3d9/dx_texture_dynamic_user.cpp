// The caller-filled texture twin: its texture, the fill once per frame and
// the locks the fill function takes (see dx_texture_dynamic_user.h).
#include "renderers/d3d9/dx_texture_dynamic_user.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>

#include "renderers/d3d9/dx_gfx.h"

QZ_DEFINE_CLASS(qzcDxTextureDynamicUser, DxTextureDynamicUser, 0x2000008, {0x2000002})

qzcDxTextureDynamicUser::qzcDxTextureDynamicUser()
{
    // Not filled in the frame being made now.
    if (qzcGfx* gfx = qzGetGfxHandle())
        m_lastFill = gfx->GetFrame() - 1;
}

qzcDxTextureDynamicUser::~qzcDxTextureDynamicUser() { Unlock(); }

qzEcode qzcDxTextureDynamicUser::InitResource()
{
    m_contentsLost = 1;
    if (!m_owner || !qzIsKindOf(m_owner->Class(), qzCLASS_TextureDynamic))
        return qzFAIL;
    auto* owner = static_cast<qzcTextureDynamic*>(m_owner);
    m_width = owner->GetWidth(0);
    m_height = owner->GetHeight(0);
    const qzEcode made = MakeTexture(UINT(std::max(owner->GetMipmapCount(), 0)), D3DFORMAT(owner->GetFormat(0)),
                                     "qzcDxTextureDynamicUser");
    // Locks go through the texture's levels: the level-0 surface is not kept.
    ReleaseSurface();
    return made;
}

void qzcDxTextureDynamicUser::ReleaseResource()
{
    Unlock();
    qzcDxTextureDynamic::ReleaseResource();
}

IDirect3DBaseTexture9* qzcDxTextureDynamicUser::GetTexture()
{
    auto* owner = static_cast<qzcTextureDynamic*>(m_owner);
    if (!owner || !owner->GetCallback())
        return WhiteTexture();
    qzcGfx* gfx = qzGetGfxHandle();
    if (!m_texture || !gfx || m_lastFill == gfx->GetFrame())
        return m_texture;
    m_lastFill = gfx->GetFrame();
    m_filling = 1;
    // What the fill function opens, closes or releases passes the hand-over
    // at once: the frame is this thread's.
    {
        qzDxOpeningScope opening;
        owner->GetCallback()(owner);
    }
    m_filling = 0;
    Unlock();
    return m_texture;
}

void* qzcDxTextureDynamicUser::Do(int32_t command, ...)
{
    va_list arguments;
    va_start(arguments, command);
    auto* view = va_arg(arguments, qzsTextureDynamic*);
    va_end(arguments);
    if (!m_filling)
        return nullptr;
    Unlock();
    if (command != 0 || !view || !m_texture)
        return nullptr;
    return Lock(view);
}

qzsTextureDynamic* qzcDxTextureDynamicUser::Lock(qzsTextureDynamic* view)
{
    view->refill = m_contentsLost;
    view->pixels = nullptr;
    view->pitch = 0;
    RECT area{};
    const RECT* locked = nullptr;
    int32_t level = view->level;
    if (m_contentsLost || !view->area) {
        // The whole level; a texture made anew is filled from level 0.
        if (m_contentsLost)
            level = 0;
        m_contentsLost = 0;
    } else {
        // A rectangle of the view's level, inside that level.
        const int32_t width = std::max(m_width >> std::max(level, 0), 1);
        const int32_t height = std::max(m_height >> std::max(level, 0), 1);
        area.left = LONG(std::clamp(int32_t(std::floor(view->area->x0)), 0, width));
        area.top = LONG(std::clamp(int32_t(std::floor(view->area->y0)), 0, height));
        area.right = LONG(std::clamp(int32_t(std::ceil(view->area->x1)), 0, width));
        area.bottom = LONG(std::clamp(int32_t(std::ceil(view->area->y1)), 0, height));
        if (area.right <= area.left || area.bottom <= area.top)
            return nullptr;
        locked = &area;
    }
    if (level < 0 || UINT(level) >= m_texture->GetLevelCount())
        return nullptr;
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(m_texture->GetSurfaceLevel(UINT(level), &surface)))
        return nullptr;
    D3DLOCKED_RECT bits{};
    if (FAILED(surface->LockRect(&bits, locked, 0))) {
        surface->Release();
        return nullptr;
    }
    m_locked = surface;
    view->pitch = bits.Pitch;
    view->pixels = bits.pBits;
    return view;
}

void qzcDxTextureDynamicUser::Unlock()
{
    if (!m_locked)
        return;
    m_locked->UnlockRect();
    m_locked->Release();
    m_locked = nullptr;
}
