// qzcTexture: a texture made from a bitmap (class 18). Its size and format
// are the bitmap's; without a bitmap it answers 0 x 0 and format -1 like
// the base. The bitmap is held counted and stored as chunk "bmap".
#pragma once

#include "engine/foundation/ptr.h"
#include "engine/scene/textures/base_texture.h"

class HALVEK_API qzcTexture : public qzcBaseTexture {
    QZ_CLASS(qzcTexture)
public:
    ~qzcTexture() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;

    int32_t GetWidth(int32_t level) const override;
    int32_t GetHeight(int32_t level) const override;
    _qzBitmapFormat GetFormat(int32_t level) override;
    qzcNamable* GetSourceBitmap() const override;

    void SetBitmap(qzcBaseBitmap* bitmap) { m_bitmap = bitmap; }
    qzcBaseBitmap* GetBitmap() const { return m_bitmap; }

protected:
    qzcTexture() = default;

private:
    qztPtr<qzcBaseBitmap> m_bitmap;
};

// Reads one bitmap reference chunk into held: a second chunk of the id is
// skipped with a warning, an object that is no bitmap is left out.
HALVEK_API qzEcode qzLoadBitmapRef(const qzsChunk& chunk, qzcStorage* storage, qztPtr<qzcBaseBitmap>& held,
                                   const char* where);
