// Chunk helpers of the Torvalo classes: base-node chunks with a chosen
// children list, and template lists.
#include "engine/scene/torvalo/torvalo_chunks.h"

#include "engine/foundation/clonage.h"
#include "engine/foundation/log.h"
#include "engine/foundation/storage.h"
#include "engine/scene/base/chunk_ids.h"

// Writes node data with the children list chosen by the caller, and loads, clones and instantiates
// template lists. A template passes from qzLoadTemplate into a plain list, through qzCopyTemplate
// when its owner is cloned, and through qzBuildTemplate whenever fresh copies are needed under a
// real parent.
void qzSaveBaseNodeChunks(qzcBaseNode* node, const qztPtrArray<qzcNode>* children, qzcStorage* storage)
{
    // The qualified name bypasses virtual dispatch. A plain SaveChunk call would enter the
    // override of a class such as the block, which calls this function, and recurse without end.
    node->qzcNamable::SaveChunk(storage);
    const uint32_t flags = node->GetFlags().word();
    storage->Write(&flags, sizeof(flags), kFlagChunk);
    if (children)
        children->save(storage, qzTORVALO_CHILD_CHUNK);
    qztPtrArray<qzcNamable> notetracks;
    for (int32_t i = 0; i < node->GetNotetrackCount(); ++i)
        notetracks.add(node->GetNotetrack(i));
    notetracks.save(storage, kNotetrackChunk);
    node->GetControlList().save(storage, kControlChunk);
}

void qzSaveNodeWithoutChildren(qzcNode* node, qzcStorage* storage)
{
    qzSaveBaseNodeChunks(node, nullptr, storage);
    node->GetXformTM().save(storage, kXformChunk);
    if (node->HasPivotTM())
        node->GetPivotTM().save(storage, kPivotChunk);
    if (node->GetPRS())
        storage->Write(node->GetPRS(), kPrsChunk);
}

qzEcode qzLoadTemplate(qzcStorage* storage, uint32_t size, qztPtrArray<qzcNode>& list, const char* where)
{
    if (list.size())
        return qzRepeatedChunk(qzsChunk{qzTORVALO_CHILD_CHUNK, size}, where);
    for (uint32_t i = 0; i < size / 4; ++i) {
        qzcReference* object = storage->Read();
        // A null entry is skipped when the storage has not failed; a failure ends the load,
        // keeping the nodes added so far.
        if (!object) {
            if (storage->Failed())
                return qzFILE_ERROR;
            continue;
        }
        if (!qzCheckKind(object, qzCLASS_Node, where) || qzIsKindOf(object->Class(), qzCLASS_Scene))
            continue;
        list.addOnce(static_cast<qzcNode*>(object));
    }
    return qzOK;
}

void qzCopyTemplate(qztPtrArray<qzcNode>& list, const qztPtrArray<qzcNode>& from, qzcClonage* clonage)
{
    list.clear();
    for (int32_t i = 0; i < from.size(); ++i)
        list.add(static_cast<qzcNode*>(clonage->Clone(from[i])));
}

void qzBuildTemplate(const qztPtrArray<qzcNode>& list, qzcNode* parent)
{
    for (int32_t i = 0; i < list.size(); ++i) {
        if (!list[i])
            continue;
        // The copy is linked, not the template node, so the list can be built again under another
        // parent.
        qztPtr<qzcReference> copy(list[i]->Copy());
        if (copy && qzIsKindOf(copy->Class(), qzCLASS_Node))
            static_cast<qzcNode*>(copy.get())->Link(parent);
    }
}
