// qzcMaterialStandard: texture array access, map infos, chunks and copy.
#include "engine/scene/materials/material_standard.h"

#include "engine/foundation/clonage.h"
#include "engine/foundation/storage.h"
#include "engine/scene/base/base_node.h"
#include "engine/scene/base/chunk_ids.h"
#include "engine/scene/materials/material_texture_list.h"

// Keeps a material's texture slots and the map infos paired with them by index, and carries both
// through files and clones. The arrays may differ in length, so an accessor checks its index
// against the one array it touches. Loading goes chunk by chunk: LoadChunk handles the ids it
// knows, has LoadOldMapInfo convert the older map info, and leaves other ids to qzcColorMaterial,
// whose part comes first in saving and copying.
QZ_DEFINE_CLASS(qzcMaterialStandard, MaterialStandard, 21, {14})

namespace {

constexpr uint32_t kMapInfoChunk = qzFourCC("mpi2");
constexpr uint32_t kOldMapInfoChunk = qzFourCC("mapi");

constexpr const char* kMaterialStandardWhere = "qzcMaterialStandard::LoadChunk";

// The older map info: the two renderer words only.
struct OldMapInfo {
    uint32_t kind;
    uint32_t channel;
};
static_assert(sizeof(OldMapInfo) == 8, "stored as two words");

} // namespace

qzcMaterialStandard::~qzcMaterialStandard()
{
    m_textures.free();
    m_mapInfo.free();
}

void qzcMaterialStandard::SetTexture(qzcBaseTexture* texture, int32_t index)
{
    // An index equal to the size is refused too, so this call replaces a slot but never grows the
    // array; a refused call leaves before Dirty.
    if (index < 0 || index >= m_textures.size())
        return;
    m_textures.set(index, texture);
    Dirty();
}

qzcBaseTexture* qzcMaterialStandard::GetTexture(int32_t index) const
{
    return index >= 0 && index < m_textures.size() ? m_textures[index] : nullptr;
}

void qzcMaterialStandard::SetTextureAddressU(qzTexAddr mode, int32_t index)
{
    if (index >= 0 && index < m_mapInfo.size())
        m_mapInfo[index].addressU = mode;
}

qzTexAddr qzcMaterialStandard::GetTextureAddressU(int32_t index) const
{
    return index >= 0 && index < m_mapInfo.size() ? m_mapInfo[index].addressU : qzTEXADDR_WRAP;
}

void qzcMaterialStandard::SetTextureAddressV(qzTexAddr mode, int32_t index)
{
    if (index >= 0 && index < m_mapInfo.size())
        m_mapInfo[index].addressV = mode;
}

qzTexAddr qzcMaterialStandard::GetTextureAddressV(int32_t index) const
{
    return index >= 0 && index < m_mapInfo.size() ? m_mapInfo[index].addressV : qzTEXADDR_WRAP;
}

void qzcMaterialStandard::SaveChunk(qzcStorage* storage)
{
    qzcColorMaterial::SaveChunk(storage);
    // Only the current map info form is written, so a material read from a kOldMapInfoChunk file
    // is saved under kMapInfoChunk.
    m_mapInfo.save(storage, kMapInfoChunk);
    m_textures.save(storage, kTextureChunk);
}

qzEcode qzcMaterialStandard::LoadOldMapInfo(qzcStorage* storage, uint32_t size)
{
    m_mapInfo.clear();
    // A 24-byte chunk gives three map infos; a tail shorter than 8 bytes is left unread. On an
    // early return the entries added so far stay in the array.
    for (uint32_t i = 0; i < size / sizeof(OldMapInfo); ++i) {
        OldMapInfo old{};
        const qzEcode result = storage->Read(&old, sizeof(old));
        if (result != qzOK)
            return result;
        if (m_mapInfo.add(qzsMapInfoV2{old.kind, old.channel, qzTEXADDR_WRAP, qzTEXADDR_WRAP}) < 0)
            return qzFILE_ERROR;
    }
    return qzOK;
}

qzEcode qzcMaterialStandard::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    switch (chunk.id) {
    case kMapInfoChunk:
        return m_mapInfo.load(storage, chunk.size);
    case kOldMapInfoChunk:
        return LoadOldMapInfo(storage, chunk.size);
    case kTextureChunk:
        // A first texture chunk with no entries leaves the array empty, so a later one is still
        // loaded; only a filled array makes the chunk a repeated one.
        if (m_textures.size())
            return qzRepeatedChunk(chunk, kMaterialStandardWhere);
        return qzLoadTextureSlots(storage, chunk.size, qzCLASS_BaseTexture, kMaterialStandardWhere, m_textures);
    default:
        return qzcColorMaterial::LoadChunk(chunk, storage);
    }
}

qzEcode qzcMaterialStandard::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcColorMaterial::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    const qzcMaterialStandard* from = static_cast<qzcMaterialStandard*>(source);
    m_mapInfo = from->m_mapInfo;
    m_textures.clear();
    // Map infos are plain values, but textures are references and go through the clonage. Null
    // slots are passed on as well, not skipped, so texture i stays next to map info i.
    for (int32_t i = 0; i < from->m_textures.size(); ++i)
        m_textures.add(static_cast<qzcBaseTexture*>(clonage->Clone(from->m_textures[i])));
    return qzOK;
}
