// The bitmap texture twin: format choice, resizing and upload (see
// dx_texture.h).
#include "renderers/d3d9/dx_texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "renderers/d3d9/dx_gfx.h"
#include "renderers/d3d9/dx_sdk.h"
#include "renderers/d3d9/dx_texture_render.h"

namespace {

// Bitmap flag: keep the full size whatever the engine's resize level.
constexpr uint32_t kKeepFullSize = 0x4;

} // namespace

qzDxOpeningScope::qzDxOpeningScope() : m_gfx(qzGetGfxHandle())
{
    if (!m_gfx)
        return;
    m_was = m_gfx->GetLock().load();
    m_gfx->GetLock().store(1);
}

qzDxOpeningScope::~qzDxOpeningScope()
{
    if (m_gfx)
        m_gfx->GetLock().store(m_was);
}

QZ_DEFINE_CLASS(qzcDxTexture, DxTexture, 0x2000002, {0x2000001})

qzcDxTexture::~qzcDxTexture() { ReleaseTexture(); }

qzsGfxStat* qzcDxTexture::Statistics()
{
    qzcGfx* gfx = qzGetGfxHandle();
    return gfx ? gfx->GetStat() : nullptr;
}

qzcDxTexture* qzDxTextureOf(const qzcBaseTexture* texture)
{
    qzcRenderable* twin = texture ? texture->GetRender() : nullptr;
    return twin && qzIsKindOf(twin->Class(), qzcDxTexture::StaticClass()->id) ? static_cast<qzcDxTexture*>(twin)
                                                                              : nullptr;
}

IDirect3DBaseTexture9* qzcDxTexture::WhiteTexture()
{
    qzcDxGfx* gfx = qzGetDxGfx();
    qzcDxTexture* twin = qzDxTextureOf(gfx ? gfx->GetWhiteTexture() : nullptr);
    return twin ? twin->GetTexture() : nullptr;
}

bool qzcDxTexture::CreateTexture(UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
{
    qzcDxGfx* gfx = qzGetDxGfx();
    IDirect3DDevice9* device = gfx ? gfx->GetDevice() : nullptr;
    if (!device || m_width <= 0 || m_height <= 0 ||
        FAILED(device->CreateTexture(UINT(m_width), UINT(m_height), levels, usage, format, pool, &m_texture,
                                     nullptr))) {
        m_texture = nullptr;
        return false;
    }
    if (qzsGfxStat* stat = Statistics())
        stat->textures += 1;
    return true;
}

void qzcDxTexture::CountBytes(int32_t bytes)
{
    m_bytes += bytes;
    if (qzsGfxStat* stat = Statistics())
        stat->textureBytes += uint32_t(bytes);
}

int32_t qzcDxTexture::PowerOfTwoSide(int32_t side)
{
    if (side <= 0)
        return side;
    // Single precision, as the adapters' own size rules round.
    const float exponent = std::floor(std::log(float(side)) * 1.442695f);
    int32_t power = int32_t(1) << int32_t(exponent);
    if (power < side && float(side) >= 1.5f * float(power))
        power *= 2;
    return power;
}

qzEcode qzcDxTexture::InitGfx(void* owner)
{
    if (m_texture)
        return qzOK;
    if (!owner)
        return qzFAIL;
    qzcDxGfx* gfx = qzGetDxGfx();
    auto* texture = static_cast<qzcBaseTexture*>(owner);
    qzcBaseBitmap* source =
        qzIsKindOf(texture->Class(), qzCLASS_Texture) ? static_cast<qzcTexture*>(texture)->GetBitmap() : nullptr;
    if (!source) {
        qzLogError("qzcDxTexture::InitGfx -> no bitmap\n");
        return qzFAIL;
    }
    if (qzIsKindOf(source->Class(), qzCLASS_BitmapRender))
        return InitBitmapRender(static_cast<qzcBitmapRender*>(source));
    qzcBitmap* bitmap = qzIsKindOf(source->Class(), qzCLASS_Bitmap) ? static_cast<qzcBitmap*>(source) : nullptr;
    if (!bitmap || !bitmap->GetBits(0)) {
        qzLogError("qzcDxTexture::InitGfx -> invalid bitmap\n");
        return qzFAIL;
    }
    if (!gfx || !gfx->GetDevice())
        return qzNO_RENDERER;
    const int32_t format = gfx->FindTextureFormat(bitmap->GetFormat());
    if (format == -1) {
        qzLogError("qzcDxTexture::InitGfx -> bitmap format invalid (%d)\n", int(bitmap->GetFormat()));
        return qzNO_RENDERER;
    }
    bitmap->Convert(format);

    const DWORD caps = gfx->GetCaps().TextureCaps;
    if (caps & (D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY)) {
        int32_t width = bitmap->GetWidth();
        int32_t height = bitmap->GetHeight();
        const bool keep = (caps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) && bitmap->GetMipmapCount() == 1 &&
                          !qzIsDXT(bitmap->GetFormat());
        if (!keep) {
            width = PowerOfTwoSide(width);
            height = PowerOfTwoSide(height);
        }
        if (caps & D3DPTEXTURECAPS_SQUAREONLY)
            width = height = std::max(width, height);
        if (width != bitmap->GetWidth() || height != bitmap->GetHeight()) {
            const qzEcode resized = bitmap->Resize(width, height);
            if (resized != qzOK) {
                qzLogError("qzcDxTexture::InitGfx -> can't resize bitmap\n");
                return resized;
            }
            qzLogPrint("qzcDxTexture::InitGfx -> bitmap resized to %dx%d\n", int(width), int(height));
        }
    }

    const int32_t level = gfx->GetTextureResizeLevel();
    if (level != 0 && !(bitmap->GetFlags() & kKeepFullSize)) {
        const int32_t least = gfx->GetTextureResizeMin();
        if (bitmap->Resize(std::max(least, bitmap->GetWidth() >> level), std::max(least, bitmap->GetHeight() >> level)) !=
            qzOK)
            qzLogError("qzcDxTexture::InitGfx -> can't resize bitmap\n");
    }

    m_width = bitmap->GetWidth();
    m_height = bitmap->GetHeight();
    if (!CreateTexture(UINT(bitmap->GetMipmapCount()), 0, D3DFORMAT(format), D3DPOOL_MANAGED)) {
        qzLogError("qzcDxTexture::InitGfx -> can't create texture (%dx%d - %d - %d)\n", int(m_width), int(m_height),
                   int(bitmap->GetMipmapCount()), int(format));
        return qzNO_RENDERER;
    }
    const qzEcode written = WriteBitmap(m_texture, bitmap);
    // A font's glyph picture is the font's own data, made in memory or
    // given by `_SetFontBitmap`: `_SaveTexture` and `_SaveFont` write it and
    // a reopened font uploads it again. Its pixels stay; freed, a later
    // GetBits would hand out a new, unwritten array of the same size.
    if (!qzIsKindOf(texture->Class(), qzCLASS_TextureFont))
        bitmap->Reset();
    return written;
}

qzEcode qzcDxTexture::WriteBitmap(IDirect3DTexture9* texture, qzcBitmap* bitmap)
{
    const int32_t levels = int32_t(texture->GetLevelCount());
    const qzEcode made = bitmap->GenerateMipmap(levels);
    if (made != qzOK)
        return made;
    const bool blocks = qzIsDXT(bitmap->GetFormat());
    int32_t bytes = 0;
    int32_t rows = bitmap->GetHeight();
    for (int32_t i = 0; i < levels; ++i) {
        IDirect3DSurface9* surface = nullptr;
        texture->GetSurfaceLevel(UINT(i), &surface);
        D3DLOCKED_RECT locked{};
        const uint8_t* from = bitmap->GetBits(i);
        if (!surface || !from || FAILED(surface->LockRect(&locked, nullptr, 0))) {
            if (surface)
                surface->Release();
            qzLogError("qzcDxTexture::WriteBitmap -> can't lock texture\n");
            return qzNO_RENDERER;
        }
        const int32_t pitch = bitmap->GetPitch(i);
        auto* to = static_cast<uint8_t*>(locked.pBits);
        if (blocks) {
            std::memcpy(to, from, size_t(pitch));
            bytes += pitch;
        } else {
            for (int32_t row = 0; row < rows; ++row)
                std::memcpy(to + size_t(row) * size_t(locked.Pitch), from + size_t(row) * size_t(pitch), size_t(pitch));
            bytes += rows * pitch;
        }
        const HRESULT unlocked = surface->UnlockRect();
        surface->Release();
        if (FAILED(unlocked)) {
            qzLogError("qzcDxTexture::WriteBitmap -> can't unlock texture\n");
            return qzNO_RENDERER;
        }
        if (rows >= 2)
            rows >>= 1;
    }
    CountBytes(bytes);
    return qzOK;
}

qzEcode qzcDxTexture::InitBitmapRender(qzcBitmapRender* bitmap)
{
    qzcDxGfx* gfx = qzGetDxGfx();
    IDirect3DDevice9* device = gfx ? gfx->GetDevice() : nullptr;
    if (!device)
        return qzNO_RENDERER;
    m_width = bitmap->GetWidth();
    m_height = bitmap->GetHeight();
    const auto format = D3DFORMAT(bitmap->GetFormat());
    const int32_t mipmaps = bitmap->GetMipmapCount();
    if (!CreateTexture(UINT(mipmaps), 0, format, D3DPOOL_MANAGED)) {
        qzLogError("qzcDxTexture::InitBitmapRender -> can't create texture (%dx%d-%d)\n", int(m_width),
                   int(m_height), int(format));
        return qzNO_RENDERER;
    }
    IDirect3DSurface9* system = nullptr;
    if (FAILED(device->CreateOffscreenPlainSurface(UINT(m_width), UINT(m_height), format, D3DPOOL_SYSTEMMEM, &system,
                                                   nullptr))) {
        qzLogError("qzcDxTexture::InitBitmapRender -> can't create offscreen surface (%dx%d-%d)\n", int(m_width),
                   int(m_height), int(format));
        return qzNO_RENDERER;
    }
    qzEcode result = qzOK;
    qzcTextureRender* viewed = bitmap->GetTexture();
    qzcRenderable* twin = viewed ? viewed->GetRender() : nullptr;
    IDirect3DSurface9* renderSurface =
        twin && qzIsKindOf(twin->Class(), qzDX_TEXTURE_RENDER_ID) ? static_cast<qzcDxTextureRender*>(twin)->GetRenderSurface()
                                                                  : nullptr;
    IDirect3DSurface9* target = nullptr;
    D3DLOCKED_RECT from{};
    D3DLOCKED_RECT to{};
    if (!renderSurface || FAILED(device->GetRenderTargetData(renderSurface, system))) {
        qzLogError("qzcDxTexture::InitBitmapRender -> can't get render target data\n");
        result = qzNO_RENDERER;
    } else if (FAILED(m_texture->GetSurfaceLevel(0, &target))) {
        target = nullptr;
        qzLogError("qzcDxTexture::InitBitmapRender -> can't get target surface\n");
        result = qzNO_RENDERER;
    } else if (FAILED(system->LockRect(&from, nullptr, D3DLOCK_READONLY))) {
        qzLogError("qzcDxTexture::InitBitmapRender -> can't lock source surface\n");
        result = qzNO_RENDERER;
    } else {
        if (FAILED(target->LockRect(&to, nullptr, 0))) {
            qzLogError("qzcDxTexture::InitBitmapRender -> can't lock target surface\n");
            result = qzNO_RENDERER;
        } else {
            CountBytes(m_height * int32_t(to.Pitch));
            // Rows as wide as the narrower of the two pitches: never past
            // either surface.
            const size_t row = size_t(std::min(from.Pitch, to.Pitch));
            for (int32_t y = 0; y < m_height; ++y)
                std::memcpy(static_cast<uint8_t*>(to.pBits) + size_t(y) * size_t(to.Pitch),
                            static_cast<const uint8_t*>(from.pBits) + size_t(y) * size_t(from.Pitch), row);
            if (FAILED(target->UnlockRect()))
                qzLogError("qzcDxTexture::InitBitmapRender -> can't unlock target surface\n");
        }
        if (FAILED(system->UnlockRect()))
            qzLogError("qzcDxTexture::InitBitmapRender -> can't unlock source surface\n");
    }
    if (target)
        target->Release();
    system->Release();
    if (result == qzOK && mipmaps == 0) {
        if (!(gfx->GetCaps().Caps2 & D3DCAPS2_CANAUTOGENMIPMAP))
            qzLogWarning("qzcDxTexture::WriteBitmap -> can't generate mipmaps\n");
        m_texture->GenerateMipSubLevels();
    }
    return result;
}

void qzcDxTexture::ReleaseGfx(void*) { ReleaseTexture(); }

IDirect3DBaseTexture9* qzcDxTexture::GetTexture() { return m_texture; }

void qzcDxTexture::ReleaseTexture()
{
    if (!m_texture)
        return;
    m_texture->Release();
    m_texture = nullptr;
    if (qzsGfxStat* stat = Statistics()) {
        stat->textures -= 1;
        stat->textureBytes -= uint32_t(m_bytes);
    }
    m_bytes = 0;
}
