// qzcTorvaloTile: extra flags, tile props, chunks, deep copy and building
// the tile from the scene's templates.
#include "engine/scene/torvalo/torvalo_tile.h"

#include "engine/foundation/clonage.h"
#include "engine/foundation/log.h"
#include "engine/foundation/storage.h"
#include "engine/scene/base/chunk_ids.h"
#include "engine/scene/torvalo/torvalo_chunks.h"
#include "engine/scene/torvalo/torvalo_scene.h"
#include "engine/scene/torvalo/torvalo_tile_prop.h"

// Turns a block index, orientation bits and a list of tile props into child nodes. Build places
// the block first, then fills each tile prop from the scene and hangs it from a node found by
// name, and last passes the mirror bit to the built objects. Having children is the sign that a
// tile is built already. Chunks and deep copy carry the index, the flags and the tile props.
QZ_DEFINE_CLASS(qzcTorvaloTile, TorvaloTile, 0x405, {6})

namespace {

constexpr uint32_t kTorvaloTileIndexChunk = qzFourCC("bidx");
constexpr uint32_t kXFlagChunk = qzFourCC("xflg");
constexpr const char* kTorvaloTileWhere = "qzcTorvaloTile::LoadChunk";

} // namespace

qzcTorvaloTile::~qzcTorvaloTile()
{
    m_next = nullptr;
    m_props.free();
}

void qzcTorvaloTile::SetRotation(int32_t quarters)
{
    // Only the two low bits of the count are used, so 5 quarters count as 1 and -1 as 3. Setting 5
    // on flags 0x8001 gives 0xA001: the mirror bit and the low bits survive.
    m_xflags = uint16_t((m_xflags & ~qzTORVALO_ROTATION_MASK) | ((quarters & 3) << qzTORVALO_ROTATION_SHIFT));
}

void qzcTorvaloTile::SetMirror(int32_t on)
{
    // Any nonzero value sets the bit, and the rotation stays: 0x2000 becomes 0xA000.
    m_xflags = uint16_t(on ? (m_xflags | qzTORVALO_MIRROR) : (m_xflags & ~qzTORVALO_MIRROR));
}

int32_t qzcTorvaloTile::AddProp(uint16_t propIndex, const char* name, const char* link, const qzsMatrix3x4& transform)
{
    qztPtr<qzcTorvaloTileProp> prop;
    if (!prop.New())
        return -1;
    // No scene is at hand here, so the index is stored unchecked; qzcTorvaloTileProp::Build tests
    // it later.
    prop->SetIndex(propIndex);
    prop->SetName(name);
    prop->SetLink(link);
    prop->SetPlacement(transform);
    return m_props.add(prop);
}

void qzcTorvaloTile::Build(qzcTorvaloScene* scene)
{
    // A second run over existing children would add the block's content again.
    if (!scene || GetChildCount())
        return;
    qzcTorvaloBlock* block = scene->GetBlock(m_index);
    // Nothing has been added to the tile at this point, so a later call can still build it once
    // the scene has that block.
    if (!block) {
        qzLogError("qzcTorvaloTile::Build -> no block %d for tile \"%s\"\n", int32_t(m_index),
                   GetName() ? GetName() : "");
        return;
    }
    // The block must come before the tile props, because their links name nodes that it creates.
    block->Build(this, scene);
    // The index advances only past a tile prop that is kept: a removal brings another entry into
    // slot i, and stepping on would skip it.
    for (int32_t i = 0; i < m_props.size();) {
        qzcTorvaloTileProp* prop = m_props[i];
        if (!prop || prop->Build(scene) != qzOK) {
            m_props.removeAt(i);
            continue;
        }
        const char* link = prop->GetLink();
        // The search starts at the tile, which by now also holds the tile props linked earlier in
        // this loop, so list order can decide what a link reaches.
        qzcNode* parent = Find(link);
        if (!parent) {
            qzLogWarning("qzcTorvaloTile::Build -> can't find \"%s\" for tile %d \"%s\"\n", link ? link : "",
                         int32_t(m_index), block->GetName() ? block->GetName() : "");
            m_props.removeAt(i);
            continue;
        }
        // Linking comes last, so the entries dropped above never entered the tree and need no
        // unlinking.
        prop->Link(parent);
        ++i;
    }
    // The block marked its own objects; the props' objects join them, so
    // every drawable object built under the tile follows its mirror bit.
    qzMarkTorvaloObjects(this, GetMirror());
}

// ------------------------------------------------------------ chunks

void qzcTorvaloTile::SaveChunk(qzcStorage* storage)
{
    qzSaveNodeWithoutChildren(this, storage);
    storage->Write(&m_index, sizeof(m_index), kTorvaloTileIndexChunk);
    // The flags are written under their own id only; the form that shares the node flags' id is
    // read but not written.
    storage->Write(&m_xflags, sizeof(m_xflags), kXFlagChunk);
    m_props.save(storage, kPropChunk);
}

qzEcode qzcTorvaloTile::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    switch (chunk.id) {
    case kTorvaloTileIndexChunk:
        return storage->Read(&m_index, sizeof(m_index));
    case kXFlagChunk:
        return storage->Read(&m_xflags, sizeof(m_xflags));
    case kPropChunk:
        if (m_props.size())
            return qzRepeatedChunk(chunk, kTorvaloTileWhere);
        return qzLoadKindList(storage, chunk.size, qzCLASS_TorvaloTileProp, kTorvaloTileWhere, m_props);
    default:
        // The old extra-flag chunk shares its id with the node flags; only
        // its two-byte form is the tile's.
        if (chunk.id == kFlagChunk && chunk.size == sizeof(m_xflags))
            return storage->Read(&m_xflags, sizeof(m_xflags));
        return qzcNode::LoadChunk(chunk, storage);
    }
}

// ------------------------------------------------------------ deep copy

qzEcode qzcTorvaloTile::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcNode::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    const qzcTorvaloTile* from = static_cast<qzcTorvaloTile*>(source);
    m_index = from->m_index;
    m_xflags = from->m_xflags;
    // Cleared first, so that the clones take the same positions as the source's tile props.
    m_props.clear();
    for (int32_t i = 0; i < from->m_props.size(); ++i)
        m_props.add(static_cast<qzcTorvaloTileProp*>(clonage->Clone(from->m_props[i])));
    return qzOK;
}
