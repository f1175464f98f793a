// qzcFrameUV: texture, mesh and channel, their renderer data and chunks.
#include "engine/scene/frames/frame_uv.h"

#include "engine/foundation/clonage.h"
#include "engine/foundation/gfx.h"
#include "engine/foundation/storage.h"
#include "engine/scene/base/chunk_ids.h"

// Holds a texture, a mesh and a channel number for one frame and carries them through saving,
// loading and copying. Opening swaps the texture for the renderer's managed one, opens it and then
// the frame's twin; the mesh is not opened here. The channel is kept as given, without a check
// against the mesh.
QZ_DEFINE_CLASS(qzcFrameUV, FrameUV, 48, {10})

namespace {
constexpr uint32_t kChannelChunk = qzFourCC("chan");
constexpr const char* kFrameUvWhere = "qzcFrameUV::LoadChunk";
}  // namespace

qzcFrameUV::qzcFrameUV()
{
    // Bounds are fractions of the view, so 0 to 1 covers all of it.
    m_bounds = qzsAABB(qzsPoint3f(0.0f, 0.0f, 0.0f), qzsPoint3f(1.0f, 1.0f, 1.0f));
    // Raised on top of the base constructor's flags, which stay set.
    m_flags.raise(qzFRAME_ALIGN_TOP | qzFRAME_CHANGED);
}

qzcFrameUV::~qzcFrameUV()
{
    m_mesh = nullptr;
    m_texture = nullptr;
}

qzEcode qzcFrameUV::InitGfxRT(uint32_t flags, void* context)
{
    if (m_texture) {
        // If the renderer gives no managed texture, the frame keeps its own and opens that
        // instead.
        if (qzcGfx* gfx = qzGetGfxHandle())
            if (qzcBaseTexture* managed = gfx->AddTexture(m_texture))
                m_texture = managed;
        const qzEcode result = m_texture->InitGfxRT(flags, m_texture.get());
        if (result != qzOK)
            return result;
    }
    return InitTwin();
}

void qzcFrameUV::SaveChunk(qzcStorage* storage)
{
    qzcFrame::SaveChunk(storage);
    if (m_texture)
        storage->Write(m_texture, kTextureChunk);
    if (m_mesh)
        storage->Write(m_mesh, kMeshChunk);
    // Written even without a mesh, so the channel number survives a save on its own.
    storage->Write(&m_channel, 4, kChannelChunk);
}

qzEcode qzcFrameUV::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    switch (chunk.id) {
    case kTextureChunk:
        return qzLoadFrameRef(chunk, storage, m_texture, qzCLASS_BaseTexture, kFrameUvWhere);
    case kMeshChunk:
        return qzLoadFrameRef(chunk, storage, m_mesh, qzCLASS_BaseMesh, kFrameUvWhere);
    case kChannelChunk:
        return storage->Read(&m_channel, 4);
    default:
        return qzcFrame::LoadChunk(chunk, storage);
    }
}

qzEcode qzcFrameUV::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcFrame::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    const qzcFrameUV* from = static_cast<qzcFrameUV*>(source);
    // Texture and mesh go through Instance like the font of a text frame, while the channel is a
    // plain value.
    m_texture = static_cast<qzcBaseTexture*>(clonage->Instance(from->m_texture));
    m_mesh = static_cast<qzcBaseMesh*>(clonage->Instance(from->m_mesh));
    m_channel = from->m_channel;
    return qzOK;
}
