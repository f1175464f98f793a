// qzcFramePicture, qzcFrameBackground: texture, scale, crop and their chunks.
#include "engine/scene/frames/frame_picture.h"

#include "engine/foundation/clonage.h"
#include "engine/foundation/gfx.h"
#include "engine/foundation/storage.h"
#include "engine/scene/base/chunk_ids.h"

// Adds a texture, a scale and a crop to the frame base, and sets up the frames that serve as
// backgrounds. Opening first offers the texture to the graphics manager, then opens whichever
// texture the frame ends up holding, then the twin. Scale and crop are always saved, the texture
// only when there is one.
QZ_DEFINE_CLASS(qzcFramePicture, FramePicture, 27, {10})
QZ_DEFINE_CLASS(qzcFrameBackground, FrameBackground, 55, {27})

namespace {
constexpr uint32_t kScaleChunk = qzFourCC("scal");
constexpr uint32_t kCropChunk = qzFourCC("crop");
constexpr const char* kFramePictureWhere = "qzcFramePicture::LoadChunk";
}  // namespace

// Scale 1 and a crop from 0 to 1 on both axes are the values a file without those chunks keeps.
qzcFramePicture::qzcFramePicture() : m_scale(1.0f, 1.0f), m_crop(0.0f, 0.0f, 1.0f, 1.0f)
{
    m_flags.raise(qzFRAME_CLIP | qzFRAME_ALIGN_TOP | qzFRAME_CHANGED);
}

qzcFramePicture::~qzcFramePicture() { m_texture = nullptr; }

qzEcode qzcFramePicture::OpenTexture(uint32_t flags)
{
    if (!m_texture)
        return qzOK;
    // The manager may answer with another texture than the one offered. The frame then holds that
    // one, so the init below and a later release act on the managed texture; without a manager or
    // an answer it keeps its own.
    if (qzcGfx* gfx = qzGetGfxHandle())
        if (qzcBaseTexture* managed = gfx->AddTexture(m_texture))
            m_texture = managed;
    return m_texture->InitGfxRT(flags, m_texture.get());
}

qzEcode qzcFramePicture::InitGfxRT(uint32_t flags, void* context)
{
    OpenTexture(flags);  // a texture that fails to open is drawn as none
    return InitTwin();
}

void qzcFramePicture::SaveChunk(qzcStorage* storage)
{
    qzcFrame::SaveChunk(storage);
    if (m_texture)
        storage->Write(m_texture, kTextureChunk);
    storage->Write(&m_scale, sizeof(m_scale), kScaleChunk);
    storage->Write(&m_crop, sizeof(m_crop), kCropChunk);
}

qzEcode qzcFramePicture::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    switch (chunk.id) {
    case kTextureChunk:
        return qzLoadFrameRef(chunk, storage, m_texture, qzCLASS_BaseTexture, kFramePictureWhere);
    case kScaleChunk:
        return storage->Read(&m_scale, sizeof(m_scale));
    case kCropChunk:
        return storage->Read(&m_crop, sizeof(m_crop));
    default:
        return qzcFrame::LoadChunk(chunk, storage);
    }
}

qzEcode qzcFramePicture::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcFrame::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    const qzcFramePicture* from = static_cast<qzcFramePicture*>(source);
    // The clonage decides which texture the copy holds, whereas scale and crop are plain values.
    m_texture = static_cast<qzcBaseTexture*>(clonage->Instance(from->m_texture));
    m_scale = from->m_scale;
    m_crop = from->m_crop;
    return qzOK;
}

void qzMakeBackground(qzcFramePicture* frame)
{
    // Edits a copy of the flags and stores it once. SetFlags does not mark a change itself, hence
    // the explicit raise below.
    qzFlags flags = frame->GetFlags();
    flags.lower(qzFRAME_FILTERING | qzFRAME_CLIP);
    // Replaces both vertical bits, so a bottom or centre alignment set before becomes top.
    flags.setMask(qzFRAME_ALIGN_TOP, qzFRAME_ALIGN_Y);
    flags.raise(qzFRAME_CHANGED);
    frame->SetFlags(flags);
    // Covers the whole view, 0 to 1 in x and y, with the min corner at depth 0.
    frame->SetBounds(qzsAABB(qzsPoint3f(0.0f, 0.0f, 0.0f), qzsPoint3f(1.0f, 1.0f, 1.0f)));
}

// The base constructor has already raised the clip flag, so the lowering has to come after it, in
// this body.
qzcFrameBackground::qzcFrameBackground() { qzMakeBackground(this); }
