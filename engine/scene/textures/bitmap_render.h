// qzcBitmapRender: a bitmap without pixels of its own (class 39) that points
// to a render-target texture; a qzcTexture given it is filled by the
// renderer from the render target. Width, height and format are a snapshot
// of the target's taken by SetTexture. The target reference is counted and
// neither stored in files nor carried by deep copies.
#pragma once

#include "engine/foundation/ptr.h"
#include "engine/scene/bitmaps/base_bitmap.h"
#include "engine/scene/textures/texture_render.h"

class qzcTexture;

class HALVEK_API qzcBitmapRender : public qzcBaseBitmap {
    QZ_CLASS(qzcBitmapRender)
public:
    ~qzcBitmapRender() override;

    // A null texture clears the reference and keeps size and format.
    void SetTexture(qzcTextureRender* texture);
    qzcTextureRender* GetTexture() const { return m_texture; }

protected:
    qzcBitmapRender() = default;

private:
    qztPtr<qzcTextureRender> m_texture;
};

// Gives the target a render bitmap of the source: 0, or -1 (nothing changed)
// for a null pointer, a source that is no render target or a target that is
// no bitmap texture.
HALVEK_API qzEcode qzCopyTextureRenderToTexture(qzcTextureRender* source, qzcTexture* target);
