// qzcSector: ambient colour, sector links and their chunks.
#include "engine/scene/nodes/sector.h"

#include "engine/foundation/clonage.h"
#include "engine/foundation/storage.h"
#include "engine/scene/base/chunk_ids.h"

QZ_DEFINE_CLASS(qzcSector, Sector, 7, {6})

namespace {

constexpr uint32_t kSectorChunk = qzFourCC("sect");

void RemoveAll(qztArray<qzcSector*>& list, const qzcSector* sector)
{
    // Going from the end means a removal shifts only entries already looked at, so duplicates
    // standing side by side are all found.
    for (int32_t i = list.size() - 1; i >= 0; --i)
        if (list[i] == sector)
            list.removeAt(i);
}

} // namespace

// The constructor leaves the ambient colour to the file; a black, opaque
// one keeps a sector made by code defined.
qzcSector::qzcSector() : m_ambient(0.0f, 0.0f, 0.0f, 1.0f) {}

qzcSector::~qzcSector()
{
    // Its own lists go first: every target forgets this sector, and a link to itself also leaves
    // m_pointedBy before the loop below.
    DetachAll(m_links);
    DetachAll(m_sectors);
    // Sectors still pointing here drop every such entry.
    while (m_pointedBy.size() > 0) {
        // One holder may appear several times, as a link, as a sub-sector or as a duplicate.
        // Removing all its entries at once handles it in a single pass and shortens the list each
        // time, so the loop ends.
        qzcSector* holder = m_pointedBy[m_pointedBy.size() - 1];
        RemoveAll(m_pointedBy, holder);
        if (holder != this) {
            RemoveAll(holder->m_links, this);
            RemoveAll(holder->m_sectors, this);
        }
    }
    m_links.free();
    m_sectors.free();
    m_pointedBy.free();
}

void qzcSector::_private_create_() { CreateRender(); }

void qzcSector::Attach(qztArray<qzcSector*>& list, qzcSector* sector)
{
    if (!sector)
        return;
    // The list entry and the back entry are made together or not at all: if the second add fails,
    // the first is taken back, since an unrecorded pointer could outlive its sector.
    if (list.add(sector) < 0)
        return;
    if (sector->m_pointedBy.add(this) < 0)
        list.removeAt(list.size() - 1);
}

void qzcSector::DetachAll(qztArray<qzcSector*>& list)
{
    for (int32_t i = 0; i < list.size(); ++i) {
        qzcSector* target = list[i];
        // One back entry is removed per list entry, so a target listed twice loses two, and
        // entries made by the other list stay.
        const int32_t at = target->m_pointedBy.find(this);
        if (at >= 0)
            target->m_pointedBy.removeAt(at);
    }
    list.clear();
}

qzEcode qzcSector::LoadSectors(qzcStorage* storage, uint32_t size, qztArray<qzcSector*>& list)
{
    // A repeated chunk therefore replaces the list instead of adding to it.
    DetachAll(list);
    // Each reference takes four bytes, so a chunk of 12 bytes gives three reads.
    for (uint32_t i = 0; i < size / 4; ++i) {
        qzcReference* object = storage->Read();
        if (!object) {
            // Null alone is just an empty reference and is skipped; only a storage failure stops
            // the load, with the sectors attached so far kept.
            if (storage->Failed())
                return qzFILE_ERROR;
            continue;
        }
        if (qzCheckKind(object, qzCLASS_Sector, "qzcSector::LoadChunk"))
            Attach(list, static_cast<qzcSector*>(object));
    }
    return qzOK;
}

void qzcSector::SaveSectors(qzcStorage* storage, const qztArray<qzcSector*>& list, uint32_t id)
{
    // An empty list writes no chunk at all.
    if (!list.size())
        return;
    qztArray<int32_t> indices;
    if (indices.prepareCount(list.size()) < 0)
        return;
    // Every reference is written before the chunk of indices that names them is saved.
    for (int32_t i = 0; i < list.size(); ++i)
        indices[i] = storage->WriteRef(list[i]);
    indices.save(storage, id);
}

void qzcSector::SaveChunk(qzcStorage* storage)
{
    qzcNode::SaveChunk(storage);
    SaveSectors(storage, m_links, kLinkChunk);
    SaveSectors(storage, m_sectors, kSectorChunk);
    storage->Write(&m_ambient, sizeof(m_ambient), kAmbientChunk);
}

qzEcode qzcSector::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    switch (chunk.id) {
    case kLinkChunk:
        return LoadSectors(storage, chunk.size, m_links);
    case kSectorChunk:
        return LoadSectors(storage, chunk.size, m_sectors);
    case kAmbientChunk:
        return storage->Read(&m_ambient, sizeof(m_ambient));
    default:
        // Chunks this class does not know belong to the node base.
        return qzcNode::LoadChunk(chunk, storage);
    }
}

qzEcode qzcSector::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcNode::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    const qzcSector* from = static_cast<qzcSector*>(source);
    // The old entries must go through DetachAll, so their targets drop the matching back entries.
    DetachAll(m_links);
    DetachAll(m_sectors);
    // The copy points at the very sectors the source does, not at clones, and Attach records it
    // with each of them.
    for (int32_t i = 0; i < from->m_links.size(); ++i)
        Attach(m_links, from->m_links[i]);
    for (int32_t i = 0; i < from->m_sectors.size(); ++i)
        Attach(m_sectors, from->m_sectors[i]);
    m_ambient = from->m_ambient;
    return qzOK;
}
