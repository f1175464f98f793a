// qzcDxTextureDynamicUser: the twin of a texture its program fills (engine
// class qzcTextureDynamic): a dynamic default-pool texture of the owner's
// size, levels and format, filled by the owner's fill function at most once
// per drawn frame, when the first user binds it. The fill function writes
// through qzcTextureDynamic::Lock, which reaches Do; the answer says when
// the texture was made anew (first use or a device reset) and must be
// filled whole.
//
// What always holds: Do answers only while the fill function runs; a level
// locked by Do is unlocked before the next lock and at the end of the fill.
// GetTexture and the fill function run on the drawing thread, with the
// rendering flag set; InitGfx / ReleaseGfx and the reset on the engine
// thread.
#pragma once

#include "renderers/d3d9/dx_texture_dynamic.h"

class qzcDxTextureDynamicUser : public qzcDxTextureDynamic {
    QZ_CLASS(qzcDxTextureDynamicUser)
public:
    ~qzcDxTextureDynamicUser() override;

    // The texture of the owner's size, levels and format: 0, or -1.
    qzEcode InitResource() override;
    void ReleaseResource() override;
    // The texture, filled first when this frame has not filled it yet; the
    // white texture when the owner has no fill function.
    IDirect3DBaseTexture9* GetTexture() override;
    // Do(0, qzsTextureDynamic* view): the view with the locked pixels, or
    // null outside a fill, for another command or when nothing was locked.
    void* Do(int32_t command, ...) override;

    int IsFilling() const { return m_filling; }

protected:
    qzcDxTextureDynamicUser();

private:
    qzsTextureDynamic* Lock(qzsTextureDynamic* view);
    void Unlock();

    uint32_t m_lastFill = 0;
    uint8_t m_filling = 0;
    IDirect3DSurface9* m_locked = nullptr;
    uint8_t m_contentsLost = 0;
};
