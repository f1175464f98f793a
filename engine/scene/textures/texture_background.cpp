// qzcTextureBackground: the depth bitmap beside the picture.
#include "engine/scene/textures/texture_background.h"

#include "engine/foundation/clonage.h"
#include "engine/foundation/storage.h"

// Adds a second bitmap reference to the bitmap texture and carries it through saving, loading and
// copying, with qzcTexture handling the rest in each case.
QZ_DEFINE_CLASS(qzcTextureBackground, TextureBackground, 54, {18})

namespace {
constexpr uint32_t kZBufferChunk = qzFourCC("zbuf");
}  // namespace

qzcTextureBackground::~qzcTextureBackground() { m_zbuffer = nullptr; }

void qzcTextureBackground::SaveChunk(qzcStorage* storage)
{
    qzcTexture::SaveChunk(storage);
    storage->Write(m_zbuffer, kZBufferChunk);
}

qzEcode qzcTextureBackground::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    // The repeat check inside the shared reader looks at m_zbuffer here, so a picture bitmap
    // already loaded does not block this chunk.
    if (chunk.id == kZBufferChunk)
        return qzLoadBitmapRef(chunk, storage, m_zbuffer, "qzcTextureBackground::LoadChunk");
    return qzcTexture::LoadChunk(chunk, storage);
}

qzEcode qzcTextureBackground::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcTexture::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    // The cast is unchecked: source must be a qzcTextureBackground.
    m_zbuffer = static_cast<qzcBaseBitmap*>(clonage->Clone(static_cast<qzcTextureBackground*>(source)->m_zbuffer));
    return qzOK;
}
