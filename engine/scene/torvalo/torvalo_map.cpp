// qzcTorvaloMap: linking under a Torvalo scene only, building the tiles
// when the renderer objects are made, the background choice, the turned
// block offsets, chunks and deep copy.
#include "engine/scene/torvalo/torvalo_map.h"

#include "engine/foundation/clonage.h"
#include "engine/foundation/log.h"
#include "engine/foundation/memory.h"
#include "engine/foundation/storage.h"
#include "engine/scene/base/chunk_ids.h"
#include "engine/scene/torvalo/torvalo_scene.h"

// Manages the tiles and background choice of a scene's map. Two sets of tiles are kept apart: the
// child tiles, which InitGfxRT tells to build themselves, and the m_tiles list read from the tile
// chunk, which GetBlock looks up and Build requires to be non-empty. Link has to come before
// InitGfxRT, which accepts only the parent scene as its context. The stored background index is
// shared by SetBackground, Build, saving and copying.
QZ_DEFINE_CLASS(qzcTorvaloMap, TorvaloMap, 0x402, {7})

namespace {

constexpr uint32_t kTileChunk = qzFourCC("tile");
constexpr const char* kTorvaloMapWhere = "qzcTorvaloMap::LoadChunk";

} // namespace

qzcTorvaloMap::~qzcTorvaloMap() { m_tiles.free(); }

void qzcTorvaloMap::Link(qzcNode* parent)
{
    if (!parent || !qzIsKindOf(parent->Class(), qzCLASS_TorvaloScene)) {
        qzLogError("qzcTorvaloMap::Link -> Access to abstract function\n");
        return;
    }
    // A different map already held by the scene is unlinked first, so the new one replaces it.
    // Linking the same map again skips that step.
    qzcTorvaloMap* old = static_cast<qzcTorvaloScene*>(parent)->GetMap();
    if (old && old != this)
        old->Unlink();
    qzcSector::Link(parent);
}

// The scene is only taken from the context when it is the scene holding
// this map: the context is an untyped pointer and is never read unless it
// names an object known to be one.
qzEcode qzcTorvaloMap::InitGfxRT(uint32_t flags, void* context)
{
    qzcNode* parent = GetParent();
    // The order of these tests matters: a non-null context equal to the parent proves the parent
    // non-null before its class is read.
    if (!context || context != static_cast<void*>(parent) || !qzIsKindOf(parent->Class(), qzCLASS_TorvaloScene)) {
        qzLogError("qzcTorvaloMap::InitGfxRT -> wrong call\n");
        return qzFAIL;
    }
    qzcTorvaloScene* scene = static_cast<qzcTorvaloScene*>(parent);
    for (int32_t i = 0; i < GetChildCount(); ++i) {
        qztPtr<qzcNode> child(GetChild(i));
        if (qzIsKindOf(child->Class(), qzCLASS_TorvaloTile))
            static_cast<qzcTorvaloTile*>(child.get())->Build(scene);
    }
    return qzcBaseNode::InitGfxRT(flags, context);
}

uint16_t qzcTorvaloMap::GetBlock(int32_t index) const
{
    // 0xFFFF stands for no block, both for an index outside the list and for an empty entry.
    if (index < 0 || index >= m_tiles.size() || !m_tiles[index])
        return 0xFFFF;
    return m_tiles[index]->GetIndex();
}

qzcReference* qzcTorvaloMap::SetBackground(int32_t index, qzcTorvaloScene* scene)
{
    // The index is remembered even without a scene. The copy is handed to the caller and not
    // installed, whereas Build puts one into the scene.
    m_background = index;
    qzcReference* background = scene ? scene->GetBackground(index) : nullptr;
    return background ? background->Copy() : nullptr;
}

void qzcTorvaloMap::Build(qzcTorvaloScene* scene)
{
    if (!scene || !m_tiles.size())
        return;
    qzcReference* background = scene->GetBackground(m_background);
    scene->SetBackground(background ? background->Copy() : nullptr);
}

// Answers a new array from qzMalloc that the caller must release, or null for empty input or
// failed allocation. Codes 0 to 3 are quarter turns and 4 to 7 the same turns followed by a mirror
// in x, the order of the translation table in qzcTorvaloBlock::BuildXformTM. Odd codes swap the
// sides, so the result covers height by width cells. Cells must lie inside the given size, with
// neither side above 16, for each coordinate to fit its nibble.
uint8_t* qzcTorvaloMap::ConvertOffset(const uint8_t* offsets, int32_t count, int32_t code, int32_t width, int32_t height)
{
    if (!offsets || count <= 0)
        return nullptr;
    uint8_t* result = static_cast<uint8_t*>(qzMalloc(size_t(count)));
    if (!result)
        return nullptr;
    const uint8_t w = uint8_t(width), h = uint8_t(height);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t x = offsets[i] & 0x0F, y = uint8_t(offsets[i] >> 4);
        uint8_t nx = x, ny = y;
        // For width 3 and height 2, byte 0x12 is x 2, y 1. Code 1 gives nx 1 and ny 3 - 1 - 2 = 0,
        // so 0x01; code 3 gives nx 0 and ny 2, so 0x20.
        switch (code & 7) {
        case 0: nx = x; ny = y; break;
        case 1: nx = y; ny = uint8_t(w - 1 - x); break;
        case 2: nx = uint8_t(w - 1 - x); ny = uint8_t(h - 1 - y); break;
        case 3: nx = uint8_t(h - 1 - y); ny = x; break;
        case 4: nx = uint8_t(w - 1 - x); ny = y; break;
        case 5: nx = uint8_t(h - 1 - y); ny = uint8_t(w - 1 - x); break;
        case 6: nx = x; ny = uint8_t(h - 1 - y); break;
        case 7: nx = y; ny = x; break;
        }
        result[i] = uint8_t(nx + 16 * ny);
    }
    return result;
}

// ------------------------------------------------------------ chunks

void qzcTorvaloMap::SaveChunk(qzcStorage* storage)
{
    qzcSector::SaveChunk(storage);
    storage->Write(&m_background, sizeof(m_background), kBackgroundChunk);
}

qzEcode qzcTorvaloMap::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    switch (chunk.id) {
    case kWidthChunk:
        return storage->Read(&m_width, sizeof(m_width));
    case kHeightChunk:
        return storage->Read(&m_height, sizeof(m_height));
    case kTileChunk:
        // A second list is refused, so the indices GetBlock takes keep referring to the first one.
        if (m_tiles.size())
            return qzRepeatedChunk(chunk, kTorvaloMapWhere);
        return qzLoadKindList(storage, chunk.size, qzCLASS_TorvaloTile, kTorvaloMapWhere, m_tiles);
    case kBackgroundChunk:
        return storage->Read(&m_background, sizeof(m_background));
    default:
        return qzcSector::LoadChunk(chunk, storage);
    }
}

qzEcode qzcTorvaloMap::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcSector::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    m_background = static_cast<qzcTorvaloMap*>(source)->m_background;
    return qzOK;
}
