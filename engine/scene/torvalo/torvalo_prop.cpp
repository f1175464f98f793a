// qzcTorvaloProp: the prop template, its chunks and its instances.
#include "engine/scene/torvalo/torvalo_prop.h"

#include "engine/foundation/clonage.h"
#include "engine/foundation/log.h"
#include "engine/foundation/storage.h"
#include "engine/scene/base/chunk_ids.h"
#include "engine/scene/torvalo/torvalo_chunks.h"
#include "engine/scene/torvalo/torvalo_tile_prop.h"

// Keeps template nodes and copies them on demand: a tile prop finds its prop through the scene's
// list and passes itself to Build, which fills it. Link and Unlink only log an error and change
// nothing. Saving, loading and deep copy carry the same two pieces of state, the template list and
// the type word.
QZ_DEFINE_CLASS(qzcTorvaloProp, TorvaloProp, 0x404, {66})

void qzcTorvaloProp::Link(qzcNode*) { qzLogError("qzcTorvaloProp::Link -> Access to abstract function\n"); }

void qzcTorvaloProp::Unlink() { qzLogError("qzcTorvaloProp::Unlink -> Access to abstract function\n"); }

void qzcTorvaloProp::Build(qzcTorvaloTileProp* tileProp)
{
    if (!tileProp)
        return;
    qzBuildTemplate(m_template, tileProp);
    // The tile prop's earlier name, such as one given through qzcTorvaloTile::AddProp, is replaced
    // here.
    tileProp->SetName(GetName());
}

void qzcTorvaloProp::SaveChunk(qzcStorage* storage)
{
    qzSaveBaseNodeChunks(this, &m_template, storage);
    const uint32_t type = m_type.word();
    storage->Write(&type, sizeof(type), kTypeChunk);
}

qzEcode qzcTorvaloProp::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    if (chunk.id == qzTORVALO_CHILD_CHUNK)
        return qzLoadTemplate(storage, chunk.size, m_template, "qzcTorvaloProp::LoadChunk");
    if (chunk.id != kTypeChunk)
        return qzcBaseNode::LoadChunk(chunk, storage);
    // Starting from zero keeps the type defined if the read stores nothing; m_type is set even
    // then, and the error still reaches the caller.
    uint32_t type = 0;
    const qzEcode result = storage->Read(&type, sizeof(type));
    m_type = qzFlags(type);
    return result;
}

qzEcode qzcTorvaloProp::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcBaseNode::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    const qzcTorvaloProp* from = static_cast<qzcTorvaloProp*>(source);
    m_type = from->m_type;
    qzCopyTemplate(m_template, from->m_template, clonage);
    return qzOK;
}
