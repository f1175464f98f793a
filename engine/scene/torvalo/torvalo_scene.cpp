// qzcTorvaloScene: the template and background lists, the map among the
// children, chunks, deep copy and the renderer opening that builds tiles.
#include "engine/scene/torvalo/torvalo_scene.h"

#include "engine/foundation/clonage.h"
#include "engine/foundation/log.h"
#include "engine/foundation/storage.h"
#include "engine/scene/base/chunk_ids.h"
#include "engine/scene/torvalo/torvalo_map.h"

// Stores the lists that tiles and the map look up by index, while the map itself is found by
// searching the children. InitGfxRT hands the scene down as the context from which tiles are
// built, so the lists must be filled before it runs. Loading fills a list while it is still empty
// and treats a further chunk as a repeat. Deep copy empties the lists before it adds clones of the
// source's entries.
QZ_DEFINE_CLASS(qzcTorvaloScene, TorvaloScene, 0x400, {8})

namespace {

constexpr uint32_t kMapChunk = qzFourCC("map ");
constexpr uint32_t kBlockChunk = qzFourCC("bloc");
constexpr uint32_t kSizeChunk = qzFourCC("size");
constexpr const char* kTorvaloSceneWhere = "qzcTorvaloScene::LoadChunk";

} // namespace

qzcTorvaloScene::~qzcTorvaloScene() { Reset(); }

void qzcTorvaloScene::Reset()
{
    // The map, being a child node, and the cell size are not touched.
    m_blocks.free();
    m_props.free();
    m_backgrounds.free();
}

int32_t qzcTorvaloScene::AddBlock(qzcTorvaloBlock* block) { return block ? m_blocks.add(block) : -1; }

void qzcTorvaloScene::SetBlock(qzcTorvaloBlock* block, int32_t index)
{
    if (block && index >= 0 && index < m_blocks.size())
        m_blocks.set(index, block);
}

qzcTorvaloBlock* qzcTorvaloScene::GetBlock(int32_t index) const
{
    // Tile indices come from files, so the range is tested here: with 3 blocks, 0 to 2 answer an
    // entry, while 3 answers null and makes qzcTorvaloTile::Build log an error and stop.
    return index >= 0 && index < m_blocks.size() ? m_blocks[index] : nullptr;
}

int32_t qzcTorvaloScene::AddProp(qzcTorvaloProp* prop) { return prop ? m_props.add(prop) : -1; }

void qzcTorvaloScene::SetPropA(qzcTorvaloProp* prop, int32_t index)
{
    if (prop && index >= 0 && index < m_props.size())
        m_props.set(index, prop);
}

qzcTorvaloProp* qzcTorvaloScene::GetPropA(int32_t index) const
{
    return index >= 0 && index < m_props.size() ? m_props[index] : nullptr;
}

int32_t qzcTorvaloScene::AddBackground(qzcReference* frame) { return frame ? m_backgrounds.add(frame) : -1; }

void qzcTorvaloScene::SetBackground(qzcReference* frame, int32_t index)
{
    if (frame && index >= 0 && index < m_backgrounds.size())
        m_backgrounds.set(index, frame);
}

qzcReference* qzcTorvaloScene::GetBackground(int32_t index) const
{
    return index >= 0 && index < m_backgrounds.size() ? m_backgrounds[index] : nullptr;
}

void qzcTorvaloScene::SetMap(qzcTorvaloMap* map)
{
    // The map's own Link does the attaching, so replacing an earlier map is left to it. Null keeps
    // the current map rather than removing it.
    if (map)
        map->Link(this);
}

qzcTorvaloMap* qzcTorvaloScene::GetMap() const
{
    // The map is not held in a member but searched for on each call, so the answer follows linking
    // and unlinking without any upkeep.
    for (int32_t i = 0; i < GetChildCount(); ++i)
        if (qzIsKindOf(GetChild(i)->Class(), qzCLASS_TorvaloMap))
            return static_cast<qzcTorvaloMap*>(GetChild(i));
    return nullptr;
}

// The caller's context is dropped in favour of the scene: qzcTorvaloMap::InitGfxRT answers -1
// unless it is given the scene that holds the map.
qzEcode qzcTorvaloScene::InitGfxRT(uint32_t flags, void*) { return qzcScene::InitGfxRT(flags, this); }

// ------------------------------------------------------------ chunks

void qzcTorvaloScene::SaveChunk(qzcStorage* storage)
{
    qzcScene::SaveChunk(storage);
    m_blocks.save(storage, kBlockChunk);
    m_props.save(storage, kPropChunk);
    m_backgrounds.save(storage, kBackgroundChunk);
    storage->Write(&m_size, sizeof(m_size), kSizeChunk);
}

qzEcode qzcTorvaloScene::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    switch (chunk.id) {
    case kMapChunk: {
        // Linking would unlink a map already among the children, and an
        // object released while the load still lists it would be freed under
        // the reader: a second map is skipped instead.
        qzcTorvaloMap* map = static_cast<qzcTorvaloMap*>(qzLoadKindRef(storage, qzCLASS_TorvaloMap, kTorvaloSceneWhere));
        qzcTorvaloMap* present = GetMap();
        if (map && present && present != map)
            return qzRepeatedChunk(chunk, kTorvaloSceneWhere);
        // A chunk may name the map that is already a child; that is neither a repeat nor a reason
        // to link again.
        if (map && map != present)
            map->Link(this);
        // A chunk that yields no map is not an error in itself: only a failed storage stops the
        // load.
        return storage->Failed() ? qzFILE_ERROR : qzOK;
    }
    case kBlockChunk:
        // A filled list is the sign that its chunk was read, so a chunk that follows an empty one
        // is still loaded.
        if (m_blocks.size())
            return qzRepeatedChunk(chunk, kTorvaloSceneWhere);
        // Tiles name blocks by position, hence the flag that keeps slots: if entry 1 of 4 were
        // dropped and the rest closed up, a tile holding index 2 would show what had been block 3.
        return qzLoadKindList(storage, chunk.size, qzCLASS_TorvaloBlock, kTorvaloSceneWhere, m_blocks, qzKEEP_SLOTS);
    case kPropChunk:
        if (m_props.size())
            return qzRepeatedChunk(chunk, kTorvaloSceneWhere);
        return qzLoadKindList(storage, chunk.size, qzCLASS_TorvaloProp, kTorvaloSceneWhere, m_props, qzKEEP_SLOTS);
    case kBackgroundChunk:
        if (m_backgrounds.size())
            return qzRepeatedChunk(chunk, kTorvaloSceneWhere);
        return qzLoadKindList(storage, chunk.size, qzCLASS_Frame, kTorvaloSceneWhere, m_backgrounds);
    case kSizeChunk:
        return storage->Read(&m_size, sizeof(m_size));
    default:
        return qzcScene::LoadChunk(chunk, storage);
    }
}

// ------------------------------------------------------------ deep copy

qzEcode qzcTorvaloScene::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcScene::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    const qzcTorvaloScene* from = static_cast<qzcTorvaloScene*>(source);
    // Emptied only once the base copy has succeeded, and before the first add, so clones start at
    // index 0 in the source's order. Entries left from before would shift the positions that tile
    // indices refer to.
    Reset();
    for (int32_t i = 0; i < from->m_blocks.size(); ++i)
        m_blocks.add(static_cast<qzcTorvaloBlock*>(clonage->Clone(from->m_blocks[i])));
    for (int32_t i = 0; i < from->m_props.size(); ++i)
        m_props.add(static_cast<qzcTorvaloProp*>(clonage->Clone(from->m_props[i])));
    for (int32_t i = 0; i < from->m_backgrounds.size(); ++i)
        m_backgrounds.add(clonage->Clone(from->m_backgrounds[i]));
    m_size = from->m_size;
    return qzOK;
}
