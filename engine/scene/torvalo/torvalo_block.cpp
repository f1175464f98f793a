// qzcTorvaloBlock: the block template, its chunks (the legacy prop lists
// included), building it into a tile and placing the tile.
#include "engine/scene/torvalo/torvalo_block.h"

#include <cmath>

#include "engine/foundation/clonage.h"
#include "engine/foundation/log.h"
#include "engine/foundation/storage.h"
#include "engine/scene/meshes/base_mesh.h"
#include "engine/scene/base/chunk_ids.h"
#include "engine/scene/nodes/object.h"
#include "engine/scene/torvalo/torvalo_chunks.h"
#include "engine/scene/torvalo/torvalo_prop.h"
#include "engine/scene/torvalo/torvalo_scene.h"
#include "engine/scene/torvalo/torvalo_tile.h"
#include "engine/scene/torvalo/torvalo_tile_prop.h"

// Turns one stored description of scenery into independent node copies under a tile. Loading fills
// the template list and either the tile props or the three legacy lists. Build first copies the
// template under the tile, then the props, because a prop finds its parent by name among the nodes
// already there; legacy lists become tile props at that point. BuildXformTM is a separate step
// that sets the tile's transform and marks its objects again. Apart from the legacy conversion,
// building leaves the block's own data unchanged, so one block can serve many tiles.
QZ_DEFINE_CLASS(qzcTorvaloBlock, TorvaloBlock, 0x401, {66})

namespace {

constexpr uint32_t kOffsetChunk = qzFourCC("lofs");
constexpr uint32_t kLegacyIndexChunk = qzFourCC("pidx");
constexpr uint32_t kLegacyLinkChunk = qzFourCC("plnk");
constexpr uint32_t kLegacyTransformChunk = qzFourCC("ppos");
constexpr const char* kTorvaloBlockWhere = "qzcTorvaloBlock::LoadChunk";

} // namespace

qzcTorvaloBlock::~qzcTorvaloBlock()
{
    m_props.free();
    m_legacyLinks.free();
    m_template.free();
}

void qzcTorvaloBlock::Link(qzcNode*) { qzLogError("qzcTorvaloBlock::Link -> Access to abstract function\n"); }

void qzcTorvaloBlock::Unlink() { qzLogError("qzcTorvaloBlock::Unlink -> Access to abstract function\n"); }

void qzcTorvaloBlock::SetOffset(const uint8_t* offsets, int32_t count)
{
    // A negative count is treated as zero, and since the loop runs to the array's own size,
    // offsets is not read at all in that case.
    qzSetArrayCount(m_offsets, count > 0 ? count : 0);
    for (int32_t i = 0; i < m_offsets.size(); ++i)
        m_offsets[i] = offsets[i];
}

int32_t qzcTorvaloBlock::AddProp(uint16_t propIndex, const char* link, const qzsMatrix3x4& transform)
{
    qztPtr<qzcTorvaloTileProp> prop;
    // Answers -1 when no prop could be created; the block is then unchanged.
    if (!prop.New())
        return -1;
    prop->SetIndex(propIndex);
    prop->SetLink(link);
    prop->SetPlacement(transform);
    return m_props.add(prop);
}

// ------------------------------------------------------------ building

void qzMarkTorvaloObjects(qzcNode* tile, int32_t mirrored)
{
    // The callback captures nothing, so the mirror value travels through the info's user pointer.
    // That pointer is the address of this function's parameter and is valid only until the
    // function returns.
    qzsNodeInfo info{nullptr,
                     [](qzsNodeInfo* i) -> qzFlags {
                         if (qzIsKindOf(i->node->Class(), qzCLASS_Object)) {
                             qzcObject* object = static_cast<qzcObject*>(i->node);
                             qztPtrArray<qzcMaterial>& materials = object->GetMaterials();
                             for (int32_t m = 0; m < materials.size(); ++m)
                                 if (materials[m])
                                     materials[m]->Dirty();
                             object->SetFlag(qzOBJECT_MIRRORED, *static_cast<int32_t*>(i->user));
                         }
                         // Continuing after a match matters too: an object may have further
                         // objects below it.
                         return qzFlags(qzBROWSE_CONTINUE);
                     },
                     &mirrored};
    tile->Browse(&info);
}

// The legacy lists come from files and need not be the same length: an
// entry without a link gets none, one without a transform the identity.
void qzcTorvaloBlock::ConvertLegacyProps()
{
    // The index list alone decides how many props are made. With three indices, two links and one
    // transform, entry 2 gets no link and entries 1 and 2 get the identity; links or transforms
    // beyond the third would be ignored.
    for (int32_t i = 0; i < m_legacyIndices.size(); ++i) {
        qztPtr<qzcTorvaloTileProp> prop(static_cast<qzcTorvaloTileProp*>(qzCreate(qzCLASS_TorvaloTileProp)));
        if (!prop)
            break;
        prop->SetIndex(m_legacyIndices[i]);
        const qzcNamable* link = i < m_legacyLinks.size() ? m_legacyLinks[i] : nullptr;
        prop->SetLink(link ? link->GetName() : nullptr);
        qzsMatrix3x4 transform(1.0f);
        if (i < m_legacyTransforms.size())
            transform.set(m_legacyTransforms[i]);
        prop->SetPlacement(transform);
        m_props.add(prop);
    }
    // From here on the tile props are the single source, and GetLegacyPropCount answers zero.
    m_legacyIndices.clear();
    m_legacyLinks.clear();
    m_legacyTransforms.clear();
}

void qzcTorvaloBlock::Build(qzcTorvaloTile* tile, qzcTorvaloScene*)
{
    if (!tile)
        return;
    // This has to precede the prop loop: the Find call there searches the tile for link names, and
    // the nodes bearing those names may be the ones copied here.
    qzBuildTemplate(m_template, tile);
    // Tile props take precedence: if the block already has some, the legacy lists are left as they
    // are and take no part in the build.
    if (m_legacyIndices.size() && !m_props.size())
        ConvertLegacyProps();
    for (int32_t i = 0; i < m_props.size(); ++i) {
        if (!m_props[i])
            continue;
        qztPtr<qzcReference> copy(m_props[i]->Copy());
        if (!copy)
            continue;
        // A link naming no node of the tile hangs the copy on the tile
        // itself, so it is still drawn, placed relative to the tile.
        qzcNode* parent = tile->Find(m_props[i]->GetLink());
        static_cast<qzcNode*>(copy.get())->Link(parent ? parent : tile);
    }
    // Marking comes last so that the prop copies linked above receive the mirrored flag along with
    // the template copies.
    qzMarkTorvaloObjects(tile, tile->GetMirror());
}

void qzcTorvaloBlock::BuildXformTM(qzcTorvaloTile* tile, float cellSize)
{
    if (!tile)
        return;
    const int32_t r = tile->GetRotation();
    const int32_t mirrored = tile->GetMirror();
    qzsMatrix3x4 m(1.0f);
    m.setRotationZ(float(r) * 1.5707964f);
    // Flipping the first element of each row mirrors x after the turn, not before it. The second
    // half of the translation table relies on that order.
    if (mirrored)
        for (int32_t row = 0; row < 3; ++row)
            m.m[row][0] = -m.m[row][0];
    // Repeated here although Build marks as well, so that a mirror bit changed since the build
    // reaches the objects together with the new transform.
    qzMarkTorvaloObjects(tile, mirrored);
    const float w = float(m_width) * cellSize, h = float(m_height) * cellSize;
    // Turning and mirroring happen about the origin and would move the block off its cells. Each
    // entry shifts the result back so that it again starts at the origin and extends towards +x
    // and -y. Entries 0 to 3 are the plain turns, 4 to 7 the mirrored ones, so the rotation must
    // lie in 0 to 3. With width 2, height 3 and cellSize 10, w is 20 and h is 30; rotation 1
    // mirrored picks entry 5, which is (30, -20, 0).
    const qzsPoint3f translations[8] = {
        {0.0f, 0.0f, 0.0f}, {0.0f, -w, 0.0f}, {w, -h, 0.0f}, {h, 0.0f, 0.0f},
        {w, 0.0f, 0.0f},    {h, -w, 0.0f},    {0.0f, -h, 0.0f}, {0.0f, 0.0f, 0.0f},
    };
    m.o() = translations[r + (mirrored ? 4 : 0)];
    tile->SetXformTM(m);
    // The changed bit is added to the state word, keeping the bits already set.
    tile->SetStates(tile->GetStates().word() | qzNODE_STATE_CHANGED);
}

// ------------------------------------------------------------ chunks

void qzcTorvaloBlock::SaveChunk(qzcStorage* storage)
{
    qzSaveBaseNodeChunks(this, &m_template, storage);
    storage->Write(&m_width, sizeof(m_width), kWidthChunk);
    storage->Write(&m_height, sizeof(m_height), kHeightChunk);
    m_offsets.save(storage, kOffsetChunk);
    storage->Write(&m_type, sizeof(m_type), kTypeChunk);
    m_props.save(storage, kPropChunk);
}

// Null entries stay in place: link i belongs to legacy entry i. Only the
// names are kept, in named objects of the block's own: holding whatever
// object a file names could close a reference cycle.
qzEcode qzcTorvaloBlock::LoadLegacyLinks(qzcStorage* storage, uint32_t size)
{
    m_legacyLinks.clear();
    // Each link takes four bytes, so a size of 12 means three entries. A null result counts as a
    // stored null unless the storage reports failure; a null or an object of the wrong kind still
    // adds an empty entry, which keeps the later links at their own indices.
    for (uint32_t i = 0; i < size / 4; ++i) {
        qzcReference* object = storage->Read();
        if (!object && storage->Failed())
            return qzFILE_ERROR;
        qztPtr<qzcNamable> link;
        if (object && qzCheckKind(object, qzCLASS_Namable, kTorvaloBlockWhere) && link.New())
            link->SetName(static_cast<qzcNamable*>(object)->GetName());
        m_legacyLinks.add(link);
    }
    return qzOK;
}

qzEcode qzcTorvaloBlock::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    switch (chunk.id) {
    // Caught here before the base class sees it, because these nodes belong in the template list
    // and must not become children of the block.
    case qzTORVALO_CHILD_CHUNK:
        return qzLoadTemplate(storage, chunk.size, m_template, kTorvaloBlockWhere);
    case kWidthChunk:
        return storage->Read(&m_width, sizeof(m_width));
    case kHeightChunk:
        return storage->Read(&m_height, sizeof(m_height));
    case kOffsetChunk:
        return m_offsets.load(storage, chunk.size);
    case kTypeChunk:
        return storage->Read(&m_type, sizeof(m_type));
    case kLegacyIndexChunk:
        return m_legacyIndices.load(storage, chunk.size);
    case kLegacyLinkChunk:
        if (m_legacyLinks.size())
            return qzRepeatedChunk(chunk, kTorvaloBlockWhere);
        return LoadLegacyLinks(storage, chunk.size);
    case kLegacyTransformChunk: {
        // The result is kept until the loop is done: the transforms that are present go through
        // setAffine even when the load reports an error, and that error is still returned.
        const qzEcode result = m_legacyTransforms.load(storage, chunk.size);
        for (int32_t i = 0; i < m_legacyTransforms.size(); ++i)
            m_legacyTransforms[i].setAffine();
        return result;
    }
    case kPropChunk:
        if (m_props.size())
            return qzRepeatedChunk(chunk, kTorvaloBlockWhere);
        return qzLoadKindList(storage, chunk.size, qzCLASS_TorvaloTileProp, kTorvaloBlockWhere, m_props);
    default:
        return qzcBaseNode::LoadChunk(chunk, storage);
    }
}

// ------------------------------------------------------------ deep copy

qzEcode qzcTorvaloBlock::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    // The base part goes first, and its failure is returned before any of the block's own fields
    // change.
    const qzEcode result = qzcBaseNode::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    const qzcTorvaloBlock* from = static_cast<qzcTorvaloBlock*>(source);
    m_width = from->m_width;
    m_height = from->m_height;
    SetOffset(from->m_offsets.data(), from->m_offsets.size());
    m_type = from->m_type;
    qzSetArrayCount(m_legacyIndices, from->m_legacyIndices.size());
    for (int32_t i = 0; i < m_legacyIndices.size(); ++i)
        m_legacyIndices[i] = from->m_legacyIndices[i];
    m_legacyLinks.clear();
    for (int32_t i = 0; i < from->m_legacyLinks.size(); ++i)
        m_legacyLinks.add(static_cast<qzcNamable*>(clonage->Clone(from->m_legacyLinks[i])));
    qzSetArrayCount(m_legacyTransforms, from->m_legacyTransforms.size());
    for (int32_t i = 0; i < m_legacyTransforms.size(); ++i)
        m_legacyTransforms[i] = from->m_legacyTransforms[i];
    // Sharing means that a prop edited through one block changes in the other as well. Build does
    // not disturb this, since it links copies and not the props themselves. The template below is
    // cloned instead, so each block has its own nodes.
    m_props = from->m_props;  // the same tile props, each gaining a reference
    qzCopyTemplate(m_template, from->m_template, clonage);
    return qzOK;
}
