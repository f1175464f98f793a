// The device object's run-time options and screenshots.
//
// SetOptions writes settings words and reset requests only (an entry with
// no key and readable number is logged and ignored); the next device
// check applies them through a reset (a full one runs the multisample
// choice again, so an antialias count resolves to what the driver offers).
// ScreenShot waits until no frame is being drawn, copies the source surface
// and reads the copy into a new engine bitmap of at most the copy's size.
// Both run on the engine thread.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "renderers/d3d9/dx_gfx.h"
#include "renderers/d3d9/dx_sdk.h"
#include "renderers/d3d9/dx_texture_render.h"

namespace {

enum class OptionKind { ShadowMapSize, Antialias, Anisotropic, Windowed };
struct Option {
    const char* key;
    const char* format;
    OptionKind kind;
};
const Option kOptions[] = {
    {"shadowmapsize", "shadowmapsize %d", OptionKind::ShadowMapSize},
    {"antialias", "antialias %d", OptionKind::Antialias},
    {"anisotropic", "anisotropic %d", OptionKind::Anisotropic},
    {"windowed", "windowed %d", OptionKind::Windowed},
};

} // namespace

void qzcDxGfx::SetOptions(int count, char* const* options)
{
    for (int i = 0; i < count; ++i) {
        if (!options || !options[i])
            continue;
        std::string text = options[i];
        for (char& c : text)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        bool understood = false;
        for (const Option& option : kOptions) {
            const char* found = std::strstr(text.c_str(), option.key);
            int value = 0;
            // A key whose number cannot be read is ignored.
            if (!found || std::sscanf(found, option.format, &value) != 1)
                continue;
            understood = true;
            switch (option.kind) {
            case OptionKind::ShadowMapSize:
                if (value != m_settings.shadowMapSize) {
                    m_settings.shadowMapSize = value;
                    RequestDataReset();
                }
                break;
            case OptionKind::Antialias:
                if (value != m_settings.multisample) {
                    m_settings.multisample = value;
                    m_settings.flags |= qzGFX_ANTIALIAS;
                    RequestFullReset();
                }
                break;
            case OptionKind::Anisotropic:
                if (value != m_settings.anisotropy) {
                    m_settings.anisotropy = value;
                    m_settings.flags |= qzGFX_ANISOTROPIC;
                    RequestDataReset();
                }
                break;
            case OptionKind::Windowed:
                if (uint32_t(value) == (m_settings.flags & qzGFX_FULLSCREEN)) {
                    m_settings.flags ^= qzGFX_FULLSCREEN;
                    RequestFullReset();
                }
                break;
            }
        }
        if (!understood)
            qzLogError("qzcDxGfx::SetOptions -> option \"%s\" not understood: ignored\n", options[i]);
    }
}

qzcBitmap* qzcDxGfx::ScreenShot(qzcTextureRender* target)
{
    WaitWhileRendering();
    // A render target is read from its twin's render surface.
    IDirect3DSurface9* source = m_backBuffer;
    if (target) {
        qzcRenderable* twin = target->GetRender();
        source = twin && qzIsKindOf(twin->Class(), qzDX_TEXTURE_RENDER_ID)
                     ? static_cast<qzcDxTextureRender*>(twin)->GetRenderSurface()
                     : nullptr;
    }
    if (!m_device || !source)
        return nullptr;
    D3DSURFACE_DESC desc{};
    source->GetDesc(&desc);

    IDirect3DSurface9* copy = nullptr;
    if (m_caps.DevCaps2 & D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES) {
        // Copied into four bytes a pixel whatever the target's format.
        if (SUCCEEDED(m_device->CreateRenderTarget(desc.Width, desc.Height, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0,
                                                   TRUE, &copy, nullptr)))
            m_device->StretchRect(source, nullptr, copy, nullptr, D3DTEXF_NONE);
        else
            copy = nullptr;
    } else if (qzcBaseBitmap::GetPixelSize(_qzBitmapFormat(desc.Format)) != 4.0f) {
        // Read back as it is, a surface of other pixels cannot fill four
        // bytes a pixel.
        qzLogError("qzcDxGfx::ScreenShot -> can't get render target data\n");
    } else if (SUCCEEDED(m_device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                               &copy, nullptr))) {
        if (FAILED(m_device->GetRenderTargetData(source, copy)))
            qzLogError("qzcDxGfx::ScreenShot -> can't get render target data\n");
    } else {
        copy = nullptr;
        qzLogError("qzcDxGfx::ScreenShot -> can't create offscreen surface (%dx%d)\n", int(desc.Width),
                   int(desc.Height));
    }
    if (!copy)
        return nullptr;
    D3DLOCKED_RECT locked{};
    if (FAILED(copy->LockRect(&locked, nullptr, 0))) {
        qzLogError("qzcDxGfx::ScreenShot -> can't lock surface\n");
        copy->Release();
        return nullptr;
    }
    int32_t width = int32_t(desc.Width), height = int32_t(desc.Height);
    if (!target) {
        // The window's part of the back buffer, never more than the copy holds.
        const qzsRect& screen = GetScreenViewport();
        width = std::min(width, std::max(0, int32_t(screen.x1 - screen.x0)));
        height = std::min(height, std::max(0, int32_t(screen.y1 - screen.y0)));
    }
    auto* bitmap = static_cast<qzcBitmap*>(qzCreate(qzCLASS_Bitmap));
    if (bitmap && width > 0 && height > 0) {
        bitmap->SetWidth(width);
        bitmap->SetHeight(height);
        bitmap->SetMipmapCount(1);
        bitmap->SetFormat(qzFMT_A8R8G8B8);
        std::vector<uint8_t> pixels(size_t(width) * 4 * size_t(height));
        for (int32_t row = 0; row < height; ++row)
            std::memcpy(pixels.data() + size_t(row) * size_t(width) * 4,
                        static_cast<const uint8_t*>(locked.pBits) + size_t(row) * size_t(locked.Pitch),
                        size_t(width) * 4);
        bitmap->SetBits(pixels.data(), int32_t(pixels.size()));
    }
    if (FAILED(copy->UnlockRect()))
        qzLogError("qzcDxGfx::ScreenShot -> can't unlock surface\n");
    copy->Release();
    return bitmap;
}
