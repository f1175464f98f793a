// qzcTorvaloTileProp: prop index, link, chunks (with the older transform
// and flag forms), deep copy and instantiating the scene's prop.
#include "engine/scene/torvalo/torvalo_tile_prop.h"

#include "engine/foundation/clonage.h"
#include "engine/foundation/log.h"
#include "engine/foundation/storage.h"
#include "engine/scene/base/chunk_ids.h"
#include "engine/scene/torvalo/torvalo_chunks.h"
#include "engine/scene/torvalo/torvalo_scene.h"
#include "engine/scene/torvalo/torvalo_tile.h"

QZ_DEFINE_CLASS(qzcTorvaloTileProp, TorvaloTileProp, 0x406, {6})

namespace {

constexpr uint32_t kTorvaloTilePropIndexChunk = qzFourCC("pidx");
constexpr uint32_t kOldMatrixChunk = qzFourCC("matx");
constexpr const char* kTorvaloTilePropWhere = "qzcTorvaloTileProp::LoadChunk";

} // namespace

qzcTorvaloTileProp::~qzcTorvaloTileProp() { m_link = nullptr; }

void qzcTorvaloTileProp::SetLink(const char* name)
{
    m_link = nullptr;
    if (!name)
        return;
    qztPtr<qzcNamable> link;
    if (!link.New())
        return;
    link->SetName(name);
    m_link = link;
}

const char* qzcTorvaloTileProp::GetLink() const { return m_link ? m_link->GetName() : nullptr; }

void qzcTorvaloTileProp::SetPlacement(const qzsMatrix3x4& transform)
{
    SetXformTM(transform);
    MarkChanged();
}

qzEcode qzcTorvaloTileProp::Build(qzcTorvaloScene* scene)
{
    qzcTorvaloProp* prop = scene ? scene->GetPropA(m_index) : nullptr;
    if (!prop) {
        qzLogError("qzcTorvaloTileProp::Build -> no prop %d for \"%s\"\n", int32_t(m_index),
                   GetName() ? GetName() : "");
        return qzFAIL;
    }
    prop->Build(this);
    return qzOK;
}

void qzcTorvaloTileProp::SaveChunk(qzcStorage* storage)
{
    qzSaveNodeWithoutChildren(this, storage);
    storage->Write(&m_index, sizeof(m_index), kTorvaloTilePropIndexChunk);
    if (m_link)
        storage->Write(m_link, kLinkChunk);
}

qzEcode qzcTorvaloTileProp::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    switch (chunk.id) {
    case kTorvaloTilePropIndexChunk:
        return storage->Read(&m_index, sizeof(m_index));
    case kLinkChunk:
        if (m_link)
            return qzRepeatedChunk(chunk, kTorvaloTilePropWhere);
    {
        // Only the name is taken, into a named object of this tile prop's
        // own: a file could name any object here (its own scene among
        // them), and holding it would close a reference cycle.
        qzcReference* link = qzLoadKindRef(storage, qzCLASS_Namable, kTorvaloTilePropWhere);
        if (link)
            SetLink(static_cast<qzcNamable*>(link)->GetName());
        return storage->Failed() ? qzFILE_ERROR : qzOK;
    }
    case kOldMatrixChunk: {
        qzsMatrix3x4 m;
        const qzEcode result = storage->Read(m.m, sizeof(m.m));
        m.setAffine();
        if (result == qzOK)
            SetXformTM(m);
        return result;
    }
    default:
        if (chunk.id == kFlagChunk && chunk.size == 2)
            return qzOK;  // the old two-byte flag word meant nothing here
        return qzcNode::LoadChunk(chunk, storage);
    }
}

qzEcode qzcTorvaloTileProp::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcNode::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    const qzcTorvaloTileProp* from = static_cast<qzcTorvaloTileProp*>(source);
    m_index = from->m_index;
    m_link = static_cast<qzcNamable*>(clonage->Clone(from->m_link));
    return qzOK;
}
