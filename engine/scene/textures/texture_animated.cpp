// qzcTextureAnimated: the texture list, its clock and the swap for managed
// equals when opened with the renderer.
//
// Animated textures may list each other (a file cannot make one list
// itself: that entry is dropped on load); opening such a ring would never
// end, so a texture being opened answers at once when reached again.
#include "engine/scene/textures/texture_animated.h"

#include "engine/foundation/clonage.h"
#include "engine/foundation/gfx.h"
#include "engine/foundation/log.h"
#include "engine/foundation/storage.h"
#include "engine/scene/base/base_node.h"
#include "engine/scene/base/chunk_ids.h"
#include "engine/scene/textures/texture.h"

QZ_DEFINE_CLASS(qzcTextureAnimated, TextureAnimated, 68, {16})

namespace {
constexpr uint32_t kListChunk = qzFourCC("ltex");
constexpr uint32_t kTextureAnimatedClockChunk = qzFourCC("cloc");
constexpr const char* kTextureAnimatedWhere = "qzcTextureAnimated::LoadChunk";
}  // namespace

qzcTextureAnimated::~qzcTextureAnimated()
{
    m_textures.free();
    m_clock = nullptr;
}

void qzcTextureAnimated::AddTexture(qzcTexture* texture) { m_textures.add(texture); }

void qzcTextureAnimated::SetTexture(int32_t index, qzcBaseTexture* texture)
{
    if (index >= 0 && index < m_textures.size())
        m_textures.set(index, texture);
}

qzcBaseTexture* qzcTextureAnimated::GetTexture(int32_t index) const
{
    return index >= 0 && index < m_textures.size() ? m_textures[index] : nullptr;
}

void qzcTextureAnimated::SaveChunk(qzcStorage* storage)
{
    qzcBaseTexture::SaveChunk(storage);
    m_textures.save(storage, kListChunk);
    storage->Write(m_clock, kTextureAnimatedClockChunk);
}

// Textures of the list; null entries and objects that are no texture are
// left out, and so is this texture itself: holding itself would keep it
// alive for ever (and it is not counted yet while its file loads).
qzEcode qzcTextureAnimated::LoadList(qzcStorage* storage, uint32_t size)
{
    for (uint32_t i = 0; i < size / 4; ++i) {
        qzcReference* object = qzStorageReadRef(storage);
        if (!object) {
            if (qzStorageFailed(storage))
                return qzFILE_ERROR;
            continue;
        }
        if (object == this) {
            qzLogError("qzcTextureAnimated::LoadChunk -> the texture lists itself\n");
            continue;
        }
        if (qzCheckKind(object, qzCLASS_BaseTexture, kTextureAnimatedWhere))
            m_textures.add(static_cast<qzcBaseTexture*>(object));
    }
    return qzOK;
}

qzEcode qzcTextureAnimated::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    switch (chunk.id) {
    case kListChunk:
        if (m_textures.size())
            return qzRepeatedChunk(chunk, kTextureAnimatedWhere);
        return LoadList(storage, chunk.size);
    case kTextureAnimatedClockChunk:
        if (m_clock)
            return qzRepeatedChunk(chunk, kTextureAnimatedWhere);
        m_clock = static_cast<qzcClock*>(qzLoadKindRef(storage, qzCLASS_Clock, kTextureAnimatedWhere));
        return storage->Failed() ? qzFILE_ERROR : qzOK;
    default:
        return qzcBaseTexture::LoadChunk(chunk, storage);
    }
}

qzEcode qzcTextureAnimated::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcBaseTexture::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    const qzcTextureAnimated* from = static_cast<qzcTextureAnimated*>(source);
    m_textures.clear();
    for (int32_t i = 0; i < from->m_textures.size(); ++i)
        m_textures.add(static_cast<qzcBaseTexture*>(clonage->Clone(from->m_textures[i])));
    m_clock = static_cast<qzcClock*>(clonage->Clone(from->m_clock));
    return qzOK;
}

qzEcode qzcTextureAnimated::InitGfxRT(uint32_t flags, void* context)
{
    if (m_opening)
        return qzOK;
    m_opening = true;
    qzcGfx* gfx = qzGetGfxHandle();
    for (int32_t i = 0; i < m_textures.size(); ++i) {
        qzcBaseTexture* texture = m_textures[i];
        if (!texture)
            continue;
        if (gfx) {
            texture = gfx->AddTexture(texture);
            m_textures.set(i, texture);
        }
        texture->InitGfxRT(flags, this);
    }
    m_opening = false;
    return qzcBaseTexture::InitGfxRT(flags, context);
}
