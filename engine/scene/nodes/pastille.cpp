// qzcPastille: chunks, copy, the managed texture and the sphere.
#include "engine/scene/nodes/pastille.h"

#include "engine/foundation/clonage.h"
#include "engine/foundation/gfx.h"
#include "engine/foundation/storage.h"
#include "engine/scene/base/base_node.h"
#include "engine/scene/base/chunk_ids.h"

// Saves, loads, copies and opens a textured decal and keeps its bounding sphere in step with its
// place. Chunks the switch does not know go on to qzcObject, while opening and updating call
// qzcNode directly. InitGfxRT may replace the texture, so later saves and copies work from the
// replacement.
QZ_DEFINE_CLASS(qzcPastille, Pastille, 71, {12})

namespace {

constexpr uint32_t kRadiusChunk = qzFourCC("radi");
constexpr uint32_t kLengthChunk = qzFourCC("leng");

constexpr const char* kPastilleWhere = "qzcPastille::LoadChunk";

} // namespace

qzcPastille::~qzcPastille() { m_texture = nullptr; }

void qzcPastille::SaveChunk(qzcStorage* storage)
{
    qzcObject::SaveChunk(storage);
    storage->Write(m_texture, kTextureChunk);
    storage->Write(&m_radius, sizeof(m_radius), kRadiusChunk);
    storage->Write(&m_length, sizeof(m_length), kLengthChunk);
}

// A second texture chunk is reported, not loaded over the first. Radius and length have no such
// check: the last value read stays.
qzEcode qzcPastille::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    switch (chunk.id) {
    case kTextureChunk:
        if (m_texture)
            return qzRepeatedChunk(chunk, kPastilleWhere);
        // A null reference alone is not an error here; only a failed storage makes the load fail.
        m_texture = static_cast<qzcTexture*>(qzLoadKindRef(storage, qzCLASS_Texture, kPastilleWhere));
        return storage->Failed() ? qzFILE_ERROR : qzOK;
    case kRadiusChunk:
        return storage->Read(&m_radius, sizeof(m_radius));
    case kLengthChunk:
        return storage->Read(&m_length, sizeof(m_length));
    default:
        return qzcObject::LoadChunk(chunk, storage);
    }
}

qzEcode qzcPastille::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcObject::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    const qzcPastille* from = static_cast<qzcPastille*>(source);
    m_texture = static_cast<qzcTexture*>(clonage->Instance(from->m_texture));
    m_radius = from->m_radius;
    m_length = from->m_length;
    return qzOK;
}

qzEcode qzcPastille::InitGfxRT(uint32_t flags, void* context)
{
    if (m_texture) {
        if (qzcGfx* gfx = qzGetGfxHandle()) {
            qzcBaseTexture* managed = gfx->AddTexture(m_texture);
            // The manager matches by name: a managed texture of another kind
            // cannot stand in for the pastille's bitmap texture.
            if (managed && qzIsKindOf(managed->Class(), qzCLASS_Texture))
                m_texture = static_cast<qzcTexture*>(managed);
        }
        // Runs on whichever texture is held by now, the pastille's own or the managed one. A
        // failure returns before the node is opened.
        const qzEcode result = m_texture->InitGfxRT(1, nullptr);
        if (result != qzOK)
            return result;
    }
    return qzcNode::InitGfxRT(flags, context);
}

int32_t qzcPastille::Update(int32_t force)
{
    const int32_t result = qzcNode::Update(force);
    // The sphere is rewritten only when the node's update answers nonzero, so a new radius waits
    // for such an update.
    if (result)
        m_sphere.set(GetObjectTM().o(), m_radius);
    return result;
}
