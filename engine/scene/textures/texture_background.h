// qzcTextureBackground: a bitmap texture with a depth bitmap (class 54) that
// the renderer copies into the depth buffer under a background frame. Both
// bitmaps are held counted; the depth bitmap is stored as chunk "zbuf".
#pragma once

#include "engine/scene/textures/texture.h"

class HALVEK_API qzcTextureBackground : public qzcTexture {
    QZ_CLASS(qzcTextureBackground)
public:
    ~qzcTextureBackground() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;

    void SetZBuffer(qzcBaseBitmap* bitmap) { m_zbuffer = bitmap; }
    qzcBaseBitmap* GetZBuffer() const { return m_zbuffer; }

protected:
    qzcTextureBackground() = default;

private:
    qztPtr<qzcBaseBitmap> m_zbuffer;
};
