// qzcTextureRender: the render target's fields and the copy of its picture.
#include "engine/scene/textures/texture_render.h"

#include "engine/foundation/storage.h"
#include "engine/scene/base/chunk_ids.h"

QZ_DEFINE_CLASS(qzcTextureRender, TextureRender, 46, {16})

void qzcTextureRender::SaveChunk(qzcStorage* storage)
{
    qzcBaseTexture::SaveChunk(storage);
    storage->Write(&m_format, 4, kFormatChunk);
    storage->Write(&m_width, 4, kWidthChunk);
    storage->Write(&m_height, 4, kHeightChunk);
}

qzEcode qzcTextureRender::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    switch (chunk.id) {
    case kFormatChunk:
        return storage->Read(&m_format, 4);
    case kWidthChunk:
        return storage->Read(&m_width, 4);
    case kHeightChunk:
        return storage->Read(&m_height, 4);
    default:
        return qzcBaseTexture::LoadChunk(chunk, storage);
    }
}

// The twin's copy carries the picture rendered so far; without a twin on
// either side there is nothing to carry.
qzEcode qzcTextureRender::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcBaseTexture::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    const qzcTextureRender* from = static_cast<qzcTextureRender*>(source);
    m_format = from->m_format;
    m_width = from->m_width;
    m_height = from->m_height;
    if (qzcRenderable* twin = from->GetRender()) {
        qzcReference* copy = twin->Copy();
        SetRender(copy ? static_cast<qzcRenderable*>(copy) : nullptr);
    }
    return qzOK;
}
