// The material twin base: texture slots bound to managed textures and the
// flags and stamp copied each frame (see dx_material.h).
#include "renderers/d3d9/dx_material.h"

#include <algorithm>

#include "renderers/d3d9/dx_gfx.h"

// Ties each texture slot of an engine material to the render twin of a texture the renderer
// manages, with the white texture's twin as fallback. Construction fills the slots with white;
// InitGfx then replaces those below the material's texture count and writes the managed textures
// back into the material. Synchronize copies flags and stamp, and runs InitGfx again when the
// material reports dirty textures.
QZ_DEFINE_CLASS(qzcDxMaterial, DxMaterial, 0x2000009, {0x1})

namespace {

qzcDxTexture* WhiteTwin()
{
    qzcDxGfx* gfx = qzGetDxGfx();
    qzcTexture* white = gfx ? gfx->GetWhiteTexture() : nullptr;
    return white ? static_cast<qzcDxTexture*>(white->GetRender()) : nullptr;
}

} // namespace

qzcDxMaterial::qzcDxMaterial()
{
    qzcDxTexture* white = WhiteTwin();
    for (qztPtr<qzcDxTexture>& slot : m_textures)
        slot = white;
}

qzcDxMaterial::~qzcDxMaterial()
{
    for (qztPtr<qzcDxTexture>& slot : m_textures)
        slot = nullptr;
}

qzcDxTexture* qzcDxMaterial::GetTextureTwin(int32_t slot) const
{
    return slot >= 0 && slot < kSlots ? static_cast<qzcDxTexture*>(m_textures[slot]) : nullptr;
}

qzEcode qzcDxMaterial::InitGfx(void* owner)
{
    auto* material = static_cast<qzcMaterial*>(owner);
    qzcDxGfx* gfx = qzGetDxGfx();
    if (!material || !gfx)
        return qzOK;
    qzcBaseTexture* white = gfx->GetWhiteTexture();
    const int32_t count = std::min(material->GetTextureCount(), kSlots);
    for (int32_t i = 0; i < count; ++i) {
        qzcBaseTexture* managed = nullptr;
        if (qzcBaseTexture* texture = material->GetTexture(i)) {
            managed = gfx->AddTexture(texture);
            // A texture that fails to open is dropped here, so the slot takes the white one below.
            if (managed && managed->InitGfxRT(1, managed) != qzOK)
                managed = nullptr;
        }
        if (!managed || !managed->GetRender())
            managed = white;
        // Without even a white texture the slot keeps the twin it had.
        if (!managed)
            continue;
        m_textures[i] = static_cast<qzcDxTexture*>(managed->GetRender());
        // The material holds what the renderer binds: shared or white.
        if (material->GetTexture(i) != managed)
            material->SetTexture(managed, i);
    }
    material->DirtyTexture(0);
    return qzOK;
}

void qzcDxMaterial::Synchronize(void* owner)
{
    auto* material = static_cast<qzcMaterial*>(owner);
    if (!material)
        return;
    m_flags = material->GetFlags().word();
    const qzcGfx* gfx = qzGetGfxHandle();
    // Under the every-frame flag the stamp follows the device's frame number, so it moves on even
    // if the material itself did not change.
    if ((m_flags & kChangedEveryFrame) && gfx)
        m_stamp = int32_t(gfx->GetFrame());
    else
        m_stamp = int32_t(material->GetFrame());
    if (material->IsTextureDirty())
        InitGfx(material);
}
