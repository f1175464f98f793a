// qzcTexture: the bitmap texture; and the bitmap-reference chunk reader the
// bitmap kinds share.
#include "engine/scene/textures/texture.h"

#include "engine/foundation/clonage.h"
#include "engine/foundation/storage.h"
#include "engine/scene/base/base_node.h"

// Answers size, format and source from one held bitmap, asked anew on each call, so a replaced
// bitmap shows at once. The same reference is what gets saved, loaded and cloned, each together
// with the base class's part.
QZ_DEFINE_CLASS(qzcTexture, Texture, 18, {16})

namespace {
constexpr uint32_t kBitmapChunk = qzFourCC("bmap");
}  // namespace

qzEcode qzLoadBitmapRef(const qzsChunk& chunk, qzcStorage* storage, qztPtr<qzcBaseBitmap>& held, const char* where)
{
    // The reference itself marks the chunk as read. If an earlier chunk yielded null, held is
    // still empty and a later one is read normally.
    if (held)
        return qzRepeatedChunk(chunk, where);
    held = static_cast<qzcBaseBitmap*>(qzLoadKindRef(storage, qzCLASS_BaseBitmap, where));
    // A null result alone is no error; only a failed storage stops the load.
    return storage->Failed() ? qzFILE_ERROR : qzOK;
}

qzcTexture::~qzcTexture() { m_bitmap = nullptr; }

int32_t qzcTexture::GetWidth(int32_t) const { return m_bitmap ? m_bitmap->GetWidth() : 0; }
int32_t qzcTexture::GetHeight(int32_t) const { return m_bitmap ? m_bitmap->GetHeight() : 0; }
_qzBitmapFormat qzcTexture::GetFormat(int32_t) { return m_bitmap ? m_bitmap->GetFormat() : -1; }
qzcNamable* qzcTexture::GetSourceBitmap() const { return m_bitmap; }

void qzcTexture::SaveChunk(qzcStorage* storage)
{
    qzcBaseTexture::SaveChunk(storage);
    storage->Write(m_bitmap, kBitmapChunk);
}

qzEcode qzcTexture::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    if (chunk.id == kBitmapChunk)
        return qzLoadBitmapRef(chunk, storage, m_bitmap, "qzcTexture::LoadChunk");
    return qzcBaseTexture::LoadChunk(chunk, storage);
}

qzEcode qzcTexture::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcBaseTexture::CopyIt(source, clonage);
    // A failed base copy returns before m_bitmap is touched, so this texture keeps the bitmap it
    // had.
    if (result != qzOK)
        return result;
    const qzcTexture* from = static_cast<qzcTexture*>(source);
    m_bitmap = static_cast<qzcBaseBitmap*>(clonage->Clone(from->m_bitmap));
    return qzOK;
}
